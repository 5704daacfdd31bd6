// -j: several files read at once, one filter instance per thread, and the
// run's output, errors and exit status the same byte for byte as with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

// The corpus many times over, with files that fail in every way between:
// a missing file, a folder, a file that is no movie, the truncated movie.
std::string BatchList(const std::string &dir, int copies) {
    WriteFileBytes(dir + "/notes.txt", "not a movie at all\n");
    std::string list;
    for (int i = 0; i < copies; ++i) {
        for (const std::string &movie : CorpusMovies()) list += movie + "\n";
        list += dir + "/missing-" + std::to_string(i) + ".mov\n";
        list += dir + "\n";
        list += dir + "/notes.txt\n";
    }
    WriteFileBytes(dir + "/list.txt", list);
    return dir + "/list.txt";
}

TEST(CliJobs, ManyThreadsWriteWhatOneWrites) {
    const std::string dir = MakeTempDir("jobs");
    const std::string list = BatchList(dir, 25);
    const std::vector<std::vector<std::string>> modes = {
        {},
        {"--json"},
        {"--jsonl"},
        {"--csv"},
        {"--tsv", "--fields", "title,artist,duration"},
        {"--csv", "--tracks", "--fields", "id,codec,tags.title"},
        {"--json", "--fields", "duration,video.codec,tags"},
        {"--jsonl", "--fields", "title,chapters"},
        {"--fields", "duration,tracks.0", "--properties"},
        {"--jsonl", "--max-properties", "5"},
        {"--jsonl", "--slice", "--buffer-kb", "1"},
        {"-q"},
    };
    for (const auto &mode : modes) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--no-progress", "--files-from", list, "-j", "1"});
        const ToolRun one = RunTool(args);
        SCOPED_TRACE(mode.empty() ? "text" : mode[0] + (mode.size() > 1 ? " " + mode[1] : ""));
        EXPECT_EQ(one.exit_code, 1);  // the failing files
        EXPECT_FALSE(one.err.empty());
        for (const char *jobs : {"8", "3"}) {
            args.back() = jobs;
            const ToolRun many = RunTool(args);
            EXPECT_EQ(many.exit_code, one.exit_code) << jobs;
            EXPECT_TRUE(many.out == one.out) << "-j " << jobs << ": the output differs";
            EXPECT_EQ(many.err, one.err) << jobs;
        }
        // The default for a batch is a thread per processor: the same output.
        args.resize(args.size() - 2);
        const ToolRun dflt = RunTool(args);
        EXPECT_TRUE(dflt.out == one.out);
        EXPECT_EQ(dflt.err, one.err);
    }
    fs::remove_all(dir);
}

std::string Atom(const std::string &type, const std::string &payload) {
    const uint32_t size = static_cast<uint32_t>(8 + payload.size());
    std::string a;
    for (int shift = 24; shift >= 0; shift -= 8) a += static_cast<char>(size >> shift & 0xFF);
    return a + type + payload;
}

// A movie whose comment list holds `entries` texts of 60,000 bytes: its
// output is megabytes, more than a worker holds before it hands over.
std::string BigCommentMovie(int entries, char fill) {
    std::string list;
    for (int i = 0; i < entries; ++i) {
        const uint16_t length = 60000;
        list += static_cast<char>(length >> 8);
        list += static_cast<char>(length & 0xFF);
        list += std::string(2, '\0');  // language 0: Macintosh text
        list += std::string(length, static_cast<char>(fill + i % 20));
    }
    return Atom("moov", Atom("udta", Atom("\251cmt", list)));
}

TEST(CliJobs, FilesOfMegabytesOfOutputKeepTheirOrder) {
    const std::string dir = MakeTempDir("jobs-big");
    WriteFileBytes(dir + "/big-a.mov", BigCommentMovie(40, 'a'));
    WriteFileBytes(dir + "/big-b.mov", BigCommentMovie(25, 'A'));
    std::string list;
    const std::vector<std::string> movies = CorpusMovies();
    for (int i = 0; i < 300; ++i) {
        list += movies[static_cast<size_t>(i) % movies.size()] + "\n";
        if (i % 37 == 0) list += dir + (i % 2 == 0 ? "/big-a.mov\n" : "/big-b.mov\n");
    }
    WriteFileBytes(dir + "/list.txt", list);
    for (const char *mode : {"--jsonl", "--json", "--no-progress"}) {
        const ToolRun one = RunTool({mode, "--files-from", dir + "/list.txt", "-j", "1"});
        ASSERT_GT(one.out.size(), 10u << 20) << mode;  // the big files are read whole
        // Two workers go round their window of blocks several times, the
        // big files' parts among small blocks that wait their turn.
        for (const char *jobs : {"6", "2"}) {
            const ToolRun many = RunTool({mode, "--files-from", dir + "/list.txt", "-j", jobs});
            EXPECT_EQ(many.exit_code, one.exit_code) << mode << " -j " << jobs;
            EXPECT_TRUE(many.out == one.out) << mode << " -j " << jobs << ": the output differs";
            EXPECT_EQ(many.err, one.err) << mode << " -j " << jobs;
        }
    }
    fs::remove_all(dir);
}

TEST(CliJobs, MoreThreadsThanFilesAndOneFile) {
    const std::vector<std::string> movies = CorpusMovies();
    const ToolRun one = RunTool({"--json", "-j", "1", movies[0], movies[1]});
    const ToolRun many = RunTool({"--json", "-j", "64", movies[0], movies[1]});
    EXPECT_EQ(many.exit_code, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    const ToolRun single = RunTool({"-j", "8", movies[0]});
    EXPECT_EQ(single.exit_code, 0);
    EXPECT_EQ(single.out, RunTool({movies[0]}).out);
}

// A batch looks each name up in the folder its path leads to, the folder
// of the name before it kept open: every name gives what it gives read
// alone, whichever folder came before, through links and "..", and a name
// whose folder is missing or is a file fails as it fails alone.
TEST(CliJobs, EachNameIsReadWhereItsPathLeads) {
    const std::string dir = MakeTempDir("jobs-folders");
    const std::vector<std::string> movies = CorpusMovies();
    ASSERT_GE(movies.size(), 3u);
    for (const char *sub : {"/a", "/b", "/a/c"}) fs::create_directories(dir + sub);
    // The same name in each folder, a different movie in each.
    WriteFileBytes(dir + "/a/m.mov", ReadFileBytes(movies[0]));
    WriteFileBytes(dir + "/b/m.mov", ReadFileBytes(movies[1]));
    WriteFileBytes(dir + "/a/c/m.mov", ReadFileBytes(movies[2]));
    // Windows (and wine) may refuse links to folders: the names through
    // the link are then left out.
    std::error_code no_link;
    fs::create_directory_symlink(dir + "/b", dir + "/link", no_link);
    std::vector<std::string> names = {
        dir + "/a/m.mov",       dir + "/b/m.mov", dir + "/a/m.mov",       dir + "/link/m.mov", dir + "/a/c/m.mov",
        dir + "/a/missing.mov", dir + "/a/m.mov", dir + "/a/m.mov/x.mov", dir + "/none/m.mov", dir + "/a/../b/m.mov",
        dir + "//a//m.mov",     dir + "/a/",      dir + "/a/c/../m.mov",  dir + "/b/m.mov"};
#if defined(_WIN32)
    if (no_link) names.erase(std::remove(names.begin(), names.end(), dir + "/link/m.mov"), names.end());
#else
    ASSERT_FALSE(no_link) << no_link.message();
#endif
    std::string list, alone_out, alone_err;
    for (const std::string &name : names) {
        list += name + "\n";
        const ToolRun alone = RunTool({"--jsonl", "--no-progress", name});
        alone_out += alone.out;
        alone_err += alone.err;
    }
    WriteFileBytes(dir + "/list.txt", list);
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const ToolRun batch = RunTool({"--jsonl", "--no-progress", "--files-from", dir + "/list.txt", "-j", jobs});
        EXPECT_EQ(batch.exit_code, 1);
        EXPECT_EQ(batch.out, alone_out);
        EXPECT_EQ(batch.err, alone_err);
    }
    fs::remove_all(dir);
}

TEST(CliJobs, UsageErrors) {
    const std::string movie = CorpusMovies().front();
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-j", "0", movie}, {"-j", "x", movie}, {"--jobs", "-1", movie}, {"-j", "100000", movie}}) {
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exit_code, 2) << args[1];
        EXPECT_EQ(r.err.rfind("movmeta: ", 0), 0u) << r.err;
    }
    // Decimal: 010 is ten threads, a valid count.
    EXPECT_EQ(RunTool({"-j", "010", movie, movie}).exit_code, 0);
}

#if !defined(_WIN32)
TEST(CliJobs, AWriteErrorEndsTheRunWithItsStatus) {
    const std::string dir = MakeTempDir("jobs-full");
    const std::string list = BatchList(dir, 4);
    for (const char *jobs : {"1", "8"}) {
        const ToolRun r =
            RunToolWithStdout("/dev/full", {"--jsonl", "--no-progress", "-j", jobs, "--files-from", list});
        EXPECT_EQ(r.exit_code, 1) << jobs;
        EXPECT_NE(r.err.find("movmeta: cannot write the output: "), std::string::npos) << r.err;
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace movmeta::test
