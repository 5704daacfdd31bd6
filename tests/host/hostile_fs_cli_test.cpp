// The tool on hostile file systems: names that are no regular files, reads
// that fail or find a file shorter than it was, an output that cannot be
// written. Each fails its file with its own message (or ends the run, for
// the output) instead of hanging or passing for a whole read.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/host/run_tool.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

// ftyp, 4 KB of 'free', then moov > udta with a title, 4 KB of 'free' and a
// comment: the filter reads the title and seeks to the comment, so a fault
// at the comment leaves the title read and the comment missing.
struct FaultFixture {
    std::string path;
    uint64_t comment_offset = 0;  // where the '©cmt' atom starts
};

FaultFixture MakeFaultFixture(const std::string &dir) {
    const Bytes ftyp = Atom("ftyp", {Str("isom"), U32(0x200), Str("isommp41")});
    const Bytes pad = Atom("free", {Bytes(4096, 0)});
    const Bytes title = Atom("\251nam", {TextEntry(0, "Before the fault")});
    const Bytes comment = Atom("\251cmt", {TextEntry(0, "After the fault")});
    const Bytes moov = Atom("moov", {Atom("udta", {title, pad, comment})});
    const Bytes file = Cat({ftyp, pad, moov});
    FaultFixture f;
    f.path = dir + "/fault.mov";
    f.comment_offset = file.size() - comment.size();
    WriteFileBytes(f.path, std::string(file.begin(), file.end()));
    return f;
}

// Shell text that preloads the fault library with its settings. A
// sanitizer's runtime would insist on coming first.
std::string Preload(const std::string &settings) {
    return std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD='") +
           MOVMETA_READ_FAULT_SHIM_PATH + "' " + settings;
}

TEST(CliHostileFs, NamesThatAreNoRegularFilesAreRefusedUnopened) {
    const std::string dir = MakeTempDir("fifo");
    const std::string fifo = dir + "/pipe.mov";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = Corpus("lqt_macroman.mov");
    // timeout: a tool that opened the FIFO would wait for a writer forever.
    const ToolRun r = RunToolWithPrefix("timeout 60", {"--jsonl", "--properties", fifo, "/dev/null", dir, good});
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> expected = {
        "movmeta: " + fifo + ": not a regular file (a FIFO)",
        "movmeta: /dev/null: not a regular file (a device)",
        "movmeta: " + dir + ": is a directory",
    };
    EXPECT_EQ(r.ErrLines(), expected);
    std::istringstream in(r.out);
    std::string line;
    std::vector<json> docs;
    while (std::getline(in, line)) docs.push_back(json::parse(line));
    ASSERT_EQ(docs.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(docs[i].at("error").at("kind"), "unreadable");
    EXPECT_EQ(docs[3].at("status"), "ok");
    fs::remove_all(dir);
}

TEST(CliHostileFs, AReadErrorOrAShrinkingFileFailsTheFile) {
    const std::string dir = MakeTempDir("faults");
    const FaultFixture f = MakeFaultFixture(dir);
    const std::string copy = dir + "/shrinking.mov";
    const std::string at = std::to_string(f.comment_offset);
    const uint64_t size = fs::file_size(f.path);
    struct Case {
        std::string name;
        std::string settings;
        std::string file;
        std::string message;
        size_t properties;
    };
    const std::vector<Case> cases = {
        {"EIO at the comment", "MOVMETA_SHIM_EIO='" + f.path + "':" + at, f.path,
         "read error at offset " + at + ": Input/output error", 1},
        {"EIO in the first bytes", "MOVMETA_SHIM_EIO='" + f.path + "':10", f.path,
         "read error at offset 0: Input/output error", 0},
        {"cut before the comment", "MOVMETA_SHIM_SHRINK='" + copy + "':" + at, copy,
         "the file shrank while it was read (" + std::to_string(size) + " bytes when opened, " + at + " when read)", 1},
    };
    const std::string good = Corpus("lqt_macroman.mov");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(f.path, copy, fs::copy_options::overwrite_existing);
        const ToolRun r = RunToolWithPrefix(Preload(c.settings), {"--jsonl", "--properties", c.file, good});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "movmeta: " + c.file + ": " + c.message + "\n");
        std::istringstream in(r.out);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << r.out;
        const json doc = json::parse(line);
        EXPECT_EQ(doc.at("status"), "error");
        EXPECT_EQ(doc.at("error").at("kind"), "unreadable");
        EXPECT_EQ(doc.at("error").at("message"), c.message);
        ASSERT_EQ(doc.at("properties").size(), c.properties);
        if (c.properties == 1) {
            EXPECT_EQ(doc.at("properties")[0].at("text"), "Before the fault");
        }
        // The next file is read as ever.
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(json::parse(line).at("status"), "ok");
    }
    // Without a fault the fixture reads whole: both texts.
    const ToolRun whole = RunTool({"--json", "--properties", f.path});
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(json::parse(whole.out).at("properties").size(), 2u);
    fs::remove_all(dir);
}

TEST(CliHostileFs, AWriteErrorEndsTheRunWithAMessage) {
    const std::string good = Corpus("lqt_macroman.mov");
    const std::vector<std::vector<std::string>> cases = {
        {"--json", "--properties", good, good},
        {"--jsonl", "--properties", good, good},
        {"--no-progress", good, good},
        {"--csv", good, good},
        {"--tsv", "--fields", "title", "-j", "2", good, good},
        // The help and the version are output too.
        {"--help"},
        {"--version"},
        {"-h", good},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0]);
        const ToolRun r = RunToolWithStdout("/dev/full", args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "movmeta: cannot write the output: No space left on device\n");
    }
}

}  // namespace
}  // namespace movmeta::test
#endif
