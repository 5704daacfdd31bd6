// End to end over the real files of tests/corpus: every movie is read through
// the whole host protocol with the file id of its .expected.json, and yields
// exactly the properties listed there, in that order (id, and text decoded by
// the test host, or the day count of a date).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "movmeta/properties.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_name.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

const char kExpectedSuffix[] = ".expected.json";

std::vector<std::string> CorpusMovies() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const size_t n = sizeof kExpectedSuffix - 1;
        if (name.size() > n && name.compare(name.size() - n, n, kExpectedSuffix) == 0)
            names.push_back(name.substr(0, name.size() - n));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

nlohmann::json ReadJson(const fs::path &path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// One expected property as DescribeProperty shows a received one: an id,
// its language in brackets when it has one, and "text", "number", "days" or
// "real" with the value.
std::string Describe(const Property &p) { return DescribeProperty(p); }
std::string Describe(const nlohmann::json &e) {
    std::string head = std::to_string(e.at("id").get<uint32_t>());
    if (e.contains("language")) head += "[" + e.at("language").get<std::string>() + "]";
    char b[64];
    if (e.contains("days") || e.contains("real")) {
        const bool days = e.contains("days");
        std::snprintf(b, sizeof b, days ? " days %.17g" : " real %.17g", e.at(days ? "days" : "real").get<double>());
        return head + b;
    }
    if (e.contains("number")) return head + " number " + std::to_string(e.at("number").get<int32_t>());
    return head + " text \"" + e.at("text").get<std::string>() + "\"";
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST(CorpusFiles, EighteenMoviesWithExpectations) {
    EXPECT_EQ(CorpusMovies().size(), 18u);
    for (const std::string &name : CorpusMovies())
        EXPECT_TRUE(fs::exists(fs::path(MOVMETA_TEST_CORPUS) / name)) << name;
}

TEST_P(Corpus, YieldsExactlyTheExpectedProperties) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (GetParam() + kExpectedSuffix));
    MemoryFile file(ReadBytes(dir / GetParam()));
    ASSERT_FALSE(file.data.empty());
    RecordingHost host;
    ReadOptions options;
    options.file_id = expected.at("file_id").get<uint16_t>();
    const ReadResult result = ReadWholeFile(file, host, options);
    EXPECT_EQ(result.open_status, 0);
    EXPECT_EQ(host.end_breaks, 1);
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();

    std::vector<std::string> want, got;
    for (const nlohmann::json &e : expected.at("properties")) want.push_back(Describe(e));
    for (const Property &p : host.properties) got.push_back(Describe(p));
    EXPECT_EQ(got, want);
    EXPECT_FALSE(want.empty());

    // The day counts exactly, not only as printed.
    size_t i = 0;
    for (const nlohmann::json &e : expected.at("properties")) {
        if (i < host.properties.size() && e.contains("days") && host.properties[i].kind == Property::kDate) {
            EXPECT_EQ(host.properties[i].days, e.at("days").get<double>()) << "property " << i;
        }
        ++i;
    }
}

// Sliced reading (a break after every top-level atom, SaveData carried out
// and back) yields the same properties.
TEST_P(Corpus, SlicedReadingYieldsTheSame) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (GetParam() + kExpectedSuffix));
    MemoryFile file(ReadBytes(dir / GetParam()));
    RecordingHost host;
    host.on_chunk = [](int) -> uint16_t { return 1; };
    ReadOptions options;
    options.file_id = expected.at("file_id").get<uint16_t>();
    options.save_between = true;
    ReadWholeFile(file, host, options);
    std::vector<std::string> want, got;
    for (const nlohmann::json &e : expected.at("properties")) want.push_back(Describe(e));
    for (const Property &p : host.properties) got.push_back(Describe(p));
    EXPECT_EQ(got, want);
}

// The movies whose expectations list what the extended mode emits.
std::vector<std::string> ExtendedCorpusMovies() {
    std::vector<std::string> names;
    for (const std::string &name : CorpusMovies())
        if (ReadJson(fs::path(MOVMETA_TEST_CORPUS) / (name + kExpectedSuffix)).contains("extended_properties"))
            names.push_back(name);
    return names;
}

// Technical, item-list and keyed properties (1000-1299) have expectations
// of their own; the extended lists here pin the base properties with their
// languages and the user data (1300-1399).
bool PinnedInExtendedList(uint32_t id) { return id < MOVMETA_PROP_EXTENDED_FIRST || id >= 1300; }

class ExtendedCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ExtendedCorpus, YieldsTheExpectedUserDataAndLanguages) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (GetParam() + kExpectedSuffix));
    for (bool sliced : {false, true}) {
        MemoryFile file(ReadBytes(dir / GetParam()));
        RecordingHost host;
        if (sliced) host.on_chunk = [](int) -> uint16_t { return 1; };
        ReadOptions options;
        options.file_id = expected.at("file_id").get<uint16_t>();
        options.extended = true;
        options.save_between = sliced;
        const ReadResult result = ReadWholeFile(file, host, options);
        EXPECT_EQ(result.open_status, 0);
        EXPECT_EQ(host.end_breaks, 1);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_TRUE(host.faults.empty()) << host.faults.front();
        std::vector<std::string> want, got;
        for (const nlohmann::json &e : expected.at("extended_properties")) want.push_back(Describe(e));
        for (const Property &p : host.properties)
            if (PinnedInExtendedList(p.id)) got.push_back(Describe(p));
        EXPECT_EQ(got, want) << (sliced ? "sliced" : "whole");
    }
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) { return AsTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Movies, Corpus, ::testing::ValuesIn(CorpusMovies()), TestName);
INSTANTIATE_TEST_SUITE_P(Movies, ExtendedCorpus, ::testing::ValuesIn(ExtendedCorpusMovies()), TestName);

}  // namespace
}  // namespace movmeta::test
