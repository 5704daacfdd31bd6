// examples/minimal_host.c, the example host on the filter's own interface:
// UTF-8 out of each character set with control characters escaped, a
// non-zero exit for every failure, and the refused seek past the end that
// shows a truncated file.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/host/run_tool.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

// A QuickTime movie of one '©nam' text-list entry.
std::string TitleMovie(uint32_t language, const Bytes &text) {
    const Bytes entry = Cat({U16(static_cast<uint32_t>(text.size())), U16(language), text});
    const Bytes movie = Cat({Atom("ftyp", {Str("qt  "), U32(0x200), Str("qt  ")}),
                             Atom("moov", {Atom("udta", {Atom("\xA9nam", {entry})})})});
    return std::string(movie.begin(), movie.end());
}

ToolRun RunExample(const std::string &filter, const std::string &movie) {
    return RunTool({filter, movie}, {}, MOVMETA_MINIMAL_HOST_PATH);
}

TEST(MinimalHost, PrintsTheSampleInUtf8) {
    const ToolRun r = RunExample(MOVMETA_FILTER_PATH, std::string(MOVMETA_EXAMPLES_DIR) + "/sample.mov");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\n187: Sample movie for movmeta\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n165: Zo\xC3\xAB Example\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("170: \xC2\xA9 2024 movmeta authors\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(MinimalHost, TextsAndFailures) {
    const std::string dir = MakeTempDir("minimal_host");
    struct Case {
        const char *name;
        std::string file;  // written to dir; empty: the file is missing
        int exit_code;
        std::string out;  // expected standard output
        std::string err;  // a part of standard error
    };
    const std::string whole = TitleMovie(0x55C4, Str("a\tb\x01"
                                                     "c\x7F"));  // 'und': UTF-8
    const std::vector<Case> cases = {
        {"control characters escaped", whole, 0, "187: a\\x09b\\x01c\\x7F\n", ""},
        {"Macintosh text through Mac OS Roman", TitleMovie(0, {'J', 0x9F, 'r', 0xF0}), 0,
         "187: J\xC3\xBCr\xEF\xA3\xBF\n", ""},
        {"UTF-16 with a surrogate pair", TitleMovie(0x55C4, {0xFE, 0xFF, 0xD8, 0x3C, 0xDF, 0xAC, 0x00, 'x'}), 0,
         "187: \xF0\x9F\x8E\xAC"
         "x\n",
         ""},
        // The moov claims 64 bytes more than the file holds: the seek past
        // the end is refused and the filter reports I/O.
        {"a truncated file", whole.substr(0, 20) + std::string("\x00\x00\x01\x00moov", 8) + whole.substr(28), 1, "",
         "truncated"},
        {"a missing file", "", 1, "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/movie.mov";
        std::remove(path.c_str());
        if (!k.file.empty()) WriteFileBytes(path, k.file);
        const ToolRun r = RunExample(MOVMETA_FILTER_PATH, path);
        EXPECT_EQ(r.exit_code, k.exit_code) << r.err;
        if (k.exit_code == 0) {
            EXPECT_EQ(r.out, k.out);
        }
        EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    }
    // A library that is not the filter, and a wrong command line: usage errors.
    EXPECT_EQ(RunExample(MOVMETA_HALVET_PATH, dir + "/movie.mov").exit_code, 2);
    EXPECT_EQ(RunTool({MOVMETA_FILTER_PATH}, {}, MOVMETA_MINIMAL_HOST_PATH).exit_code, 2);
}

}  // namespace
}  // namespace movmeta::test
