// A remote file read with HTTP range requests, for the filter's file
// object. One libcurl handle per HttpSource keeps one connection open from
// request to request (and from URL to URL on the same server). Reads go
// through a small block cache: the filter refills a 2 KB buffer, one block
// request fetches many refills, and the first request brings the head and
// the size (Content-Range) at once. Every later request carries the first
// answer's ETag (If-Range), and every answer is checked against its ETag,
// Last-Modified and size: a file that changes on the server while it is
// read fails.
//
// A server without range requests answers the first request with the whole
// file (200). A file that fits in the first block is then whole at once; a
// longer one is taken as one stream, to its end, into a spool
// (host/spool.h) within the byte limit of the read, and every read is
// served from there: one request in all, and a file longer than the limit
// is refused as soon as it is known to be (its Content-Length, or its bytes
// as they come).
//
// libcurl is loaded at the first URL, under the first of kCurlLibraries
// that loads and has the easy interface: Debian installs one of several
// flavours, each with its own name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/spool.h"
#include "movmeta/read.h"

namespace movmeta::host {

struct HttpOptions {
    uint32_t timeout_ms = MOVMETA_READ_DEFAULT_HTTP_TIMEOUT_MS;    // one request, connecting included
    uint32_t retries = MOVMETA_READ_DEFAULT_HTTP_RETRIES;          // more tries of a request that failed on the way
    uint32_t block_bytes = MOVMETA_READ_DEFAULT_HTTP_BLOCK_BYTES;  // bytes per range request
    uint32_t blocks = MOVMETA_READ_DEFAULT_HTTP_BLOCKS;            // blocks kept
    uint32_t max_redirects = MOVMETA_READ_DEFAULT_HTTP_REDIRECTS;  // followed to the same scheme only; 0 refuses them
};

// How an open failed (kLimit: a whole file longer than the byte limit).
enum class HttpFailure { kNone, kMissing, kUnreadable, kLimit };

// The libcurl libraries tried at the first URL, in this order: the
// OpenSSL flavour (Debian's libcurl4), the GnuTLS one (libcurl3-gnutls)
// and the NSS one (libcurl3-nss, on releases that have it). They share one
// interface.
inline constexpr std::array<const char *, 3> kCurlLibraries = {"libcurl.so.4", "libcurl-gnutls.so.4",
                                                               "libcurl-nss.so.4"};

// Tries names in order as the first URL tries kCurlLibraries: the name of
// the first that loads with the easy interface, or empty with the reason
// in *message (it names every name tried). What it loads stays loaded but
// does not become the process's HTTP: that is chosen once, from
// kCurlLibraries. For the tests of the fallback.
std::string ProbeCurlLibraries(const std::vector<std::string> &names, std::string *message);

class HttpSource {
public:
    HttpSource();
    ~HttpSource();
    HttpSource(const HttpSource &) = delete;
    HttpSource &operator=(const HttpSource &) = delete;

    // Starts reading url: the first block comes now and gives the size.
    // max_bytes (0: none) bounds a file read as one stream, from a server
    // without range requests.
    HttpFailure Open(const std::string &url, const HttpOptions &options, uint64_t max_bytes, std::string *message);
    int64_t size() const { return size_; }

    // host::ReadAtFn over the open URL.
    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error);

    // Requests sent and body bytes received since the source was made.
    uint64_t requests() const { return requests_; }
    uint64_t body_bytes() const { return body_bytes_; }
    // True when the open URL came whole in one answer, longer than a block:
    // its reads are served from the spool.
    bool streamed() const { return streamed_; }

    // True when this build has libcurl.
    static bool Available();

private:
    struct Block {
        int64_t index = -1;  // block number in the file; -1: empty
        uint64_t used = 0;   // the cache's clock at the last use
        size_t length = 0;
        std::vector<unsigned char> data;
    };
    struct Transfer;
    // Fetches block index into *block, with the retries; false with the
    // reason in *message and the kind in *failure.
    bool Fetch(int64_t index, Block *block, HttpFailure *failure, std::string *message);
    bool FetchOnce(int64_t index, Block *block, HttpFailure *failure, bool *again, std::string *message);
    struct Answer;
    void Perform(Answer *a);
    bool JudgeTransfer(const Answer &a, bool *fetched, bool *again, std::string *message);
    bool JudgeRange(const Answer &a, HttpFailure *failure, bool *again, std::string *message);
    Block *Lookup(int64_t index, HttpFailure *failure, std::string *message);

    void *curl_ = nullptr;  // CURL *, kept from request to request
    std::string url_;
    std::string scheme_;  // "http" or "https": redirects stay on it
    HttpOptions options_;
    int64_t size_ = -1;
    // The first answer's validators: every later answer must carry the same.
    std::string etag_;
    std::string last_modified_;
    std::vector<Block> cache_;
    Spool spool_;  // the whole file, from a server without range requests
    uint64_t max_bytes_ = 0;
    bool streamed_ = false;
    uint64_t clock_ = 0;
    uint64_t requests_ = 0;
    uint64_t body_bytes_ = 0;
};

// True for a source that names an http:// or https:// URL (any case).
bool IsHttpUrl(const char *source);

}  // namespace movmeta::host
