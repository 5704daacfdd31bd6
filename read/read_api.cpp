// The read-a-file C interface (movmeta/read.h) over SourceReader: a reader
// is a loaded filter, its options and one SourceReader; a result is a
// FileResult with the strings the interface hands out, and its document
// (host/document.h) as the interface's nodes.
#include "movmeta/read.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/document_fields.h"
#include "host/json_writer.h"
#include "host/platform.h"
#include "host/property_names.h"
#include "host/result_writer.h"
#include "host/source_reader.h"
#include "host/url_mask.h"
#include "host/value_format.h"
#include "movmeta/abi.h"
#include "movmeta/version.h"
#include "read/filter_search.h"

using movmeta::host::DocNode;
using movmeta::host::Document;
using movmeta::host::DocumentOptions;
using movmeta::host::Failure;
using movmeta::host::FileResult;
using movmeta::host::NodeKind;
using movmeta::host::Property;
using movmeta::host::ValueKind;

struct movmeta_result {
    FileResult file;
    // Per property, the strings handed out: name, value text, language,
    // made at the first movmeta_result_property of a read (a caller that
    // takes the JSON document needs none). Their slots are kept from read
    // to read.
    mutable std::vector<std::string> names, values, languages;
    mutable bool strings_made = false;
    mutable std::string json;
    // The document, with its properties, and its nodes as the interface
    // hands them out (their strings are the document's, or repaired's for
    // a text that was not UTF-8), made at the first call that needs them.
    mutable Document document;
    mutable std::vector<movmeta_node> nodes;
    mutable std::deque<std::string> repaired;  // a deque: its strings stay where they are as it grows
    mutable bool document_made = false;
    // The reader whose result this is (null for a refused call's): the two
    // accessors that write the strings above claim it as a read does, so
    // that they never run while a read replaces the result.
    movmeta_reader *owner = nullptr;
};

struct movmeta_reader {
    movmeta::host::FilterLibrary filter;
    std::unique_ptr<movmeta::host::SourceReader> source;
    movmeta_result result;
    // The reason a caller's read_at gave for its failure.
    std::string callback_error;
    std::string jsonl;  // movmeta_read_jsonl's answer
    // movmeta_read_documents' document of each source, in turn, the places
    // of its strings, and the nodes and string bytes a source took in the
    // last batch: the next batch's room is taken at once, not grown.
    Document batch;
    std::vector<size_t> batch_places;
    size_t nodes_per_source = 0, bytes_per_source = 0;
    // Set while a read call runs. A second call meanwhile, from the
    // reader's own read_at or from another thread, would overwrite the
    // result, the buffers and the file object under way: it is refused.
    std::atomic<bool> busy{false};
};

// movmeta_read_documents' answer: the nodes of many documents, their
// strings in one buffer of their own (each string NUL-terminated).
struct movmeta_documents {
    std::vector<movmeta_node> nodes;
    std::string strings;
};

namespace {

// The version of the read.h that programs calling movmeta_reader_open
// itself, not through the header's macro, were built against.
constexpr uint32_t kFirstHeaderVersion = 1000000;

// A version number (major * 1000000 + minor * 1000 + patch) as text, "2.0.0".
std::string VersionText(uint32_t number) {
    return std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
           std::to_string(number % 1000);
}

void CopyError(const std::string &message, char *error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    const size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
    std::memcpy(error, message.data(), n);
    error[n] = 0;
}

// A new read's result: its strings and its document are not made yet.
void Finish(movmeta_result *r) {
    r->strings_made = false;
    r->document_made = false;
}

// The strings of each property, made once per read.
void MakeStrings(const movmeta_result *r) {
    r->strings_made = true;
    const size_t n = r->file.size();
    if (r->names.size() < n) {
        r->names.resize(n);
        r->values.resize(n);
        r->languages.resize(n);
    }
    for (size_t i = 0; i < n; ++i) {
        const Property &p = r->file[i];
        r->names[i] = movmeta::host::PropertyName(p.id, p.kind);
        switch (p.kind) {
        case ValueKind::kText: r->values[i] = p.text; break;
        case ValueKind::kNumber: r->values[i] = std::to_string(p.number); break;
        case ValueKind::kDate: r->values[i] = movmeta::host::FormatIsoDate(p.days); break;
        case ValueKind::kReal: r->values[i] = movmeta::host::FormatReal(p.real); break;
        }
        r->languages[i] = p.language != 0 ? movmeta::host::FormatLanguage(p.language) : std::string();
    }
}

// The interface's kind of a document node.
movmeta_node_kind NodeKindOf(NodeKind kind) {
    switch (kind) {
    case NodeKind::kObject: return MOVMETA_NODE_OBJECT;
    case NodeKind::kArray: return MOVMETA_NODE_ARRAY;
    case NodeKind::kEnd: return MOVMETA_NODE_END;
    case NodeKind::kText: return MOVMETA_NODE_TEXT;
    case NodeKind::kInteger: return MOVMETA_NODE_INTEGER;
    case NodeKind::kReal: return MOVMETA_NODE_REAL;
    case NodeKind::kBool: return MOVMETA_NODE_BOOL;
    case NodeKind::kNull: return MOVMETA_NODE_NULL;
    }
    return MOVMETA_NODE_NULL;
}

bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t plain = movmeta::host::PlainAsciiRun(s.data() + i, s.size() - i, 0x7F, 0x7F);
        if (plain != 0) {
            i += plain;
            continue;
        }
        const size_t n = movmeta::host::Utf8Sequence(s.data(), s.size(), i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A string that is not well-formed UTF-8 as the JSON document holds it:
// each bad sequence replaced by U+FFFD, by the same rules (the JSON
// writer hands such a string to nlohmann, and so does this).
std::string Utf8Repaired(std::string_view s) {
    const std::string quoted =
        nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

// Where the interface's nodes take their strings from. Put(s, stable,
// &size) gives where string s lies for the nodes: s itself when it is
// stable (a NUL-terminated string that outlives the nodes) and UTF-8, else
// a copy (a text that is not UTF-8 repaired, its *size set).
struct NodeStrings {
    virtual ~NodeStrings() = default;
    virtual const char *Put(std::string_view s, bool stable, size_t *size) = 0;
};

// A node of no members yet, its key put with the node's strings (every
// node's key goes through Put, then a text's text: BatchStrings counts on
// that order).
movmeta_node NodeOf(NodeStrings &strings, uint16_t depth, std::string_view key, movmeta_node_kind kind) {
    movmeta_node n{};
    n.depth = depth;
    n.key_size = key.size();
    n.key = strings.Put(key, true, &n.key_size);
    n.value.kind = kind;
    n.value.text = "";
    n.value.span = 1;
    return n;
}

// The "properties" list of a document, as the JSON writes it: an object
// per property with id, name, language (when known) and its value (text;
// number; date and days; seconds for a duration, else real), appended at
// depth 1 to *out.
void AppendProperties(const Document &doc, std::vector<movmeta_node> *out, NodeStrings &strings) {
    using movmeta::host::Property;
    const size_t list = out->size();
    out->push_back(NodeOf(strings, 1, "properties", MOVMETA_NODE_ARRAY));
    size_t count = 0;
    // One object per property: the loop ends with the document's properties.
    for (const Property *p = doc.properties_begin(); p != doc.properties_end(); ++p, ++count) {
        const size_t object = out->size();
        out->push_back(NodeOf(strings, 2, "", MOVMETA_NODE_OBJECT));
        movmeta_node id = NodeOf(strings, 3, "id", MOVMETA_NODE_INTEGER);
        id.value.integer = p->id;
        id.value.real = p->id;
        out->push_back(id);
        movmeta::host::NameRoom room;
        const std::string_view name = movmeta::host::PropertyNameView(p->id, p->kind, &room);
        movmeta_node named = NodeOf(strings, 3, "name", MOVMETA_NODE_TEXT);
        named.value.size = name.size();
        named.value.text = strings.Put(name, name.data() != room.bytes, &named.value.size);
        out->push_back(named);
        char letters[3];
        if (p->language != 0) {
            const std::string_view language(letters, movmeta::host::FormatLanguageInto(p->language, letters) ? 3 : 0);
            movmeta_node lang = NodeOf(strings, 3, "language", MOVMETA_NODE_TEXT);
            lang.value.size = language.size();
            lang.value.text = strings.Put(language, false, &lang.value.size);
            out->push_back(lang);
        }
        switch (p->kind) {
        case ValueKind::kText: {
            movmeta_node text = NodeOf(strings, 3, "text", MOVMETA_NODE_TEXT);
            text.value.size = p->text.size();
            text.value.text = strings.Put(p->text, true, &text.value.size);
            out->push_back(text);
            break;
        }
        case ValueKind::kNumber: {
            movmeta_node number = NodeOf(strings, 3, "number", MOVMETA_NODE_INTEGER);
            number.value.integer = p->number;
            number.value.real = p->number;
            out->push_back(number);
            break;
        }
        case ValueKind::kDate: {
            char date[movmeta::host::kIsoDateRoom];
            const std::string_view iso(date, movmeta::host::FormatIsoDateInto(p->days, date));
            movmeta_node text = NodeOf(strings, 3, "date", MOVMETA_NODE_TEXT);
            text.value.size = iso.size();
            text.value.text = strings.Put(iso, false, &text.value.size);
            out->push_back(text);
            movmeta_node days =
                NodeOf(strings, 3, "days", std::isfinite(p->days) ? MOVMETA_NODE_REAL : MOVMETA_NODE_NULL);
            if (std::isfinite(p->days)) days.value.real = p->days;
            out->push_back(days);
            break;
        }
        case ValueKind::kReal: {
            movmeta_node real = NodeOf(strings, 3, movmeta::host::IsDurationName(name) ? "seconds" : "real",
                                       std::isfinite(p->real) ? MOVMETA_NODE_REAL : MOVMETA_NODE_NULL);
            if (std::isfinite(p->real)) real.value.real = p->real;
            out->push_back(real);
            break;
        }
        }
        (*out)[object].value.size = out->size() - object - 1;
        out->push_back(NodeOf(strings, 2, "", MOVMETA_NODE_END));
        (*out)[object].value.span = out->size() - object;
    }
    (*out)[list].value.size = count;
    out->push_back(NodeOf(strings, 1, "", MOVMETA_NODE_END));
    (*out)[list].value.span = out->size() - list;
}

// The nodes of a document as the interface hands them out, appended to
// *out: the document's own, with its "properties" list last when it has
// one. span and size (the members of an object or array) are counted back
// from each END: the opening node's index waits on a stack, which is as
// deep as the document.
void AppendNodes(const Document &doc, std::vector<movmeta_node> *out, std::vector<size_t> *open, NodeStrings &strings) {
    open->clear();
    for (size_t i = 0; i < doc.size(); ++i) {
        const DocNode &d = doc[i];
        if (d.kind == NodeKind::kEnd && d.depth == 0 && doc.has_properties()) {
            AppendProperties(doc, out, strings);
            if (!open->empty()) ++(*out)[open->back()].value.size;
        }
        movmeta_node n = NodeOf(strings, d.depth, d.key, NodeKindOf(d.kind));
        switch (d.kind) {
        case NodeKind::kText:
            n.value.size = d.text.size();
            n.value.text = strings.Put(d.text, true, &n.value.size);
            break;
        case NodeKind::kInteger:
            n.value.integer = d.integer;
            n.value.real = static_cast<double>(d.integer);
            break;
        case NodeKind::kBool: n.value.integer = d.integer != 0 ? 1 : 0; break;
        case NodeKind::kReal:
            // No number in JSON: null, as the JSON document writes it.
            if (std::isfinite(d.real))
                n.value.real = d.real;
            else
                n.value.kind = MOVMETA_NODE_NULL;
            break;
        default: break;
        }
        if (!open->empty() && d.kind != NodeKind::kEnd && d.depth == (*out)[open->back()].depth + 1)
            ++(*out)[open->back()].value.size;
        const size_t at = out->size();
        out->push_back(n);
        if (d.kind == NodeKind::kObject || d.kind == NodeKind::kArray) {
            open->push_back(at);
        } else if (d.kind == NodeKind::kEnd && !open->empty()) {
            (*out)[open->back()].value.span = at - open->back() + 1;
            open->pop_back();
        }
    }
}

// A result's strings: the document's own where they are stable and UTF-8,
// else copies kept with the result (a deque: its strings stay where they
// are as it grows), reused from read to read.
struct ResultStrings final : NodeStrings {
    explicit ResultStrings(std::deque<std::string> *kept) : kept_(kept) {}
    const char *Put(std::string_view s, bool stable, size_t *size) override {
        const bool utf8 = IsUtf8(s);
        if (stable && utf8) return s.data();
        if (kept_->size() == used_) kept_->emplace_back();
        std::string &copy = (*kept_)[used_++];
        copy = utf8 ? std::string(s) : Utf8Repaired(s);
        *size = copy.size();
        return copy.c_str();
    }

private:
    std::deque<std::string> *kept_;
    size_t used_ = 0;
};

// A batch's strings: each copied into one buffer, NUL-terminated. The
// buffer grows as the documents come, so Put gives no pointer: the places
// are kept in the order Put was called, and the pointers set once the
// buffer is whole (SetPointers).
struct BatchStrings final : NodeStrings {
    BatchStrings(std::string *buffer, std::vector<size_t> *places) : buffer_(buffer), places_(*places) {
        places_.clear();
    }
    const char *Put(std::string_view s, bool, size_t *size) override {
        places_.push_back(buffer_->size());
        if (IsUtf8(s)) {
            buffer_->append(s);
        } else {
            const std::string fixed = Utf8Repaired(s);
            *size = fixed.size();
            buffer_->append(fixed);
        }
        *buffer_ += '\0';
        return nullptr;
    }
    // Put was called for each node's key, then for a text its text, and
    // for nothing else.
    void SetPointers(std::vector<movmeta_node> *nodes) const {
        size_t next = 0;
        for (movmeta_node &n : *nodes) {
            n.key = buffer_->data() + places_[next++];
            n.value.text = n.value.kind == MOVMETA_NODE_TEXT ? buffer_->data() + places_[next++] : "";
        }
    }

private:
    std::string *buffer_;
    std::vector<size_t> &places_;
};

// The result's document and its nodes, made once per read.
void MakeDocument(const movmeta_result *r) {
    r->document_made = true;
    DocumentOptions options;
    options.properties = true;  // the interface's documents always have them
    movmeta::host::BuildDocument(r->file, options, &r->document);
    r->nodes.clear();
    std::vector<size_t> open;
    ResultStrings strings(&r->repaired);
    AppendNodes(r->document, &r->nodes, &open, strings);
}

// The catalogue's scopes and types by the names read.h gives them.
const char *ScopeName(movmeta::host::FieldScope scope) {
    using movmeta::host::FieldScope;
    switch (scope) {
    case FieldScope::kFile: return "file";
    case FieldScope::kTrack: return "track";
    case FieldScope::kChapter: return "chapter";
    case FieldScope::kCover: return "cover";
    }
    return "";
}

const char *TypeName(movmeta::host::FieldType type) {
    using movmeta::host::FieldType;
    switch (type) {
    case FieldType::kText: return "text";
    case FieldType::kInteger: return "integer";
    case FieldType::kReal: return "real";
    case FieldType::kDate: return "date";
    case FieldType::kTexts: return "texts";
    case FieldType::kArray: return "array";
    case FieldType::kObject: return "object";
    }
    return "";
}

// A call's claim on its reader: owned by the first call only. A result
// with no reader (a refusal's) is always free.
class ReaderClaim {
public:
    explicit ReaderClaim(movmeta_reader *r)
        : reader_(r), owned_(r == nullptr || !r->busy.exchange(true, std::memory_order_acquire)) {}
    ~ReaderClaim() {
        if (owned_ && reader_ != nullptr) reader_->busy.store(false, std::memory_order_release);
    }
    ReaderClaim(const ReaderClaim &) = delete;
    ReaderClaim &operator=(const ReaderClaim &) = delete;
    bool owned() const { return owned_; }

private:
    movmeta_reader *reader_;
    bool owned_;
};

constexpr char kReaderBusy[] =
    "the reader is already reading a source (called from its own read_at, or from another thread): a reader "
    "reads one source at a time, so read this one with another reader";

// The result of a refused call. The reader's own result is the read under
// way's, so a refusal has one of the calling thread's.
const movmeta_result *Refused(const char *source) {
    thread_local movmeta_result refused;
    FileResult &f = refused.file;
    f.Reset(source != nullptr ? source : "");
    movmeta::host::MaskUrlPasswords(&f.path);
    f.failure = Failure::kUnreadable;
    f.message = kReaderBusy;
    Finish(&refused);
    return &refused;
}

// The first option outside its range (read.h), as a message that names it
// and the range; empty when every one is within.
std::string OptionOutOfRange(const movmeta_reader_options &o) {
    struct Range {
        const char *name;
        uint32_t value, max;
    };
    const std::array<Range, 6> ranges = {{
        {"buffer_bytes", o.buffer_bytes, MOVMETA_READ_MAX_BUFFER_BYTES},
        {"http_timeout_ms", o.http_timeout_ms, MOVMETA_READ_MAX_HTTP_TIMEOUT_MS},
        {"http_retries", o.http_retries, MOVMETA_READ_MAX_HTTP_RETRIES},
        {"http_block_bytes", o.http_block_bytes, MOVMETA_READ_MAX_HTTP_BLOCK_BYTES},
        {"http_blocks", o.http_blocks, MOVMETA_READ_MAX_HTTP_BLOCKS},
        {"http_max_redirects", o.http_max_redirects, MOVMETA_READ_MAX_HTTP_REDIRECTS},
    }};
    for (const Range &r : ranges)
        if (r.value > r.max)
            return std::string(r.name) + ": " + std::to_string(r.value) + " is outside its range, 0 to " +
                   std::to_string(r.max);
    const std::array<std::pair<const char *, int32_t>, 2> flags = {
        {{"extended", o.extended}, {"utf8_guess", o.utf8_guess}}};
    for (const auto &f : flags)
        if (f.second != 0 && f.second != 1)
            return std::string(f.first) + ": " + std::to_string(f.second) + " is outside its range, 0 or 1";
    return {};
}

struct CallbackSource {
    movmeta_reader *reader;
    movmeta_read_at_fn read_at;
    void *user;
};

int64_t CallbackReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
    CallbackSource *s = static_cast<CallbackSource *>(user);
    s->reader->callback_error.clear();
    const int64_t n = s->read_at(s->user, offset, buf, count);
    if (n < 0 || n > static_cast<int64_t>(count)) {
        *error = !s->reader->callback_error.empty() ? s->reader->callback_error
                 : n < 0                            ? "the source could not be read"
                                                    : "the source gave more bytes than asked for";
        return -1;
    }
    return n;
}

// The reads themselves, for a reader whose claim the caller holds.
const movmeta_result *ReadPath(movmeta_reader *reader, const char *path) {
    reader->source->ReadPath(path, &reader->result.file);
    Finish(&reader->result);
    return &reader->result;
}

const movmeta_result *ReadUrl(movmeta_reader *reader, const char *url) {
    if (!movmeta::host::IsHttpUrl(url)) {
        FileResult &f = reader->result.file;
        f.Reset(url);
        movmeta::host::MaskUrlPasswords(&f.path);
        f.failure = Failure::kUnreadable;
        f.message = "not an http:// or https:// URL";
    } else {
        reader->source->ReadUrl(url, &reader->result.file);
    }
    Finish(&reader->result);
    return &reader->result;
}

const movmeta_result *ReadSource(movmeta_reader *reader, const char *source) {
    return movmeta::host::IsHttpUrl(source) ? ReadUrl(reader, source) : ReadPath(reader, source);
}

// The document of a result that no read can replace meanwhile.
const char *Json(const movmeta_result *r, int indent) {
    if (!r->document_made) MakeDocument(r);
    r->json = movmeta::host::DocumentJson(r->document, indent < 0 ? -1 : indent);
    return r->json.c_str();
}

// The result's document, made if need be, or null for the result of a
// reader that is reading (the caller holds the claim).
const movmeta_result *WithDocument(const movmeta_result *r, const ReaderClaim &claim) {
    if (r == nullptr || !claim.owned()) return nullptr;
    if (!r->document_made) MakeDocument(r);
    return r;
}

// Equal without regard to ASCII case (whatever the locale), as the
// document's names are matched.
bool SameNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The node of the interface's nodes that path names, walked from the root
// member by member ("properties.3.name": a member by its name, ASCII case
// aside; an element by its index), or nodes.size().
size_t Walk(const std::vector<movmeta_node> &nodes, std::string_view path) {
    size_t at = 0;
    // Each turn takes one part of the path: the loop ends with it.
    while (!path.empty() && at < nodes.size()) {
        const size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        const movmeta_node &holder = nodes[at];
        if (holder.value.kind != MOVMETA_NODE_OBJECT && holder.value.kind != MOVMETA_NODE_ARRAY) return nodes.size();
        size_t index = 0;
        const bool array = holder.value.kind == MOVMETA_NODE_ARRAY;
        if (array) {
            if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos)
                return nodes.size();
            for (const char c : part) index = index * 10 + static_cast<size_t>(c - '0');
        }
        const size_t end = at + holder.value.span - 1;
        size_t member = at + 1, n = 0;
        // Each turn steps over one member: the loop ends at the holder's END.
        while (member < end && !(array ? n == index : SameNoCase(nodes[member].key, part))) {
            member += nodes[member].value.span;
            ++n;
        }
        if (member >= end) return nodes.size();
        at = member;
    }
    return at;
}

// The node a path names, as its value: 1, or 0 when there is none. The
// properties list is no member of the document the builder made (its
// writer adds it): it is walked in the interface's nodes.
int Get(const movmeta_result *r, std::string_view path, movmeta_value *value) {
    if (SameNoCase(path.substr(0, 10), "properties") && (path.size() == 10 || path[10] == '.')) {
        const size_t at = Walk(r->nodes, path);
        if (at >= r->nodes.size()) return 0;
        *value = r->nodes[at].value;
        return 1;
    }
    const DocNode *d = r->document.Find(path);
    if (d == nullptr) return 0;
    *value = r->nodes[static_cast<size_t>(d - r->document.begin())].value;
    return 1;
}

// The number of elements of the array at path ("tracks", "chapters").
size_t CountOf(const movmeta_result *r, const char *path) {
    movmeta_value v;
    return Get(r, path, &v) == 1 && v.kind == MOVMETA_NODE_ARRAY ? v.size : 0;
}

// The element count of the array named array, the result claimed for it.
size_t ElementCount(const movmeta_result *r, const char *array) {
    if (r == nullptr) return 0;
    const ReaderClaim claim(r->owner);
    return WithDocument(r, claim) != nullptr ? CountOf(r, array) : 0;
}

// Member path of element index of the array named array.
int ElementGet(const movmeta_result *r, const char *array, size_t index, const char *path, movmeta_value *value) {
    if (path == nullptr || value == nullptr) return 0;
    const ReaderClaim claim(r != nullptr ? r->owner : nullptr);
    if (WithDocument(r, claim) == nullptr || index >= CountOf(r, array)) return 0;
    return Get(r, std::string(array) + "." + std::to_string(index) + "." + path, value);
}

}  // namespace

extern "C" {

void movmeta_reader_options_init(movmeta_reader_options *o) {
    if (o == nullptr) return;
    std::memset(o, 0, sizeof *o);
    o->struct_size = sizeof *o;
    o->extended = 1;
    o->http_timeout_ms = MOVMETA_READ_DEFAULT_HTTP_TIMEOUT_MS;
    o->http_retries = MOVMETA_READ_DEFAULT_HTTP_RETRIES;
    o->http_block_bytes = MOVMETA_READ_DEFAULT_HTTP_BLOCK_BYTES;
    o->http_blocks = MOVMETA_READ_DEFAULT_HTTP_BLOCKS;
    o->http_max_redirects = MOVMETA_READ_DEFAULT_HTTP_REDIRECTS;
    o->max_bytes = MOVMETA_READ_DEFAULT_MAX_BYTES;
    o->max_properties = MOVMETA_READ_DEFAULT_MAX_PROPERTIES;
    o->max_chars = MOVMETA_READ_DEFAULT_MAX_CHARS;
    o->utf8_guess = 1;
}

const char *movmeta_read_default_filter(void) {
    thread_local std::string path;
    path = movmeta::read::FindFilter().path;
    return path.c_str();
}

const char *movmeta_version(void) { return MOVMETA_VERSION; }

const char *movmeta_read_version(void) { return MOVMETA_VERSION; }

uint32_t movmeta_read_version_number(void) { return MOVMETA_VERSION_NUMBER; }

size_t movmeta_reader_options_size(void) { return sizeof(movmeta_reader_options); }

movmeta_reader *movmeta_reader_open_version(uint32_t header_version, const movmeta_reader_options *options, char *error,
                                            size_t error_size) {
    // Another major version lays out its records and means its calls in
    // its own way: such a caller is told, before its options are read.
    if (header_version / 1000000 != MOVMETA_VERSION_MAJOR) {
        CopyError("this program was built against movmeta " + VersionText(header_version) +
                      " (movmeta/read.h), but the library is movmeta " MOVMETA_VERSION
                      ", of another major version: build the program against this library's header, or run "
                      "it with a library of version " +
                      std::to_string(header_version / 1000000),
                  error, error_size);
        return nullptr;
    }
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    if (options != nullptr) {
        if (options->struct_size != sizeof o) {
            CopyError("the options record is not one of this library (struct_size " +
                          std::to_string(options->struct_size) + ", expected " + std::to_string(sizeof o) +
                          "): fill it with movmeta_reader_options_init",
                      error, error_size);
            return nullptr;
        }
        o = *options;
    }
    const std::string out_of_range = OptionOutOfRange(o);
    if (!out_of_range.empty()) {
        CopyError(out_of_range, error, error_size);
        return nullptr;
    }
    auto reader = std::make_unique<movmeta_reader>();
    reader->result.owner = reader.get();
    std::string path = o.filter_path != nullptr ? o.filter_path : "";
    bool from_variable = false;
    if (path.empty()) {
        const movmeta::read::FilterSearch search = movmeta::read::FindFilter();
        if (search.path.empty()) {
            std::string looked;
            for (const std::string &p : search.looked) looked += (looked.empty() ? "" : ", ") + p;
            CopyError(
                "cannot find the filter library: looked for " + (looked.empty() ? "it beside the program" : looked) +
                    "; give its path in filter_path or in the environment variable " + movmeta::read::kFilterVariable,
                error, error_size);
            return nullptr;
        }
        path = search.path;
        from_variable = search.from_variable;
    }
    std::string why;
    if (!reader->filter.Load(path, &why)) {
        if (from_variable) why = std::string("the environment variable ") + movmeta::read::kFilterVariable + ": " + why;
        CopyError(why, error, error_size);
        return nullptr;
    }
    const movmeta::host::FilterApi &api = reader->filter.api();
    movmeta::host::ReadSettings settings;
    settings.options.extended = o.extended != 0;
    settings.options.buffer_kb = (o.buffer_bytes + 1023u) / 1024u;  // within range: no wrap
    if (api.SetGlobalOption == nullptr && settings.options.buffer_kb != 0) {
        CopyError("buffer_bytes: the filter's halvet library offers no UTSetGlobalOption", error, error_size);
        return nullptr;
    }
    // Without options the filter reads in the base mode, as the tool then does.
    if (api.SetGlobalOption == nullptr) settings.options.extended = false;

    settings.head_bytes =
        settings.options.buffer_kb != 0 ? settings.options.buffer_kb * 1024u : MOVMETA_DEFAULT_BUFFER_KB * 1024u;
    settings.limits.max_bytes = o.max_bytes;
    settings.limits.max_properties = o.max_properties;
    settings.limits.max_chars = o.max_chars;
    settings.utf8_guess = o.utf8_guess != 0;
    settings.http.timeout_ms = o.http_timeout_ms != 0 ? o.http_timeout_ms : MOVMETA_READ_DEFAULT_HTTP_TIMEOUT_MS;
    settings.http.retries = o.http_retries;
    settings.http.block_bytes = o.http_block_bytes != 0 ? o.http_block_bytes : MOVMETA_READ_DEFAULT_HTTP_BLOCK_BYTES;
    settings.http.blocks = o.http_blocks != 0 ? o.http_blocks : MOVMETA_READ_DEFAULT_HTTP_BLOCKS;
    settings.http.max_redirects = o.http_max_redirects;
    reader->source = std::make_unique<movmeta::host::SourceReader>(api, settings);
    return reader.release();
}

// Programs that call movmeta_reader_open itself were built before the
// version check, against a read.h of version 1.
movmeta_reader *(movmeta_reader_open)(const movmeta_reader_options *options, char *error, size_t error_size) {
    return movmeta_reader_open_version(kFirstHeaderVersion, options, error, error_size);
}

void movmeta_reader_close(movmeta_reader *reader) {
    // A reader that is reading is left alone: its read still runs.
    if (reader == nullptr || reader->busy.exchange(true, std::memory_order_acquire)) return;
    delete reader;
}

const char *movmeta_reader_filter_path(const movmeta_reader *reader) {
    return reader != nullptr ? reader->filter.api().path.c_str() : "";
}

const movmeta_result *movmeta_read_path(movmeta_reader *reader, const char *path) {
    if (reader == nullptr || path == nullptr) return nullptr;
    const ReaderClaim claim(reader);
    return claim.owned() ? ReadPath(reader, path) : Refused(path);
}

const movmeta_result *movmeta_read_url(movmeta_reader *reader, const char *url) {
    if (reader == nullptr || url == nullptr) return nullptr;
    const ReaderClaim claim(reader);
    return claim.owned() ? ReadUrl(reader, url) : Refused(url);
}

const movmeta_result *movmeta_read_source(movmeta_reader *reader, const char *source) {
    if (reader == nullptr || source == nullptr) return nullptr;
    const ReaderClaim claim(reader);
    return claim.owned() ? ReadSource(reader, source) : Refused(source);
}

const char *movmeta_read_jsonl(movmeta_reader *reader, const char *sources, size_t count, size_t *length) {
    if (reader == nullptr || (sources == nullptr && count > 0)) return nullptr;
    const ReaderClaim claim(reader);
    // Refused: the refusal's document for each source, in the calling
    // thread's string (the reader's is the read under way's).
    thread_local std::string refused_lines;
    std::string &lines = claim.owned() ? reader->jsonl : refused_lines;
    lines.clear();
    const char *source = sources;
    // count sources, each ended by its NUL: the loop ends after count of them.
    for (size_t i = 0; i < count; ++i) {
        const movmeta_result *r = claim.owned() ? ReadSource(reader, source) : Refused(source);
        if (i != 0) lines += '\n';
        lines += Json(r, -1);
        source += std::strlen(source) + 1;
    }
    if (length != nullptr) *length = lines.size();
    return lines.c_str();
}

int movmeta_read_has_http(void) { return movmeta::host::HttpSource::Available() ? 1 : 0; }

const movmeta_result *movmeta_read_callbacks(movmeta_reader *reader, const char *name, int64_t size,
                                             movmeta_read_at_fn read_at, void *user) {
    if (reader == nullptr) return nullptr;
    const ReaderClaim claim(reader);
    if (!claim.owned()) return Refused(name);
    if (read_at == nullptr) {
        FileResult &f = reader->result.file;
        f.Reset(name != nullptr ? name : "");
        movmeta::host::MaskUrlPasswords(&f.path);
        f.failure = Failure::kUnreadable;
        f.message = "no read_at function";
    } else {
        CallbackSource s{reader, read_at, user};
        reader->source->ReadCallbacks(name != nullptr ? name : "", size, &CallbackReadAt, &s, &reader->result.file);
    }
    Finish(&reader->result);
    return &reader->result;
}

void movmeta_read_error_message(movmeta_reader *reader, const char *message) {
    if (reader != nullptr) reader->callback_error = message != nullptr ? message : "";
}

movmeta_status movmeta_result_status(const movmeta_result *r) {
    if (r == nullptr) return MOVMETA_STATUS_ERROR;
    return r->file.failure == Failure::kNone    ? MOVMETA_STATUS_OK
           : r->file.failure == Failure::kLimit ? MOVMETA_STATUS_LIMIT
                                                : MOVMETA_STATUS_ERROR;
}

movmeta_error_kind movmeta_result_error_kind(const movmeta_result *r) {
    if (r == nullptr) return MOVMETA_ERROR_UNREADABLE;
    switch (r->file.failure) {
    case Failure::kNone: return MOVMETA_ERROR_NONE;
    case Failure::kMissing: return MOVMETA_ERROR_MISSING;
    case Failure::kUnreadable: return MOVMETA_ERROR_UNREADABLE;
    case Failure::kNotAMovie: return MOVMETA_ERROR_NOT_A_MOVIE;
    case Failure::kUnsupported: return MOVMETA_ERROR_UNSUPPORTED;
    case Failure::kFilter: return MOVMETA_ERROR_FILTER;
    case Failure::kLimit: return MOVMETA_ERROR_LIMIT;
    case Failure::kNoMemory: return MOVMETA_ERROR_NO_MEMORY;
    }
    return MOVMETA_ERROR_UNREADABLE;
}

uint32_t movmeta_result_error_code(const movmeta_result *r) {
    return r != nullptr && r->file.failure == Failure::kFilter ? r->file.error_code : 0;
}

const char *movmeta_result_message(const movmeta_result *r) {
    return r != nullptr && r->file.failure != Failure::kNone ? r->file.message.c_str() : "";
}

const char *movmeta_result_source(const movmeta_result *r) { return r != nullptr ? r->file.path.c_str() : ""; }
const char *movmeta_result_format(const movmeta_result *r) { return r != nullptr ? r->file.format.c_str() : ""; }
uint32_t movmeta_result_file_id(const movmeta_result *r) { return r != nullptr ? r->file.file_id : 0; }
size_t movmeta_result_count(const movmeta_result *r) { return r != nullptr ? r->file.size() : 0; }

int movmeta_result_property(const movmeta_result *r, size_t index, movmeta_property *out) {
    if (r == nullptr || out == nullptr) return 0;
    // The result of a reader that is reading is being replaced: none.
    const ReaderClaim claim(r->owner);
    if (!claim.owned() || index >= r->file.size()) return 0;
    if (!r->strings_made) MakeStrings(r);
    const Property &p = r->file[index];
    out->id = p.id;
    out->name = r->names[index].c_str();
    out->value = r->values[index].c_str();
    out->language = r->languages[index].empty() ? nullptr : r->languages[index].c_str();
    out->number = p.number;
    out->days = p.days;
    out->real = p.real;
    switch (p.kind) {
    case ValueKind::kText: out->kind = MOVMETA_KIND_TEXT; break;
    case ValueKind::kNumber: out->kind = MOVMETA_KIND_NUMBER; break;
    case ValueKind::kDate: out->kind = MOVMETA_KIND_DATE; break;
    case ValueKind::kReal: out->kind = MOVMETA_KIND_REAL; break;
    }
    return 1;
}

const char *movmeta_result_json(const movmeta_result *r, int indent) {
    if (r == nullptr) return "";
    if (indent > MOVMETA_READ_MAX_JSON_INDENT) return nullptr;
    // The result of a reader that is reading is being replaced: the
    // refusal's document stands for it.
    const ReaderClaim claim(r->owner);
    return Json(claim.owned() ? r : Refused(""), indent);
}

size_t movmeta_node_size(void) { return sizeof(movmeta_node); }
size_t movmeta_document_field_row_size(void) { return sizeof(movmeta_document_field_row); }

int movmeta_result_get(const movmeta_result *r, const char *path, movmeta_value *value) {
    if (r == nullptr || path == nullptr || value == nullptr) return 0;
    const ReaderClaim claim(r->owner);
    return WithDocument(r, claim) != nullptr ? Get(r, path, value) : 0;
}

size_t movmeta_result_track_count(const movmeta_result *r) { return ElementCount(r, "tracks"); }

int movmeta_result_track_get(const movmeta_result *r, size_t index, const char *path, movmeta_value *value) {
    return ElementGet(r, "tracks", index, path, value);
}

size_t movmeta_result_chapter_count(const movmeta_result *r) { return ElementCount(r, "chapters"); }

int movmeta_result_chapter_get(const movmeta_result *r, size_t index, const char *path, movmeta_value *value) {
    return ElementGet(r, "chapters", index, path, value);
}

size_t movmeta_result_node_count(const movmeta_result *r) {
    if (r == nullptr) return 0;
    const ReaderClaim claim(r->owner);
    return WithDocument(r, claim) != nullptr ? r->nodes.size() : 0;
}

int movmeta_result_node(const movmeta_result *r, size_t index, movmeta_node *node) {
    if (r == nullptr || node == nullptr) return 0;
    const ReaderClaim claim(r->owner);
    if (WithDocument(r, claim) == nullptr || index >= r->nodes.size()) return 0;
    *node = r->nodes[index];
    return 1;
}

const movmeta_node *movmeta_result_nodes(const movmeta_result *r, size_t *node_count) {
    if (node_count != nullptr) *node_count = 0;
    if (r == nullptr) return nullptr;
    const ReaderClaim claim(r->owner);
    if (WithDocument(r, claim) == nullptr) return nullptr;
    if (node_count != nullptr) *node_count = r->nodes.size();
    return r->nodes.data();
}

movmeta_documents *movmeta_read_documents(movmeta_reader *reader, const char *sources, size_t count, uint32_t flags) {
    if (reader == nullptr || (sources == nullptr && count > 0) || (flags & ~MOVMETA_DOCUMENT_PROPERTIES) != 0)
        return nullptr;
    auto out = std::make_unique<movmeta_documents>();
    const ReaderClaim claim(reader);
    // Refused: the refusal's document for each source, made in the calling
    // thread's document (the reader's is the read under way's).
    thread_local Document refused_document;
    Document &doc = claim.owned() ? reader->batch : refused_document;
    DocumentOptions options;
    options.properties = (flags & MOVMETA_DOCUMENT_PROPERTIES) != 0;
    std::vector<size_t> open;
    thread_local std::vector<size_t> refused_places;
    BatchStrings strings(&out->strings, claim.owned() ? &reader->batch_places : &refused_places);
    if (claim.owned() && count != 0) {
        // As much as the last batch took per source, and an eighth more.
        out->nodes.reserve(count * reader->nodes_per_source + count * reader->nodes_per_source / 8);
        out->strings.reserve(count * reader->bytes_per_source + count * reader->bytes_per_source / 8);
    }
    const char *source = sources;
    // count sources, each ended by its NUL: the loop ends after count of them.
    for (size_t i = 0; i < count; ++i) {
        const movmeta_result *r = claim.owned() ? ReadSource(reader, source) : Refused(source);
        movmeta::host::BuildDocument(r->file, options, &doc);
        AppendNodes(doc, &out->nodes, &open, strings);
        source += std::strlen(source) + 1;
    }
    strings.SetPointers(&out->nodes);
    if (claim.owned() && count != 0) {
        reader->nodes_per_source = (out->nodes.size() + count - 1) / count;
        reader->bytes_per_source = (out->strings.size() + count - 1) / count;
    }
    return out.release();
}

const movmeta_node *movmeta_documents_nodes(const movmeta_documents *documents, size_t *node_count) {
    if (node_count != nullptr) *node_count = documents != nullptr ? documents->nodes.size() : 0;
    if (documents == nullptr) return nullptr;
    static const movmeta_node kNone{};  // no nodes (no sources): an array of none
    return documents->nodes.empty() ? &kNone : documents->nodes.data();
}

void movmeta_documents_free(movmeta_documents *documents) { delete documents; }

size_t movmeta_document_field_count(void) { return movmeta::host::kDocumentFieldCount; }

int movmeta_document_field(size_t index, movmeta_document_field_row *field) {
    if (field == nullptr || index >= movmeta::host::kDocumentFieldCount) return 0;
    const movmeta::host::DocumentField &f = movmeta::host::kDocumentFields[index];
    field->name = f.name.data();
    field->scope = ScopeName(f.scope);
    field->type = TypeName(f.type);
    field->unit = f.unit.data();
    field->what = f.what.data();
    return 1;
}

}  // extern "C"
