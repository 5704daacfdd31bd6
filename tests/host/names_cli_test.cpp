// File names as a hostile user makes them: NUL bytes in a list, line feeds
// and terminal controls in a name. Each name reaches the file it names, or
// none, and is shown escaped wherever it is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::string_literals;

std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

TEST(CliNames, ANulInsideAListedNameSkipsThatEntryAlone) {
    // "good\0other" must not be read as "good"; the line after it is read.
    const std::string good = Corpus("lqt_macroman.mov");
    const std::string other = Corpus("ffmpeg_3gp_cprt.3gp");
    const ToolRun r = RunTool({"--jsonl", "--files-from", "-"}, good + "\0junk\n"s + other + "\n");
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.ErrLines()[0],
              "movmeta: standard input: line 1: the name holds a NUL byte (-0 reads NUL-separated lists); skipped");
    const std::vector<json> docs = JsonLines(r.out);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at("file"), other);
    EXPECT_EQ(docs[0].at("status"), "ok");
}

TEST(CliNames, NullSeparatedListsAsFindPrintsThem) {
    const std::string dir = MakeTempDir("null-list");
    const std::string good = Corpus("lqt_macroman.mov");
    std::vector<std::string> names = {dir + "/plain.mov"};
#if !defined(_WIN32)
    // Names Windows does not allow: a CR that a line list would drop, a line feed.
    names.push_back(dir + "/trailing\r");
    names.push_back(dir + "/line\nfeed.mov");
#endif
    std::string list;
    for (const std::string &n : names) {
        fs::copy_file(good, n);
        list += n + '\0';
    }
    list += '\0';  // an empty entry is skipped
    for (const char *flag : {"-0", "--null"}) {
        const ToolRun r = RunTool({"--jsonl", flag, "--files-from", "-"}, list);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<json> docs = JsonLines(r.out);
        ASSERT_EQ(docs.size(), names.size()) << r.out;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(docs[i].at("file"), names[i]);
            EXPECT_EQ(docs[i].at("status"), "ok");
        }
    }
    fs::remove_all(dir);
}

TEST(CliNames, NamesOnStandardErrorAreEscapedAsOnStandardOutput) {
    const std::string dir = MakeTempDir("escape-names");
    // A title sequence, a bidirectional override, a line feed, a C1 control
    // (CSI) and a byte that is not UTF-8.
    std::string raw = "a\x1B]0;title\x07 \xE2\x80\xAE \xC2\x9B";
    std::string shown = "a\\x1B]0;title\\x07 \\u202E \\u009B";
#if !defined(_WIN32)
    // Arguments reach a Windows program as UTF-16, without these.
    raw += " \n \xFF";
    shown += " \\n \\xFF";
#endif
    raw += ".mov";
    shown += ".mov";
    const ToolRun r = RunTool({dir + "/" + raw});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"movmeta: " + dir + "/" + shown + ": no such file"});
#if !defined(_WIN32)
    fs::copy_file(Corpus("lqt_macroman.mov"), dir + "/" + raw);
    const ToolRun two = RunTool({dir + "/" + raw, dir + "/" + raw});
    EXPECT_EQ(two.exit_code, 0) << two.err;
    EXPECT_EQ(two.out.rfind(dir + "/" + shown + ":\n", 0), 0u) << two.out;
#endif
    fs::remove_all(dir);
}

#if defined(_WIN32)
TEST(CliNames, OnWindowsASlashArgumentThatNamesAFileIsAFile) {
    // "Z:/work/.../x.mov" without its drive: a path from the current drive's
    // root, which the parser alone would take for an option written "/name".
    std::string movie = Corpus("lqt_macroman.mov");
    ASSERT_EQ(movie.rfind("Z:", 0), 0u) << movie;
    movie.erase(0, 2);
    ASSERT_EQ(movie[0], '/');
    const ToolRun r = RunTool({"/jsonl", movie, "/max-properties:2"});
    EXPECT_EQ(r.exit_code, 1) << r.err;  // the limit: the options were taken as options
    const std::vector<json> docs = JsonLines(r.out);
    ASSERT_EQ(docs.size(), 1u) << r.out;
    EXPECT_EQ(docs[0].at("file"), movie);
    EXPECT_EQ(docs[0].at("status"), "limit");
    // A '/' argument that names nothing is an option, refused as unknown.
    const ToolRun missing = RunTool({"/no/such/file.mov"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.err.rfind("movmeta: ", 0), 0u) << missing.err;
}
#endif

}  // namespace
}  // namespace movmeta::test
