// The host calls of the base mode, pinned: every movie of tests/corpus is
// read with the extended option unset, and the whole ordered trace of output
// routine calls and file object calls must equal <movie>.trace beside it.
// A change in what the filter reads, seeks or emits for a real file shows
// here first. After a deliberate change, MOVMETA_RECORD_TRACES=1 rewrites
// the traces from the code as it stands; review their diff before
// committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movmeta/abi.h"
#include "tests/support/corpus.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_name.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

const char kExpectedSuffix[] = ".expected.json";
const char kTraceSuffix[] = ".trace";

std::vector<std::string> CorpusMovies() { return CorpusMoviesWith(kExpectedSuffix); }

std::vector<std::string> ReadLines(const fs::path &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file id the movie is read with: the one its expectations name.
uint16_t FileIdOf(const fs::path &expected) {
    std::ifstream in(expected);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("\"file_id\"");
    if (at == std::string::npos) return MOVMETA_FILE_MPEG4;
    const size_t colon = text.find(':', at);
    return static_cast<uint16_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
}

// The base-mode trace of one movie: every call in order, then the statuses.
std::vector<std::string> LiveTrace(const std::string &name) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    // The host of the pinned traces: no options, so the default buffer.
    UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, nullptr, 0);
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, nullptr, 0);
    MemoryFile file(ReadBytes(dir / name));
    RecordingHost host;
    file.log_sink = &host.trace;
    ReadOptions options;
    options.file_id = FileIdOf(dir / (name + kExpectedSuffix));
    const ReadResult result = ReadWholeFile(file, host, options);
    std::vector<std::string> trace = host.trace;
    trace.push_back("open status " + std::to_string(result.open_status));
    for (uint16_t s : result.read_statuses) trace.push_back("read status " + std::to_string(s));
    return trace;
}

class CorpusTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusTrace, BaseModeHostCallsAreThePinnedOnes) {
    const fs::path path = fs::path(MOVMETA_TEST_CORPUS) / (GetParam() + kTraceSuffix);
    const std::vector<std::string> live = LiveTrace(GetParam());
    if (std::getenv("MOVMETA_RECORD_TRACES") != nullptr) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string &line : live) out << line << '\n';
        GTEST_SKIP() << "recorded " << path;
    }
    ASSERT_TRUE(fs::exists(path)) << path;
    const std::vector<std::string> pinned = ReadLines(path);
    // The first differing line, with its number, says more than two long lists.
    const size_t n = std::min(live.size(), pinned.size());
    size_t i = 0;
    while (i < n && live[i] == pinned[i]) ++i;
    if (i < n) {
        ADD_FAILURE() << "line " << i + 1 << ": live \"" << live[i] << "\", pinned \"" << pinned[i] << "\"";
    }
    EXPECT_EQ(live.size(), pinned.size());
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) { return AsTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Movies, CorpusTrace, ::testing::ValuesIn(CorpusMovies()), TestName);

}  // namespace
}  // namespace movmeta::test
