#include "cli/table_output.h"

#include <cerrno>
#include <cmath>

#include "host/property_names.h"
#include "host/result_writer.h"
#include "host/value_format.h"

namespace movmeta::host {
namespace {

constexpr char kJoin[] = " | ";
constexpr size_t kFlushBytes = 1 << 16;

const char *RowStatus(Failure f) { return f == Failure::kNone ? "ok" : f == Failure::kLimit ? "limit" : "error"; }

// A value as it stands in a joined cell: its backslashes and bars escaped.
void AppendJoinEscaped(std::string &out, const std::string &value) {
    for (char c : value) {
        if (c == '\\' || c == '|') out += '\\';
        out += c;
    }
}

}  // namespace

std::string TableCell(TableFormat format, const std::string &text) {
    std::string out;
    if (format == TableFormat::kTsv) {
        out.reserve(text.size());
        for (char c : text) {
            switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
            }
        }
        return out;
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string TableValue(const Property &p) {
    switch (p.kind) {
    case ValueKind::kNumber: return std::to_string(p.number);
    case ValueKind::kDate: return FormatIsoDate(p.days);
    case ValueKind::kReal: {
        const std::string r = FormatReal(p.real);
        if (!r.empty()) return r;
        return std::isnan(p.real) ? "nan" : p.real < 0 ? "-inf" : "inf";
    }
    case ValueKind::kText:
    default: return p.text;
    }
}

TableWriter::TableWriter(std::FILE *out, TableFormat format, const FieldSelection &fields, TableCells cells)
    : out_(out),
      format_(format),
      guarded_(cells == TableCells::kGuarded),
      streamed_(!fields.empty()),
      columns_(fields.names()) {}

TableWriter::TableWriter(std::string *fragment, TableFormat format, const FieldSelection &fields, TableCells cells)
    : out_(nullptr),
      fragment_(fragment),
      format_(format),
      guarded_(cells == TableCells::kGuarded),
      streamed_(!fields.empty()),
      columns_(fields.names()),
      header_written_(true) {}

void TableWriter::AppendFragment(const std::string &fragment) {
    if (fragment.empty() || write_error_ != 0) return;
    if (!header_written_) AppendHeader();
    buf_ += fragment;
    if (buf_.size() >= kFlushBytes) Write();
}

void TableWriter::AddValue(size_t column, const std::string &value, bool text) {
    if (column >= cells_.size()) {
        cells_.resize(column + 1);
        filled_.resize(column + 1, false);
    }
    std::string &cell = cells_[column];
    if (filled_[column]) cell += kJoin;
    filled_[column] = true;
    AppendJoinEscaped(cell, value);
    // The cell's first character comes from its first value; a text joined
    // after a negative number makes the cell text too. Once guarded, a cell
    // begins with "'" and is not guarded again.
    if (guarded_ && text && !cell.empty() && BeginsAFormula(cell.front())) cell.insert(cell.begin(), '\'');
}

void TableWriter::OnProperty(const FileResult &, const Property &p) {
    const std::string name = PropertyName(p.id, p.kind);
    size_t column = 0;
    for (; column < columns_.size(); ++column)
        if (columns_[column] == name) break;
    if (column == columns_.size()) {
        if (streamed_) return;  // not among --fields
        columns_.push_back(name);
    }
    AddValue(column, TableValue(p), p.kind == ValueKind::kText);
}

void TableWriter::AppendHeader() {
    buf_ += TableCell(format_, "file");
    buf_ += format_ == TableFormat::kCsv ? "," : "\t";
    buf_ += TableCell(format_, "status");
    for (const std::string &c : columns_) {
        buf_ += format_ == TableFormat::kCsv ? "," : "\t";
        buf_ += TableCell(format_, c);
    }
    buf_ += format_ == TableFormat::kCsv ? "\r\n" : "\n";
    header_written_ = true;
}

void TableWriter::AppendRow(const std::string &file, const char *status, const std::vector<std::string> &cells) {
    const char *separator = format_ == TableFormat::kCsv ? "," : "\t";
    // A file name is a text cell like any other.
    if (guarded_ && !file.empty() && BeginsAFormula(file.front()))
        buf_ += TableCell(format_, "'" + file);
    else
        buf_ += TableCell(format_, file);
    buf_ += separator;
    buf_ += status;
    for (size_t i = 0; i < columns_.size(); ++i) {
        buf_ += separator;
        if (i < cells.size()) buf_ += TableCell(format_, cells[i]);
    }
    buf_ += format_ == TableFormat::kCsv ? "\r\n" : "\n";
}

void TableWriter::EndFile(const FileResult &r) {
    if (streamed_) {
        if (!header_written_) AppendHeader();
        AppendRow(r.path, RowStatus(r.failure), cells_);
        Write();
    } else {
        rows_.push_back(Row{r.path, RowStatus(r.failure), cells_});
    }
    // Keep the cells' storage for the next file.
    for (size_t i = 0; i < cells_.size(); ++i) {
        cells_[i].clear();
        filled_[i] = false;
    }
}

bool TableWriter::Finish() {
    if (!header_written_) AppendHeader();
    for (const Row &row : rows_) {
        AppendRow(row.file, row.status, row.cells);
        if (buf_.size() >= kFlushBytes) Write();
    }
    rows_.clear();
    Write();
    if (write_error_ == 0 && std::fflush(out_) != 0) write_error_ = errno != 0 ? errno : EIO;
    return write_error_ == 0;
}

void TableWriter::Write() {
    if (fragment_ != nullptr) {
        fragment_->append(buf_);
        buf_.clear();
        return;
    }
    WriteBuffered(out_, &buf_, &write_error_);
}

}  // namespace movmeta::host
