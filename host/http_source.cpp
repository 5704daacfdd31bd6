#include "host/http_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/url_mask.h"

#if defined(MOVMETA_HAVE_CURL)
#include <curl/curl.h>
#include <dlfcn.h>
#endif

namespace movmeta::host {

bool IsHttpUrl(const char *source) {
    if (source == nullptr) return false;
    const auto starts = [source](const char *prefix) {
        size_t i = 0;
        for (; prefix[i] != 0; ++i) {
            const char c = source[i];
            if (c == 0) return false;
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != prefix[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

#if defined(MOVMETA_HAVE_CURL)

namespace {

// libcurl is loaded when the first URL is read, not when a program that
// holds this code starts: it brings some thirty libraries (TLS, HTTP/2,
// name resolution) whose loading would cost every run of the tool several
// milliseconds, URL or not.
struct CurlApi {
    CURLcode (*global_init)(long) = nullptr;
    CURL *(*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL *) = nullptr;
    void (*easy_reset)(CURL *) = nullptr;
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL *) = nullptr;
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...) = nullptr;
    const char *(*easy_strerror)(CURLcode) = nullptr;
    curl_slist *(*slist_append)(curl_slist *, const char *) = nullptr;
    void (*slist_free_all)(curl_slist *) = nullptr;
    bool ready = false;
    std::string error;  // why there is no HTTP
};

template <typename Fn>
bool Bind(void *lib, const char *name, Fn *out) {
    *out = reinterpret_cast<Fn>(dlsym(lib, name));
    return *out != nullptr;
}

bool BindAll(void *lib, CurlApi *api) {
    return Bind(lib, "curl_global_init", &api->global_init) && Bind(lib, "curl_easy_init", &api->easy_init) &&
           Bind(lib, "curl_easy_cleanup", &api->easy_cleanup) && Bind(lib, "curl_easy_reset", &api->easy_reset) &&
           Bind(lib, "curl_easy_setopt", &api->easy_setopt) && Bind(lib, "curl_easy_perform", &api->easy_perform) &&
           Bind(lib, "curl_easy_getinfo", &api->easy_getinfo) && Bind(lib, "curl_easy_strerror", &api->easy_strerror) &&
           Bind(lib, "curl_slist_append", &api->slist_append) && Bind(lib, "curl_slist_free_all", &api->slist_free_all);
}

// The first of names that loads with the easy interface, set up; *loaded
// names it. Otherwise api.error names every name tried, with why the first
// failed (its loader's words, or the missing interface).
template <typename Names>
CurlApi LoadCurl(const Names &names, std::string *loaded) {
    CurlApi api;
    std::string tried, first_why;
    for (const auto &name : names) {
        const std::string one(name);
        tried += (tried.empty() ? "" : ", ") + one;
        void *lib = dlopen(one.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::string why;
        if (lib == nullptr) {
            const char *error = dlerror();
            why = error != nullptr ? error : one + ": not found";
        } else if (!BindAll(lib, &api)) {
            why = one + " lacks libcurl's easy interface";
            api = CurlApi();
            dlclose(lib);
            lib = nullptr;
        }
        if (lib == nullptr) {
            if (first_why.empty()) first_why = why;
            continue;
        }
        *loaded = one;
        // libcurl's global set-up, once per process before the first handle.
        api.ready = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!api.ready) api.error = "HTTP needs libcurl: the set-up of " + one + " failed";
        return api;
    }
    api.error = "HTTP needs libcurl, and none of " + tried + " could be loaded (" + first_why + ")";
    return api;
}

// Loaded once per process; the initialisation of a function-local static is
// thread-safe.
const CurlApi &Curl() {
    static const CurlApi api = [] {
        std::string loaded;
        return LoadCurl(kCurlLibraries, &loaded);
    }();
    return api;
}

bool CurlReady() { return Curl().ready; }

// "bytes 0-65535/123456" or "bytes */123456": first, last (-1 for '*') and
// total (-1 when unknown). False when the header is not one of these.
bool ParseContentRange(const char *v, int64_t *first, int64_t *last, int64_t *total) {
    while (*v == ' ') ++v;
    if (std::strncmp(v, "bytes", 5) != 0) return false;
    v += 5;
    while (*v == ' ') ++v;
    char *end = nullptr;
    if (*v == '*') {
        *first = *last = -1;
        ++v;
    } else {
        *first = std::strtoll(v, &end, 10);
        if (end == v || *end != '-') return false;
        v = end + 1;
        *last = std::strtoll(v, &end, 10);
        if (end == v) return false;
        v = end;
    }
    if (*v != '/') return false;
    ++v;
    if (*v == '*') {
        *total = -1;
        return true;
    }
    *total = std::strtoll(v, &end, 10);
    return end != v && *total >= 0;
}

// The header fields a response is judged by, named in lower case with
// their colon.
constexpr char kContentRange[] = "content-range:";
constexpr char kLocation[] = "location:";
constexpr char kEtag[] = "etag:";
constexpr char kLastModified[] = "last-modified:";
constexpr char kContentEncoding[] = "content-encoding:";
constexpr char kContentLength[] = "content-length:";
// The header of one response may hold this many bytes; a server that sends
// more is refused (libcurl itself gives up on one line of 100 KB).
constexpr size_t kMaxHeaderBytes = 65536;
// A validator or an encoding longer than this is cut: it is compared, not used.
constexpr size_t kMaxFieldValue = 256;
// CURLE_TOO_LARGE of libcurl 8.6 and later (a header past its limits); the
// libcurl loaded may be newer than the header this is built with.
constexpr int kCurlTooLarge = 100;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// When the line data[0, len) is the field name (lower case, with its
// colon), its value without the spaces around it and the line end.
bool FieldValue(const char *data, size_t len, const char *name, std::string *value) {
    const size_t name_len = std::strlen(name);
    if (len < name_len) return false;
    for (size_t i = 0; i < name_len; ++i)
        if (Lower(data[i]) != name[i]) return false;
    size_t begin = name_len, end = len;
    while (begin < end && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
    while (end > begin && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == ' ')) --end;
    if (end - begin > kMaxFieldValue) end = begin + kMaxFieldValue;
    value->assign(data + begin, end - begin);
    return true;
}

// No Content-Encoding, or "identity": the body is the file's bytes.
bool IsIdentity(const std::string &encoding) {
    constexpr char kIdentity[] = "identity";
    if (encoding.size() != sizeof kIdentity - 1) return encoding.empty();
    for (size_t i = 0; i < encoding.size(); ++i)
        if (Lower(encoding[i]) != kIdentity[i]) return false;
    return true;
}

}  // namespace

// What one request brings back.
struct HttpSource::Transfer {
    HttpSource::Block *block;
    size_t capacity;                // bytes asked for
    bool overflow = false;          // more bytes came than were asked for
    bool ignored_range = false;     // a 200 answer: the whole file was coming
    bool header_too_large = false;  // a response's header passed kMaxHeaderBytes
    bool encoded = false;           // a body of 200 or 206 came with a Content-Encoding: refused
    // The first request's: a whole file longer than the block goes on into
    // the spool (a server without range requests). streaming: it does.
    Spool *spool = nullptr;
    bool streaming = false;
    // Of the response being received (a redirect's, then the next):
    long status = 0;
    size_t header_bytes = 0;
    bool has_range = false;  // a Content-Range header came
    int64_t first = -1, last = -1, total = -1;
    bool has_location = false;
    int64_t content_length = -1;
    std::string etag, last_modified, encoding;

    static size_t OnHeader(char *data, size_t size, size_t n, void *user) {
        Transfer *t = static_cast<Transfer *>(user);
        const size_t len = size * n;
        // A new status line starts a response (a redirect's, then the next).
        if (len >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
            t->header_bytes = 0;
            t->has_range = false;
            t->first = t->last = t->total = -1;
            t->has_location = false;
            t->content_length = -1;
            t->etag.clear();
            t->last_modified.clear();
            t->encoding.clear();
            const char *space = static_cast<const char *>(std::memchr(data, ' ', len));
            t->status = space != nullptr ? std::strtol(space + 1, nullptr, 10) : 0;
        }
        t->header_bytes += len;
        if (t->header_bytes > kMaxHeaderBytes) {
            t->header_too_large = true;
            return 0;  // libcurl ends the transfer
        }
        std::string value;
        if (FieldValue(data, len, kContentRange, &value)) {
            t->has_range = ParseContentRange(value.c_str(), &t->first, &t->last, &t->total);
        } else if (FieldValue(data, len, kLocation, &value)) {
            t->has_location = !value.empty();
        } else if (FieldValue(data, len, kEtag, &value)) {
            t->etag = value;
        } else if (FieldValue(data, len, kLastModified, &value)) {
            t->last_modified = value;
        } else if (FieldValue(data, len, kContentEncoding, &value)) {
            t->encoding = value;
        } else if (FieldValue(data, len, kContentLength, &value)) {
            char *end = nullptr;
            const long long length = std::strtoll(value.c_str(), &end, 10);
            t->content_length = end != value.c_str() && *end == 0 && length >= 0 ? length : -1;
        }
        return len;
    }

    static size_t OnBody(char *data, size_t size, size_t n, void *user) {
        Transfer *t = static_cast<Transfer *>(user);
        const size_t len = size * n;
        HttpSource::Block *b = t->block;
        if (t->status != 206 && t->status != 200) return len;  // the body of an error answer: not data
        if (!IsIdentity(t->encoding)) {
            // Compressed bytes are not the file's bytes at these offsets.
            t->encoded = true;
            return 0;
        }
        if (t->streaming) return t->spool->Append(data, len) ? len : 0;
        if (b->length + len > t->capacity && t->status == 200 && t->spool != nullptr) {
            // The whole file of a server without range requests: taken to
            // its end, the block's bytes first. A length past the spool's
            // limit is refused before its bytes come.
            if (t->content_length >= 0 && !t->spool->Fits(static_cast<uint64_t>(t->content_length))) return 0;
            t->streaming = true;
            if (!t->spool->Append(b->data.data(), b->length) || !t->spool->Append(data, len)) return 0;
            return len;
        }
        if (b->length + len > t->capacity) {
            // A server that ignores the range sends the whole file: stop
            // it at once instead of downloading what was not asked for.
            if (t->status == 200)
                t->ignored_range = true;
            else
                t->overflow = true;
            return 0;
        }
        std::memcpy(b->data.data() + b->length, data, len);
        b->length += len;
        return len;
    }
};

bool HttpSource::Available() { return CurlReady(); }

std::string ProbeCurlLibraries(const std::vector<std::string> &names, std::string *message) {
    std::string loaded;
    const CurlApi api = LoadCurl(names, &loaded);
    if (!api.ready) *message = api.error;
    return api.ready ? loaded : std::string();
}

HttpSource::HttpSource() {
    if (CurlReady()) curl_ = Curl().easy_init();
}

HttpSource::~HttpSource() {
    if (curl_ != nullptr) Curl().easy_cleanup(static_cast<CURL *>(curl_));
}

HttpFailure HttpSource::Open(const std::string &url, const HttpOptions &options, uint64_t max_bytes,
                             std::string *message) {
    if (curl_ == nullptr) {
        *message = Curl().error;
        return HttpFailure::kUnreadable;
    }
    url_ = url;
    scheme_ = url.size() > 4 && (url[4] == 's' || url[4] == 'S') ? "https" : "http";  // IsHttpUrl said which
    options_ = options;
    if (options_.block_bytes < 4096) options_.block_bytes = 4096;
    options_.block_bytes = (options_.block_bytes + 4095u) / 4096u * 4096u;
    if (options_.blocks == 0) options_.blocks = 1;
    size_ = -1;
    max_bytes_ = max_bytes;
    streamed_ = false;
    spool_.Reset(max_bytes);
    etag_.clear();
    last_modified_.clear();
    if (cache_.size() != options_.blocks) cache_.resize(options_.blocks);
    for (Block &b : cache_) {
        b.index = -1;
        b.length = 0;
        if (b.data.size() != options_.block_bytes) b.data.resize(options_.block_bytes);
    }
    HttpFailure failure = HttpFailure::kNone;
    if (Lookup(0, &failure, message) == nullptr) return failure;
    return HttpFailure::kNone;
}

HttpSource::Block *HttpSource::Lookup(int64_t index, HttpFailure *failure, std::string *message) {
    Block *victim = &cache_[0];
    for (Block &b : cache_) {
        if (b.index == index) {
            b.used = ++clock_;
            return &b;
        }
        if (b.index < 0 || b.used < victim->used) victim = &b;
    }
    victim->index = -1;
    victim->length = 0;
    if (!Fetch(index, victim, failure, message)) return nullptr;
    victim->index = index;
    victim->used = ++clock_;
    return victim;
}

bool HttpSource::Fetch(int64_t index, Block *block, HttpFailure *failure, std::string *message) {
    // The first try and options_.retries more, each after a failure on
    // the way; a failure that another try cannot mend ends it at once.
    for (uint32_t attempt = 0; attempt <= options_.retries; ++attempt) {
        bool again = false;
        block->length = 0;
        if (FetchOnce(index, block, failure, &again, message)) return true;
        MaskUrlPasswords(message);  // libcurl's words may quote a URL
        if (!again) return false;
    }
    if (options_.retries > 0) *message += " (after " + std::to_string(options_.retries + 1) + " tries)";
    return false;
}

// One request and its answer: what was asked, what came.
struct HttpSource::Answer {
    int64_t first = 0, last = 0;  // the bytes asked for
    char range[64] = {};
    std::string if_range;  // "If-Range: ..." sent, or empty
    Transfer *t = nullptr;
    Block *block = nullptr;
    CURLcode rc = CURLE_OK;
    long status = 0;
    char curl_error[CURL_ERROR_SIZE] = {};
};

bool HttpSource::FetchOnce(int64_t index, Block *block, HttpFailure *failure, bool *again, std::string *message) {
    const int64_t bsize = options_.block_bytes;
    Answer a;
    a.first = index * bsize;
    // The block's last byte, within the size once it is known (a size near
    // INT64_MAX leaves no room for a whole block past first).
    a.last = size_ >= 0 && size_ - a.first < bsize ? size_ - 1 : a.first + bsize - 1;
    std::snprintf(a.range, sizeof a.range, "%lld-%lld", static_cast<long long>(a.first),
                  static_cast<long long>(a.last));
    Transfer t;
    t.block = block;
    t.capacity = static_cast<size_t>(a.last - a.first + 1);
    if (size_ < 0 && index == 0) {
        // The first request: its answer may be the whole file, spooled.
        spool_.Reset(max_bytes_);
        t.spool = &spool_;
    }
    a.t = &t;
    a.block = block;
    Perform(&a);
    *failure = HttpFailure::kUnreadable;
    *again = false;
    if (t.spool != nullptr && spool_.over_limit()) {
        *failure = HttpFailure::kLimit;
        *message = "the server does not honour range requests, and the file";
        if (t.content_length >= 0) *message += " (" + std::to_string(t.content_length) + " bytes)";
        *message += " is longer than the " + std::to_string(max_bytes_) +
                    " bytes (--max-bytes) that a read as one stream may take";
        spool_.Reset(max_bytes_);
        return false;
    }
    if (t.spool != nullptr && !spool_.error().empty()) {
        *message = spool_.error();
        spool_.Reset(max_bytes_);
        return false;
    }
    bool fetched = false;
    if (JudgeTransfer(a, &fetched, again, message)) return fetched;
    return JudgeRange(a, failure, again, message);
}

// Sends the request of a and waits for its answer.
void HttpSource::Perform(Answer *a) {
    const CurlApi &curl = Curl();
    CURL *c = static_cast<CURL *>(curl_);
    Transfer &t = *a->t;
    const char *range = a->range;

    // Every request after the first carries the first answer's strong ETag:
    // a server whose file has changed since then answers with the whole new
    // file (200) instead of the range. Neither a weak ETag nor a date is
    // sent (a server may take a date for a weak validator, and answer 200
    // for a file that did not change); the answer's own ETag and
    // Last-Modified are compared below all the same.
    std::string &if_range = a->if_range;
    if (size_ >= 0 && !etag_.empty() && etag_.compare(0, 2, "W/") != 0) if_range = "If-Range: " + etag_;
    curl_slist *headers = curl.slist_append(nullptr, "Accept-Encoding: identity");
    if (headers != nullptr && !if_range.empty()) {
        curl_slist *more = curl.slist_append(headers, if_range.c_str());
        if (more != nullptr) headers = more;
    }

    char *curl_error = a->curl_error;
    curl.easy_reset(c);  // keeps the connection, resets the options
    curl.easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl.easy_setopt(c, CURLOPT_RANGE, range);
    curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for timeouts
    curl.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout_ms));
    curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.timeout_ms));
    curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    if (options_.max_redirects > 0) {
        curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(options_.max_redirects));
        curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme_.c_str());
    }
    curl.easy_setopt(c, CURLOPT_USERAGENT, "movmeta-read/1.0");
    curl.easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl.easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);
    ++requests_;
    a->rc = curl.easy_perform(c);
    curl.easy_setopt(c, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    curl.slist_free_all(headers);
    body_bytes_ += t.streaming ? t.spool->size() : a->block->length;
    curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a->status);
}

// The answer as a transfer: a body that cannot be the file's bytes, a
// whole file that came for the first block, or a failure on the way. True
// when that decides the fetch (*fetched: the block came).
bool HttpSource::JudgeTransfer(const Answer &a, bool *fetched, bool *again, std::string *message) {
    const CurlApi &curl = Curl();
    const Transfer &t = *a.t;
    const Block *block = a.block;
    const CURLcode rc = a.rc;
    const long status = a.status;
    const int64_t first = a.first;
    const char *range = a.range;
    const std::string &if_range = a.if_range;
    const char *curl_error = a.curl_error;

    // What the server sent cannot be read as the file: another try brings
    // the same.
    if (t.header_too_large || static_cast<int>(rc) == kCurlTooLarge ||
        (rc == CURLE_OUT_OF_MEMORY && block->length == 0 && !t.encoded)) {
        *message = t.header_too_large
                       ? "response header too large (more than " + std::to_string(kMaxHeaderBytes / 1024) + " KB)"
                       : "response header too large (libcurl refused it: " +
                             std::string(curl_error[0] != 0 ? curl_error : curl.easy_strerror(rc)) + ")";
        return true;
    }
    if (t.encoded) {
        *message = "the server sent a compressed body (Content-Encoding: " + t.encoding + ") that was not asked for";
        return true;
    }
    if (!if_range.empty() && (t.ignored_range || status == 200)) {
        *message = "the file changed on the server while it was read (the server sent the whole file for bytes " +
                   std::string(range) + ": it no longer matches " + if_range.substr(std::strlen("If-Range: ")) + ")";
        return true;
    }
    if (rc == CURLE_OK && status == 200 && first == 0) {
        // The range was ignored, but the whole file came within the first
        // block (a small or empty file): that is every byte there is.
        if (size_ >= 0 && static_cast<int64_t>(block->length) != size_) {
            *message = "the file changed on the server while it was read (size " + std::to_string(size_) + ", now " +
                       std::to_string(block->length) + ")";
            return true;
        }
        size_ = static_cast<int64_t>(t.streaming ? t.spool->size() : block->length);
        streamed_ = t.streaming;
        *fetched = true;
        return true;
    }
    if (t.ignored_range || (status == 200 && !t.streaming)) {
        *message = "the server does not honour range requests (HTTP 200 for bytes " + std::string(range) + ")";
        return true;
    }
    if (t.overflow) {
        *message = "the server sent more than the bytes " + std::string(range);
        return true;
    }
    if (rc != CURLE_OK) {
        switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            *message = "timed out after " + std::to_string(options_.timeout_ms) + " ms";
            *again = true;
            break;
        case CURLE_PARTIAL_FILE:
            *message = "short body: the connection closed before the end of bytes " + std::string(range);
            *again = true;
            break;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_COULDNT_CONNECT:
            *message = std::string("connection failed: ") + (curl_error[0] != 0 ? curl_error : curl.easy_strerror(rc));
            *again = true;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            *message = "more than " + std::to_string(options_.max_redirects) + " redirects";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            *message = "a redirect to another scheme is refused (" + std::string(curl_error) + ")";
            break;
        default: *message = curl_error[0] != 0 ? curl_error : curl.easy_strerror(rc);
        }
        return true;
    }
    return false;
}

// The answer's status, range and validators: true when the block came.
bool HttpSource::JudgeRange(const Answer &a, HttpFailure *failure, bool *again, std::string *message) {
    const Transfer &t = *a.t;
    const Block *block = a.block;
    const long status = a.status;
    const int64_t first = a.first;
    const int64_t last = a.last;
    const char *range = a.range;
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (redirect && !t.has_location) {
        *message = "HTTP " + std::to_string(status) + ": a redirect without a Location header";
        return false;
    }
    if (redirect) {
        *message = "HTTP " + std::to_string(status) + ": redirects are refused";
        return false;
    }
    if (status == 404 || status == 410) {
        *failure = HttpFailure::kMissing;
        *message = "HTTP " + std::to_string(status) + ": no such file";
        return false;
    }
    if (status == 416 && t.has_range && t.total == 0 && first == 0) {
        size_ = 0;  // an empty file has no byte 0
        return true;
    }
    if (status == 416) {
        *message = "HTTP 416: the server has no bytes " + std::string(range);
        if (size_ >= 0 && t.has_range && t.total >= 0 && t.total != size_)
            *message += " (its size was " + std::to_string(size_) + " bytes, now " + std::to_string(t.total) + ")";
        return false;
    }
    if (status != 206) {
        *message = "HTTP " + std::to_string(status);
        *again = status >= 500;
        return false;
    }
    if (!t.has_range || t.total < 0) {
        *message = "the server gave no Content-Range with the size for bytes " + std::string(range);
        return false;
    }
    if (t.first != first || t.last < t.first || t.last > last || t.last >= t.total) {
        *message = "the server answered bytes " + std::to_string(t.first) + "-" + std::to_string(t.last) + " of " +
                   std::to_string(t.total) + " for bytes " + std::string(range);
        return false;
    }
    if (size_ >= 0) {
        // The same file: its validators and its size are those of the first answer.
        const char *what = nullptr;
        const std::string *was = nullptr, *now = nullptr;
        if (!etag_.empty() && !t.etag.empty() && t.etag != etag_)
            what = "ETag", was = &etag_, now = &t.etag;
        else if (!last_modified_.empty() && !t.last_modified.empty() && t.last_modified != last_modified_)
            what = "Last-Modified", was = &last_modified_, now = &t.last_modified;
        if (what != nullptr) {
            *message = "the file changed on the server while it was read (" + std::string(what) + " " + *was +
                       ", now " + *now + ")";
            return false;
        }
        if (t.total != size_) {
            *message = "the file changed on the server while it was read (size " + std::to_string(size_) + ", now " +
                       std::to_string(t.total) + ")";
            return false;
        }
    } else {
        size_ = t.total;
        // Kept to be compared, and sent back as If-Range: printable ASCII only.
        const auto printable = [](const std::string &v) {
            for (const char ch : v)
                if (ch < 0x20 || ch > 0x7e) return false;
            return true;
        };
        etag_ = printable(t.etag) ? t.etag : std::string();
        last_modified_ = printable(t.last_modified) ? t.last_modified : std::string();
    }
    const int64_t served = t.last - first + 1;  // what the Content-Range says came
    if (static_cast<int64_t>(block->length) < served) {
        *message = "short body: " + std::to_string(block->length) + " of the bytes " + std::string(range);
        *again = true;
        return false;
    }
    // A range shorter than the one asked for, though the size claims more:
    // the block holds what came, and a read past it fails (ReadAt).
    return true;
}

int64_t HttpSource::ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
    HttpSource *self = static_cast<HttpSource *>(user);
    if (offset < 0 || offset >= self->size_) return 0;
    if (self->streamed_) return Spool::ReadAt(&self->spool_, offset, buf, count, error);
    const int64_t bsize = self->options_.block_bytes;
    const int64_t index = offset / bsize;
    HttpFailure failure = HttpFailure::kNone;
    Block *b = self->Lookup(index, &failure, error);
    if (b == nullptr) return -1;
    const int64_t first = index * bsize;
    const size_t at = static_cast<size_t>(offset - first);
    if (at >= b->length) {
        // offset lies within the size, so the server sent less than it
        // claims to hold.
        const int64_t asked = self->size_ - first < bsize ? self->size_ - first : bsize;
        *error = "the server claims " + std::to_string(self->size_) + " bytes but sent only bytes " +
                 std::to_string(first) + "-" + std::to_string(first + static_cast<int64_t>(b->length) - 1) +
                 " for bytes " + std::to_string(first) + "-" + std::to_string(first + asked - 1);
        return -1;
    }
    const size_t n = count < b->length - at ? count : b->length - at;
    std::memcpy(buf, b->data.data() + at, n);
    return static_cast<int64_t>(n);
}

#else  // no libcurl in this build

struct HttpSource::Transfer {};
bool HttpSource::Available() { return false; }
HttpSource::HttpSource() = default;
HttpSource::~HttpSource() = default;
std::string ProbeCurlLibraries(const std::vector<std::string> &, std::string *message) {
    *message = "this build of movmeta reads no URLs (built without libcurl)";
    return std::string();
}
HttpFailure HttpSource::Open(const std::string &, const HttpOptions &, uint64_t, std::string *message) {
    *message = "this build of movmeta reads no URLs (built without libcurl)";
    return HttpFailure::kUnreadable;
}
int64_t HttpSource::ReadAt(void *, int64_t, void *, size_t, std::string *error) {
    *error = "no HTTP in this build";
    return -1;
}

#endif

}  // namespace movmeta::host
