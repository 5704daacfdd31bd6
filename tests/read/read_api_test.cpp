// The read-a-file interface (movmeta/read.h) on the static library: opening
// readers and the ranges of their options, the three kinds of source, the
// property accessors against the JSON document, readers in many threads at
// once with different modes, and a reader called again while it reads
// (from its own read_at, from another thread).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "movmeta/abi.h"
#include "movmeta/read.h"
#include "movmeta/version.h"

namespace {

using nlohmann::json;

std::string Corpus(const char *name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus movies of the tests below: item list, user data, moov last,
// 64-bit mdat, a truncated file.
const char *const kMovies[] = {
    "ffmpeg_ilst_faststart.mp4", "exiftool_itemlist_multilang.mp4",
    "exiftool_userdata.mov",     "ffmpeg_audio_moov_last.m4a",
    "layout_mdat64.mp4",         "layout_truncated.mp4",
    "lqt_macroman.mov",          "gst_qtmux_track_tags.mov",
};

struct ReaderPtr {
    movmeta_reader *r = nullptr;
    ~ReaderPtr() { movmeta_reader_close(r); }
};

// A reader over the filter at filter_path.
movmeta_reader *OpenFilter(const char *filter_path, int extended, uint32_t buffer_bytes) {
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.filter_path = filter_path;
    o.extended = extended;
    o.buffer_bytes = buffer_bytes;
    char why[512] = {};
    movmeta_reader *r = movmeta_reader_open(&o, why, sizeof why);
    EXPECT_NE(r, nullptr) << why;
    return r;
}

movmeta_reader *Open(int extended = 1, uint32_t buffer_bytes = 0) {
    return OpenFilter(MOVMETA_FILTER_PATH, extended, buffer_bytes);
}

// A byte source in memory, answering in pieces of at most `piece` bytes,
// failing from offset fail_at on when set.
struct MemorySource {
    std::string bytes;
    size_t piece = 1u << 30;
    int64_t fail_at = -1;
    movmeta_reader *reader = nullptr;
    int64_t highest_end = 0;  // the furthest byte asked for
    // Called once, at the first read past the head (the filter's own reads):
    // what a read_at that calls the library again does.
    std::function<void()> inside;

    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count) {
        MemorySource *s = static_cast<MemorySource *>(user);
        if (offset != 0 && s->inside) {
            std::function<void()> once;
            once.swap(s->inside);
            once();
        }
        if (s->fail_at >= 0 && offset + static_cast<int64_t>(count) > s->fail_at) {
            movmeta_read_error_message(s->reader, "the disk went away");
            return -1;
        }
        if (offset + static_cast<int64_t>(count) > s->highest_end)
            s->highest_end = offset + static_cast<int64_t>(count);
        if (offset >= static_cast<int64_t>(s->bytes.size())) return 0;
        size_t n = s->bytes.size() - static_cast<size_t>(offset);
        n = n < count ? n : count;
        n = n < s->piece ? n : s->piece;
        std::memcpy(buf, s->bytes.data() + offset, n);
        return static_cast<int64_t>(n);
    }
};

TEST(ReadApiOpen, RefusesBadOptionsAndFilters) {
    char why[512];
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.struct_size = 12;
    EXPECT_EQ(movmeta_reader_open(&o, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("struct_size"), std::string::npos) << why;

    movmeta_reader_options_init(&o);
    o.filter_path = "/nonexistent/libmovmeta.so";
    EXPECT_EQ(movmeta_reader_open(&o, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("/nonexistent/libmovmeta.so"), std::string::npos) << why;

    // A library that is not the filter: the C library itself.
    o.filter_path = MOVMETA_NOT_A_FILTER_PATH;
    EXPECT_EQ(movmeta_reader_open(&o, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("not a movmeta filter"), std::string::npos) << why;

    // A message longer than the caller's buffer is cut, NUL-terminated.
    char tiny[8];
    std::memset(tiny, 'x', sizeof tiny);
    o.filter_path = "/nonexistent/libmovmeta.so";
    EXPECT_EQ(movmeta_reader_open(&o, tiny, sizeof tiny), nullptr);
    EXPECT_EQ(std::strlen(tiny), sizeof tiny - 1);
}

// The library reports the project's version, as a string and as a number
// that agree, and the size of its options record, for bindings that lay the
// record out themselves.
TEST(ReadApiOpen, ReportsItsVersionAndItsOptionsSize) {
    EXPECT_STREQ(movmeta_read_version(), MOVMETA_VERSION);
    const std::string number = std::to_string(movmeta_read_version_number() / 1000000) + "." +
                               std::to_string(movmeta_read_version_number() / 1000 % 1000) + "." +
                               std::to_string(movmeta_read_version_number() % 1000);
    EXPECT_EQ(number, movmeta_read_version());
    EXPECT_EQ(movmeta_reader_options_size(), sizeof(movmeta_reader_options));
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    EXPECT_EQ(o.struct_size, movmeta_reader_options_size());
}

// A program built against a read.h of another major version is refused
// before its options are read (their record is that version's), with both
// versions named; one of this major, of any minor and patch, is served, and
// so is a call of the function itself (programs built before the check).
TEST(ReadApiOpen, ACallerOfAnotherMajorVersionIsRefused) {
    const uint32_t major = MOVMETA_VERSION_MAJOR * 1000000u;
    struct Case {
        uint32_t header;    // the caller's read.h, as MOVMETA_VERSION_NUMBER
        std::string named;  // how the refusal names it; "": the reader opens
    };
    const Case cases[] = {
        {major + 1000000u, std::to_string(MOVMETA_VERSION_MAJOR + 1) + ".0.0"},
        {major - 1000000u + 9001u, std::to_string(MOVMETA_VERSION_MAJOR - 1) + ".9.1"},
        {major, ""},
        {major + 999999u, ""},
        {MOVMETA_VERSION_NUMBER, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.header);
        movmeta_reader_options o;
        movmeta_reader_options_init(&o);
        o.filter_path = MOVMETA_FILTER_PATH;
        char why[512] = {};
        ReaderPtr r{movmeta_reader_open_version(k.header, &o, why, sizeof why)};
        if (k.named.empty()) {
            EXPECT_NE(r.r, nullptr) << why;
            continue;
        }
        EXPECT_EQ(r.r, nullptr);
        const std::string message = why;
        EXPECT_NE(message.find("built against movmeta " + k.named), std::string::npos) << message;
        EXPECT_NE(message.find("the library is movmeta " MOVMETA_VERSION), std::string::npos) << message;
        // A record of the other version's size: still the version is told.
        o.struct_size = 12;
        EXPECT_EQ(movmeta_reader_open_version(k.header, &o, why, sizeof why), nullptr);
        EXPECT_EQ(std::string(why), message);
    }
    // The header's macro passes this header's version; the function itself
    // stands for version 1.
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.filter_path = MOVMETA_FILTER_PATH;
    char why[512] = {};
    ReaderPtr through_macro{movmeta_reader_open(&o, why, sizeof why)};
    EXPECT_NE(through_macro.r, nullptr) << why;
    ReaderPtr plain{(movmeta_reader_open)(&o, why, sizeof why)};
    EXPECT_EQ(plain.r != nullptr, MOVMETA_VERSION_MAJOR == 1) << why;
    EXPECT_STREQ(movmeta_version(), MOVMETA_VERSION);
}

// With no filter_path, the environment variable MOVMETA_FILTER_LIBRARY
// names the filter, alone: a file it names that is missing is an error that
// names the variable, not passed over. Unset, the search looks beside this
// program and in ../lib from it, where this test's build holds none: the
// message lists the places and the two ways to name one.
TEST(ReadApiOpen, TheEnvironmentVariableNamesTheFilter) {
    char why[512] = {};
    ASSERT_EQ(setenv("MOVMETA_FILTER_LIBRARY", MOVMETA_FILTER_PATH, 1), 0);
    EXPECT_STREQ(movmeta_read_default_filter(), MOVMETA_FILTER_PATH);
    {
        ReaderPtr r{movmeta_reader_open(nullptr, why, sizeof why)};
        ASSERT_NE(r.r, nullptr) << why;
        EXPECT_STREQ(movmeta_reader_filter_path(r.r), MOVMETA_FILTER_PATH);
        EXPECT_EQ(movmeta_result_status(movmeta_read_path(r.r, Corpus("lqt_macroman.mov").c_str())), MOVMETA_STATUS_OK);
    }
    ASSERT_EQ(setenv("MOVMETA_FILTER_LIBRARY", "/nonexistent/libmovmeta.so", 1), 0);
    EXPECT_STREQ(movmeta_read_default_filter(), "/nonexistent/libmovmeta.so");
    EXPECT_EQ(movmeta_reader_open(nullptr, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("MOVMETA_FILTER_LIBRARY"), std::string::npos) << why;
    EXPECT_NE(std::string(why).find("/nonexistent/libmovmeta.so"), std::string::npos) << why;
    // filter_path still comes first.
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.filter_path = MOVMETA_FILTER_PATH;
    ReaderPtr named{movmeta_reader_open(&o, why, sizeof why)};
    EXPECT_NE(named.r, nullptr) << why;

    ASSERT_EQ(unsetenv("MOVMETA_FILTER_LIBRARY"), 0);
    EXPECT_STREQ(movmeta_read_default_filter(), "");
    EXPECT_EQ(movmeta_reader_open(nullptr, why, sizeof why), nullptr);
    const std::string here = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    for (const std::string &place : {here + "/libmovmeta.so", here + "/../lib/libmovmeta.so"})
        EXPECT_NE(std::string(why).find(place), std::string::npos) << place << "\n" << why;
    EXPECT_NE(std::string(why).find("filter_path or in the environment variable MOVMETA_FILTER_LIBRARY"),
              std::string::npos)
        << why;
}

// Each option of the range table of read.h: its largest value opens a
// reader, the next one and the largest of its type are refused with a
// message that names the option and the range (they once divided by zero,
// aborted on an allocation of gigabytes, retried for ever, or wrapped
// silently to the default).
TEST(ReadApiOpen, EveryOptionIsCheckedAgainstItsRange) {
    using Setter = void (*)(movmeta_reader_options *, uint32_t);
    struct Case {
        const char *name;
        Setter set;
        uint32_t max;
    };
    const Case cases[] = {
        {"buffer_bytes", [](movmeta_reader_options *o, uint32_t v) { o->buffer_bytes = v; },
         MOVMETA_READ_MAX_BUFFER_BYTES},
        {"http_timeout_ms", [](movmeta_reader_options *o, uint32_t v) { o->http_timeout_ms = v; },
         MOVMETA_READ_MAX_HTTP_TIMEOUT_MS},
        {"http_retries", [](movmeta_reader_options *o, uint32_t v) { o->http_retries = v; },
         MOVMETA_READ_MAX_HTTP_RETRIES},
        {"http_block_bytes", [](movmeta_reader_options *o, uint32_t v) { o->http_block_bytes = v; },
         MOVMETA_READ_MAX_HTTP_BLOCK_BYTES},
        {"http_blocks", [](movmeta_reader_options *o, uint32_t v) { o->http_blocks = v; },
         MOVMETA_READ_MAX_HTTP_BLOCKS},
        {"http_max_redirects", [](movmeta_reader_options *o, uint32_t v) { o->http_max_redirects = v; },
         MOVMETA_READ_MAX_HTTP_REDIRECTS},
    };
    const std::string movie = Corpus("ffmpeg_ilst_faststart.mp4");
    ReaderPtr plain{Open()};
    const std::string expected = movmeta_result_json(movmeta_read_path(plain.r, movie.c_str()), -1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t value : {0u, c.max}) {
            movmeta_reader_options o;
            movmeta_reader_options_init(&o);
            o.filter_path = MOVMETA_FILTER_PATH;
            c.set(&o, value);
            char why[256] = {};
            ReaderPtr r{movmeta_reader_open(&o, why, sizeof why)};
            ASSERT_NE(r.r, nullptr) << value << ": " << why;
            EXPECT_EQ(movmeta_result_json(movmeta_read_path(r.r, movie.c_str()), -1), expected) << value;
        }
        for (uint32_t value : {c.max + 1u, UINT32_MAX}) {
            movmeta_reader_options o;
            movmeta_reader_options_init(&o);
            o.filter_path = MOVMETA_FILTER_PATH;
            c.set(&o, value);
            char why[256] = {};
            EXPECT_EQ(movmeta_reader_open(&o, why, sizeof why), nullptr) << value;
            EXPECT_EQ(std::string(why), std::string(c.name) + ": " + std::to_string(value) +
                                            " is outside its range, 0 to " + std::to_string(c.max));
        }
    }
    // The two switches are 0 or 1.
    for (int32_t value : {2, -1, INT32_MIN}) {
        for (const char *name : {"extended", "utf8_guess"}) {
            movmeta_reader_options o;
            movmeta_reader_options_init(&o);
            o.filter_path = MOVMETA_FILTER_PATH;
            (std::strcmp(name, "extended") == 0 ? o.extended : o.utf8_guess) = value;
            char why[256] = {};
            EXPECT_EQ(movmeta_reader_open(&o, why, sizeof why), nullptr) << name << " " << value;
            EXPECT_EQ(std::string(why),
                      std::string(name) + ": " + std::to_string(value) + " is outside its range, 0 or 1");
        }
    }
    // The limits take any value: the largest is no limit in practice.
    movmeta_reader_options o;
    movmeta_reader_options_init(&o);
    o.filter_path = MOVMETA_FILTER_PATH;
    o.max_bytes = o.max_properties = o.max_chars = UINT64_MAX;
    char why[256] = {};
    ReaderPtr unlimited{movmeta_reader_open(&o, why, sizeof why)};
    ASSERT_NE(unlimited.r, nullptr) << why;
    EXPECT_EQ(movmeta_result_json(movmeta_read_path(unlimited.r, movie.c_str()), -1), expected);
}

TEST(ReadApiPath, PropertiesAgreeWithTheDocument) {
    ReaderPtr r{Open()};
    for (const char *name : kMovies) {
        SCOPED_TRACE(name);
        const movmeta_result *res = movmeta_read_path(r.r, Corpus(name).c_str());
        ASSERT_NE(res, nullptr);
        const json doc = json::parse(movmeta_result_json(res, -1));
        EXPECT_EQ(doc.at("file"), Corpus(name));
        EXPECT_EQ(doc.at("status"), movmeta_result_status(res) == MOVMETA_STATUS_OK ? "ok" : "error");
        EXPECT_EQ(doc.at("format"), movmeta_result_format(res));
        EXPECT_EQ(doc.at("file_id"), movmeta_result_file_id(res));
        ASSERT_EQ(doc.at("properties").size(), movmeta_result_count(res));
        for (size_t i = 0; i < movmeta_result_count(res); ++i) {
            movmeta_property p;
            ASSERT_EQ(movmeta_result_property(res, i, &p), 1);
            const json &d = doc["properties"][i];
            EXPECT_EQ(d.at("id"), p.id);
            EXPECT_EQ(d.at("name"), p.name);
            EXPECT_EQ(d.contains("language"), p.language != nullptr);
            if (p.language != nullptr) {
                EXPECT_EQ(d.at("language"), p.language);
            }
            switch (p.kind) {
            case MOVMETA_KIND_TEXT: EXPECT_EQ(d.at("text"), p.value); break;
            case MOVMETA_KIND_NUMBER:
                EXPECT_EQ(d.at("number"), p.number);
                EXPECT_EQ(std::to_string(p.number), p.value);
                break;
            case MOVMETA_KIND_DATE:
                EXPECT_EQ(d.at("date"), p.value);
                EXPECT_DOUBLE_EQ(d.at("days").get<double>(), p.days);
                break;
            case MOVMETA_KIND_REAL: {
                const json &v = d.contains("seconds") ? d.at("seconds") : d.at("real");
                EXPECT_DOUBLE_EQ(v.get<double>(), p.real);
                break;
            }
            }
        }
        movmeta_property untouched{};
        EXPECT_EQ(movmeta_result_property(res, movmeta_result_count(res), &untouched), 0);
        // The indented form is the same document, up to the largest
        // indent; a larger one is refused (INT_MAX once aborted on a
        // string of gigabytes of spaces), a negative one is compact.
        EXPECT_EQ(json::parse(movmeta_result_json(res, 1)), doc);
        EXPECT_EQ(json::parse(movmeta_result_json(res, MOVMETA_READ_MAX_JSON_INDENT)), doc);
        EXPECT_EQ(movmeta_result_json(res, MOVMETA_READ_MAX_JSON_INDENT + 1), nullptr);
        EXPECT_EQ(movmeta_result_json(res, INT_MAX), nullptr);
        EXPECT_EQ(json::parse(movmeta_result_json(res, INT_MIN)), doc);
    }
}

TEST(ReadApiPath, FailuresGiveKindsAndMessages) {
    ReaderPtr r{Open()};
    const std::string dir = std::string(MOVMETA_TEST_CORPUS);
    struct Case {
        std::string path;
        movmeta_error_kind kind;
        uint32_t code;
        const char *message;
    };
    const Case cases[] = {
        {dir + "/no_such_movie.mp4", MOVMETA_ERROR_MISSING, 0, "no such file"},
        {dir + "/README.md", MOVMETA_ERROR_NOT_A_MOVIE, 0, "not a QuickTime"},
        {dir, MOVMETA_ERROR_UNREADABLE, 0, "is a directory"},
        {Corpus("layout_truncated.mp4"), MOVMETA_ERROR_FILTER, 31, "truncated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const movmeta_result *res = movmeta_read_path(r.r, c.path.c_str());
        EXPECT_EQ(movmeta_result_status(res), MOVMETA_STATUS_ERROR);
        EXPECT_EQ(movmeta_result_error_kind(res), c.kind);
        EXPECT_EQ(movmeta_result_error_code(res), c.code);
        EXPECT_NE(std::string(movmeta_result_message(res)).find(c.message), std::string::npos)
            << movmeta_result_message(res);
    }
    // The next read starts clean.
    const movmeta_result *ok = movmeta_read_path(r.r, Corpus("ffmpeg_ilst_faststart.mp4").c_str());
    EXPECT_EQ(movmeta_result_status(ok), MOVMETA_STATUS_OK);
    EXPECT_EQ(movmeta_result_error_kind(ok), MOVMETA_ERROR_NONE);
    EXPECT_STREQ(movmeta_result_message(ok), "");
    // A path is not a URL.
    const movmeta_result *url = movmeta_read_url(r.r, Corpus("ffmpeg_ilst_faststart.mp4").c_str());
    EXPECT_EQ(movmeta_result_error_kind(url), MOVMETA_ERROR_UNREADABLE);
}

TEST(ReadApiBatch, JsonLinesAreTheDocumentsInOrder) {
    ReaderPtr r{Open()};
    std::string packed, expected;
    const std::string missing = Corpus("no_such_movie.mp4");
    for (const std::string &path : {Corpus(kMovies[0]), missing, Corpus(kMovies[5]), Corpus(kMovies[2])}) {
        packed += path;
        packed += '\0';
        if (!expected.empty()) expected += '\n';
        expected += movmeta_result_json(movmeta_read_path(r.r, path.c_str()), -1);
    }
    size_t length = 0;
    const char *lines = movmeta_read_jsonl(r.r, packed.data(), 4, &length);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(std::string(lines, length), expected);
    EXPECT_EQ(std::strlen(lines), length);
    EXPECT_STREQ(movmeta_read_jsonl(r.r, "", 0, &length), "");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(movmeta_read_jsonl(r.r, nullptr, 1, nullptr), nullptr);
}

TEST(ReadApiCallbacks, SameDocumentAsThePathInAnyPieces) {
    ReaderPtr r{Open()};
    for (const char *name : kMovies) {
        const std::string path = Corpus(name);
        const std::string expected = movmeta_result_json(movmeta_read_path(r.r, path.c_str()), -1);
        // Whole answers, and a source that gives 7 bytes a call.
        for (size_t piece : {size_t{1} << 30, size_t{7}}) {
            SCOPED_TRACE(std::string(name) + " pieces of " + std::to_string(piece));
            MemorySource s;
            s.bytes = Bytes(path);
            s.piece = piece;
            s.reader = r.r;
            const movmeta_result *res = movmeta_read_callbacks(r.r, path.c_str(), static_cast<int64_t>(s.bytes.size()),
                                                               &MemorySource::ReadAt, &s);
            EXPECT_EQ(movmeta_result_json(res, -1), expected);
            // Never a byte past the size.
            EXPECT_LE(s.highest_end, static_cast<int64_t>(s.bytes.size()));
        }
    }
}

TEST(ReadApiCallbacks, ASizeBelowTheAtomsIsATruncatedFile) {
    ReaderPtr r{Open()};
    MemorySource s;
    s.bytes = Bytes(Corpus("ffmpeg_ilst_faststart.mp4"));
    s.reader = r.r;
    // The source claims less than the file holds: the moov atom then runs
    // past its end, and the seek there is refused.
    const int64_t size = static_cast<int64_t>(s.bytes.size()) / 2;
    const movmeta_result *res = movmeta_read_callbacks(r.r, "half", size, &MemorySource::ReadAt, &s);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_FILTER);
    EXPECT_EQ(movmeta_result_error_code(res), 31u);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("truncated"), std::string::npos)
        << movmeta_result_message(res);
    EXPECT_LE(s.highest_end, size);
}

TEST(ReadApiCallbacks, ReadFailuresCarryTheSourcesMessage) {
    ReaderPtr r{Open()};
    MemorySource s;
    s.bytes = Bytes(Corpus("ffmpeg_udta_moov_last.mov"));  // longer than the head, moov last
    s.reader = r.r;
    const int64_t size = static_cast<int64_t>(s.bytes.size());

    s.fail_at = 0;  // not even the head
    const movmeta_result *res = movmeta_read_callbacks(r.r, "gone", size, &MemorySource::ReadAt, &s);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("the disk went away"), std::string::npos)
        << movmeta_result_message(res);

    // The moov at the end: a failed read on the way is the source's
    // failure, whatever the filter made of it, as the tool reports it.
    s.fail_at = size - 16;
    res = movmeta_read_callbacks(r.r, "gone later", size, &MemorySource::ReadAt, &s);
    EXPECT_EQ(movmeta_result_status(res), MOVMETA_STATUS_ERROR);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_EQ(movmeta_result_error_code(res), 0u);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("read error at offset"), std::string::npos)
        << movmeta_result_message(res);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("the disk went away"), std::string::npos)
        << movmeta_result_message(res);

    // A source that ends before the size it named.
    MemorySource short_source;
    short_source.bytes = s.bytes.substr(0, s.bytes.size() - 100);
    res = movmeta_read_callbacks(r.r, "shrank", size, &MemorySource::ReadAt, &short_source);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("shrank"), std::string::npos)
        << movmeta_result_message(res);

    res = movmeta_read_callbacks(r.r, "no function", size, nullptr, nullptr);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    res = movmeta_read_callbacks(r.r, "no size", -1, &MemorySource::ReadAt, &s);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_EQ(movmeta_read_path(nullptr, "x"), nullptr);
    EXPECT_EQ(movmeta_read_path(r.r, nullptr), nullptr);
}

TEST(ReadApiLimits, EachLimitStopsTheReadAndKeepsWhatCameBefore) {
    const std::string movie = Corpus("exiftool_userdata.mov");  // many properties, moov last
    ReaderPtr all{Open()};
    const size_t total = movmeta_result_count(movmeta_read_path(all.r, movie.c_str()));
    ASSERT_GT(total, 5u);
    struct Case {
        uint64_t max_bytes, max_properties, max_chars;
        const char *message;
    };
    const Case cases[] = {
        {0, 3, 0, "stopped after 3 properties (--max-properties)"},
        {0, 0, 4, "characters (--max-chars)"},
        {1000, 0, 0, "stopped after reading 1000 bytes (--max-bytes)"},
        {8, 0, 0, "before the kind of the file was known"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        movmeta_reader_options o;
        movmeta_reader_options_init(&o);
        o.filter_path = MOVMETA_FILTER_PATH;
        o.max_bytes = c.max_bytes;
        o.max_properties = c.max_properties;
        o.max_chars = c.max_chars;
        char why[256];
        ReaderPtr r{movmeta_reader_open(&o, why, sizeof why)};
        ASSERT_NE(r.r, nullptr) << why;
        const movmeta_result *res = movmeta_read_path(r.r, movie.c_str());
        EXPECT_EQ(movmeta_result_status(res), MOVMETA_STATUS_LIMIT);
        EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_LIMIT);
        EXPECT_NE(std::string(movmeta_result_message(res)).find(c.message), std::string::npos)
            << movmeta_result_message(res);
        EXPECT_LT(movmeta_result_count(res), total);
        if (c.max_properties != 0) {
            EXPECT_EQ(movmeta_result_count(res), c.max_properties);
        }
        EXPECT_EQ(json::parse(movmeta_result_json(res, -1)).at("status"), "limit");
    }
}

movmeta_reader *OpenFake(int extended, uint32_t buffer_bytes) {
    return OpenFilter(MOVMETA_FAKE_FILTER_PATH, extended, buffer_bytes);
}

TEST(ReadApiThreads, ReadersInManyThreadsKeepTheirOwnModes) {
    // The stand-in filter answers the script "option" with the value of the
    // extended-mode option it finds while it reads. Eight threads, half of
    // them in each mode and with two buffer sizes, read it many times: the
    // options are process-wide, and no reader may see another's.
    // An 'ftyp' atom makes it an MPEG-4 file; the script is a C string to
    // the stand-in, so no byte of it is zero.
    const std::string script = "    ftypisom     option\n";
    constexpr int kThreads = 8, kRounds = 300;
    std::vector<int> wrong(kThreads, 0), ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int mode = t % 2;
            ReaderPtr r{OpenFake(mode, t < 4 ? 0 : 4096)};
            const std::string want = mode != 0 ? "option 113 = 1" : "option 113 unset";
            for (int round = 0; round < kRounds; ++round) {
                MemorySource s;
                s.bytes = script;
                s.reader = r.r;
                const movmeta_result *res = movmeta_read_callbacks(r.r, "script", static_cast<int64_t>(script.size()),
                                                                   &MemorySource::ReadAt, &s);
                movmeta_property p{};
                if (movmeta_result_count(res) == 1 && movmeta_result_property(res, 0, &p) == 1 && p.value == want)
                    ++ok[t];
                else
                    ++wrong[t];
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(ok[t], kRounds) << "thread " << t;
    }
}

TEST(ReadApiThreads, CorpusInEightThreadsAsInOne) {
    std::vector<std::string> alone;
    {
        ReaderPtr r{Open()};
        for (const char *name : kMovies)
            alone.push_back(movmeta_result_json(movmeta_read_path(r.r, Corpus(name).c_str()), -1));
    }
    constexpr int kThreads = 8, kRounds = 50;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ReaderPtr r{Open()};
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < std::size(kMovies); ++i)
                    if (movmeta_result_json(movmeta_read_path(r.r, Corpus(kMovies[i]).c_str()), -1) != alone[i])
                        ++wrong[t];
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// What a refused call gives: an error result of its own, naming its source.
void ExpectRefused(const movmeta_result *res, const std::string &source) {
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(movmeta_result_status(res), MOVMETA_STATUS_ERROR);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_NE(std::string(movmeta_result_message(res)).find("the reader is already reading a source"),
              std::string::npos)
        << movmeta_result_message(res);
    EXPECT_EQ(movmeta_result_source(res), source);
    EXPECT_EQ(movmeta_result_count(res), 0u);
    const json doc = json::parse(movmeta_result_json(res, -1));
    EXPECT_EQ(doc.value("file", ""), source);
    EXPECT_EQ(doc.value("status", ""), "error");
}

// Every read call of a reader that is reading (and its close), made inside
// a read of `reader` (from its read_at, or in another thread while that
// read_at waits): each is refused, and the read under way gives its own
// document, as if nothing had called. `result`, the reader's own result,
// which the read is replacing, gives no property and the refusal's document.
void CallEveryReadOf(movmeta_reader *reader, const movmeta_result *result) {
    movmeta_property p{};
    EXPECT_EQ(movmeta_result_property(result, 0, &p), 0);
    const json replaced = json::parse(movmeta_result_json(result, -1));
    EXPECT_EQ(replaced.value("file", "?"), "");
    EXPECT_EQ(replaced.value("status", ""), "error");
    EXPECT_NE(replaced.value("/error/message"_json_pointer, "").find("already reading"), std::string::npos);
    const std::string other = Corpus("exiftool_userdata.mov");
    ExpectRefused(movmeta_read_path(reader, other.c_str()), other);
    ExpectRefused(movmeta_read_source(reader, other.c_str()), other);
    ExpectRefused(movmeta_read_url(reader, "http://127.0.0.1:9/a.mp4"), "http://127.0.0.1:9/a.mp4");
    MemorySource s;
    s.bytes = Bytes(other);
    ExpectRefused(
        movmeta_read_callbacks(reader, "inner", static_cast<int64_t>(s.bytes.size()), &MemorySource::ReadAt, &s),
        "inner");
    const std::string packed = other + '\0' + other + '\0';
    size_t length = 0;
    const char *lines = movmeta_read_jsonl(reader, packed.data(), 2, &length);
    ASSERT_NE(lines, nullptr);
    const std::string text(lines, length);
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    for (const std::string &line : {text.substr(0, newline), text.substr(newline + 1)}) {
        const json doc = json::parse(line);
        EXPECT_EQ(doc.value("file", ""), other);
        EXPECT_EQ(doc.value("status", ""), "error");
        EXPECT_NE(doc.value("/error/message"_json_pointer, "").find("already reading"), std::string::npos) << line;
    }
    movmeta_reader_close(reader);  // left open: its read still runs
}

// The bytes of a movie whose moov comes last, so that the filter's reads
// go past the head to the caller's read_at.
const char kMoovLast[] = "ffmpeg_udta_moov_last.mov";

TEST(ReadApiReentry, TheSameReaderFromItsReadAtIsRefused) {
    // Once a call from read_at overwrote the result under way: the outer
    // document named the inner file and mixed their properties.
    ReaderPtr r{Open()};
    MemorySource s;
    s.bytes = Bytes(Corpus(kMoovLast));
    s.reader = r.r;
    const int64_t size = static_cast<int64_t>(s.bytes.size());
    const movmeta_result *own = movmeta_read_callbacks(r.r, "outer", size, &MemorySource::ReadAt, &s);
    const std::string expected = movmeta_result_json(own, -1);
    ASSERT_EQ(json::parse(expected).at("status"), "ok");
    bool called = false;
    s.inside = [&] {
        called = true;
        CallEveryReadOf(r.r, own);
    };
    const movmeta_result *res = movmeta_read_callbacks(r.r, "outer", size, &MemorySource::ReadAt, &s);
    EXPECT_TRUE(called);
    EXPECT_EQ(movmeta_result_json(res, -1), expected);
    // The reader reads again once its read has returned.
    EXPECT_EQ(movmeta_result_status(movmeta_read_path(r.r, Corpus(kMovies[0]).c_str())), MOVMETA_STATUS_OK);
}

// The filter's options as the option library holds them now.
struct HeldOptions {
    bool extended = false;
    uint32_t buffer_kb = 0;
    bool operator==(const HeldOptions &o) const { return extended == o.extended && buffer_kb == o.buffer_kb; }
};
HeldOptions OptionsNow() {
    HeldOptions h;
    uint32_t value = 0, size = sizeof value;
    h.extended = UTGetGlobalOption(MOVMETA_OPTION_EXTENDED, &value, &size) == 0 && value == 1;
    size = sizeof value;
    if (UTGetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &value, &size) == 0) h.buffer_kb = value;
    return h;
}

TEST(ReadApiReentry, AnotherReaderFromAReadAtReadsWithItsOwnOptions) {
    // A read_at that reads with another reader, of the same options or of
    // others, with the outer reader's options already in force (shared) or
    // set for its read (alone), opened beforehand or inside read_at (the
    // filter loaded again there), two deep. Once this hung (other options
    // wait for the outer instance to end) or threw std::system_error from a
    // lock the thread held (the first read of a process, or of new options).
    struct Mode {
        int extended;
        uint32_t buffer_bytes;
    };
    // Buffers (and so heads) smaller than the movies: the filter's reads
    // reach read_at.
    const Mode outer_mode{1, 1024}, other{0, 2048}, third{1, 0};
    struct Case {
        const char *name;
        Mode before;              // the options of a read before the outer one
        std::vector<Mode> inner;  // each reads from the read_at of the one before
        bool open_inside;
    };
    const Case cases[] = {
        {"shared, same options", outer_mode, {outer_mode}, false},
        {"shared, other options", outer_mode, {other}, false},
        {"alone, same options", other, {outer_mode}, false},
        {"alone, other options", other, {other}, true},
        {"shared, two deep", outer_mode, {other, third}, true},
        {"alone, two deep", third, {outer_mode, other}, false},
    };
    const std::string outer_movie = Corpus(kMoovLast), inner_movie = Corpus("gst_qtmux_fragmented.mov");
    const auto document = [](const Mode &m, const std::string &movie) {
        ReaderPtr r{Open(m.extended, m.buffer_bytes)};
        MemorySource s;
        s.bytes = Bytes(movie);
        return std::string(movmeta_result_json(
            movmeta_read_callbacks(r.r, "m", static_cast<int64_t>(s.bytes.size()), &MemorySource::ReadAt, &s), -1));
    };
    const auto held = [](const Mode &m) { return HeldOptions{m.extended != 0, (m.buffer_bytes + 1023) / 1024}; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mode *modes_end = c.inner.data() + c.inner.size();
        std::vector<std::string> expected{document(outer_mode, outer_movie)};
        for (const Mode &m : c.inner) expected.push_back(document(m, inner_movie));
        std::vector<std::string> got(expected.size());
        std::vector<MemorySource> sources(expected.size());
        std::vector<ReaderPtr> readers(expected.size());
        readers[0].r = Open(outer_mode.extended, outer_mode.buffer_bytes);
        for (size_t i = 1; i < readers.size() && !c.open_inside; ++i)
            readers[i].r = Open(c.inner[i - 1].extended, c.inner[i - 1].buffer_bytes);
        // Source i's read_at reads source i + 1 with reader i + 1, then
        // finds its own options in force again.
        std::function<void(size_t)> read = [&](size_t i) {
            const Mode &mode = i == 0 ? outer_mode : c.inner[i - 1];
            if (readers[i].r == nullptr) readers[i].r = Open(mode.extended, mode.buffer_bytes);
            MemorySource &s = sources[i];
            s.bytes = Bytes(i == 0 ? outer_movie : inner_movie);
            s.reader = readers[i].r;
            if (c.inner.data() + i < modes_end)
                s.inside = [&, i] {
                    read(i + 1);
                    EXPECT_TRUE(OptionsNow() == held(mode)) << "after the read " << i + 1 << " deep";
                };
            got[i] = movmeta_result_json(movmeta_read_callbacks(readers[i].r, "m", static_cast<int64_t>(s.bytes.size()),
                                                                &MemorySource::ReadAt, &s),
                                         -1);
        };
        document(c.before, inner_movie);
        read(0);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i << " deep";
    }
}

TEST(ReadApiThreads, ASecondThreadOnTheSameReaderIsRefused) {
    // Sharing a reader between threads is not allowed; once it went
    // unnoticed: documents named the other thread's file, or the heap broke.
    // Thread A's read_at waits until thread B has made every call on A's
    // reader, so the calls meet the read under way whatever the timing.
    ReaderPtr r{Open()};
    MemorySource s;
    s.bytes = Bytes(Corpus(kMoovLast));
    s.reader = r.r;
    const int64_t size = static_cast<int64_t>(s.bytes.size());
    const movmeta_result *own = movmeta_read_callbacks(r.r, "thread A", size, &MemorySource::ReadAt, &s);
    const std::string expected = movmeta_result_json(own, -1);
    std::promise<void> reading, tried;
    s.inside = [&] {
        reading.set_value();
        tried.get_future().wait();
    };
    std::thread b([&] {
        reading.get_future().wait();
        CallEveryReadOf(r.r, own);
        tried.set_value();
    });
    const std::string got =
        movmeta_result_json(movmeta_read_callbacks(r.r, "thread A", size, &MemorySource::ReadAt, &s), -1);
    b.join();
    EXPECT_EQ(got, expected);
}

// ---- The document ----------------------------------------------------------

// Every movie of the corpus, and files that fail: the document of each.
std::vector<std::string> CorpusMovies() {
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".mov" || ext == ".mp4" || ext == ".m4a" || ext == ".m4v" || ext == ".3gp" || ext == ".qt")
            out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    out.push_back(Corpus("no_such_movie.mp4"));
    out.push_back(Corpus("README.md"));
    return out;
}

// A scalar value as JSON, as the document holds it.
json ValueJson(const movmeta_value &v) {
    switch (v.kind) {
    case MOVMETA_NODE_TEXT: return std::string(v.text, v.size);
    case MOVMETA_NODE_INTEGER: return v.integer;
    case MOVMETA_NODE_REAL: return v.real;
    case MOVMETA_NODE_BOOL: return v.integer != 0;
    case MOVMETA_NODE_NULL: return nullptr;
    case MOVMETA_NODE_OBJECT: return json::object();
    case MOVMETA_NODE_ARRAY: return json::array();
    case MOVMETA_NODE_END: break;
    }
    ADD_FAILURE() << "no value of kind " << v.kind;
    return nullptr;
}

// The documents of count nodes, each rebuilt as JSON; every node's depth,
// span and member count checked against where it lies.
std::vector<json> Rebuild(const movmeta_node *nodes, size_t count) {
    std::vector<json> docs;
    std::vector<std::pair<json *, size_t>> open;  // a container and its node's index
    for (size_t i = 0; i < count; ++i) {
        const movmeta_node &n = nodes[i];
        EXPECT_EQ(n.depth, open.empty() ? 0u : n.value.kind == MOVMETA_NODE_END ? open.size() - 1 : open.size()) << i;
        EXPECT_EQ(std::strlen(n.key), n.key_size) << i;
        if (n.value.kind == MOVMETA_NODE_END) {
            if (open.empty()) {
                ADD_FAILURE() << "an END with nothing open at " << i;
                return docs;
            }
            const movmeta_node &start = nodes[open.back().second];
            EXPECT_EQ(start.value.span, i - open.back().second + 1) << i;
            EXPECT_EQ(start.value.size, open.back().first->size()) << i;
            EXPECT_STREQ(n.key, "");
            open.pop_back();
            continue;
        }
        EXPECT_EQ(n.value.kind == MOVMETA_NODE_OBJECT || n.value.kind == MOVMETA_NODE_ARRAY || n.value.span == 1, true)
            << i;
        json *slot;
        if (open.empty()) {
            EXPECT_EQ(n.value.kind, MOVMETA_NODE_OBJECT) << i;
            docs.emplace_back();
            slot = &docs.back();
        } else if (open.back().first->is_array()) {
            EXPECT_STREQ(n.key, "") << i;
            open.back().first->push_back(nullptr);
            slot = &open.back().first->back();
        } else {
            EXPECT_FALSE(open.back().first->contains(n.key)) << n.key;
            slot = &(*open.back().first)[n.key];
        }
        *slot = ValueJson(n.value);
        if (n.value.kind == MOVMETA_NODE_TEXT) {
            EXPECT_EQ(std::strlen(n.value.text), n.value.size) << n.key;
        }
        if (n.value.kind == MOVMETA_NODE_OBJECT || n.value.kind == MOVMETA_NODE_ARRAY) open.emplace_back(slot, i);
    }
    EXPECT_TRUE(open.empty());
    return docs;
}

// The JSON document of a result, parsed.
json DocumentOf(const movmeta_result *res) { return json::parse(movmeta_result_json(res, -1)); }

// JSON values equal throughout, numbers compared as numbers (the JSON
// writes a whole real of the properties list as "3", which parses as an
// integer).
bool SameValue(const json &a, const json &b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (const auto &[key, value] : a.items())
            if (!b.contains(key) || !SameValue(value, b[key])) return false;
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!SameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

// The documents of a batch, rebuilt.
std::vector<json> Rebuild(const movmeta_documents *documents) {
    size_t count = 0;
    const movmeta_node *nodes = movmeta_documents_nodes(documents, &count);
    return Rebuild(nodes, count);
}

TEST(ReadApiDocument, NodesAreTheJsonDocumentOnEveryCorpusFile) {
    ReaderPtr r{Open()};
    for (const std::string &path : CorpusMovies()) {
        SCOPED_TRACE(path);
        const movmeta_result *res = movmeta_read_path(r.r, path.c_str());
        const json doc = DocumentOf(res);
        // The interface's document always has the properties, as the
        // property accessors give them.
        ASSERT_TRUE(doc.contains("properties"));
        EXPECT_EQ(doc["properties"].size(), movmeta_result_count(res));
        EXPECT_EQ(doc.at("file"), path);
        size_t count = 0;
        const movmeta_node *nodes = movmeta_result_nodes(res, &count);
        ASSERT_NE(nodes, nullptr);
        ASSERT_EQ(count, movmeta_result_node_count(res));
        const std::vector<json> rebuilt = Rebuild(nodes, count);
        ASSERT_EQ(rebuilt.size(), 1u);
        EXPECT_TRUE(SameValue(rebuilt[0], doc)) << rebuilt[0].dump() << "\n" << doc.dump();
        for (size_t i = 0; i < count; i += 7) {
            movmeta_node one;
            ASSERT_EQ(movmeta_result_node(res, i, &one), 1);
            EXPECT_EQ(std::memcmp(&one, &nodes[i], sizeof one), 0) << i;
        }
        movmeta_node untouched{};
        untouched.depth = 77;
        EXPECT_EQ(movmeta_result_node(res, count, &untouched), 0);
        EXPECT_EQ(untouched.depth, 77u);
    }
}

// Each member of the document is found by its path, in any ASCII case,
// with its value: the top's members, each tag, each member of each track
// and chapter (by "tracks.N.name" and by the track accessors), and the
// first video and audio track's by "video." and "audio.".
TEST(ReadApiDocument, EveryMemberIsFoundByItsPath) {
    ReaderPtr r{Open()};
    size_t tracks_seen = 0, chapters_seen = 0, tags_seen = 0;
    for (const std::string &path : CorpusMovies()) {
        SCOPED_TRACE(path);
        const movmeta_result *res = movmeta_read_path(r.r, path.c_str());
        const json doc = DocumentOf(res);
        movmeta_value v;
        const auto expect_found = [&](const std::string &p, const json &want) {
            movmeta_value got{};
            ASSERT_EQ(movmeta_result_get(res, p.c_str(), &got), 1) << p;
            EXPECT_TRUE(SameValue(ValueJson(got),
                                  want.is_structured()
                                      ? json(want.type() == json::value_t::object ? json::object() : json::array())
                                      : want))
                << p;
            if (want.is_structured()) {
                EXPECT_EQ(got.size, want.size()) << p;
            }
            std::string upper = p;
            for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            movmeta_value again{};
            ASSERT_EQ(movmeta_result_get(res, upper.c_str(), &again), 1) << upper;
            EXPECT_EQ(again.kind, got.kind) << upper;
        };
        for (const auto &[key, value] : doc.items()) expect_found(key, value);
        if (doc.contains("tags"))
            for (const auto &[key, value] : doc["tags"].items()) {
                expect_found("tags." + key, value);
                ++tags_seen;
            }
        const size_t tracks = doc.contains("tracks") ? doc["tracks"].size() : 0;
        ASSERT_EQ(movmeta_result_track_count(res), tracks);
        bool video = false, audio = false;
        for (size_t t = 0; t < tracks; ++t) {
            const json &track = doc["tracks"][t];
            const std::string type = track.value("type", "");
            const json track_tags = track.value("tags", json::object());
            for (const auto &[key, value] : track_tags.items()) {
                expect_found("tracks." + std::to_string(t) + ".tags." + key, value);
                ++tags_seen;
            }
            for (const auto &[key, value] : track.items()) {
                expect_found("tracks." + std::to_string(t) + "." + key, value);
                movmeta_value got{};
                ASSERT_EQ(movmeta_result_track_get(res, t, key.c_str(), &got), 1) << key;
                if (!value.is_structured()) {
                    EXPECT_TRUE(SameValue(ValueJson(got), value)) << key;
                }
                if ((type == "video" && !video) || (type == "audio" && !audio)) expect_found(type + "." + key, value);
            }
            video = video || type == "video";
            audio = audio || type == "audio";
            ++tracks_seen;
        }
        EXPECT_EQ(movmeta_result_track_get(res, tracks, "id", &v), 0);
        const size_t chapters = doc.contains("chapters") ? doc["chapters"].size() : 0;
        ASSERT_EQ(movmeta_result_chapter_count(res), chapters);
        for (size_t c = 0; c < chapters; ++c) {
            for (const auto &[key, value] : doc["chapters"][c].items()) {
                movmeta_value got{};
                ASSERT_EQ(movmeta_result_chapter_get(res, c, key.c_str(), &got), 1) << key;
                EXPECT_TRUE(SameValue(ValueJson(got), value)) << key;
            }
            ++chapters_seen;
        }
        EXPECT_EQ(movmeta_result_chapter_get(res, chapters, "start", &v), 0);
        // What the document does not hold, and arguments that are none.
        movmeta_value untouched{};
        untouched.size = 99;
        for (const char *missing : {"no_such_member", "tags.no_such_tag", "tracks.99.codec", "tracks.x.codec",
                                    "chapters.99.title", "tags.title.x"}) {
            EXPECT_EQ(movmeta_result_get(res, missing, &untouched), 0) << missing;
        }
        EXPECT_EQ(movmeta_result_track_get(res, 0, "no_such_member", &untouched), 0);
        EXPECT_EQ(untouched.size, 99u);
        EXPECT_EQ(movmeta_result_get(res, nullptr, &v), 0);
        EXPECT_EQ(movmeta_result_get(res, "file", nullptr), 0);
        EXPECT_EQ(movmeta_result_track_get(res, 0, nullptr, &v), 0);
    }
    EXPECT_GT(tracks_seen, 20u);
    EXPECT_GT(tags_seen, 100u);
    EXPECT_EQ(movmeta_result_get(nullptr, "file", nullptr), 0);
    EXPECT_EQ(movmeta_result_track_count(nullptr), 0u);
    EXPECT_EQ(movmeta_result_chapter_count(nullptr), 0u);
    EXPECT_EQ(movmeta_result_node_count(nullptr), 0u);
    EXPECT_EQ(movmeta_result_nodes(nullptr, nullptr), nullptr);
    (void)chapters_seen;
}

// A movie's bytes with the movie's user data and metadata ('udta',
// 'meta') moved before its tracks inside its 'moov' (the same size, the
// same place: the media data's offsets hold): the movie's tags then come
// before any track's, whatever the filter says of where a track ends.
std::string TagsFirst(const std::string &movie) {
    const auto size_at = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(movie[at])) << 24 |
               static_cast<size_t>(static_cast<unsigned char>(movie[at + 1])) << 16 |
               static_cast<size_t>(static_cast<unsigned char>(movie[at + 2])) << 8 |
               static_cast<size_t>(static_cast<unsigned char>(movie[at + 3]));
    };
    for (size_t at = 0; at + 8 <= movie.size() && size_at(at) >= 8;) {
        const size_t size = size_at(at);
        if (movie.compare(at + 4, 4, "moov") == 0) {
            std::string first, rest;
            for (size_t child = at + 8; child + 8 <= at + size && size_at(child) >= 8;) {
                const size_t n = size_at(child);
                const std::string type = movie.substr(child + 4, 4);
                (type == "udta" || type == "meta" || type == "mvhd" ? first : rest) += movie.substr(child, n);
                child += n;
            }
            return movie.substr(0, at + 8) + first + rest + movie.substr(at + 8 + first.size() + rest.size());
        }
        at += size;
    }
    return movie;
}

// Typed lookups of one movie: a title by its bare name too (as the tool's
// --fields takes it), seconds as a real, the size as an integer, the
// tracks as an array of their count.
TEST(ReadApiDocument, TypedLookupsOfOneMovie) {
    ReaderPtr r{Open()};
    const std::string path = Corpus("ffmpeg_ilst_faststart.mp4");
    MemorySource s;
    s.bytes = TagsFirst(Bytes(path));
    ASSERT_EQ(s.bytes.size(), Bytes(path).size());
    const movmeta_result *res =
        movmeta_read_callbacks(r.r, path.c_str(), static_cast<int64_t>(s.bytes.size()), &MemorySource::ReadAt, &s);
    const json doc = DocumentOf(res);
    ASSERT_EQ(doc.at("status"), "ok");
    movmeta_value v{};
    ASSERT_EQ(movmeta_result_get(res, "title", &v), 1);
    EXPECT_EQ(v.kind, MOVMETA_NODE_TEXT);
    EXPECT_EQ(std::string(v.text, v.size), "Fast start \xF0\x9F\x9A\x80 title");
    EXPECT_EQ(std::string(v.text, v.size), doc.at("tags").at("title").get<std::string>());
    ASSERT_EQ(movmeta_result_get(res, "TAGS.Title", &v), 1);
    EXPECT_EQ(std::string(v.text, v.size), doc["tags"]["title"].get<std::string>());
    ASSERT_EQ(movmeta_result_get(res, "duration", &v), 1);
    EXPECT_EQ(v.kind, MOVMETA_NODE_REAL);
    EXPECT_DOUBLE_EQ(v.real, doc["duration"].get<double>());
    // The size, where the host knows it (a source of the caller's names it).
    if (doc.contains("size")) {
        ASSERT_EQ(movmeta_result_get(res, "size", &v), 1);
        EXPECT_EQ(v.kind, MOVMETA_NODE_INTEGER);
        EXPECT_EQ(v.integer, static_cast<int64_t>(s.bytes.size()));
        EXPECT_DOUBLE_EQ(v.real, static_cast<double>(v.integer));
    }
    ASSERT_EQ(movmeta_result_get(res, "tracks", &v), 1);
    EXPECT_EQ(v.kind, MOVMETA_NODE_ARRAY);
    EXPECT_EQ(v.size, 2u);
    EXPECT_EQ(movmeta_result_track_count(res), 2u);
    ASSERT_EQ(movmeta_result_track_get(res, 1, "type", &v), 1);
    EXPECT_STREQ(v.text, "audio");
    // The decoder configuration's one channel, not the sample entry's two.
    ASSERT_EQ(movmeta_result_get(res, "audio.channels", &v), 1);
    EXPECT_EQ(v.integer, 1);
    ASSERT_EQ(movmeta_result_get(res, "status", &v), 1);
    EXPECT_STREQ(v.text, "ok");
    // The properties list, walked by its members too.
    ASSERT_EQ(movmeta_result_get(res, "properties", &v), 1);
    EXPECT_EQ(v.size, movmeta_result_count(res));
    movmeta_property p;
    ASSERT_EQ(movmeta_result_property(res, 1, &p), 1);
    ASSERT_EQ(movmeta_result_get(res, "properties.1.name", &v), 1);
    EXPECT_STREQ(v.text, p.name);
    EXPECT_EQ(movmeta_result_get(res, "properties.999999.name", &v), 0);
    EXPECT_EQ(movmeta_result_get(res, "properties.x", &v), 0);
}

// The batch of many sources gives each one's document, with or without
// the properties, and outlives the reader's next reads and its close.
TEST(ReadApiDocument, DocumentsOfABatchAreEachSourcesOwn) {
    ReaderPtr r{Open()};
    const std::vector<std::string> paths = CorpusMovies();
    std::string packed;
    std::vector<json> expected;
    for (const std::string &path : paths) {
        packed += path;
        packed += '\0';
        expected.push_back(DocumentOf(movmeta_read_path(r.r, path.c_str())));
    }
    movmeta_reader *reader = Open();
    movmeta_documents *with = movmeta_read_documents(reader, packed.data(), paths.size(), MOVMETA_DOCUMENT_PROPERTIES);
    movmeta_documents *without = movmeta_read_documents(reader, packed.data(), paths.size(), 0);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    movmeta_read_path(reader, paths[0].c_str());
    movmeta_reader_close(reader);
    std::vector<json> docs = Rebuild(with);
    ASSERT_EQ(docs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(SameValue(docs[i], expected[i])) << paths[i];
    docs = Rebuild(without);
    ASSERT_EQ(docs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        json want = expected[i];
        want.erase("properties");
        EXPECT_TRUE(SameValue(docs[i], want)) << paths[i];
    }
    size_t count = 0;
    movmeta_documents_free(with);
    movmeta_documents_free(without);
    movmeta_documents_free(nullptr);

    movmeta_documents *none = movmeta_read_documents(r.r, "", 0, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(movmeta_documents_nodes(none, &count), nullptr);
    EXPECT_EQ(count, 0u);
    movmeta_documents_free(none);
    EXPECT_EQ(movmeta_read_documents(r.r, nullptr, 1, 0), nullptr);
    EXPECT_EQ(movmeta_read_documents(nullptr, packed.data(), 1, 0), nullptr);
    EXPECT_EQ(movmeta_read_documents(r.r, packed.data(), 1, 2), nullptr) << "an unknown flag";
    EXPECT_EQ(movmeta_documents_nodes(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

// A name that is not UTF-8 is shown with U+FFFD in place of each bad
// sequence in the nodes as in the JSON: every string handed out is UTF-8.
TEST(ReadApiDocument, TextsThatAreNotUtf8AreTheJsonsOwn) {
    ReaderPtr r{Open()};
    const std::string movie = Bytes(Corpus("ffmpeg_ilst_faststart.mp4"));
    for (const std::string &name : {std::string("bad \xff\xfe name"), std::string("cut \xe2\x82"),
                                    std::string("\xed\xa0\x80 surrogate"), std::string("over\xc0\xaflong")}) {
        MemorySource s;
        s.bytes = movie;
        const movmeta_result *res =
            movmeta_read_callbacks(r.r, name.c_str(), static_cast<int64_t>(movie.size()), &MemorySource::ReadAt, &s);
        const json doc = DocumentOf(res);
        movmeta_value v{};
        ASSERT_EQ(movmeta_result_get(res, "file", &v), 1);
        EXPECT_EQ(std::string(v.text, v.size), doc["file"].get<std::string>());
        EXPECT_NE(std::string(v.text, v.size).find("\xef\xbf\xbd"), std::string::npos);
        size_t count = 0;
        const movmeta_node *nodes = movmeta_result_nodes(res, &count);
        EXPECT_TRUE(SameValue(Rebuild(nodes, count).at(0), doc));
        const std::string packed = name + '\0';
        movmeta_documents *batch = movmeta_read_documents(r.r, packed.c_str(), 1, MOVMETA_DOCUMENT_PROPERTIES);
        ASSERT_NE(batch, nullptr);
        const std::vector<json> docs = Rebuild(batch);
        EXPECT_EQ(docs.at(0).at("file"), doc["file"]);
        movmeta_documents_free(batch);
    }
}

// The catalogue: every row complete, names unique, types and scopes of
// read.h's lists, and the names of a document among them.
TEST(ReadApiDocument, TheCatalogueListsTheDocumentsNames) {
    EXPECT_EQ(movmeta_document_field_row_size(), sizeof(movmeta_document_field_row));
    EXPECT_EQ(movmeta_node_size(), sizeof(movmeta_node));
    const size_t count = movmeta_document_field_count();
    ASSERT_GT(count, 30u);
    std::set<std::string> names;
    const std::set<std::string> types = {"text", "integer", "real", "date", "texts", "array", "object"};
    const std::set<std::string> scopes = {"file", "track", "chapter", "cover"};
    for (size_t i = 0; i < count; ++i) {
        movmeta_document_field_row row{};
        ASSERT_EQ(movmeta_document_field(i, &row), 1);
        ASSERT_NE(row.name, nullptr);
        ASSERT_NE(row.unit, nullptr);
        ASSERT_NE(row.what, nullptr);
        EXPECT_TRUE(names.insert(std::string(row.scope) + ":" + row.name).second) << row.name;
        EXPECT_TRUE(types.count(row.type)) << row.name << ": " << row.type;
        EXPECT_TRUE(scopes.count(row.scope)) << row.name << ": " << row.scope;
        EXPECT_NE(std::strlen(row.what), 0u) << row.name;
    }
    movmeta_document_field_row untouched{};
    EXPECT_EQ(movmeta_document_field(count, &untouched), 0);
    EXPECT_EQ(untouched.name, nullptr);
    EXPECT_EQ(movmeta_document_field(0, nullptr), 0);
    for (const char *name : {"file:file", "file:status", "file:format", "file:size", "file:duration",
                             "file:creation_date", "file:tags", "track:codec", "track:width", "chapter:title"})
        EXPECT_TRUE(names.count(name)) << name;
}

// While a reader reads, its result gives none of its document.
TEST(ReadApiDocument, AReaderThatIsReadingGivesNoDocument) {
    ReaderPtr r{Open()};
    MemorySource s;
    s.bytes = Bytes(Corpus(kMoovLast));
    s.reader = r.r;
    const int64_t size = static_cast<int64_t>(s.bytes.size());
    const movmeta_result *own = movmeta_read_callbacks(r.r, "outer", size, &MemorySource::ReadAt, &s);
    ASSERT_GT(movmeta_result_node_count(own), 0u);
    bool called = false;
    s.inside = [&] {
        called = true;
        movmeta_value v{};
        movmeta_node n{};
        size_t count = 5;
        EXPECT_EQ(movmeta_result_get(own, "file", &v), 0);
        EXPECT_EQ(movmeta_result_track_count(own), 0u);
        EXPECT_EQ(movmeta_result_track_get(own, 0, "id", &v), 0);
        EXPECT_EQ(movmeta_result_chapter_count(own), 0u);
        EXPECT_EQ(movmeta_result_node_count(own), 0u);
        EXPECT_EQ(movmeta_result_node(own, 0, &n), 0);
        EXPECT_EQ(movmeta_result_nodes(own, &count), nullptr);
        EXPECT_EQ(count, 0u);
        const std::string packed = Corpus(kMovies[0]) + '\0';
        movmeta_documents *refused = movmeta_read_documents(r.r, packed.c_str(), 1, 0);
        ASSERT_NE(refused, nullptr);
        const std::vector<json> docs = Rebuild(refused);
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0].value("file", ""), Corpus(kMovies[0]));
        EXPECT_NE(docs[0].value("/error/message"_json_pointer, "").find("already reading"), std::string::npos);
        movmeta_documents_free(refused);
    };
    movmeta_read_callbacks(r.r, "outer", size, &MemorySource::ReadAt, &s);
    EXPECT_TRUE(called);
    EXPECT_GT(movmeta_result_node_count(own), 0u);
}

}  // namespace
