// The read-a-file interface (movmeta/read.h) on the static library: opening
// readers, the three kinds of source, the property accessors against the
// JSON document, and readers in many threads at once with different modes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "movmeta/read.h"

namespace {

using nlohmann::json;

std::string Corpus(const char *name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

// Reads the whole file in binary mode, so no newline translation can shift the offsets that the
// callback tests rely on. A file that can't be opened gives an empty string rather than a failure.
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus movies of the tests below: item list, user data, moov last,
// 64-bit mdat, a truncated file.
const char *const kMovies[] = {
    "ffmpeg_ilst_faststart.mp4", "exiftool_itemlist_multilang.mp4", "exiftool_userdata.mov",
    "ffmpeg_audio_moov_last.m4a", "layout_mdat64.mp4",  "layout_truncated.mp4",
    "lqt_macroman.mov",           "gst_qtmux_track_tags.mov",
};

// Owns one reader and closes it when the scope ends, also when an ASSERT leaves the test early.
// Keep it uncopied: the implicit copy would share r, and both destructors would close it.
struct ReaderPtr {
    movmeta_reader *r = nullptr;
    ~ReaderPtr() { movmeta_reader_close(r); }
};

// A reader over the filter at filter_path.
movmeta_reader *OpenFilter(const char *filter_path, int extended, uint32_t buffer_bytes) {
    movmeta_reader_options o;
    // Init has to come before the assignments, as the fields not set here, the limits among them,
    // keep the values it gives.
    movmeta_reader_options_init(&o);
    o.filter_path = filter_path;
    o.extended = extended;
    o.buffer_bytes = buffer_bytes;
    char why[512] = {};
    movmeta_reader *r = movmeta_reader_open(&o, why, sizeof why);
    // An ASSERT can't be used here, because it needs a function that returns void. A failed open
    // is therefore recorded and the null pointer still goes back to the caller.
    EXPECT_NE(r, nullptr) << why;
    return r;
}

// The reader that the corpus tests use: the real filter, extended mode on and a buffer_bytes of 0
// unless the caller says otherwise.
movmeta_reader *Open(int extended = 1, uint32_t buffer_bytes = 0) {
    return OpenFilter(MOVMETA_FILTER_PATH, extended, buffer_bytes);
}

// A byte source in memory, answering in pieces of at most `piece` bytes,
// failing from offset fail_at on when set.
struct MemorySource {
    std::string bytes;
    size_t piece = 1u << 30;
    int64_t fail_at = -1;
    // Must be the reader that does the reading, since the failure message is stored through it. It
    // can stay null only where fail_at is unset.
    movmeta_reader *reader = nullptr;
    int64_t highest_end = 0;  // the furthest byte asked for

    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count) {
        MemorySource *s = static_cast<MemorySource *>(user);
        // The test is on the end of the request, so one that starts before fail_at but reaches
        // past it fails as a whole. With fail_at 984, bytes 900 to 983 are served, while a request
        // for one byte more fails. A failed request leaves highest_end alone.
        if (s->fail_at >= 0 && offset + static_cast<int64_t>(count) > s->fail_at) {
            movmeta_read_error_message(s->reader, "the disk went away");
            return -1;
        }
        // Records what was asked for, before any cut to the bytes held, so that a request past the
        // end shows up even though it would be answered short.
        if (offset + static_cast<int64_t>(count) > s->highest_end) s->highest_end = offset + static_cast<int64_t>(count);
        // Zero tells the reader that the source has ended. The check must precede the subtraction
        // below, which is unsigned and would wrap for an offset beyond the end.
        if (offset >= static_cast<int64_t>(s->bytes.size())) return 0;
        size_t n = s->bytes.size() - static_cast<size_t>(offset);
        n = n < count ? n : count;
        // The answer is the smallest of what is left, what was asked for and piece. With 100 bytes
        // held, offset 90, count 64 and piece 7, that is 10, then 10, then 7.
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

    // Init runs again to undo the bad struct_size; otherwise the next refusal could come from that
    // and not from the path.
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
    // The fill makes sure that no zero is there beforehand. A length of 7 then means that the call
    // itself put the terminator in the last of the 8 bytes and used all the room before it.
    std::memset(tiny, 'x', sizeof tiny);
    o.filter_path = "/nonexistent/libmovmeta.so";
    EXPECT_EQ(movmeta_reader_open(&o, tiny, sizeof tiny), nullptr);
    EXPECT_EQ(std::strlen(tiny), sizeof tiny - 1);
}

// Reads each movie once and holds two views of the result against each other: the parsed JSON
// document and the C accessors. No expected values are written down, so the test shows that the
// views agree, not that either is right about the movie.
TEST(ReadApiPath, PropertiesAgreeWithTheDocument) {
    ReaderPtr r{Open()};
    for (const char *name : kMovies) {
        SCOPED_TRACE(name);
        const movmeta_result *res = movmeta_read_path(r.r, Corpus(name).c_str());
        ASSERT_NE(res, nullptr);
        const json doc = json::parse(movmeta_result_json(res, -1));
        EXPECT_EQ(doc.at("file"), Corpus(name));
        // The truncated movie in the list takes the "error" side. No limit is set on this reader,
        // so the third status has no branch here.
        EXPECT_EQ(doc.at("status"), movmeta_result_status(res) == MOVMETA_STATUS_OK ? "ok" : "error");
        EXPECT_EQ(doc.at("format"), movmeta_result_format(res));
        EXPECT_EQ(doc.at("file_id"), movmeta_result_file_id(res));
        // This has to be an ASSERT: the loop indexes the JSON array with operator[], which does no
        // bounds check on a const array.
        ASSERT_EQ(doc.at("properties").size(), movmeta_result_count(res));
        for (size_t i = 0; i < movmeta_result_count(res); ++i) {
            movmeta_property p;
            ASSERT_EQ(movmeta_result_property(res, i, &p), 1);
            const json &d = doc["properties"][i];
            EXPECT_EQ(d.at("id"), p.id);
            EXPECT_EQ(d.at("name"), p.name);
            // A property without a language has a null pointer in the struct and no key at all in
            // the document, not an empty string.
            EXPECT_EQ(d.contains("language"), p.language != nullptr);
            if (p.language != nullptr) {
                EXPECT_EQ(d.at("language"), p.language);
            }
            // The kind decides which JSON key holds the value and which struct field must match
            // it. There is no default, so a property of a kind not listed gets only the checks
            // above.
            switch (p.kind) {
            case MOVMETA_KIND_TEXT: EXPECT_EQ(d.at("text"), p.value); break;
            case MOVMETA_KIND_NUMBER:
                EXPECT_EQ(d.at("number"), p.number);
                // A number is also given as text in value, and that text must be its plain decimal
                // form.
                EXPECT_EQ(std::to_string(p.number), p.value);
                break;
            case MOVMETA_KIND_DATE:
                EXPECT_EQ(d.at("date"), p.value);
                EXPECT_DOUBLE_EQ(d.at("days").get<double>(), p.days);
                break;
            case MOVMETA_KIND_REAL: {
                // One kind stands behind two JSON keys: a real is written under "seconds" or under
                // "real", and p.real carries it in both cases.
                const json &v = d.contains("seconds") ? d.at("seconds") : d.at("real");
                EXPECT_DOUBLE_EQ(v.get<double>(), p.real);
                break;
            }
            }
        }
        movmeta_property untouched{};
        // The index equal to the count is the first one past the end, and must be refused with 0.
        EXPECT_EQ(movmeta_result_property(res, movmeta_result_count(res), &untouched), 0);
        // The indented form is the same document.
        EXPECT_EQ(json::parse(movmeta_result_json(res, 1)), doc);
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
    // One reader serves all the cases, so each failure after the first also has to replace the
    // kind, code and message of the one before. Only the filter's own failure has a code other
    // than 0.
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

// The expected text is built from single reads on the same reader, then compared with one batch
// call over the same paths. The missing movie stands second to show that a failure takes its own
// line and doesn't end the batch.
TEST(ReadApiBatch, JsonLinesAreTheDocumentsInOrder) {
    ReaderPtr r{Open()};
    std::string packed, expected;
    const std::string missing = Corpus("no_such_movie.mp4");
    for (const std::string &path : {Corpus(kMovies[0]), missing, Corpus(kMovies[5]), Corpus(kMovies[2])}) {
        packed += path;
        // Each path ends in a zero byte, the last one included, so two paths a and b are packed as
        // a, 0, b, 0. The count of 4 passed below must match the list in this loop.
        packed += '\0';
        // Newlines go between documents only; the last line has none after it.
        if (!expected.empty()) expected += '\n';
        expected += movmeta_result_json(movmeta_read_path(r.r, path.c_str()), -1);
    }
    size_t length = 0;
    const char *lines = movmeta_read_jsonl(r.r, packed.data(), 4, &length);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(std::string(lines, length), expected);
    // Equal lengths show two things: no zero byte inside the text and a terminator right after it.
    EXPECT_EQ(std::strlen(lines), length);
    EXPECT_STREQ(movmeta_read_jsonl(r.r, "", 0, &length), "");
    EXPECT_EQ(length, 0u);
    // No paths is a valid batch and gives an empty string, whereas a null list with a count of 1
    // gives a null pointer. The length pointer may be null here.
    EXPECT_EQ(movmeta_read_jsonl(r.r, nullptr, 1, nullptr), nullptr);
}

TEST(ReadApiCallbacks, SameDocumentAsThePathInAnyPieces) {
    ReaderPtr r{Open()};
    for (const char *name : kMovies) {
        const std::string path = Corpus(name);
        // Copied into a string because the same reader does the callback reads that follow.
        const std::string expected = movmeta_result_json(movmeta_read_path(r.r, path.c_str()), -1);
        // Whole answers, and a source that gives 7 bytes a call.
        for (size_t piece : {size_t{1} << 30, size_t{7}}) {
            SCOPED_TRACE(std::string(name) + " pieces of " + std::to_string(piece));
            MemorySource s;
            s.bytes = Bytes(path);
            s.piece = piece;
            s.reader = r.r;
            // The path is passed as the name, since the document carries it under "file" and the
            // two texts are compared whole.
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
    // The source still holds the whole file and would have answered, so this shows that the
    // claimed size is what bounds the requests. For a 1000-byte movie, nothing past byte 500 may
    // be asked for.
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
    // Code 0 sets this apart from a filter failure such as the truncated file, which reports 31.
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

    // A missing function or a negative size still gives a result, of the unreadable kind. A null
    // reader or a null path gives no result at all.
    res = movmeta_read_callbacks(r.r, "no function", size, nullptr, nullptr);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    res = movmeta_read_callbacks(r.r, "no size", -1, &MemorySource::ReadAt, &s);
    EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_UNREADABLE);
    EXPECT_EQ(movmeta_read_path(nullptr, "x"), nullptr);
    EXPECT_EQ(movmeta_read_path(r.r, nullptr), nullptr);
}

// Reads the movie without limits for its full property count, then once per case with a fresh
// reader that has a single limit set. Each stopped read must report the limit in its status, kind,
// message and JSON, and return fewer properties than the full read.
TEST(ReadApiLimits, EachLimitStopsTheReadAndKeepsWhatCameBefore) {
    const std::string movie = Corpus("exiftool_userdata.mov");  // many properties, moov last
    ReaderPtr all{Open()};
    const size_t total = movmeta_result_count(movmeta_read_path(all.r, movie.c_str()));
    // Guards the cases below: with three properties or fewer in the movie, the limit of 3 would
    // never be what stops the read.
    ASSERT_GT(total, 5u);
    struct Case {
        // Zero leaves a limit off, so each case has just one in force and its message can be tied
        // to it.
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
        // Opened directly, as OpenFilter has no parameters for the limits.
        ReaderPtr r{movmeta_reader_open(&o, why, sizeof why)};
        ASSERT_NE(r.r, nullptr) << why;
        const movmeta_result *res = movmeta_read_path(r.r, movie.c_str());
        EXPECT_EQ(movmeta_result_status(res), MOVMETA_STATUS_LIMIT);
        EXPECT_EQ(movmeta_result_error_kind(res), MOVMETA_ERROR_LIMIT);
        EXPECT_NE(std::string(movmeta_result_message(res)).find(c.message), std::string::npos)
            << movmeta_result_message(res);
        EXPECT_LT(movmeta_result_count(res), total);
        if (c.max_properties != 0) {
            // The property limit is the one case with an exact count: the read keeps 3, not 2 or
            // 4. For the byte and character limits only the upper bound is checked.
            EXPECT_EQ(movmeta_result_count(res), c.max_properties);
        }
        EXPECT_EQ(json::parse(movmeta_result_json(res, -1)).at("status"), "limit");
    }
}

// Takes no default arguments, unlike Open, so a caller has to name the mode and buffer size it
// tests.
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
    // One element per thread. Each thread writes only its own, so the counters need no lock, and
    // the main thread reads them after the joins.
    std::vector<int> wrong(kThreads, 0), ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and stays alive until the joins.
        threads.emplace_back([&, t] {
            const int mode = t % 2;
            // The parity of t picks the mode and its half picks the buffer size, so each of the
            // four pairs runs in two threads: 0 and 2, for example, both have extended off and a
            // buffer_bytes of 0.
            ReaderPtr r{OpenFake(mode, t < 4 ? 0 : 4096)};
            const std::string want = mode != 0 ? "option 113 = 1" : "option 113 unset";
            for (int round = 0; round < kRounds; ++round) {
                MemorySource s;
                s.bytes = script;
                s.reader = r.r;
                const movmeta_result *res = movmeta_read_callbacks(r.r, "script", static_cast<int64_t>(script.size()),
                                                                   &MemorySource::ReadAt, &s);
                movmeta_property p{};
                // The count comes first, so p is filled and its value compared only when the
                // script gave exactly one property.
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
        // Together with the zero above, this shows that all 300 rounds ran and matched.
        EXPECT_EQ(ok[t], kRounds) << "thread " << t;
    }
}

// First reads the corpus with one reader to get the reference documents, then has eight readers
// repeat the same reads at once. The texts are compared whole, so a difference in any field counts
// as wrong, and the truncated movie puts a failing read among the good ones.
TEST(ReadApiThreads, CorpusInEightThreadsAsInOne) {
    std::vector<std::string> alone;
    {
        // The inner scope closes this reader before the first thread starts, so the reference run
        // never overlaps the others.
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
            // Each thread goes through the movies in the same order as the reference run, since i
            // picks both the movie and its stored text. A thread makes 50 times 8, or 400,
            // comparisons.
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < std::size(kMovies); ++i)
                    if (movmeta_result_json(movmeta_read_path(r.r, Corpus(kMovies[i]).c_str()), -1) != alone[i])
                        ++wrong[t];
        });
    }
    for (std::thread &th : threads) th.join();
    // Checked only after the joins, and by thread, so that a failure names the thread whose
    // documents differed.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
