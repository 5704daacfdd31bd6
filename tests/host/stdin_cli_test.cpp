// "-" reads a movie from standard input: through a pipe (spooled whole
// within --max-bytes, so that a 'moov' at the end is found), or from a
// regular file given as standard input (read in place). Either way the
// document is the file's, named "-".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Corpus(const std::string &name) { return std::string(MOVMETA_TEST_CORPUS) + "/" + name; }

uint32_t Be32(const std::string &d, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3]));
}

// The movie with a 'free' atom of pad bytes before its 'moov' (which lies
// after the media data, so no offset moves): longer than the spool keeps in
// memory, its metadata at the end.
std::string PaddedBeforeMoov(const std::string &movie, uint32_t pad) {
    size_t at = 0;
    // Each pass moves past one atom of at least 8 bytes: the loop ends
    // within the movie's size.
    while (at + 8 <= movie.size() && movie.compare(at + 4, 4, "moov") != 0) {
        const uint32_t size = Be32(movie, at);
        if (size < 8) return {};
        at += size;
    }
    if (at + 8 > movie.size()) return {};
    std::string free_atom(pad + 8, '\0');
    const uint32_t n = pad + 8;
    free_atom[0] = static_cast<char>(n >> 24);
    free_atom[1] = static_cast<char>(n >> 16);
    free_atom[2] = static_cast<char>(n >> 8);
    free_atom[3] = static_cast<char>(n);
    free_atom.replace(4, 4, "free");
    return movie.substr(0, at) + free_atom + movie.substr(at);
}

json Document(const std::string &out) { return json::parse(out.empty() ? "null" : out); }

// How standard input is given: a regular file, or a pipe (POSIX shells).
enum class Stdin { kFile, kPipe };

ToolRun RunWithStdin(Stdin how, const std::string &path, const std::vector<std::string> &args) {
    if (how == Stdin::kFile) return RunTool(args, ReadFileBytes(path));
#if defined(_WIN32)
    return {};
#else
    // cat writes into a pipe: the tool can neither seek in it nor know its size.
    const std::string dir = MakeTempDir("stdin-pipe");
    std::string cmd = "cat '" + path + "' | '" + std::string(MOVMETA_CLI_PATH) + "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " >'" + dir + "/out' 2>'" + dir + "/err'";
    const int rc = std::system(cmd.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadFileBytes(dir + "/out");
    r.err = ReadFileBytes(dir + "/err");
    fs::remove_all(dir);
    return r;
#endif
}

std::vector<Stdin> Ways() {
#if defined(_WIN32)
    return {Stdin::kFile};
#else
    return {Stdin::kFile, Stdin::kPipe};
#endif
}

const char *WayName(Stdin how) { return how == Stdin::kFile ? "a regular file" : "a pipe"; }

TEST(CliStdin, StandardInputGivesTheFilesDocument) {
    const std::string dir = MakeTempDir("stdin-movies");
    // 9 MiB before the moov: past the spool's memory, into its temporary file.
    const std::string long_movie = dir + "/long_moov_last.mov";
    const std::string padded = PaddedBeforeMoov(ReadFileBytes(Corpus("ffmpeg_udta_moov_last.mov")), 9u << 20);
    ASSERT_FALSE(padded.empty());
    WriteFileBytes(long_movie, padded);
    const std::string not_a_movie = dir + "/notes.txt";
    WriteFileBytes(not_a_movie, "line one\r\nline two\x1a\n");
    const std::string empty = dir + "/empty.mov";
    WriteFileBytes(empty, "");
    // The moov at the front, at the end, fragmented, long, no movie, nothing.
    const std::vector<std::string> files = {Corpus("ffmpeg_ilst_faststart.mp4"),
                                            Corpus("ffmpeg_udta_moov_last.mov"),
                                            Corpus("ffmpeg_fragmented.mp4"),
                                            Corpus("gst_qtmux_fragmented.mov"),
                                            Corpus("codec_alac.m4a"),
                                            long_movie,
                                            not_a_movie,
                                            empty};
    for (const std::string &file : files) {
        const ToolRun direct = RunTool({"--json", file});
        json expected = Document(direct.out);
        ASSERT_TRUE(expected.is_object()) << file;
        expected["file"] = "-";
        for (const Stdin how : Ways()) {
            const ToolRun r = RunWithStdin(how, file, {"--json", "-"});
            EXPECT_EQ(r.exit_code, direct.exit_code) << file << " as " << WayName(how) << ": " << r.err;
            EXPECT_EQ(Document(r.out), expected) << file << " as " << WayName(how);
        }
    }
    fs::remove_all(dir);
}

TEST(CliStdin, AStreamLongerThanMaxBytesIsRefusedAndSaysSo) {
    // A pipe is kept whole before it is read: past the limit it is refused.
    // A regular file is read in place, the limit bounding its reads as a
    // path's: the document of the path under the same limit.
    const std::string movie = Corpus("ffmpeg_udta_moov_last.mov");
    const std::string size = std::to_string(ReadFileBytes(movie).size());
    for (const Stdin how : Ways()) {
        const ToolRun r = RunWithStdin(how, movie, {"--json", "--max-bytes", "1000", "-"});
        EXPECT_EQ(r.exit_code, 1) << WayName(how);
        const json doc = Document(r.out);
        EXPECT_EQ(doc.value("status", ""), "limit") << WayName(how);
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        if (how == Stdin::kPipe) {
            EXPECT_EQ(r.ErrLines()[0],
                      "movmeta: -: standard input holds more than 1000 bytes (--max-bytes): a stream "
                      "is read whole before its metadata, never past that limit");
        } else {
            json expected = Document(RunTool({"--json", "--max-bytes", "1000", movie}).out);
            expected["file"] = "-";
            EXPECT_EQ(doc, expected);
        }
        // A limit as large as the stream is enough.
        const ToolRun exact = RunWithStdin(how, movie, {"--json", "--max-bytes", size, "-"});
        EXPECT_EQ(exact.exit_code, 0) << WayName(how) << ": " << exact.err;
    }
}

TEST(CliStdin, DashIsStandardInputOnceAmongOtherFiles) {
    const std::string first = Corpus("ffmpeg_ilst_faststart.mp4"), piped = Corpus("ffmpeg_udta_moov_last.mov");
    const ToolRun r = RunTool({"--jsonl", first, "-", first}, ReadFileBytes(piped));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<json> docs = JsonLines(r.out);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].at("file"), first);
    EXPECT_EQ(docs[1].at("file"), "-");
    json expected = Document(RunTool({"--json", piped}).out);
    expected["file"] = "-";
    EXPECT_EQ(docs[1], expected);
    EXPECT_EQ(docs[2], docs[0]);
    // After "--", "-" still names standard input; a file named "-" is
    // given with its folder.
    const ToolRun after = RunTool({"--json", "--", "-"}, ReadFileBytes(piped));
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(Document(after.out).value("file", ""), "-");
    const std::string dir = MakeTempDir("dash-file");
    WriteFileBytes(dir + "/-", ReadFileBytes(first));
    const ToolRun file = RunTool({"--json", dir + "/-"}, ReadFileBytes(piped));
    EXPECT_EQ(Document(file.out).value("file", ""), dir + "/-");
    EXPECT_EQ(Document(file.out).value("status", ""), "ok");
    fs::remove_all(dir);
}

TEST(CliStdin, StandardInputReadTwiceIsAUsageError) {
    const std::string movie = ReadFileBytes(Corpus("ffmpeg_ilst_faststart.mp4"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-", "-"}, "movmeta: '-' (standard input) is given 2 times: it can be read once (a file named '-' is ./-)"},
        {{"--files-from", "-", "-"},
         "movmeta: '-' reads a movie from standard input, which --files-from - reads the list from (a file named "
         "'-' is ./-)"},
    };
    for (const auto &c : cases) {
        const ToolRun r = RunTool(c.args, movie);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_TRUE(r.out.empty());
        ASSERT_FALSE(r.ErrLines().empty());
        EXPECT_EQ(r.ErrLines()[0], c.message);
    }
}

}  // namespace
}  // namespace movmeta::test
