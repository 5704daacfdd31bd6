// The text output of the document: the file's facts, then each track under
// its path, then the chapters; seconds to the millisecond and rates to three
// decimals with their units, full precision in JSON; texts escaped on their
// line; several files each under its name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/document_text.h"
#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

using nlohmann::json;

std::string Fixture() { return std::string(MOVMETA_SOURCE_DIR) + "/tests/host/fixtures/grouped_text.mp4"; }

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The index of the first line equal to line at or after from; fails the
// test when there is none.
size_t LineAt(const std::vector<std::string> &lines, const std::string &line, size_t from) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    ADD_FAILURE() << "no line '" << line << "' after line " << from;
    return lines.size();
}

TEST(DocumentText, RoundsSecondsAndRatesForPeople) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.1001, "0.1"},
        {0.12321995464852607, "0.123"},
        {29.97002997002997, "29.97"},
        {1800, "1800"},
        {0.4, "0.4"},
        {-0.0004, "0"},
        {2.0005001, "2.001"},
        {-1.25, "-1.25"},
        {1e9 + 0.5, "1000000000.5"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto &c : cases) EXPECT_EQ(host::RoundedReal(c.value), c.text) << c.value;
}

TEST(DocumentText, GroupsTheFileItsTracksAndChapters) {
    const ToolRun r = RunTool({Fixture()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // The file's facts, unindented, rounded, with their units.
    size_t at = LineAt(lines, "format: MPEG-4 File", 0);
    at = LineAt(lines, "size: 3080 bytes", at);
    at = LineAt(lines, "duration: 0.101 s", at);
    at = LineAt(lines, "brands: isom, iso2, mp41", at);
    // The movie's tags; a line feed and a tab stay on the tag's line.
    at = LineAt(lines, "tags:", at);
    at = LineAt(lines, "  title: Line one\\nline two\\ttab", at);
    // Each track under its path, its members indented.
    at = LineAt(lines, "tracks.0:", at);
    at = LineAt(lines, "  type: video", at);
    at = LineAt(lines, "  duration: 0.1 s", at);
    at = LineAt(lines, "  width: 16 pixels", at);
    at = LineAt(lines, "  frame_rate: 29.97", at);
    at = LineAt(lines, "tracks.1:", at);
    at = LineAt(lines, "  type: audio", at);
    at = LineAt(lines, "  duration: 0.123 s", at);
    at = LineAt(lines, "  sample_rate: 44100 Hz", at);
    at = LineAt(lines, "tracks.2:", at);
    at = LineAt(lines, "  type: text", at);
    // The chapters last, one a line.
    at = LineAt(lines, "chapters:", at);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(at), lines.end()),
              (std::vector<std::string>{"chapters:", "  0 - 0.033 s: Intro", "  0.033 - 0.101 s: Rest"}));
    // Neither the name, the status nor the warnings are lines of their own.
    for (const std::string &line : lines) {
        EXPECT_NE(line.rfind("file:", 0), 0u) << line;
        EXPECT_NE(line.rfind("status:", 0), 0u) << line;
        EXPECT_NE(line.rfind("warnings:", 0), 0u) << line;
    }

    // JSON keeps the full precision.
    const json doc = json::parse(RunTool({"--json", Fixture()}).out);
    EXPECT_EQ(doc.at("tracks")[0].at("duration"), 0.1001);
    EXPECT_NEAR(doc.at("tracks")[0].at("frame_rate").get<double>(), 30000.0 / 1001.0, 1e-9);
    EXPECT_EQ(doc.at("tracks")[1].at("duration").get<double>(), 5434.0 / 44100.0);

    // Over several files, each file's lines follow its name, indented; one
    // thread or several, the same text.
    const std::string sample = std::string(MOVMETA_SOURCE_DIR) + "/examples/sample.mov";
    const ToolRun two = RunTool({"-j", "1", Fixture(), sample});
    EXPECT_EQ(two.exit_code, 0) << two.err;
    std::string indented;
    for (const std::string &line : lines) indented += "  " + line + "\n";
    const std::string sample_alone = RunTool({sample}).out;
    std::string sample_indented;
    for (const std::string &line : Lines(sample_alone)) sample_indented += "  " + line + "\n";
    EXPECT_EQ(two.out, Fixture() + ":\n" + indented + "\n" + sample + ":\n" + sample_indented);
    EXPECT_EQ(RunTool({"-j", "2", Fixture(), sample}).out, two.out);
}

TEST(DocumentText, PropertiesAddTheFiltersListAsItWasPrinted) {
    const ToolRun r = RunTool({"--properties", Fixture()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const size_t at = LineAt(lines, "properties:", 0);
    // After the document, every property on its line as the filter gave it.
    const json doc = json::parse(RunTool({"--json", "--properties", Fixture()}).out);
    EXPECT_EQ(lines.size() - at - 1, doc.at("properties").size());
    EXPECT_NE(std::find(lines.begin() + static_cast<long>(at), lines.end(), "  title: Line one\\nline two\\ttab"),
              lines.end());
    EXPECT_NE(std::find(lines.begin() + static_cast<long>(at), lines.end(), "  duration: 0.101 s"), lines.end());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(at)),
              Lines(RunTool({Fixture()}).out));
}

}  // namespace
}  // namespace movmeta::test
