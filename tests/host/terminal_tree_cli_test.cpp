// The progress line, which shows only on a terminal (the tool's standard
// error on a pseudo-terminal here), and the -r walk's rule for links.
// Both need POSIX: pseudo-terminals and symbolic links without privileges.
#include <gtest/gtest.h>

#include <algorithm>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

struct TerminalRun {
    int exit_code = -1;
    std::string out;       // standard output (a file, unless on the terminal too)
    std::string terminal;  // what the terminal received
};

// Runs the tool with standard error on a raw pseudo-terminal (no line-end
// translation), and standard output there too or in a file.
TerminalRun RunOnTerminal(const std::vector<std::string> &args, bool stdout_on_terminal) {
    TerminalRun r;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
    const std::string slave_name = ptsname(master);
    const std::string dir = MakeTempDir("tty");
    const std::string out_path = dir + "/out";
    std::vector<std::string> argv_s = {MOVMETA_CLI_PATH};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        termios t;
        if (slave < 0 || tcgetattr(slave, &t) != 0) _exit(126);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        const int out = stdout_on_terminal ? slave : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Read until the last holder of the terminal's other side is gone.
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        r.terminal.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!stdout_on_terminal) r.out = ReadFileBytes(out_path);
    fs::remove_all(dir);
    return r;
}

std::vector<std::string> Copies(const std::string &file, size_t n) { return std::vector<std::string>(n, file); }

constexpr char kErase[] = "\r\033[K";

TEST(ProgressLine, OnATerminalForBigRunsOnly) {
    const std::string movie = Corpus("lqt_macroman.mov");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        bool stdout_on_terminal;
        bool shown;
    };
    std::vector<std::string> fifty = Copies(movie, 50), forty_nine = Copies(movie, 49);
    auto with = [](std::vector<std::string> files, std::vector<std::string> options) {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    };
    const std::vector<Row> rows = {
        {"50 files, output to a file", fifty, false, true},
        {"49 files", forty_nine, false, false},
        {"--no-progress", with(fifty, {"--no-progress"}), false, false},
        {"--trace, which writes standard error itself", with(fifty, {"--trace"}), false, false},
        {"the output on the terminal too", fifty, true, false},
    };
    const ToolRun plain = RunTool(fifty);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const TerminalRun r = RunOnTerminal(row.args, row.stdout_on_terminal);
        EXPECT_EQ(r.exit_code, 0);
        if (!row.shown) {
            EXPECT_EQ(r.terminal.find("\033[K"), std::string::npos) << r.terminal.substr(0, 200);
            continue;
        }
        // The first file is drawn, the last one always, and the line is
        // erased at the end; the output is that of any other run.
        EXPECT_EQ(r.terminal.rfind(std::string(kErase) + "movmeta: 1/50 files, 0 with errors", 0), 0u) << r.terminal;
        const std::string last = std::string(kErase) + "movmeta: 50/50 files, 0 with errors" + kErase;
        ASSERT_GE(r.terminal.size(), last.size());
        EXPECT_EQ(r.terminal.substr(r.terminal.size() - last.size()), last) << r.terminal;
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST(ProgressLine, ErrorLinesStandOnTheirOwn) {
    const std::string movie = Corpus("lqt_macroman.mov");
    const std::string dir = MakeTempDir("progress");
    const std::string missing = dir + "/missing.mov";
    std::vector<std::string> args = Copies(movie, 49);
    args.insert(args.begin() + 10, missing);
    const TerminalRun r = RunOnTerminal(args, false);
    EXPECT_EQ(r.exit_code, 1);
    // The line is erased before the message, which ends with its line feed,
    // and the count goes on with the error.
    const std::string message = std::string(kErase) + "movmeta: " + missing + ": no such file\n";
    EXPECT_NE(r.terminal.find(message), std::string::npos) << r.terminal;
    const std::string last = std::string(kErase) + "movmeta: 50/50 files, 1 with errors" + kErase;
    ASSERT_GE(r.terminal.size(), last.size());
    EXPECT_EQ(r.terminal.substr(r.terminal.size() - last.size()), last) << r.terminal;
    fs::remove_all(dir);
}

// The files a -r walk reads, from the "file" members of its JSON lines.
std::vector<std::string> Walked(const ToolRun &r) {
    std::vector<std::string> files;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) files.push_back(nlohmann::json::parse(line).at("file").get<std::string>());
    return files;
}

TEST(RecursiveWalk, FindsEveryMovieByItsContentNotItsName) {
    const std::string root = MakeTempDir("by-content");
    fs::create_directories(root + "/deep/er");
    struct Entry {
        const char *name;
        const char *source;  // a corpus movie, or null for the bytes below
        const char *bytes;
        bool movie;
    };
    const Entry entries[] = {
        {"book.m4b", "ap_items.m4a", nullptr, true},
        {"phone.3g2", "ffmpeg_3gp_cprt.3gp", nullptr, true},
        {"protected.m4p", "exiftool_items.m4a", nullptr, true},
        {"ring.m4r", "ffmpeg_keys.m4a", nullptr, true},
        {"flash.f4v", "ffmpeg_ilst_faststart.mp4", nullptr, true},
        {"motion.mj2", "ap_iso_cprt.mp4", nullptr, true},
        {"deep/er/no_extension", "lqt_macroman.mov", nullptr, true},
        {"deep/UPPER.MOV", "ffmpeg_udta_moov_last.mov", nullptr, true},
        {"truncated.bin", "layout_truncated.mp4", nullptr, true},  // a movie, though a broken one: its error shows
        {"notes.txt", nullptr, "a text file, no movie\n", false},
        {"fake.mov", nullptr, "this is not a movie though its name says so", false},
        {"empty.mp4", nullptr, "", false},
        {"deep/picture.jpg", nullptr, "\xFF\xD8\xFF\xE0\x00\x10JFIF", false},
    };
    std::vector<std::string> expected;
    for (const Entry &e : entries) {
        const std::string path = root + "/" + e.name;
        if (e.source != nullptr)
            fs::copy_file(Corpus(e.source), path);
        else
            WriteFileBytes(path, e.bytes);
        if (e.movie) expected.push_back(path);
    }
    std::sort(expected.begin(), expected.end());
    const ToolRun r = RunTool({"--jsonl", "-r", root});
    EXPECT_EQ(r.exit_code, 1);  // the truncated movie, alone
    EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("truncated.bin"), std::string::npos) << r.err;
    EXPECT_EQ(Walked(r), expected);
    fs::remove_all(root);
}

TEST(RecursiveWalk, LinksToFilesAreReadLinksToFoldersAreNot) {
    const std::string root = MakeTempDir("tree");
    const std::string outside = MakeTempDir("outside");
    const std::string movie = Corpus("lqt_macroman.mov");
    fs::create_directories(root + "/sub");
    fs::copy_file(movie, root + "/a.mov");
    fs::copy_file(movie, root + "/sub/b.mp4");
    fs::copy_file(movie, outside + "/c.mov");
    fs::create_symlink("sub/b.mp4", root + "/link_to_file.mov");          // a file link: read under its name
    fs::create_symlink(outside + "/c.mov", root + "/elsewhere.m4a");      // a file link out of the tree: read
    fs::create_directory_symlink("sub", root + "/link_to_folder");        // not followed
    fs::create_directory_symlink("..", root + "/sub/up");                 // a loop through a folder link
    fs::create_directory_symlink(outside, root + "/outside_folder.mov");  // a folder with a movie's name
    fs::create_symlink("loop2.mov", root + "/loop1.mov");                 // a loop of file links
    fs::create_symlink("loop1.mov", root + "/loop2.mov");
    fs::create_symlink("nowhere.mp4", root + "/dangling.mp4");
    fs::create_symlink("a.mov", root + "/not_a_movie_name.txt");  // what it points to decides, not its name

    const ToolRun r = RunTool({"--jsonl", "-r", root});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected = {root + "/a.mov", root + "/elsewhere.m4a", root + "/link_to_file.mov",
                                               root + "/not_a_movie_name.txt", root + "/sub/b.mp4"};
    EXPECT_EQ(Walked(r), expected);

    // A link named on the command line as the tree is a folder like another.
    const ToolRun through = RunTool({"--jsonl", "-r", root + "/link_to_folder"});
    EXPECT_EQ(through.exit_code, 0) << through.err;
    EXPECT_EQ(Walked(through), std::vector<std::string>{root + "/link_to_folder/b.mp4"});
    fs::remove_all(root);
    fs::remove_all(outside);
}

TEST(RecursiveWalk, WhatCannotBeWalkedIsNamed) {
    const std::string root = MakeTempDir("unwalkable");
    const std::string movie = Corpus("lqt_macroman.mov");
    fs::copy_file(movie, root + "/a.mov");
    const ToolRun file = RunTool({"--jsonl", "-r", root + "/a.mov"});
    EXPECT_EQ(file.exit_code, 1);
    EXPECT_EQ(file.ErrLines(), std::vector<std::string>{"movmeta: " + root + "/a.mov: not a directory"});
    const ToolRun gone = RunTool({"--jsonl", "-r", root + "/gone"});
    EXPECT_EQ(gone.exit_code, 1);
    ASSERT_EQ(gone.ErrLines().size(), 1u) << gone.err;
    EXPECT_EQ(gone.ErrLines()[0].rfind("movmeta: " + root + "/gone: ", 0), 0u) << gone.err;
    if (geteuid() != 0) {  // the superuser reads any folder
        fs::create_directories(root + "/closed");
        fs::copy_file(movie, root + "/closed/b.mov");
        fs::permissions(root + "/closed", fs::perms::none);
        const ToolRun closed = RunTool({"--jsonl", "-r", root});
        fs::permissions(root + "/closed", fs::perms::owner_all);
        EXPECT_EQ(closed.exit_code, 1);
        ASSERT_EQ(closed.ErrLines().size(), 1u) << closed.err;
        EXPECT_EQ(closed.ErrLines()[0].rfind("movmeta: " + root + "/closed: ", 0), 0u) << closed.err;
        EXPECT_EQ(Walked(closed), std::vector<std::string>{root + "/a.mov"});  // the walk went on
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace movmeta::test
#endif
