#include "host/result_writer.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <new>
#include <utility>

#include "host/json_writer.h"

#include "host/value_format.h"

namespace movmeta::host {

std::string PropertyValueText(const Property &p) {
    switch (p.kind) {
    case ValueKind::kNumber: return std::to_string(p.number);
    case ValueKind::kDate: {
        std::string d = FormatIsoDate(p.days);
        if (d.empty()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g days since 1904-01-01", p.days);
            d = buf;
        }
        return d;
    }
    case ValueKind::kReal: {
        std::string r = FormatReal(p.real);
        if (r.empty()) r = std::isnan(p.real) ? "nan" : p.real < 0 ? "-inf" : "inf";
        // Durations are seconds: say so.
        NameRoom room;
        if (IsDurationName(PropertyNameView(p.id, p.kind, &room))) r += " s";
        return r;
    }
    case ValueKind::kText:
    default: return p.text;
    }
}

namespace {

// The member that holds a real: "seconds" for a duration, "real" otherwise.
std::string_view RealKey(std::string_view name) { return IsDurationName(name) ? "seconds" : "real"; }

}  // namespace

const char *FailureKindName(Failure f) {
    switch (f) {
    case Failure::kMissing: return "missing";
    case Failure::kUnreadable: return "unreadable";
    case Failure::kNotAMovie: return "not-a-movie";
    case Failure::kUnsupported: return "unsupported";
    case Failure::kFilter: return "filter";
    case Failure::kLimit: return "limit";
    case Failure::kNoMemory: return "out-of-memory";
    case Failure::kNone:
    default: return "none";
    }
}

const char *FileStatusName(Failure f) { return f == Failure::kNone ? "ok" : f == Failure::kLimit ? "limit" : "error"; }

namespace {

// The file's name. A name that is not UTF-8 shows with replacement
// characters in "file", so its bytes follow in "file_bytes" (base64): two
// such names stay apart, and the name can be opened again.
void JsonFileName(JsonWriter &w, const FileResult &r) {
    w.Key("file");
    w.String(r.path);
    if (!IsWellFormedUtf8(r.path)) {
        w.Key("file_bytes");
        w.String(Base64(r.path));
    }
}

// What identified the file: the filter's format name and file id, null
// when it was not identified.
void JsonFileKind(JsonWriter &w, const FileResult &r) {
    w.Key("format");
    if (r.format.empty())
        w.Null();
    else
        w.String(r.format);
    w.Key("file_id");
    if (r.file_id != 0)
        w.Number(r.file_id);
    else
        w.Null();
}

// The members before the properties, up to the "properties" key.
void JsonHead(JsonWriter &w, const FileResult &r) {
    w.Open('{');
    JsonFileName(w, r);
    JsonFileKind(w, r);
    w.Key("properties");
}

void JsonProperty(JsonWriter &w, const Property &p, bool first) {
    if (first) w.Open('[');
    w.Element();
    w.Open('{');
    w.Key("id");
    w.Number(p.id);
    NameRoom room;
    const std::string_view name = PropertyNameView(p.id, p.kind, &room);
    w.Key("name");
    w.PlainString(name);
    if (p.language != 0) {
        w.Key("language");
        char letters[3];
        w.PlainString(FormatLanguageInto(p.language, letters) ? std::string_view(letters, 3) : std::string_view());
    }
    switch (p.kind) {
    case ValueKind::kText:
        w.Key("text");
        w.String(p.text);
        break;
    case ValueKind::kNumber:
        w.Key("number");
        w.Number(p.number);
        break;
    case ValueKind::kDate: {
        w.Key("date");
        char date[kIsoDateRoom];
        w.PlainString(std::string_view(date, FormatIsoDateInto(p.days, date)));
        w.Key("days");
        w.Double(p.days);
        break;
    }
    case ValueKind::kReal:
        w.Key(RealKey(name));
        w.Real(p.real);
        break;
    }
    w.Close('}');
}

// What follows the properties: the status and the error.
void JsonTail(JsonWriter &w, std::string &out, const FileResult &r, uint64_t properties) {
    if (properties == 0)
        out += "[]";
    else
        w.Close(']');
    w.Key("status");
    w.String(FileStatusName(r.failure));
    if (r.failure != Failure::kNone) {
        w.Key("error");
        w.Open('{');
        w.Key("kind");
        w.String(FailureKindName(r.failure));
        if (r.failure == Failure::kFilter && r.error_code != 0) {
            w.Key("code");
            w.Number(r.error_code);
        }
        w.Key("message");
        w.String(r.message);
        w.Close('}');
    }
    w.Close('}');
}

// On Windows a backslash separates folders and is no character of a name:
// paths show with their backslashes as they are.
#if defined(_WIN32)
constexpr bool kBackslashSeparatesFolders = true;
#else
constexpr bool kBackslashSeparatesFolders = false;
#endif

// Characters a terminal or a text view acts on rather than shows: C1
// controls, the bidirectional embeddings, overrides and isolates, and the
// line and paragraph separators.
constexpr bool IsHiddenControl(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x2028 || cp == 0x2029;
}

uint32_t DecodeUtf8(const std::string &s, size_t i, size_t n) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (n) {
    case 2: return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    case 3: return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    default: return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
    }
}

// Text of one line, escaped as EscapeForLine does, appended to out; with
// keep_backslash, a backslash stands as it is.
void AppendEscapedLine(std::string &out, const std::string &s, bool keep_backslash = false) {
    size_t run = 0;  // start of the bytes that stand as they are, not yet appended
    const unsigned char backslash = keep_backslash ? 0x7F : '\\';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char buf[12];
        size_t taken = 1;
        if (c >= 0x80) {
            const size_t n = Utf8Sequence(s, i);
            if (n != 0) {
                const uint32_t cp = DecodeUtf8(s, i, n);
                if (!IsHiddenControl(cp)) {
                    i += n;
                    continue;
                }
                std::snprintf(buf, sizeof buf, "\\u%04X", cp);
                taken = n;
            } else {  // not UTF-8 (a file name's bytes): the byte itself
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
            }
        } else if (c >= 0x20 && c != 0x7F && (c != '\\' || keep_backslash)) {  // and the plain bytes after it
            ++i;
            i += PlainAsciiRun(s.data() + i, s.size() - i, 0x7F, backslash);
            continue;
        } else {
            switch (c) {
            case '\n': std::snprintf(buf, sizeof buf, "\\n"); break;
            case '\r': std::snprintf(buf, sizeof buf, "\\r"); break;
            case '\t': std::snprintf(buf, sizeof buf, "\\t"); break;
            case '\\': std::snprintf(buf, sizeof buf, "\\\\"); break;
            default: std::snprintf(buf, sizeof buf, "\\x%02X", c);
            }
        }
        out.append(s, run, i - run);
        out += buf;
        i += taken;
        run = i;
    }
    out.append(s, run, s.size() - run);
}

}  // namespace

std::string EscapeForLine(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    AppendEscapedLine(out, s);
    return out;
}

std::string EscapeNameForLine(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    AppendEscapedLine(out, s, kBackslashSeparatesFolders);
    return out;
}

std::string FileJson(const FileResult &r, int indent) {
    std::string out;
    out.reserve(256 + r.size() * 96);
    JsonWriter w(out, indent);
    JsonHead(w, r);
    bool first = true;
    for (const Property &p : r) {
        JsonProperty(w, p, first);
        first = false;
    }
    JsonTail(w, out, r, r.size());
    return out;
}

DocumentJsonWriter::DocumentJsonWriter(const Document &doc, JsonWriter &w)
    : doc_(doc), w_(w), property_(doc.properties_begin()) {}

bool DocumentJsonWriter::WriteUntil(size_t limit) {
    const size_t n = doc_.size();
    while (w_.written() < limit) {
        if (next_ >= n) return true;
        const DocNode &node = doc_[next_];
        if (node.kind == NodeKind::kEnd && node.depth == 0 && doc_.has_properties()) {
            // The filter's list, the document's last member, before its end.
            if (property_ == doc_.properties_begin()) w_.Key("properties");
            if (property_ == doc_.properties_end()) {
                if (property_ == doc_.properties_begin())
                    w_.Empty('[', ']');
                else
                    w_.Close(']');
            } else {
                JsonProperty(w_, *property_, property_ == doc_.properties_begin());
                ++property_;
                continue;
            }
        }
        ++next_;
        if (node.kind == NodeKind::kEnd) {
            w_.Close(node.depth < in_array_.size() && in_array_[node.depth] ? ']' : '}');
            continue;
        }
        if (node.depth > 0) {
            if (node.depth - 1u < in_array_.size() && in_array_[node.depth - 1u])
                w_.Element();
            else
                w_.AnyKey(node.key);
        }
        switch (node.kind) {
        case NodeKind::kObject:
        case NodeKind::kArray: {
            const bool array = node.kind == NodeKind::kArray;
            // An empty one stands on its line, "{}" or "[]", as nlohmann writes it.
            const bool empty =
                next_ < n && doc_[next_].kind == NodeKind::kEnd && !(node.depth == 0 && doc_.has_properties());
            if (empty) {
                w_.Empty(array ? '[' : '{', array ? ']' : '}');
                ++next_;
                break;
            }
            if (node.depth < in_array_.size()) in_array_[node.depth] = array;
            w_.Open(array ? '[' : '{');
            break;
        }
        case NodeKind::kText: w_.String(node.text); break;
        case NodeKind::kInteger: w_.Integer(node.integer); break;
        case NodeKind::kReal: w_.Double(node.real); break;
        case NodeKind::kBool: w_.Bool(node.integer != 0); break;
        case NodeKind::kNull:
        case NodeKind::kEnd: w_.Null(); break;
        }
    }
    return next_ >= n;
}

void AppendDocumentJson(const Document &doc, JsonWriter &w) {
    DocumentJsonWriter writer(doc, w);
    writer.WriteUntil(SIZE_MAX);
}

std::string DocumentJson(const Document &doc, int indent) {
    std::string out;
    JsonWriter w(out, indent);
    AppendDocumentJson(doc, w);
    return out;
}

std::string FileDocumentJson(const FileResult &r, const DocumentOptions &options, int indent) {
    Document doc;
    BuildDocument(r, options, &doc);
    return DocumentJson(doc, indent);
}

// The steps of each mode: text, JSON, JSON lines, and none (-q).
struct OutputWriter::Format {
    bool writes;      // false: nothing is written
    bool every_file;  // a file the filter did not read has its output too (its error)
    int indent;       // JSON: 1, a document over lines; -1, one line
    bool array;       // several files make one JSON array
    bool streams;     // each property is written as it comes (text); else at the file's end
    void (OutputWriter::*start)(const FileResult &);
    void (OutputWriter::*property)(const Property &);
    void (OutputWriter::*end)(const FileResult &);
    // The bytes a run's first fragment drops: the separator from a file
    // before it.
    size_t (OutputWriter::*first_fragment)(const std::string &);
};

const OutputWriter::Format &OutputWriter::FormatOf(OutputMode mode) {
    static constexpr Format kText = {true,
                                     false,
                                     -1,
                                     false,
                                     true,
                                     &OutputWriter::StartText,
                                     &OutputWriter::PropertyText,
                                     &OutputWriter::EndText,
                                     &OutputWriter::TextFragmentSkip};
    static constexpr Format kJson = {true,
                                     true,
                                     1,
                                     true,
                                     false,
                                     &OutputWriter::StartJson,
                                     &OutputWriter::PropertyJson,
                                     &OutputWriter::EndJson,
                                     &OutputWriter::JsonFragmentSkip};
    static constexpr Format kJsonLines = {true,
                                          true,
                                          -1,
                                          false,
                                          false,
                                          &OutputWriter::StartJson,
                                          &OutputWriter::PropertyJson,
                                          &OutputWriter::EndJson,
                                          &OutputWriter::NoFragmentSkip};
    static constexpr Format kNone = {false,
                                     false,
                                     -1,
                                     false,
                                     true,
                                     &OutputWriter::StartText,
                                     &OutputWriter::PropertyText,
                                     &OutputWriter::EndText,
                                     &OutputWriter::NoFragmentSkip};
    switch (mode) {
    case OutputMode::kText: return kText;
    case OutputMode::kJson: return kJson;
    case OutputMode::kJsonLines: return kJsonLines;
    case OutputMode::kNone: return kNone;
    }
    return kNone;
}

OutputWriter::OutputWriter(std::FILE *out, OutputMode mode, bool many_files)
    : out_(out), format_(&FormatOf(mode)), many_(many_files), text_(buf_), json_(text_, format_->indent) {}

OutputWriter::OutputWriter(std::string *fragment, OutputMode mode, bool many_files, std::function<void()> flushed)
    : out_(nullptr),
      fragment_(fragment),
      flushed_(std::move(flushed)),
      format_(&FormatOf(mode)),
      many_(many_files),
      first_file_(false),
      text_(*fragment),
      flushed_size_(fragment->size()),
      json_(text_, format_->indent) {}

size_t OutputWriter::TextFragmentSkip(const std::string &fragment) { return many_ && fragment[0] == '\n' ? 1 : 0; }

size_t OutputWriter::JsonFragmentSkip(const std::string &fragment) {
    if (!many_ || fragment.compare(0, 3, ",\n ") != 0) return 0;
    buf_ += "[\n ";
    return 3;
}

size_t OutputWriter::NoFragmentSkip(const std::string &) { return 0; }

void OutputWriter::AppendFragment(const std::string &fragment) {
    if (fragment.empty() || write_error_ != 0) return;
    size_t skip = 0;
    if (first_file_) {
        // The first file of the run has no separator before it.
        skip = (this->*format_->first_fragment)(fragment);
        first_file_ = false;
    }
    // A part of a buffer's size or more goes to the stream as it is, after
    // what the buffer holds: no copy of it on the thread that writes.
    if (fragment.size() - skip >= kFlushBytes) {
        Flush();
        WriteBytes(out_, fragment.data() + skip, fragment.size() - skip, &write_error_);
        return;
    }
    buf_.append(fragment, skip, std::string::npos);
    if (buf_.size() >= kFlushBytes) Flush();
}

void OutputWriter::StartFile(const FileResult &r) {
    // Between files the fragment's owner may have taken its bytes.
    if (fragment_ != nullptr) flushed_size_ = text_.size();
    file_open_ = true;
    in_file_ = 0;
    (this->*format_->start)(r);
    first_file_ = false;
}

void OutputWriter::StartText(const FileResult &r) {
    if (!many_) return;
    if (!first_file_) text_ += '\n';
    AppendEscapedLine(text_, r.path, kBackslashSeparatesFolders);
    text_ += ":\n";
}

// The document is written at the file's end; until then its properties are held.
void OutputWriter::StartJson(const FileResult &) {
    held_.Reset(std::string());
    leads_ = first_file_;
}

void OutputWriter::PropertyText(const Property &p) {
    if (many_) text_ += "  ";
    NameRoom room;
    text_ += PropertyNameView(p.id, p.kind, &room);
    if (p.language != 0) {
        text_ += '[';
        char letters[3];
        if (FormatLanguageInto(p.language, letters)) text_.append(letters, 3);
        text_ += ']';
    }
    text_ += ": ";
    if (p.kind == ValueKind::kText)
        AppendEscapedLine(text_, p.text);
    else
        AppendEscapedLine(text_, PropertyValueText(p));
    text_ += '\n';
}

void OutputWriter::PropertyJson(const Property &p) {
    Property &h = held_.Add();
    h.id = p.id;
    h.kind = p.kind;
    h.text.assign(p.text);
    h.number = p.number;
    h.days = p.days;
    h.real = p.real;
    h.language = p.language;
}

PropertySink *OutputWriter::sink() { return format_->streams ? this : nullptr; }

void OutputWriter::OnProperty(const FileResult &r, const Property &p) {
    if (!format_->writes) return;
    if (!file_open_) StartFile(r);
    // A property that cannot be written whole (no memory) leaves nothing
    // behind, so the document stays well-formed.
    const size_t mark = text_.size();
    try {
        (this->*format_->property)(p);
    } catch (const std::bad_alloc &) {
        text_.resize(mark);
        throw;
    }
    ++in_file_;
    if (text_.size() - flushed_size_ >= kFlushBytes) Flush();
}

// Text shows only the files the filter read; their errors go to standard
// error.
void OutputWriter::EndText(const FileResult &) {}

// JSON has an object for every file: its document, from the properties
// held (or those the result kept, when it was read without this writer).
void OutputWriter::EndJson(const FileResult &r) {
    // --json over several files: one array, a document per element.
    const bool array = format_->array && many_;
    const size_t mark = text_.size();
    const uint64_t flushes = flushes_;
    document_failed_ = false;
    try {
        if (in_file_ > 0)
            BuildDocument(r, held_.begin(), held_.end(), options_, &doc_);
        else
            BuildDocument(r, options_, &doc_);
        if (array) text_ += leads_ ? "[\n " : ",\n ";
        json_.Reset(format_->indent, array ? 1 : 0);
        // A large document goes out in parts, as its properties did.
        DocumentJsonWriter writer(doc_, json_);
        while (!writer.WriteUntil(flushed_size_ + kFlushBytes)) Flush();
    } catch (const std::bad_alloc &) {
        // The file was read, but its document does not fit: while none of
        // it is out, it gives way to a document of that error alone.
        if (flushes_ != flushes) throw;
        document_failed_ = true;
        text_.resize(mark);
        doc_ = Document();
        held_ = FileResult();
        if (array) text_ += leads_ ? "[\n " : ",\n ";
        json_.Reset(format_->indent, array ? 1 : 0);
        OutOfMemoryJson(r);
    }
    held_.Reset(std::string());
    if (!array) text_ += '\n';
}

// The document of a file whose own document did not fit in memory: the
// file's name and kind, and the error.
void OutputWriter::OutOfMemoryJson(const FileResult &r) {
    JsonWriter &w = json_;
    w.Open('{');
    JsonFileName(w, r);
    w.Key("status");
    w.String(FileStatusName(Failure::kNoMemory));
    JsonFileKind(w, r);
    w.Key("warnings");
    w.Empty('[', ']');
    w.Key("error");
    w.Open('{');
    w.Key("kind");
    w.String(FailureKindName(Failure::kNoMemory));
    w.Key("message");
    w.String(kDocumentOutOfMemory);
    w.Close('}');
    w.Key("tags");
    w.Empty('{', '}');
    for (const char *list : {"tracks", "chapters", "covers"}) {
        w.Key(list);
        w.Empty('[', ']');
    }
    w.Close('}');
}

void OutputWriter::EndFile(const FileResult &r) {
    if (!format_->writes) return;
    if (!format_->every_file && !file_open_ && !r.read_by_filter) return;
    if (!file_open_) StartFile(r);
    (this->*format_->end)(r);
    file_open_ = false;
    Flush();
}

bool OutputWriter::Finish() {
    if (format_->array && many_) text_ += first_file_ ? "[]\n" : "\n]\n";
    Flush();
    if (write_error_ == 0 && std::fflush(out_) != 0) write_error_ = errno != 0 ? errno : EIO;
    return write_error_ == 0;
}

void OutputWriter::Flush() {
    ++flushes_;
    if (fragment_ != nullptr) {
        // The bytes are in the fragment already: its owner hears of them.
        if (text_.size() == flushed_size_) return;
        if (flushed_) flushed_();
        flushed_size_ = text_.size();
        return;
    }
    WriteBuffered(out_, &buf_, &write_error_);
}

void WriteBytes(std::FILE *out, const char *bytes, size_t size, int *write_error) {
    if (*write_error != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(bytes, 1, size, out) != size) *write_error = errno != 0 ? errno : EIO;
}

void WriteBuffered(std::FILE *out, std::string *buf, int *write_error) {
    WriteBytes(out, buf->data(), buf->size(), write_error);
    buf->clear();
}

}  // namespace movmeta::host
