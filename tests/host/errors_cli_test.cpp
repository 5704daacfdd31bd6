// End-to-end error paths of movmeta: each gives one line on standard error
// naming the file and its documented exit status, and never stops a batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "movmeta/host.h"
#include "cli/file_list.h"
#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tool repeats a path in its messages and in "file" just as it was given, so tests compare its
// output with the string returned here.
std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

// Nothing is written into the new folder, so the path cannot exist. In the plain text mode a
// missing file leaves standard output empty; with --jsonl it still gets a document, as the batch
// test below shows.
TEST(CliErrors, MissingFile) {
    const std::string dir = MakeTempDir("missing");
    const std::string path = dir + "/no-such.mov";
    const ToolRun r = RunTool({path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.ErrLines()[0], "movmeta: " + path + ": no such file");
    fs::remove_all(dir);
}

// A file that is no movie is refused with its kind; an empty one says so, as
// the example host does.
TEST(CliErrors, NotAMovie) {
    struct Case {
        const char *name;
        const char *bytes;
        const char *message;
    };
    constexpr Case kCases[] = {
        {"text.mp4", "This is a text file and no movie at all.\n", "not a QuickTime, MPEG-4 or MPEG-7 file"},
        {"empty.mov", "", "the file is empty: not a QuickTime, MPEG-4 or MPEG-7 file"},
    };
    const std::string dir = MakeTempDir("notmovie");
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        WriteFileBytes(path, c.bytes);
        const ToolRun r = RunTool({"--json", "--properties", path});
        EXPECT_EQ(r.exit_code, 1);
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        EXPECT_EQ(r.ErrLines()[0], "movmeta: " + path + ": " + c.message);
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc.at("status"), "error");
        EXPECT_EQ(doc.at("error").at("kind"), "not-a-movie");
        EXPECT_EQ(doc.at("error").at("message"), c.message);
        EXPECT_TRUE(doc.at("file_id").is_null());
    }
    fs::remove_all(dir);
}

TEST(CliErrors, TruncatedFileKeepsThePropertiesBeforeTheCut) {
    const std::string path = Corpus("layout_truncated.mp4");
    const ToolRun r = RunTool({"--json", "--properties", path});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.ErrLines()[0].rfind("movmeta: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("status"), "error");
    EXPECT_EQ(doc.at("error").at("kind"), "filter");
    EXPECT_EQ(doc.at("error").at("code"), 31);
    const json expected = json::parse(ReadFileBytes(path + ".expected.json"));
    EXPECT_EQ(doc.at("properties").size(), expected.at("extended_properties").size()) << r.out;
}

// Files cut from corpus movies at a byte of their atom tree: a cut after the
// whole 'moov' (in the media data, a 'free' or a fragment after it) reads as
// a success with a warning and every property of the whole file; a cut in
// the 'moov', or in media data before it, stays an error; --strict keeps
// every cut an error, as the filter reports it.
TEST(CliErrors, AFileCutAfterItsMovieReadsWithAWarning) {
    struct Case {
        const char *movie;
        size_t cut;           // the bytes kept
        const char *warning;  // after "the file is truncated: the ", empty: an error
    };
    const Case cases[] = {
        {"ffmpeg_ilst_faststart.mp4", 2453, "'mdat' atom at byte 2353 runs 632 bytes past its end"},
        {"ffmpeg_ilst_faststart.mp4", 2361, "'mdat' atom at byte 2353 runs 724 bytes past its end"},
        {"exiftool_itemlist_multilang.mp4", 1720, "'mdat' atom at byte 1707 runs 22 bytes past its end"},
        {"ap_items.m4a", 4100, "'free' atom at byte 4077 runs 25 bytes past its end"},
        {"ffmpeg_fragmented.mp4", 1000, "'moof' atom at byte 924 runs 44 bytes past its end"},
        {"ffmpeg_ilst_faststart.mp4", 2000, ""},  // in the 'moov'
        {"ffmpeg_udta_moov_last.mov", 2000, ""},  // in the 'moov' at the end
        {"ffmpeg_udta_moov_last.mov", 500, ""},   // in the media data before the 'moov'
    };
    const std::string dir = MakeTempDir("cut");
    for (const Case &c : cases) {
        const std::string whole = Corpus(c.movie);
        const std::string path = dir + "/cut-" + std::to_string(c.cut) + "-" + c.movie;
        SCOPED_TRACE(path);
        WriteFileBytes(path, ReadFileBytes(whole).substr(0, c.cut));
        const bool ok = c.warning[0] != '\0';
        const ToolRun r = RunTool({"--json", "--properties", path});
        EXPECT_EQ(r.exit_code, ok ? 0 : 1) << r.err;
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        const json doc = json::parse(r.out);
        const json all = json::parse(RunTool({"--json", "--properties", whole}).out);
        EXPECT_EQ(doc.at("size"), c.cut);
        if (ok) {
            const std::string warning =
                std::string("the file is truncated: the ") + c.warning + "; the 'moov' atom before it was read whole";
            EXPECT_EQ(r.ErrLines()[0], "movmeta: " + path + ": warning: " + warning);
            EXPECT_EQ(doc.at("status"), "ok");
            EXPECT_EQ(doc.at("warnings"), json::array({warning}));
            EXPECT_FALSE(doc.contains("error"));
            EXPECT_EQ(doc.at("properties"), all.at("properties"));
        } else {
            EXPECT_EQ(r.ErrLines()[0],
                      "movmeta: " + path + ": the file is truncated: an atom runs past its end (filter error 31, I/O)");
            EXPECT_EQ(doc.at("status"), "error");
            EXPECT_EQ(doc.at("error").at("code"), 31);
            EXPECT_EQ(doc.at("warnings"), json::array());
        }
        // --strict: the filter's error as it is; -q: the errors alone.
        const ToolRun strict = RunTool({"--strict", "--jsonl", path});
        EXPECT_EQ(strict.exit_code, 1);
        ASSERT_EQ(strict.ErrLines().size(), 1u) << strict.err;
        EXPECT_EQ(strict.ErrLines()[0],
                  "movmeta: " + path + ": the file is truncated: an atom runs past its end (filter error 31, I/O)");
        EXPECT_EQ(json::parse(strict.out).at("status"), "error");
        const ToolRun quiet = RunTool({"-q", path});
        EXPECT_EQ(quiet.exit_code, ok ? 0 : 1);
        EXPECT_EQ(quiet.err.empty(), ok) << quiet.err;
    }
    fs::remove_all(dir);
}

TEST(CliErrors, MissingFilterLibrary) {
    // The tool alone in a folder: no filter beside it, none in ../lib.
    const std::string dir = MakeTempDir("nolib");
    // The tool goes into a subfolder so that ../lib means a folder inside this temporary one,
    // which is never created. Copied straight into dir, it would look in a lib folder outside the
    // test's control.
    fs::create_directories(dir + "/bin");
    const std::string exe = dir + "/bin/" + fs::path(MOVMETA_CLI_PATH).filename().string();
    fs::copy_file(MOVMETA_CLI_PATH, exe);
    // The second argument is the text for standard input, empty here; the third runs the copied
    // tool instead of the built one.
    const ToolRun r = RunTool({Corpus("lqt_macroman.mov")}, {}, exe);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot find the filter library"), std::string::npos) << r.err;

    // A --filter path that does not exist, and a library that is no filter.
    const ToolRun gone = RunTool({"--filter", dir + "/libmovmeta.so", Corpus("lqt_macroman.mov")});
    // Status 2 means that the run could not start at all, as with bad usage, while status 1 is for
    // files that failed.
    EXPECT_EQ(gone.exit_code, 2);
    EXPECT_NE(gone.err.find("cannot load the filter library"), std::string::npos) << gone.err;
    // This library does load, so the run gets past the "cannot load" message and is refused for
    // what the library is.
    const ToolRun wrong = RunTool({"--filter", MOVMETA_HALVET_PATH, Corpus("lqt_macroman.mov")});
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_NE(wrong.err.find("is not a movmeta filter"), std::string::npos) << wrong.err;
    // Every entry point, but a 48-byte save record: refused before use.
    const ToolRun odd = RunTool({"--filter", MOVMETA_WRONG_FILTER_PATH, Corpus("lqt_macroman.mov")});
    EXPECT_EQ(odd.exit_code, 2);
    ASSERT_EQ(odd.ErrLines().size(), 1u) << odd.err;
    EXPECT_NE(odd.err.find("its save record is 48 bytes"), std::string::npos) << odd.err;
    fs::remove_all(dir);
}

TEST(CliErrors, InstalledLayoutFindsTheFilterInLib) {
    // bin/movmeta with lib/libmovmeta.so beside its folder, as installed.
    const std::string dir = MakeTempDir("layout");
    fs::create_directories(dir + "/bin");
    fs::create_directories(dir + "/lib");
    const std::string exe = dir + "/bin/" + fs::path(MOVMETA_CLI_PATH).filename().string();
    fs::copy_file(MOVMETA_CLI_PATH, exe);
    // Under the name hosts load (the built file's own name is versioned).
    fs::copy_file(MOVMETA_FILTER_PATH, dir + "/lib/" MOVMETA_FILTER_FILE);
    fs::copy_file(MOVMETA_HALVET_PATH, dir + "/lib/" + fs::path(MOVMETA_HALVET_PATH).filename().string());
    const ToolRun r = RunTool({"--json", "--properties", Corpus("lqt_macroman.mov")}, {}, exe);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    fs::remove_all(dir);
}

TEST(CliErrors, OneBadFileNeverStopsABatch) {
    const std::string dir = MakeTempDir("batch");
    WriteFileBytes(dir + "/junk.mov", std::string(100, 'x'));
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunTool({"--jsonl", "--properties", dir + "/gone.mov", dir + "/junk.mov", dir, good});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.ErrLines().size(), 3u) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::vector<json> docs;
    while (std::getline(in, line)) docs.push_back(json::parse(line));
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(docs[0].at("error").at("kind"), "missing");
    EXPECT_EQ(docs[1].at("error").at("kind"), "not-a-movie");
    EXPECT_EQ(docs[2].at("error").at("kind"), "unreadable");
    EXPECT_EQ(docs[3].at("status"), "ok");
    EXPECT_EQ(docs[3].at("file"), good);
    fs::remove_all(dir);
}

TEST(CliUsage, BadUsageExitsWithTwoAndAMessageThatNamesTheTool) {
    const std::string good = Corpus("lqt_macroman.mov");
    struct Case {
        std::vector<std::string> args;
        std::string first_line;  // of standard error
    };
    const std::vector<Case> cases = {
        {{}, "movmeta: no files given"},
        {{"--no-such-option", good}, "movmeta: The following argument was not expected: --no-such-option"},
        {{"--json", "--properties", "--jsonl", "--properties", good}, "movmeta: --json excludes --jsonl"},
        {{"--buffer-kb", "0", good}, "movmeta: --buffer-kb: Value 0 not in range 1 to 65536"},
        {{"--buffer-kb", "0x10", good}, "movmeta: --buffer-kb: '0x10' is not a decimal number"},
        {{"--max-bytes", "-1", good}, "movmeta: --max-bytes: '-1' is not a decimal number"},
        // Every number outside its option's range is refused alike, 2^64 too.
        {{"--max-bytes", "18446744073709551616", good},
         "movmeta: --max-bytes: Value 18446744073709551616 not in range 0 to 18446744073709551615"},
        {{"--max-chars", "0099999999999999999999", good},
         "movmeta: --max-chars: Value 99999999999999999999 not in range 0 to 18446744073709551615"},
        {{"--max-properties", "36893488147419103232", good},
         "movmeta: --max-properties: Value 36893488147419103232 not in range 0 to 18446744073709551615"},
        {{"--file-id", "65536", good}, "movmeta: --file-id: Value 65536 not in range 0 to 65535"},
        {{"--buffer-kb", "4294967296", good}, "movmeta: --buffer-kb: Value 4294967296 not in range 1 to 65536"},
        {{"-j", "18446744073709551617", good}, "movmeta: --jobs: Value 18446744073709551617 not in range 1 to 1024"},
        {{"-j", "0", good}, "movmeta: --jobs: Value 0 not in range 1 to 1024"},
        {{"--file-id", "1706", good}, "movmeta: --file-id 1706: the filter reads only file ids 1705 1724 1725"},
        // A switch takes no value: "--slice=no" would turn slicing on.
        {{"--slice=no", good}, "movmeta: --slice=no: --slice takes no value"},
        {{"--json=false", good}, "movmeta: --json=false: --json takes no value"},
        {{"-q=1", good}, ""},
    };
    for (const Case &c : cases) {
        const ToolRun r = RunTool(c.args);
        SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0]);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.ErrLines().empty());
        EXPECT_EQ(r.ErrLines()[0].rfind("movmeta: ", 0), 0u) << r.err;
        if (!c.first_line.empty()) {
            EXPECT_EQ(r.ErrLines()[0], c.first_line);
        }
    }
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--files-from"), std::string::npos);
}

TEST(CliUsage, NumbersAreDecimal) {
    // 010 is ten: a 10 KB buffer, and ten properties at most.
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunTool({"--trace", "--buffer-kb", "010", good});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("io: read(10240 at 0)"), std::string::npos) << r.err;
    const ToolRun limited = RunTool({"--jsonl", "--properties", "--max-properties", "0003", good});
    EXPECT_EQ(json::parse(limited.out).at("properties").size(), 3u);
    const ToolRun forced = RunTool({"--json", "--properties", "--file-id", "01724", good});
    EXPECT_EQ(json::parse(forced.out).at("file_id"), 1724);
    // The largest number of a range is taken.
    const ToolRun largest =
        RunTool({"--max-bytes", "18446744073709551615", "--max-chars", "0018446744073709551615", good});
    EXPECT_EQ(largest.exit_code, 0) << largest.err;
}

TEST(CliUsage, QuietPrintsOnlyTheErrors) {
    const std::string good = Corpus("lqt_macroman.mov");
    const std::string dir = MakeTempDir("quiet");
    for (const char *flag : {"-q", "--quiet"}) {
        const ToolRun r = RunTool({flag, "--json", "--properties", good, dir + "/gone.mov", good});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"movmeta: " + dir + "/gone.mov: no such file"});
        const ToolRun ok = RunTool({flag, good});
        EXPECT_EQ(ok.exit_code, 0);
        EXPECT_EQ(ok.out + ok.err, "");
    }
    fs::remove_all(dir);
}

TEST(CliInput, FilesFromStandardInputAndFileIdOverride) {
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunTool({"--files-from", "-", "--jsonl", "--properties"}, good + "\r\n\n" + good + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        const json doc = json::parse(line);
        EXPECT_EQ(doc.at("file_id"), 1705);
        ++n;
    }
    EXPECT_EQ(n, 2);
    const ToolRun forced = RunTool({"--json", "--properties", "--file-id", "1724", good});
    EXPECT_EQ(json::parse(forced.out).at("file_id"), 1724);
    EXPECT_EQ(json::parse(forced.out).at("format"), "MPEG-4 File");
}

TEST(CliInput, AListLineLongerThanAPathIsSkippedByItsFirstBytes) {
    // A line of 4 MB that a terminal would obey, the longest name a line may
    // hold, and one byte more (with a CR, dropped as ever): the long lines are
    // named by their length and first bytes, the others read.
    const std::string good = Corpus("lqt_macroman.mov");
    const std::string dir = MakeTempDir("long-line");
    const size_t max = host::kMaxListNameBytes;
    const std::string huge = "\x1B]0;x\a" + std::string(4u << 20, 'a');
    const std::string longest(max, 'x');
    for (const bool nul : {false, true}) {
        SCOPED_TRACE(nul ? "-0" : "lines");
        const char sep = nul ? '\0' : '\n';
        const std::string list = dir + "/list.txt";
        const std::string one_more = std::string(max + 1, 'y') + (nul ? "" : "\r");
        WriteFileBytes(list, good + sep + huge + sep + good + sep + longest + sep + one_more + sep + good);
        std::vector<std::string> args = {"--jsonl", "--properties", "--no-progress", "--files-from", list};
        if (nul) args.push_back("-0");
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exit_code, 1);
        const std::vector<json> docs = JsonLines(r.out);
        ASSERT_EQ(docs.size(), 4u);
        for (size_t i : {0, 1, 3}) EXPECT_EQ(docs[i].at("file"), good) << i;
        EXPECT_EQ(docs[2].at("file"), longest);  // a name, though no file has it
        const std::string entry = nul ? "entry " : "line ";
        const std::string limit = " bytes, longer than a path can be (" + std::to_string(max) + " bytes); skipped: ";
        const std::vector<std::string> lines = r.ErrLines();
        ASSERT_EQ(lines.size(), 3u) << r.err.substr(0, 1000);
        EXPECT_EQ(lines[0], "movmeta: " + list + ": " + entry + "2: " + std::to_string(huge.size()) + limit +
                                "\\x1B]0;x\\x07" + std::string(34, 'a') + "...");
        EXPECT_EQ(lines[1], "movmeta: " + list + ": " + entry + "5: " + std::to_string(max + 1) + limit +
                                std::string(40, 'y') + "...");
        EXPECT_EQ(lines[2].rfind("movmeta: " + longest + ": ", 0), 0u);
        EXPECT_LT(r.err.size(), max + 1000);
    }
    fs::remove_all(dir);
}

TEST(CliTrace, TraceShowsEveryCallOnStandardError) {
    const ToolRun r = RunTool({"--trace", Corpus("lqt_macroman.mov")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("PutSectionType(9, 0, 0)"), std::string::npos);
    // The end break closes the filter's output, so finding it shows that the trace runs through to
    // the end of the read.
    EXPECT_NE(r.err.find("PutBreak(end 2, 0)"), std::string::npos);
    const ToolRun plain = RunTool({Corpus("lqt_macroman.mov")});
    EXPECT_EQ(r.out, plain.out);  // the trace leaves standard output alone
}

}  // namespace
}  // namespace movmeta::test
