// examples/minimal_host.c, the example host on the filter's own interface:
// files identified as the tool identifies them, UTF-8 out of each character
// set with control characters escaped, a non-zero exit for every failure,
// and the refused seek past the end that shows a truncated file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/file_id.h"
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
    EXPECT_EQ(r.out.rfind("format: Quicktime File\n", 0), 0u) << r.out;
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
        {"control characters escaped", whole, 0, "format: Quicktime File\n187: a\\x09b\\x01c\\x7F\n", ""},
        {"Macintosh text through Mac OS Roman", TitleMovie(0, {'J', 0x9F, 'r', 0xF0}), 0,
         "format: Quicktime File\n187: J\xC3\xBCr\xEF\xA3\xBF\n", ""},
        {"UTF-16 with a surrogate pair", TitleMovie(0x55C4, {0xFE, 0xFF, 0xD8, 0x3C, 0xDF, 0xAC, 0x00, 'x'}), 0,
         "format: Quicktime File\n187: \xF0\x9F\x8E\xAC"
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

// What the example says of a file before it hands it to the filter: the
// file id the tool would take, or "not a movie" (an empty file says so).
TEST(MinimalHost, IdentifiesFilesAsTheToolDoes) {
    const std::string dir = MakeTempDir("minimal_host_id");
    const Bytes udta = Atom("udta", {Atom("\xA9nam", {U16(2), U16(0x55C4), Str("hi")})});
    const auto Text = [](const Bytes &b) { return std::string(b.begin(), b.end()); };
    const std::string title = "187: hi\n";
    const std::string not_a_movie = "not a QuickTime, MPEG-4 or MPEG-7 file";
    struct Case {
        const char *name;
        std::string file;
        int exit_code;
        std::string out;  // exit 0: the whole output
        std::string err;  // a part of standard error
    };
    const std::string mp4 = Text(Cat({Atom("ftyp", {Str("isom"), U32(0x200), Str("isom")}), Atom("moov", {udta})}));
    const std::vector<Case> cases = {
        {"text", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n", 1, "",
         not_a_movie},
        {"an empty file", "", 1, "", "the file is empty: " + not_a_movie},
        {"QuickTime without 'ftyp'", Text(Atom("moov", {udta})), 0, "format: Quicktime File\n" + title, ""},
        {"QuickTime without 'ftyp', media data first", Text(Cat({Atom("mdat", {}), Atom("moov", {udta})})), 0,
         "format: Quicktime File\n" + title, ""},
        {"no 'ftyp' and no movie atom first", Text(Cat({Atom("abcd", {}), Atom("moov", {udta})})), 1, "", not_a_movie},
        {"an atom size below a header", Text(Cat({U32(4), Str("moov"), Atom("moov", {udta})})), 1, "", not_a_movie},
        {"MP4", mp4, 0, "format: MPEG-4 File\n" + title, ""},
        {"3GPP by its brand's prefix", Text(Cat({Atom("ftyp", {Str("3gp9"), U32(0)}), Atom("moov", {udta})})), 0,
         "format: MPEG-4 File\n" + title, ""},
        {"MPEG-7", Text(Cat({Atom("ftyp", {Str("mp7t"), U32(0), Str("mp7t")}), Atom("moov", {udta})})), 0,
         "format: MPEG-7 File\n" + title, ""},
        {"'qt  ' among the compatible brands",
         Text(Cat({Atom("ftyp", {Str("abcd"), U32(0), Str("wxyz"), Str("qt  ")}), Atom("moov", {udta})})), 0,
         "format: Quicktime File\n" + title, ""},
        {"an unknown brand alone", Text(Cat({Atom("ftyp", {Str("abcd"), U32(0), Str("abcd")}), Atom("moov", {udta})})),
         1, "", not_a_movie},
        {"truncated inside the first header", mp4.substr(0, 5), 1, "", not_a_movie},
        {"truncated inside 'moov'", mp4.substr(0, mp4.size() - 3), 1, "", "truncated"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/file";
        WriteFileBytes(path, k.file);
        const ToolRun r = RunExample(MOVMETA_FILTER_PATH, path);
        EXPECT_EQ(r.exit_code, k.exit_code) << r.err;
        if (k.exit_code == 0) {
            EXPECT_EQ(r.out, k.out);
        }
        EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
        // The tool's own identification of the same bytes agrees.
        const auto *bytes = reinterpret_cast<const unsigned char *>(k.file.data());
        const uint16_t id = host::IdentifyFile(bytes, k.file.size()).file_id;
        if (id == host::kNotAMovie)
            EXPECT_NE(r.err.find(not_a_movie), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.out.rfind(std::string("format: ") + host::FormatNameOfFileId(id) + "\n", 0), 0u) << r.out;
    }
}

// Every movie of the corpus is, to the example, the kind the tool makes it.
TEST(MinimalHost, CorpusKindsAreTheTools) {
    namespace fs = std::filesystem;
    const std::set<std::string> movies = {".mov", ".mp4", ".m4a", ".m4v", ".3gp"};
    int files = 0;
    for (const auto &entry : fs::directory_iterator(std::string(MOVMETA_SOURCE_DIR) + "/tests/corpus")) {
        if (movies.count(entry.path().extension().string()) == 0) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ReadFileBytes(entry.path().string());
        const size_t head = bytes.size() < 2048 ? bytes.size() : 2048;
        const uint16_t id = host::IdentifyFile(reinterpret_cast<const unsigned char *>(bytes.data()), head).file_id;
        const ToolRun r = RunExample(MOVMETA_FILTER_PATH, entry.path().string());
        if (id == host::kNotAMovie)
            EXPECT_NE(r.err.find("not a QuickTime"), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.out.rfind(std::string("format: ") + host::FormatNameOfFileId(id) + "\n", 0), 0u)
                << r.out.substr(0, 40) << r.err;
        ++files;
    }
    EXPECT_GT(files, 30);
}

}  // namespace
}  // namespace movmeta::test
