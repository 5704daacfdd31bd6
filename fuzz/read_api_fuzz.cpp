// Fuzz target 3: the read library's C interface (movmeta/read.h) as a
// hostile caller drives it: options at and past their ranges, and a byte
// source whose read_at and size lie. The library's code is compiled in with
// the fuzzer's instrumentation; it loads the filter built beside it.
//
// The first 12 bytes choose the caller; the rest is the file.
//   byte 0   bit 0     extended (option 113)          bit 1  utf8_guess
//            bit 2     a switch set to 2 (refused)    bit 3  read the same bytes again with a second
//                                                            reader of the other mode from read_at
//            bits 4-7  the JSON indent: kIndents[n]
//   byte 1   bits 0-3  buffer_bytes: kBuffers[n]
//            bits 4-7  an HTTP member (0-5; 6-15 none) ...
//   byte 2   bits 0-1  ... set to 0, its largest value, one more (refused) or 2^32 - 1 (refused)
//            bits 2-7  the limits, two bits each (max_bytes, max_properties, max_chars): the default,
//                      0 (none), byte 3, or 2^64 - 1
//   byte 3             the small limit
//   byte 4   bits 0-3  the size the source claims: kSizes[n] (exact, less, more, far more, ...)
//            bits 4-7  the lie of read_at from call n on: kLies[n]
//   bytes 5-6          k, the amount of the size's lie (little-endian)
//   bytes 7-8          n, the call of read_at the lie starts at (little-endian)
//   bytes 9-10         p, the short reads' length, or the changed length of the data
//   byte 11            bit 0: read_at leaves a message before it fails
//
// Checks (any failure aborts): the reader opens exactly when every option is
// within its range, and a refusal names the option; read_at is never asked
// for a byte past the claimed size nor for a negative offset; a read always
// gives a result, whose status, error kind, count, properties and typed
// nodes agree with its JSON document; an indent past the range gives NULL;
// a call of the same reader from read_at is refused and leaves the read
// under way alone; and no read calls read_at more than kMaxCalls times.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "movmeta/read.h"

namespace {

[[noreturn]] void Violation(const char *what, const std::string &detail = std::string()) {
    std::fprintf(stderr, "read library violation: %s %s\n", what, detail.c_str());
    std::abort();
}
#define CHECK(cond, what, detail) \
    do { \
        if (!(cond)) Violation(what, detail); \
    } while (0)

constexpr size_t kHeader = 12;

// The bound of read_at calls for one read: far above what a file of the
// fuzz's sizes needs (the filter refills a buffer of at least 1 KB; its
// retries and seeks after a failed read add a few hundred), low enough
// that a source the library walks for ever fails the input at once.
constexpr uint64_t kMaxCalls = 100000;

constexpr std::array<int, 16> kIndents = {
    -1,      -1,      -1, -1, 0, 1, 2, 4, MOVMETA_READ_MAX_JSON_INDENT, MOVMETA_READ_MAX_JSON_INDENT + 1,
    INT_MAX, INT_MIN, -2, 3,  8, 2};
constexpr std::array<uint32_t, 16> kBuffers = {
    0,    0,    1,     1023,  1024,   1025, 2048, 2049,
    4096, 8192, 65536, 65537, 262144, 0,    1024, MOVMETA_READ_MAX_BUFFER_BYTES + 1};
// The largest values of the members byte 1 picks (HTTP, then buffer_bytes).
constexpr std::array<uint32_t, 6> kLargest = {MOVMETA_READ_MAX_HTTP_TIMEOUT_MS,  MOVMETA_READ_MAX_HTTP_RETRIES,
                                              MOVMETA_READ_MAX_HTTP_BLOCK_BYTES, MOVMETA_READ_MAX_HTTP_BLOCKS,
                                              MOVMETA_READ_MAX_HTTP_REDIRECTS,   MOVMETA_READ_MAX_BUFFER_BYTES};

// The sizes a source claims, from the data's length d and k. They stop at
// 2^40 + k: the file object serves a source that ended early as far as the
// size it claimed, and the filter's walk over such a source costs a few
// read_at calls per 4 GiB of claimed size (2,081 calls at 2^40, 32,921 at
// 2^44), so INT64_MAX would take about 2^34.
enum class Size { kExact, kLess, kMore, kMorePages, kPast4GiB, kPast1TiB, kNone, kZero };
constexpr std::array<Size, 16> kSizes = {Size::kExact,     Size::kExact,     Size::kExact,    Size::kExact,
                                         Size::kLess,      Size::kLess,      Size::kMore,     Size::kMore,
                                         Size::kMorePages, Size::kMorePages, Size::kPast4GiB, Size::kPast4GiB,
                                         Size::kPast1TiB,  Size::kNone,      Size::kZero,     Size::kExact};

// How read_at lies from call n on.
enum class Lie {
    kNone,
    kFail,        // -1 from call n on
    kFailOnce,    // -1 at call n only
    kTooMany,     // count + 1 at call n
    kNegative,    // INT64_MIN at call n
    kShort,       // at most p bytes a call
    kZeroes,      // 0 bytes from call n on
    kShrinks,     // the data is p bytes long from call n on
    kGrows,       // the data runs to the claimed size (zeros) from call n on
    kSameReader,  // calls the library with the same reader at call n
    kNoise,       // fills the buffer past what it says it stored
};
constexpr std::array<Lie, 16> kLies = {
    Lie::kNone,  Lie::kNone,   Lie::kNone,    Lie::kFail,  Lie::kFailOnce,   Lie::kTooMany, Lie::kNegative, Lie::kShort,
    Lie::kShort, Lie::kZeroes, Lie::kShrinks, Lie::kGrows, Lie::kSameReader, Lie::kNoise,   Lie::kShort,    Lie::kFail};

struct Source {
    const uint8_t *data = nullptr;
    size_t length = 0;
    int64_t size = 0;
    Lie lie = Lie::kNone;
    uint64_t from_call = 0;
    size_t piece = 0;
    bool message = false;
    bool reenter_other = false;
    movmeta_reader *reader = nullptr;
    movmeta_reader *other = nullptr;  // the second reader, of the other mode
    uint64_t calls = 0;
    bool reentered = false;

    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count);
};

void CheckResult(const movmeta_result *res, int indent, const std::string &name);

// A call of the same reader while it reads: refused, with a result of its own.
void CallSameReader(Source *s) {
    const movmeta_result *res = movmeta_read_path(s->reader, "inner.mp4");
    CHECK(res != nullptr, "a refused call gave no result", "");
    CHECK(movmeta_result_status(res) == MOVMETA_STATUS_ERROR && movmeta_result_count(res) == 0 &&
              std::strstr(movmeta_result_message(res), "already reading") != nullptr &&
              std::strcmp(movmeta_result_source(res), "inner.mp4") == 0,
          "a call of a reader that is reading was not refused", movmeta_result_message(res));
    movmeta_reader_close(s->reader);  // refused too: the read goes on
}

int64_t Source::ReadAt(void *user, int64_t offset, void *buf, size_t count) {
    Source *s = static_cast<Source *>(user);
    ++s->calls;
    CHECK(s->calls <= kMaxCalls, "read_at called without end", std::to_string(s->calls));
    CHECK(offset >= 0 && offset <= s->size && count <= static_cast<uint64_t>(s->size - offset),
          "a read outside the claimed size", std::to_string(offset) + "+" + std::to_string(count));
    const bool now = s->calls >= s->from_call;
    if (s->reenter_other && !s->reentered && s->calls >= 2) {
        // Another reader from read_at: it reads the same bytes, truly told.
        s->reentered = true;
        Source inner;
        inner.data = s->data;
        inner.length = s->length;
        inner.size = static_cast<int64_t>(s->length);
        inner.reader = s->other;
        const movmeta_result *res = movmeta_read_callbacks(s->other, "inner", inner.size, &Source::ReadAt, &inner);
        CheckResult(res, -1, "inner");
    }
    size_t length = s->length;
    switch (s->lie) {
    case Lie::kNone: break;
    case Lie::kFail:
    case Lie::kFailOnce:
        if (s->lie == Lie::kFail ? now : s->calls == s->from_call) {
            if (s->message) movmeta_read_error_message(s->reader, "the source lies");
            return -1;
        }
        break;
    case Lie::kTooMany:
        if (s->calls == s->from_call) return static_cast<int64_t>(count) + 1;
        break;
    case Lie::kNegative:
        if (s->calls == s->from_call) return INT64_MIN;
        break;
    case Lie::kShort:
        if (now && count > s->piece) count = s->piece;
        break;
    case Lie::kZeroes:
        if (now) return 0;
        break;
    case Lie::kShrinks:
        if (now && s->piece < length) length = s->piece;
        break;
    case Lie::kGrows:
        if (now) length = static_cast<size_t>(s->size);  // the bytes past the data read as zeros
        break;
    case Lie::kSameReader:
        if (s->calls == s->from_call) CallSameReader(s);
        break;
    case Lie::kNoise:
        if (now) std::memset(buf, 0xA5, count);
        break;
    }
    const uint64_t at = static_cast<uint64_t>(offset);
    if (at >= length) return 0;
    size_t n = length - static_cast<size_t>(at) < count ? length - static_cast<size_t>(at) : count;
    const size_t real =
        at < s->length ? (s->length - static_cast<size_t>(at) < n ? s->length - static_cast<size_t>(at) : n) : 0;
    if (real != 0) std::memcpy(buf, s->data + at, real);
    if (n > real) std::memset(static_cast<uint8_t *>(buf) + real, 0, n - real);
    if (s->lie == Lie::kNoise && now && n > 0) n -= 1;  // said one fewer than stored
    return static_cast<int64_t>(n);
}

const char *StatusName(movmeta_status s) {
    return s == MOVMETA_STATUS_OK ? "ok" : s == MOVMETA_STATUS_LIMIT ? "limit" : "error";
}

// The kind of node a JSON value is.
bool KindIs(const nlohmann::json &v, movmeta_node_kind kind) {
    switch (kind) {
    case MOVMETA_NODE_OBJECT: return v.is_object();
    case MOVMETA_NODE_ARRAY: return v.is_array();
    case MOVMETA_NODE_TEXT: return v.is_string();
    case MOVMETA_NODE_INTEGER: return v.is_number_integer();
    case MOVMETA_NODE_REAL: return v.is_number();
    case MOVMETA_NODE_BOOL: return v.is_boolean();
    case MOVMETA_NODE_NULL: return v.is_null();
    case MOVMETA_NODE_END: break;
    }
    return false;
}

// The typed document agrees with the JSON one: its nodes nest as their
// depths and spans say, within the array, each string of its stated length;
// each member of the top is found by its name, of its kind; as many tracks.
void CheckNodes(const movmeta_result *res, const nlohmann::json &doc, const char *compact) {
    size_t count = 0;
    const movmeta_node *nodes = movmeta_result_nodes(res, &count);
    CHECK(nodes != nullptr && count >= 2 && count == movmeta_result_node_count(res), "no nodes", compact);
    std::vector<size_t> open;
    for (size_t i = 0; i < count; ++i) {
        const movmeta_node &n = nodes[i];
        const bool end = n.value.kind == MOVMETA_NODE_END;
        CHECK(!(open.empty() && i != 0) && n.depth == (end ? open.size() - 1 : open.size()), "a node out of place",
              std::to_string(i));
        CHECK(std::strlen(n.key) == n.key_size, "a key of another length", std::to_string(i));
        if (n.value.kind == MOVMETA_NODE_TEXT)
            CHECK(std::strlen(n.value.text) <= n.value.size && n.value.text[n.value.size] == 0,
                  "a text of another length", std::to_string(i));
        CHECK(n.value.span >= 1 && n.value.span <= count - i, "a span past the nodes", std::to_string(i));
        if (end) {
            CHECK(open.back() + nodes[open.back()].value.span == i + 1, "an end not where its span says",
                  std::to_string(i));
            open.pop_back();
        } else if (n.value.kind == MOVMETA_NODE_OBJECT || n.value.kind == MOVMETA_NODE_ARRAY) {
            open.push_back(i);
        }
    }
    CHECK(open.empty() && nodes[0].value.size == doc.size(), "the nodes are not the document", compact);
    for (const auto &[key, value] : doc.items()) {
        movmeta_value v{};
        CHECK(movmeta_result_get(res, key.c_str(), &v) == 1 && KindIs(value, v.kind), "a member is not found", key);
    }
    CHECK(movmeta_result_track_count(res) == (doc.contains("tracks") ? doc["tracks"].size() : 0),
          "the track count disagrees", compact);
}

// A result agrees with its JSON document, at every indent of the range.
void CheckResult(const movmeta_result *res, int indent, const std::string &name) {
    CHECK(res != nullptr, "a read gave no result", name);
    const char *compact = movmeta_result_json(res, -1);
    CHECK(compact != nullptr, "no compact document", name);
    const nlohmann::json doc = nlohmann::json::parse(compact, nullptr, false);
    CHECK(!doc.is_discarded() && doc.is_object(), "the document is not JSON", compact);
    CHECK(doc.value("file", std::string("?")) == name, "the document names another source", compact);
    const movmeta_status status = movmeta_result_status(res);
    CHECK(doc.value("status", std::string()) == StatusName(status), "the status disagrees", compact);
    CHECK((status == MOVMETA_STATUS_OK) == (movmeta_result_error_kind(res) == MOVMETA_ERROR_NONE),
          "the error kind disagrees with the status", compact);
    CHECK((status == MOVMETA_STATUS_OK) == (movmeta_result_message(res)[0] == 0),
          "a message where there is no error, or none where there is", compact);
    const size_t count = movmeta_result_count(res);
    CHECK(doc.contains("properties") && doc["properties"].size() == count, "the count disagrees", compact);
    for (size_t i = 0; i < count; ++i) {
        movmeta_property p;
        CHECK(movmeta_result_property(res, i, &p) == 1 && p.name != nullptr && p.value != nullptr,
              "a property cannot be had", std::to_string(i));
        CHECK(doc["properties"][i].value("id", 0u) == p.id, "a property's id disagrees", std::to_string(i));
    }
    movmeta_property untouched{};
    CHECK(movmeta_result_property(res, count, &untouched) == 0 && movmeta_result_property(res, 0, nullptr) == 0,
          "a property out of range was given", "");
    CheckNodes(res, doc, compact);
    const char *shown = movmeta_result_json(res, indent);
    if (indent > MOVMETA_READ_MAX_JSON_INDENT) {
        CHECK(shown == nullptr, "an indent past its range was taken", std::to_string(indent));
    } else {
        CHECK(shown != nullptr, "an indent within its range was refused", std::to_string(indent));
        if (indent >= 0) {
            CHECK(nlohmann::json::parse(shown, nullptr, false) == doc, "the indented document differs", shown);
        }
    }
}

uint64_t Limit(unsigned code, uint64_t fallback, uint8_t small) {
    switch (code) {
    case 0: return fallback;
    case 1: return 0;
    case 2: return small;
    default: return UINT64_MAX;
    }
}

// The options of o outside their ranges (read.h), by name.
std::vector<std::string> Outside(const movmeta_reader_options &o) {
    const std::array<std::pair<const char *, bool>, 8> checks = {{
        {"buffer_bytes", o.buffer_bytes > MOVMETA_READ_MAX_BUFFER_BYTES},
        {"http_timeout_ms", o.http_timeout_ms > MOVMETA_READ_MAX_HTTP_TIMEOUT_MS},
        {"http_retries", o.http_retries > MOVMETA_READ_MAX_HTTP_RETRIES},
        {"http_block_bytes", o.http_block_bytes > MOVMETA_READ_MAX_HTTP_BLOCK_BYTES},
        {"http_blocks", o.http_blocks > MOVMETA_READ_MAX_HTTP_BLOCKS},
        {"http_max_redirects", o.http_max_redirects > MOVMETA_READ_MAX_HTTP_REDIRECTS},
        {"extended", o.extended != 0 && o.extended != 1},
        {"utf8_guess", o.utf8_guess != 0 && o.utf8_guess != 1},
    }};
    std::vector<std::string> names;
    for (const auto &c : checks)
        if (c.second) names.push_back(c.first);
    return names;
}

// A reader opens exactly when its options are within their ranges; a
// refusal names one that is not.
movmeta_reader *OpenReader(const movmeta_reader_options &o) {
    char why[256] = {};
    movmeta_reader *r = movmeta_reader_open(&o, why, sizeof why);
    const std::vector<std::string> outside = Outside(o);
    if (outside.empty()) {
        CHECK(r != nullptr, "options within their ranges were refused", why);
        return r;
    }
    CHECK(r == nullptr, "an option outside its range was taken", outside[0]);
    bool named = false;
    for (const std::string &name : outside) named |= std::strncmp(why, (name + ": ").c_str(), name.size() + 2) == 0;
    CHECK(named && std::strstr(why, " is outside its range, 0 ") != nullptr, "the refusal does not name the option",
          why);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeader) return 0;
    const uint8_t *h = data;
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.filter_path = MOVMETA_FUZZ_FILTER_PATH;
    o.extended = h[0] & 1;
    o.utf8_guess = h[0] >> 1 & 1;
    o.buffer_bytes = kBuffers[h[1] & 15];
    const unsigned member = h[1] >> 4;
    if (member < kLargest.size()) {
        uint32_t *const members[6] = {&o.http_timeout_ms, &o.http_retries,       &o.http_block_bytes,
                                      &o.http_blocks,     &o.http_max_redirects, &o.buffer_bytes};
        const uint32_t values[4] = {0, kLargest[member], kLargest[member] + 1, UINT32_MAX};
        *members[member] = values[h[2] & 3];
    }
    if (h[0] & 4) o.extended = 2;
    o.max_bytes = Limit(h[2] >> 2 & 3, o.max_bytes, h[3]);
    o.max_properties = Limit(h[2] >> 4 & 3, o.max_properties, h[3]);
    o.max_chars = Limit(h[2] >> 6 & 3, o.max_chars, h[3]);
    const int indent = kIndents[h[0] >> 4];

    movmeta_reader *reader = OpenReader(o);
    if (reader == nullptr) return 0;
    movmeta_reader *other = nullptr;
    if (h[0] & 8) {
        movmeta_reader_options p = o;
        p.extended = o.extended != 0 ? 0 : 1;
        p.buffer_bytes = o.buffer_bytes != 0 ? 0 : 4096;
        other = OpenReader(p);
    }

    Source s;
    s.data = data + kHeader;
    s.length = size - kHeader;
    const int64_t d = static_cast<int64_t>(s.length);
    const int64_t k = h[5] | h[6] << 8;
    switch (kSizes[h[4] & 15]) {
    case Size::kExact: s.size = d; break;
    case Size::kLess: s.size = d > k ? d - k : d / 2; break;
    case Size::kMore: s.size = d + k; break;
    case Size::kMorePages: s.size = d + k * 4096; break;
    case Size::kPast4GiB: s.size = (int64_t{1} << 32) + k; break;
    case Size::kPast1TiB: s.size = (int64_t{1} << 40) + k; break;
    case Size::kNone: s.size = -1 - k; break;
    case Size::kZero: s.size = 0; break;
    }
    s.lie = kLies[h[4] >> 4];
    s.from_call = 1 + static_cast<uint64_t>(h[7] | h[8] << 8);
    s.piece = 1 + static_cast<size_t>(h[9] | h[10] << 8);
    s.message = h[11] & 1;
    s.reader = reader;
    s.other = other;
    s.reenter_other = other != nullptr;
    const movmeta_result *res = movmeta_read_callbacks(reader, "fuzz", s.size, &Source::ReadAt, &s);
    CheckResult(res, indent, "fuzz");
    if (s.size < 0) {
        CHECK(movmeta_result_error_kind(res) == MOVMETA_ERROR_UNREADABLE, "a source of no size was read", "");
    }
    // The reader is free again once its read has returned.
    Source empty;
    empty.reader = reader;
    CheckResult(movmeta_read_callbacks(reader, "again", 0, &Source::ReadAt, &empty), -1, "again");
    movmeta_reader_close(other);
    movmeta_reader_close(reader);
    return 0;
}
