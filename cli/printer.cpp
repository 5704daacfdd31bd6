/*
 * Picks one of three Printer implementations from the flags and passes each file's result through
 * it. The JSON and table printers hand the work to a writer object, while DocumentPrinter builds
 * the document itself and appends its text to a buffer. For a run with workers, the run's printer
 * makes one output per worker through Worker. Each worker writes its files into a string as if
 * other output came before them, and the run's printer takes those strings through AppendFragment.
 * Finish comes last, since it writes whatever closes the output and flushes the stream.
 */
#include "cli/printer.h"

#include <cerrno>
#include <utility>

#include "cli/document_select.h"
#include "cli/document_text.h"
#include "cli/table_output.h"
#include "host/document.h"
#include "host/json_writer.h"
#include "host/result_writer.h"

namespace movmeta::host {
namespace {

// Reached only by fragments gathered in AppendFragment, which are written in blocks of at least
// 65536 bytes; EndFile flushes after each file it writes, whatever the size.
constexpr size_t kFlushBytes = 1 << 16;

// JSON and JSON lines of whole documents (and nothing, -q): the host's
// writer, which makes each file's document at its end.
class JsonPrinter final : public Printer {
public:
    JsonPrinter(std::FILE *out, OutputMode mode, bool many, const DocumentOptions &options)
        : writer_(out, mode, many), mode_(mode), many_(many), options_(options) {
        writer_.SetDocumentOptions(options);
    }
    JsonPrinter(std::string *buffer, std::function<void()> flushed, OutputMode mode, bool many,
                const DocumentOptions &options)
        : writer_(buffer, mode, many, std::move(flushed)), mode_(mode), many_(many), options_(options) {
        writer_.SetDocumentOptions(options);
    }
    PropertySink *sink() override { return writer_.sink(); }
    // The one EndFile here that can return false: it asks the writer for document_failed after the
    // file is handed over, while the other two printers return true.
    bool EndFile(const FileResult &r) override {
        writer_.EndFile(r);
        return !writer_.document_failed();
    }
    void AppendFragment(const std::string &bytes) override { writer_.AppendFragment(bytes); }
    bool Finish() override { return writer_.Finish(); }
    int write_error() const override { return writer_.write_error(); }
    bool streamed() const override { return true; }
    std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()> flushed) const override {
        return std::make_unique<JsonPrinter>(buffer, std::move(flushed), mode_, many_, options_);
    }

private:
    OutputWriter writer_;
    OutputMode mode_;
    bool many_;
    DocumentOptions options_;
};

// The text of each file's document (document_text.h), and the JSON of the
// members --fields chooses: each file's properties are held to its end,
// then its document is made and written.
class DocumentPrinter final : public Printer {
public:
    DocumentPrinter(std::FILE *out, OutputMode mode, bool many, const FieldSelection &fields,
                    const DocumentOptions &options)
        : out_(out), text_(buf_), mode_(mode), many_(many), fields_(fields), options_(options) {}
    // A worker's form: text_ refers to the caller's string, which must outlive this object.
    // first_file_ starts false, so even the worker's first file begins with a separator, and the
    // run's printer adjusts that for the first fragment it takes.
    DocumentPrinter(std::string *buffer, std::function<void()> flushed, OutputMode mode, bool many,
                    const FieldSelection &fields, const DocumentOptions &options)
        : out_(nullptr),
          fragment_(buffer),
          flushed_(std::move(flushed)),
          text_(*buffer),
          mode_(mode),
          many_(many),
          first_file_(false),
          fields_(fields),
          options_(options) {}
    // None: the reader keeps each file's properties in its result, from
    // which the document is made at the file's end.
    PropertySink *sink() override { return nullptr; }
    bool EndFile(const FileResult &r) override;
    void AppendFragment(const std::string &bytes) override;
    bool Finish() override;
    int write_error() const override { return write_error_; }
    bool streamed() const override { return true; }
    std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()> flushed) const override {
        return std::make_unique<DocumentPrinter>(buffer, std::move(flushed), mode_, many_, fields_, options_);
    }

private:
    bool Array() const { return mode_ == OutputMode::kJson && many_; }
    void Flush();
    std::FILE *out_;
    std::string *fragment_ = nullptr;  // set: written here, not to out_
    std::function<void()> flushed_;
    std::string buf_;
    std::string &text_;  // what is written to: buf_, or *fragment_
    OutputMode mode_;
    bool many_;
    bool first_file_ = true;
    // A reference, handed on to workers too, so the selection must outlive the printer and each
    // worker made from it.
    const FieldSelection &fields_;
    DocumentOptions options_;
    Document doc_, selected_;
    int write_error_ = 0;
};

// A file skipped in text mode returns before first_file_ is cleared, so the next file shown still
// counts as the first and gets no blank line above it.
bool DocumentPrinter::EndFile(const FileResult &r) {
    BuildDocument(r, options_, &doc_);
    if (mode_ == OutputMode::kText) {
        // Text shows only the files the filter read; their errors go to
        // standard error.
        if (r.size() == 0 && !r.read_by_filter) return true;
        if (many_) {
            if (!first_file_) text_ += '\n';
            text_ += EscapeNameForLine(r.path);
            text_ += ":\n";
        }
        // With properties off both ends are null, which gives an empty range.
        const Property *first = options_.properties ? doc_.properties_begin() : nullptr;
        const Property *last = options_.properties ? doc_.properties_end() : nullptr;
        AppendDocumentText(doc_, fields_, first, last, many_ ? 2 : 0, &text_);
    } else {
        SelectFields(doc_, fields_, &selected_);
        // Separators go before a document, not after it, so no trailing comma is left: two files A
        // and B give "[\n A", then ",\n B", and Finish adds "\n]\n".
        if (Array()) text_ += first_file_ ? "[\n " : ",\n ";
        JsonWriter w(text_, mode_ == OutputMode::kJson ? 1 : -1);
        w.Reset(mode_ == OutputMode::kJson ? 1 : -1, Array() ? 1 : 0);
        AppendDocumentJson(selected_, w);
        if (!Array()) text_ += '\n';
    }
    first_file_ = false;
    Flush();
    return true;
}

// Fragments are joined in the order of the calls. After a failed write they are dropped, and
// Finish reports the failure.
void DocumentPrinter::AppendFragment(const std::string &bytes) {
    if (bytes.empty() || write_error_ != 0) return;
    size_t skip = 0;
    // An empty fragment has already returned above, so this adjusts the first one that holds
    // output.
    if (first_file_) {
        // The first file of the run has no separator before it.
        if (mode_ == OutputMode::kText && many_ && bytes[0] == '\n') skip = 1;
        // Only the leading separator is replaced: ",\n A,\n B" becomes "[\n A,\n B".
        if (Array() && bytes.compare(0, 3, ",\n ") == 0) {
            buf_ += "[\n ";
            skip = 3;
        }
        first_file_ = false;
    }
    buf_.append(bytes, skip, std::string::npos);
    if (buf_.size() >= kFlushBytes) Flush();
}

// An array that received no file still has to be valid JSON, so it is written whole as "[]";
// otherwise only the closing bracket is missing.
bool DocumentPrinter::Finish() {
    if (Array()) text_ += first_file_ ? "[]\n" : "\n]\n";
    Flush();
    // Buffered bytes may fail only when fflush hands them to the system. An earlier error is kept,
    // and EIO stands in when errno is 0, because 0 in write_error_ means success.
    if (write_error_ == 0 && out_ != nullptr && std::fflush(out_) != 0) write_error_ = errno != 0 ? errno : EIO;
    return write_error_ == 0;
}

// In a worker the bytes are already in *fragment_ through text_, so only the callback, if one was
// given, is called.
void DocumentPrinter::Flush() {
    if (fragment_ != nullptr) {
        if (flushed_) flushed_();
        return;
    }
    WriteBuffered(out_, &buf_, &write_error_);
}

// CSV and TSV: a row per file, or per track.
class TablePrinter final : public Printer {
public:
    TablePrinter(std::FILE *out, TableFormat format, TableCells cells, TableRows rows, const FieldSelection &fields)
        : table_(out, format, fields, cells, rows), format_(format), cells_(cells), rows_(rows), fields_(fields) {}
    TablePrinter(std::string *buffer, TableFormat format, TableCells cells, TableRows rows,
                 const FieldSelection &fields)
        : table_(buffer, format, fields, cells, rows), format_(format), cells_(cells), rows_(rows), fields_(fields) {}
    PropertySink *sink() override { return nullptr; }  // the result keeps the properties
    bool EndFile(const FileResult &r) override {
        table_.EndFile(r);
        return true;
    }
    void AppendFragment(const std::string &bytes) override { table_.AppendFragment(bytes); }
    bool Finish() override { return table_.Finish(); }
    int write_error() const override { return table_.write_error(); }
    bool streamed() const override { return table_.streamed(); }
    // The callback is not used: the table writer appends its rows to the buffer at each file's
    // end. That holds only when streamed() is true; without chosen fields the rows would wait for
    // Finish.
    std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()>) const override {
        return std::make_unique<TablePrinter>(buffer, format_, cells_, rows_, fields_);
    }

private:
    TableWriter table_;
    TableFormat format_;
    TableCells cells_;
    TableRows rows_;
    const FieldSelection &fields_;
};

}  // namespace

// The order of the tests settles which flag wins: quiet, then CSV, TSV, JSON, JSON lines, and text
// when none is set. With both csv and json set, for example, the result is CSV. The printers keep
// a reference to fields, so it must outlive them.
std::unique_ptr<Printer> MakePrinter(const Flags &flags, const FieldSelection &fields, bool many, std::FILE *out) {
    const TableCells cells = flags.raw_cells ? TableCells::kRaw : TableCells::kGuarded;
    const TableRows rows = flags.tracks ? TableRows::kTracks : TableRows::kFiles;
    DocumentOptions options;
    options.properties = flags.properties;
    options.strict = flags.strict;
    if (flags.quiet) return std::make_unique<JsonPrinter>(out, OutputMode::kNone, many, options);
    if (flags.csv) return std::make_unique<TablePrinter>(out, TableFormat::kCsv, cells, rows, fields);
    if (flags.tsv) return std::make_unique<TablePrinter>(out, TableFormat::kTsv, cells, rows, fields);
    const OutputMode json = flags.json ? OutputMode::kJson : OutputMode::kJsonLines;
    // Without chosen fields whole documents are wanted, and the host's writer makes them directly;
    // with fields, DocumentPrinter has to build each document first and select from it.
    if ((flags.json || flags.jsonl) && fields.empty()) return std::make_unique<JsonPrinter>(out, json, many, options);
    if (flags.json || flags.jsonl) return std::make_unique<DocumentPrinter>(out, json, many, fields, options);
    return std::make_unique<DocumentPrinter>(out, OutputMode::kText, many, fields, options);
}

}  // namespace movmeta::host
