// The read-a-file C interface (movmeta/read.h) over SourceReader: a reader
// is a loaded filter, its options and one SourceReader; a result is a
// FileResult with the strings the interface hands out.
#include "movmeta/read.h"

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/platform.h"
#include "host/property_names.h"
#include "host/result_writer.h"
#include "host/source_reader.h"
#include "host/url_mask.h"
#include "host/value_format.h"
#include "movmeta/abi.h"
#include "movmeta/version.h"
#include "read/self_location.h"

#ifndef MOVMETA_DEFAULT_FILTER
#define MOVMETA_DEFAULT_FILTER "/usr/local/lib/libmovmeta.so"
#endif

using movmeta::host::Failure;
using movmeta::host::FileResult;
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
    // Set while a read call runs. A second call meanwhile, from the
    // reader's own read_at or from another thread, would overwrite the
    // result, the buffers and the file object under way: it is refused.
    std::atomic<bool> busy{false};
};

namespace {

void CopyError(const std::string &message, char *error, size_t error_size) {
    if (error == nullptr || error_size == 0) return;
    const size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
    std::memcpy(error, message.data(), n);
    error[n] = 0;
}

bool Exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

// A new read's result: its strings are not made yet.
void Finish(movmeta_result *r) { r->strings_made = false; }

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
    r->json = movmeta::host::FileJson(r->file, indent < 0 ? -1 : indent);
    return r->json.c_str();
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

const char *movmeta_read_default_filter(void) { return MOVMETA_DEFAULT_FILTER; }

const char *movmeta_read_version(void) { return MOVMETA_VERSION; }

uint32_t movmeta_read_version_number(void) { return MOVMETA_VERSION_NUMBER; }

size_t movmeta_reader_options_size(void) { return sizeof(movmeta_reader_options); }

movmeta_reader *movmeta_reader_open(const movmeta_reader_options *options, char *error, size_t error_size) {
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
    if (path.empty()) {
        const std::string own = movmeta::read::OwnFolder();
        const std::string beside = own.empty() ? std::string() : own + "/" + movmeta::host::FilterLibraryFileName();
        if (!beside.empty() && Exists(beside))
            path = beside;
        else if (Exists(MOVMETA_DEFAULT_FILTER))
            path = MOVMETA_DEFAULT_FILTER;
        else {
            CopyError(std::string("cannot find the filter library: looked for ") +
                          (beside.empty() ? std::string() : beside + " and ") + MOVMETA_DEFAULT_FILTER +
                          "; give its path in filter_path",
                      error, error_size);
            return nullptr;
        }
    }
    std::string why;
    if (!reader->filter.Load(path, &why)) {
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

}  // extern "C"
