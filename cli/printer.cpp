#include "cli/printer.h"

#include <utility>

#include "cli/table_output.h"
#include "host/result_writer.h"

namespace movmeta::host {
namespace {

// Text, JSON and JSON lines (and nothing): documents written as the filter
// completes each property; behind --fields, a filter that passes on the
// chosen properties alone.
class DocumentPrinter final : public Printer {
public:
    DocumentPrinter(std::FILE *out, OutputMode mode, bool many, const FieldSelection &fields,
                    const DocumentOptions &options)
        : writer_(out, mode, many),
          filter_(fields, &writer_),
          mode_(mode),
          many_(many),
          fields_(fields),
          options_(options) {
        writer_.SetDocumentOptions(options);
    }
    DocumentPrinter(std::string *buffer, std::function<void()> flushed, OutputMode mode, bool many,
                    const FieldSelection &fields, const DocumentOptions &options)
        : writer_(buffer, mode, many, std::move(flushed)),
          filter_(fields, &writer_),
          mode_(mode),
          many_(many),
          fields_(fields),
          options_(options) {
        writer_.SetDocumentOptions(options);
    }
    PropertySink *sink() override { return fields_.empty() ? writer_.sink() : &filter_; }
    void EndFile(const FileResult &r) override { writer_.EndFile(r); }
    void AppendFragment(const std::string &bytes) override { writer_.AppendFragment(bytes); }
    bool Finish() override { return writer_.Finish(); }
    int write_error() const override { return writer_.write_error(); }
    bool streamed() const override { return true; }
    std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()> flushed) const override {
        return std::make_unique<DocumentPrinter>(buffer, std::move(flushed), mode_, many_, fields_, options_);
    }

private:
    OutputWriter writer_;
    FieldFilter filter_;
    OutputMode mode_;
    bool many_;
    const FieldSelection &fields_;
    DocumentOptions options_;
};

// CSV and TSV: a row per file.
class TablePrinter final : public Printer {
public:
    TablePrinter(std::FILE *out, TableFormat format, TableCells cells, const FieldSelection &fields)
        : table_(out, format, fields, cells), format_(format), cells_(cells), fields_(fields) {}
    TablePrinter(std::string *buffer, TableFormat format, TableCells cells, const FieldSelection &fields)
        : table_(buffer, format, fields, cells), format_(format), cells_(cells), fields_(fields) {}
    PropertySink *sink() override { return &table_; }
    void EndFile(const FileResult &r) override { table_.EndFile(r); }
    void AppendFragment(const std::string &bytes) override { table_.AppendFragment(bytes); }
    bool Finish() override { return table_.Finish(); }
    int write_error() const override { return table_.write_error(); }
    bool streamed() const override { return table_.streamed(); }
    std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()>) const override {
        return std::make_unique<TablePrinter>(buffer, format_, cells_, fields_);
    }

private:
    TableWriter table_;
    TableFormat format_;
    TableCells cells_;
    const FieldSelection &fields_;
};

}  // namespace

std::unique_ptr<Printer> MakePrinter(const Flags &flags, const FieldSelection &fields, bool many, std::FILE *out) {
    const TableCells cells = flags.raw_cells ? TableCells::kRaw : TableCells::kGuarded;
    DocumentOptions options;
    options.properties = flags.properties;
    if (flags.quiet) return std::make_unique<DocumentPrinter>(out, OutputMode::kNone, many, fields, options);
    if (flags.csv) return std::make_unique<TablePrinter>(out, TableFormat::kCsv, cells, fields);
    if (flags.tsv) return std::make_unique<TablePrinter>(out, TableFormat::kTsv, cells, fields);
    if (flags.json) return std::make_unique<DocumentPrinter>(out, OutputMode::kJson, many, fields, options);
    if (flags.jsonl) return std::make_unique<DocumentPrinter>(out, OutputMode::kJsonLines, many, fields, options);
    return std::make_unique<DocumentPrinter>(out, OutputMode::kText, many, fields, options);
}

}  // namespace movmeta::host
