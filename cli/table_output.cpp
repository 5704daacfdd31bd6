#include "cli/table_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cli/document_select.h"
#include "cli/field_catalog.h"
#include "host/document_fields.h"
#include "host/result_writer.h"
#include "host/value_format.h"

namespace movmeta::host {
namespace {

constexpr char kJoin[] = " | ";
constexpr size_t kFlushBytes = 1 << 16;

// A value as it stands in a joined cell: its backslashes and bars escaped.
void AppendJoinEscaped(std::string &out, const std::string &value) {
    for (char c : value) {
        if (c == '\\' || c == '|') out += '\\';
        out += c;
    }
}

bool IsContainer(const DocNode &n) { return n.kind == NodeKind::kObject || n.kind == NodeKind::kArray; }

// A scalar's value in a cell: text as it is, numbers in decimal, reals in
// their shortest form (seconds without a unit); false for null.
bool ScalarText(const DocNode &n, std::string *out) {
    switch (n.kind) {
    case NodeKind::kText: *out = n.text; return true;
    case NodeKind::kInteger: *out = std::to_string(n.integer); return true;
    case NodeKind::kBool: *out = n.integer != 0 ? "true" : "false"; return true;
    case NodeKind::kReal: {
        *out = FormatReal(n.real);
        if (out->empty()) *out = std::isnan(n.real) ? "nan" : n.real < 0 ? "-inf" : "inf";
        return true;
    }
    default: return false;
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

TableWriter::TableWriter(std::FILE *out, TableFormat format, const FieldSelection &fields, TableCells cells,
                         TableRows rows)
    : out_(out),
      format_(format),
      guarded_(cells == TableCells::kGuarded),
      tracks_(rows == TableRows::kTracks),
      streamed_(!fields.empty()),
      columns_(fields.names()) {}

TableWriter::TableWriter(std::string *fragment, TableFormat format, const FieldSelection &fields, TableCells cells,
                         TableRows rows)
    : out_(nullptr),
      fragment_(fragment),
      format_(format),
      guarded_(cells == TableCells::kGuarded),
      tracks_(rows == TableRows::kTracks),
      streamed_(!fields.empty()),
      columns_(fields.names()),
      header_written_(true) {}

void TableWriter::AppendFragment(const std::string &fragment) {
    if (fragment.empty() || write_error_ != 0) return;
    if (!header_written_) AppendHeader({});
    buf_ += fragment;
    if (buf_.size() >= kFlushBytes) Write();
}

void TableWriter::OnProperty(const FileResult &, const Property &p) {
    if (count_ == props_.size()) props_.emplace_back();
    Property &slot = props_[count_++];
    slot.id = p.id;
    slot.kind = p.kind;
    slot.text = p.text;
    slot.number = p.number;
    slot.days = p.days;
    slot.real = p.real;
    slot.language = p.language;
}

size_t TableWriter::Column(const std::string &name) {
    const auto found = column_of_.find(name);
    if (found != column_of_.end()) return found->second;
    columns_.push_back(name);
    column_of_.emplace(name, columns_.size() - 1);
    return columns_.size() - 1;
}

// The cell of the node at index node of the current document; false when
// it holds no value (null, an empty array).
bool TableWriter::CellText(size_t node, std::string *cell) {
    const DocNode &n = doc_[node];
    cell->clear();
    bool text = false, any = false;
    std::string value;
    if (n.kind == NodeKind::kArray) {
        const size_t end = doc_.EndOf(node);
        bool scalars = true;
        for (size_t j = node + 1; j < end; j = doc_.EndOf(j) + 1) scalars = scalars && !IsContainer(doc_[j]);
        if (scalars) {
            for (size_t j = node + 1; j < end; j = doc_.EndOf(j) + 1) {
                if (!ScalarText(doc_[j], &value)) continue;
                if (any) *cell += kJoin;
                any = true;
                text = text || doc_[j].kind == NodeKind::kText;
                AppendJoinEscaped(*cell, value);
            }
            if (!any) return false;
        }
    }
    if (!any && IsContainer(n)) {  // an object, or an array of objects: its JSON
        scratch_.Clear();
        CopyNode(doc_, node, {}, &scratch_);
        *cell += DocumentJson(scratch_, -1);
        text = true;
    } else if (!any) {
        // One value fills its cell as it is: only the values joined in one
        // cell have their bars escaped, to tell them apart.
        if (!ScalarText(n, &value)) return false;
        text = n.kind == NodeKind::kText;
        *cell += value;
    }
    if (guarded_ && text && !cell->empty() && BeginsAFormula(cell->front())) cell->insert(0, "'");
    return true;
}

// The column named name gets the node's cell, when it holds a value.
void TableWriter::AddCell(Row *row, const std::string &name, size_t node) {
    Cell cell{0, {}};
    if (!CellText(node, &cell.text)) return;
    cell.column = Column(name);
    row->cells.push_back(std::move(cell));
}

void TableWriter::AddCell(Row *row, size_t column, size_t node) {
    Cell cell{column, {}};
    if (CellText(node, &cell.text)) row->cells.push_back(std::move(cell));
}

// Without --fields: a cell per scalar member (or array of scalars) of the
// object at index object, named prefix + its name, in scope; its tags as
// prefix + "tags." + each name. Other objects and arrays of objects have
// rows or columns of their own, or none.
void TableWriter::MemberCells(Row *row, size_t object, FieldScope scope, const std::string &prefix) {
    const size_t end = doc_.EndOf(object);
    for (size_t j = object + 1; j < end; j = doc_.EndOf(j) + 1) {
        const DocNode &n = doc_[j];
        if (scope == FieldScope::kFile && (n.key == "file" || n.key == "file_bytes" || n.key == "status")) continue;
        if (n.kind == NodeKind::kObject) {
            if (n.key != "tags") continue;
            const size_t tags_end = doc_.EndOf(j);
            for (size_t t = j + 1; t < tags_end; t = doc_.EndOf(t) + 1) AddCell(row, prefix + "tags." + doc_[t].key, t);
            continue;
        }
        const DocumentField *f = FindField(scope, n.key);
        if (n.kind == NodeKind::kArray && (f == nullptr || f->type != FieldType::kTexts)) continue;
        AddCell(row, prefix + n.key, j);
    }
}

void TableWriter::FileRows(const FileResult &r) {
    const char *status = FileStatusName(r.failure);
    std::vector<size_t> tracks;  // the track objects' indexes
    const DocNode *list = doc_.Find("tracks");
    if (list != nullptr && list->kind == NodeKind::kArray) {
        const size_t at = static_cast<size_t>(list - doc_.begin());
        for (size_t t = at + 1; t < doc_.EndOf(at); t = doc_.EndOf(t) + 1) tracks.push_back(t);
    }
    const auto emit = [&](Row &row) {
        if (streamed_) {
            AppendRow(row, {});
            row.cells.clear();
        } else {
            rows_.push_back(std::move(row));
        }
    };
    if (!tracks_) {
        Row row{r.path, status, {}};
        if (streamed_) {
            for (size_t c = 0; c < columns_.size(); ++c) {
                const DocNode *n = doc_.Find(columns_[c]);
                if (n != nullptr) AddCell(&row, c, static_cast<size_t>(n - doc_.begin()));
            }
        } else if (doc_.size() != 0) {
            MemberCells(&row, 0, FieldScope::kFile, {});
            // The first video and the first audio track.
            for (const char *type : {"video", "audio"}) {
                for (size_t t : tracks) {
                    const size_t kind = doc_.MemberOf(t, "type");
                    if (kind == doc_.size() || doc_[kind].kind != NodeKind::kText || doc_[kind].text != type) continue;
                    MemberCells(&row, t, FieldScope::kTrack, std::string(type) + ".");
                    break;
                }
            }
        }
        emit(row);
        return;
    }
    // --tracks: a row per track; a file without one has a row of its own.
    if (tracks.empty()) {
        Row row{r.path, status, {}};
        emit(row);
        return;
    }
    for (size_t k = 0; k < tracks.size(); ++k) {
        Row row{r.path, status, {}};
        if (streamed_) {
            for (size_t c = 0; c < columns_.size(); ++c) {
                path_ = "tracks." + std::to_string(k) + "." + columns_[c];
                const DocNode *n = doc_.Find(path_);
                if (n != nullptr) AddCell(&row, c, static_cast<size_t>(n - doc_.begin()));
            }
        } else {
            MemberCells(&row, tracks[k], FieldScope::kTrack, {});
        }
        emit(row);
    }
}

void TableWriter::AppendHeader(const std::vector<size_t> &order) {
    const char *separator = format_ == TableFormat::kCsv ? "," : "\t";
    buf_ += TableCell(format_, "file");
    buf_ += separator;
    buf_ += TableCell(format_, "status");
    for (size_t i = 0; i < columns_.size(); ++i) {
        buf_ += separator;
        buf_ += TableCell(format_, columns_[order.empty() ? i : order[i]]);
    }
    buf_ += format_ == TableFormat::kCsv ? "\r\n" : "\n";
    header_written_ = true;
}

// order: the columns' positions in the written table (empty: as they are).
void TableWriter::AppendRow(const Row &row, const std::vector<size_t> &order) {
    const char *separator = format_ == TableFormat::kCsv ? "," : "\t";
    // A file name is a text cell like any other.
    if (guarded_ && !row.file.empty() && BeginsAFormula(row.file.front()))
        buf_ += TableCell(format_, "'" + row.file);
    else
        buf_ += TableCell(format_, row.file);
    buf_ += separator;
    buf_ += row.status;
    std::vector<const std::string *> cells(columns_.size(), nullptr);
    for (const Cell &c : row.cells)
        if (c.column < cells.size()) cells[c.column] = &c.text;
    for (size_t i = 0; i < columns_.size(); ++i) {
        buf_ += separator;
        const std::string *cell = cells[order.empty() ? i : order[i]];
        if (cell != nullptr) buf_ += TableCell(format_, *cell);
    }
    buf_ += format_ == TableFormat::kCsv ? "\r\n" : "\n";
}

void TableWriter::EndFile(const FileResult &r) {
    // The properties given one by one, or those the result kept.
    const DocumentOptions options;
    if (count_ != 0)
        BuildDocument(r, props_.data(), props_.data() + count_, options, &doc_);
    else
        BuildDocument(r, options, &doc_);
    if (streamed_ && !header_written_) AppendHeader({});
    FileRows(r);
    if (streamed_) Write();
    count_ = 0;
}

bool TableWriter::Finish() {
    // The columns in the catalogue's order, within each group: the file's
    // fields, its tags (in the order first met), the video track's, the
    // audio track's.
    std::vector<size_t> order(columns_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!streamed_) {
        std::vector<ColumnRank> ranks(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) ranks[i] = RankOfColumn(columns_[i], tracks_);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
    }
    if (!header_written_) AppendHeader(order);
    for (const Row &row : rows_) {
        AppendRow(row, order);
        if (buf_.size() >= kFlushBytes) Write();
    }
    rows_.clear();
    Write();
    if (write_error_ == 0 && out_ != nullptr && std::fflush(out_) != 0) write_error_ = errno != 0 ? errno : EIO;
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
