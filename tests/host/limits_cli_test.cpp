// Files built to cost the tool without bound: millions of empty properties,
// gigabytes of claimed text, a text larger than the memory the tool may
// take. The files claim gigabytes but are sparse, so they cost no disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/host/run_tool.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const Bytes kFtyp = Atom("ftyp", {Str("isom"), U32(0x200), Str("isommp41")});
// What the tool's extended mode gives of it before anything of the 'moov':
// the major brand, the minor version and the two compatible brands.
constexpr size_t kFileTypeProperties = 4;

// Writes head and extends the file with a hole to total bytes.
void WriteSparse(const std::string &path, const Bytes &head, uint64_t total) {
    WriteFileBytes(path, std::string(head.begin(), head.end()));
    fs::resize_file(path, total);
}

// moov > udta > '©cmt' whose payload is `payload` bytes of zeros: every four
// zero bytes are one empty text entry, one property each.
std::string MakeEmptyEntriesFile(const std::string &dir, uint64_t payload) {
    const std::string path = dir + "/comments.mp4";
    const uint32_t cmt = static_cast<uint32_t>(8 + payload);
    const Bytes head =
        Cat({kFtyp, AtomWithSize(cmt + 16, "moov"), AtomWithSize(cmt + 8, "udta"), AtomWithSize(cmt, "\251cmt")});
    WriteSparse(path, head, kFtyp.size() + 16 + cmt);
    return path;
}

// moov > udta > meta > ilst > '©nam' > 'data' (text) of `text` bytes; the
// bytes are zeros (a hole) unless fill is given.
std::string MakeItemTextFile(const std::string &dir, const std::string &name, uint32_t text, char fill = 0) {
    const std::string path = dir + "/" + name;
    const uint32_t data = 16 + text;
    const Bytes head = Cat({kFtyp, AtomWithSize(data + 44, "moov"), AtomWithSize(data + 36, "udta"),
                            AtomWithSize(data + 28, "meta", {U32(0)}), AtomWithSize(data + 16, "ilst"),
                            AtomWithSize(data + 8, "\251nam"), AtomWithSize(data, "data", {U32(1), U32(0)})});
    if (fill == 0) {
        WriteSparse(path, head, head.size() + text);
    } else {
        WriteFileBytes(path, std::string(head.begin(), head.end()) + std::string(text, fill));
    }
    return path;
}

size_t CountLines(const std::string &s, const std::string &prefix) {
    size_t n = 0;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

#if defined(_WIN32)
#define MOVMETA_SKIP_SPARSE() GTEST_SKIP() << "NTFS files are not sparse unless marked so"
#else
#define MOVMETA_SKIP_SPARSE() (void)0
#endif

// The address-space limit of these runs cannot hold a sanitizer's shadow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MOVMETA_NO_MEMORY_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MOVMETA_NO_MEMORY_LIMIT 1
#endif
#endif

TEST(CliLimits, FiftyMillionEmptyPropertiesStopAtTheDefaultLimit) {
    MOVMETA_SKIP_SPARSE();
    const std::string dir = MakeTempDir("limits-cmt");
    const std::string bad = MakeEmptyEntriesFile(dir, 200u << 20);
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunTool({"--properties", "--fields", "status", bad, good});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_EQ(r.ErrLines()[0], "movmeta: " + bad + ": stopped after 1000000 properties (--max-properties)");
    // The batch goes on after the file.
    const size_t next = r.out.find("\n" + good + ":\n");
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(CountLines(r.out.substr(0, next), "    comment[eng]: "), 1000000u - kFileTypeProperties);
    fs::remove_all(dir);
}

TEST(CliLimits, EachLimitStopsTheFileWithWhatItYielded) {
    const std::string dir = MakeTempDir("limits-each");
    const std::string title = MakeItemTextFile(dir, "title.mp4", 40, 'x');
    const std::string many = Corpus("lqt_macroman.mov");
    const size_t all = json::parse(RunTool({"--json", "--properties", many}).out).at("properties").size();
    ASSERT_GT(all, 2u);
    struct Case {
        std::vector<std::string> args;
        size_t properties;
        std::string status;
        std::string message;  // empty: none
    };
    const std::vector<Case> cases = {
        {{"--max-properties", "2", many}, 2, "limit", "stopped after 2 properties (--max-properties)"},
        {{"--max-properties", std::to_string(all), many}, all, "ok", ""},
        {{"--max-properties", "0", many}, all, "ok", ""},
        {{"--max-chars", "10", title},
         kFileTypeProperties + 1,
         "limit",
         "stopped at a property of more than 10 characters (--max-chars)"},
        {{"--max-chars", "40", title}, kFileTypeProperties + 1, "ok", ""},
        {{"--max-bytes", "100", title},
         kFileTypeProperties + 1,
         "limit",
         "stopped after reading 100 bytes (--max-bytes)"},
        {{"--max-bytes", "0", title}, kFileTypeProperties + 1, "ok", ""},
        {{"--max-bytes", "10", title},
         0,
         "limit",
         "stopped after reading 10 bytes (--max-bytes), before the kind of the file was known"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--jsonl", "--properties"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = RunTool(args);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const std::vector<json> docs = JsonLines(r.out);
        ASSERT_EQ(docs.size(), 1u) << r.out;
        EXPECT_LE(docs[0].at("properties").size(), c.properties);
        if (c.status != "limit") {
            EXPECT_EQ(docs[0].at("properties").size(), c.properties);
        }
        EXPECT_EQ(docs[0].at("status"), c.status);
        EXPECT_EQ(r.exit_code, c.message.empty() ? 0 : 1) << r.err;
        if (c.message.empty()) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(docs[0].at("error").at("kind"), "limit");
        EXPECT_EQ(docs[0].at("error").at("message"), c.message);
        EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"movmeta: " + c.args.back() + ": " + c.message});
    }
    // The text cut at the limit is given with the characters it reached.
    const json cut = json::parse(RunTool({"--json", "--properties", "--max-chars", "10", title}).out);
    ASSERT_EQ(cut.at("properties").size(), kFileTypeProperties + 1);
    EXPECT_EQ(cut.at("properties")[kFileTypeProperties].at("text"), std::string(10, 'x'));
    fs::remove_all(dir);
}

TEST(CliLimits, AFourGigabyteTextStopsAtTheByteLimit) {
    MOVMETA_SKIP_SPARSE();
    const std::string dir = MakeTempDir("limits-data");
    const std::string path = MakeItemTextFile(dir, "huge.mp4", 0xFFFF0000u);
    const ToolRun r = RunTool({"--json", "--properties", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.ErrLines(),
              std::vector<std::string>{"movmeta: " + path + ": stopped after reading 268435456 bytes (--max-bytes)"});
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("status"), "limit");
    EXPECT_EQ(doc.at("error").at("kind"), "limit");
    fs::remove_all(dir);
}

#if !defined(_WIN32) && !defined(MOVMETA_NO_MEMORY_LIMIT)
constexpr uint64_t kMemoryLimitKb = 32 * 1024;

TEST(CliLimits, MemoryStaysBoundedByTheLargestProperty) {
    // Two million properties, the limits lifted, in 32 MiB of address space:
    // the read holds one property at a time (a document, which every output
    // but -q makes, holds the file's properties, as many as --max-properties
    // lets it have).
    const std::string dir = MakeTempDir("limits-memory");
    const std::string path = MakeEmptyEntriesFile(dir, 8u << 20);
    const ToolRun r =
        RunToolWithPrefix("ulimit -v " + std::to_string(kMemoryLimitKb) + ";", {"-q", "--max-properties", "0", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    fs::remove_all(dir);
}

TEST(CliLimits, MemoryStaysBoundedWithSeveralThreads) {
    // Three files of a million properties each, the limits lifted, read
    // three at once in 96 MiB of address space (thread stacks included):
    // each worker's read holds one property at a time.
    constexpr uint64_t kThreadsLimitKb = 96 * 1024;
    const std::string dir = MakeTempDir("limits-memory-jobs");
    const std::string path = MakeEmptyEntriesFile(dir, 4u << 20);
    // One malloc arena: each thread's own arena would reserve 64 MiB of
    // address space, which the limit counts though little of it is used.
    const ToolRun r = RunToolWithPrefix("ulimit -v " + std::to_string(kThreadsLimitKb) + "; MALLOC_ARENA_MAX=1",
                                        {"-q", "-j", "3", "--max-properties", "0", path, path, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    fs::remove_all(dir);
}

TEST(CliLimits, AListLineLargerThanTheMemoryLimitIsSkipped) {
    // A 48 MiB line in 32 MiB of address space: the list is read in chunks
    // and the line's bytes past a path's length are dropped, so the run goes
    // on to the next name (a tool that held the line could not).
    const std::string dir = MakeTempDir("limits-long-line");
    const std::string list = dir + "/list.txt";
    const std::string good = Corpus("lqt_macroman.mov");
    WriteFileBytes(list, std::string(48u << 20, 'a') + "\n" + good + "\n");
    const ToolRun r = RunToolWithPrefix("ulimit -v " + std::to_string(kMemoryLimitKb) + ";",
                                        {"--jsonl", "--properties", "--files-from", list});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err.substr(0, 1000);
    EXPECT_NE(r.err.find("line 1: " + std::to_string(48u << 20) + " bytes, longer than a path can be"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(JsonLines(r.out).size(), 1u);
    EXPECT_EQ(JsonLines(r.out)[0].at("file"), good);
    fs::remove_all(dir);
}

TEST(CliLimits, AnAllocationFailureFailsThatFileAlone) {
    // A 24 MiB title with the limits lifted does not fit in 32 MiB: the file
    // fails, its JSON stays whole, and the next file is read.
    const std::string dir = MakeTempDir("limits-oom");
    const std::string big = MakeItemTextFile(dir, "big.mp4", 24u << 20, 'x');
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunToolWithPrefix("ulimit -v " + std::to_string(kMemoryLimitKb) + ";",
                                        {"--jsonl", "--properties", "--max-chars", "0", big, good});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "movmeta: " + big + ": out of memory while reading the file\n");
    const std::vector<json> docs = JsonLines(r.out);
    ASSERT_EQ(docs.size(), 2u) << r.out.substr(0, 200);
    EXPECT_EQ(docs[0].at("status"), "error");
    EXPECT_EQ(docs[0].at("error").at("kind"), "out-of-memory");
    EXPECT_EQ(docs[1].at("status"), "ok");
    EXPECT_EQ(docs[1].at("file"), good);
    fs::remove_all(dir);
}

TEST(CliLimits, AFileWhoseDocumentDoesNotFitGivesTheErrorAlone) {
    // A 3 MiB title is read in 32 MiB, but its document (the tag, its JSON)
    // does not fit beside it: that file's document is the error alone, the
    // output stays whole, and the next file is read.
    const std::string dir = MakeTempDir("limits-oom-document");
    const std::string big = MakeItemTextFile(dir, "big.mp4", 3u << 20, 'x');
    const std::string good = Corpus("lqt_macroman.mov");
    const ToolRun r = RunToolWithPrefix("ulimit -v " + std::to_string(kMemoryLimitKb) + ";",
                                        {"--jsonl", "--max-chars", "0", big, good});
    // The file failed: the run says so, and exits 1.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("big.mp4: out of memory while making the file's document"), std::string::npos) << r.err;
    const std::vector<json> docs = JsonLines(r.out);
    ASSERT_EQ(docs.size(), 2u) << r.err;
    EXPECT_EQ(docs[0].at("file"), big);
    EXPECT_EQ(docs[0].at("status"), "error");
    EXPECT_EQ(docs[0].at("error").at("kind"), "out-of-memory");
    EXPECT_EQ(docs[0].at("tags"), json::object());
    EXPECT_EQ(docs[1].at("status"), "ok");
    EXPECT_EQ(docs[1].at("file"), good);
    fs::remove_all(dir);
}
#endif

TEST(CliLimits, JsonOverSeveralFilesIsOneArray) {
    const std::string good = Corpus("lqt_macroman.mov");
    const std::string one = RunTool({"--json", "--properties", good}).out;
    const ToolRun r = RunTool({"--json", "--properties", good, "no-such.mov", good});
    EXPECT_EQ(r.exit_code, 1);
    const json doc = json::parse(r.out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0], json::parse(one));
    EXPECT_EQ(doc[1].at("error").at("kind"), "missing");
    EXPECT_EQ(doc[2], doc[0]);
    // Laid out as the library lays out the same array.
    EXPECT_EQ(r.out, nlohmann::ordered_json::parse(r.out).dump(1) + "\n");
    // A list that names no file still gives a document.
    const ToolRun none = RunTool({"--json", "--properties", "--files-from", "-"}, "\n");
    EXPECT_EQ(none.out, "[]\n");
}

}  // namespace
}  // namespace movmeta::test
