// End to end over the real files of tests/corpus: every movie is read through
// the whole host protocol with the file id of its .expected.json, and yields
// exactly the properties listed there, in that order (id, and text decoded by
// the test host, or the day count of a date).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "movmeta/properties.h"
#include "tests/support/corpus.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_name.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

const char kExpectedSuffix[] = ".expected.json";

std::vector<std::string> CorpusMovies() { return CorpusMoviesWith(kExpectedSuffix); }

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

TEST(CorpusFiles, EveryMovieHasItsExpectations) {
    EXPECT_EQ(CorpusMovies().size(), 46u);
    for (const std::string &name : CorpusMovies())
        EXPECT_TRUE(fs::exists(fs::path(MOVMETA_TEST_CORPUS) / name)) << name;
}

// The extended mode's list of a movie as the filter now gives it, written
// into its .expected.json in place of the one there. For a deliberate change
// (MOVMETA_RECORD_EXTENDED=1): every line of the diff is then checked by hand
// against the atoms and against what ExifTool and ffprobe show.
void RecordExtended(const fs::path &path, const std::vector<Property> &properties) {
    std::ifstream in(path);
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(in);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Property &p : properties) {
        nlohmann::ordered_json e;
        e["id"] = p.id;
        if (p.language != 0) e["language"] = LanguageLetters(p.language);
        if (p.kind == Property::kDate)
            e["days"] = p.days;
        else if (p.kind == Property::kReal)
            e["real"] = p.days;
        else if (p.kind == Property::kNumber)
            e["number"] = p.number;
        else
            e["text"] = p.text;
        list.push_back(e);
    }
    expected["extended_properties"] = list;
    std::ofstream(path, std::ios::trunc) << expected.dump(1) << "\n";
}

// The properties of one mode: "properties" with the option unset,
// "extended_properties" with it set.
void ExpectProperties(const std::string &name, bool extended) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (name + kExpectedSuffix));
    MemoryFile file(ReadBytes(dir / name));
    ASSERT_FALSE(file.data.empty());
    RecordingHost host;
    ReadOptions options;
    options.file_id = expected.at("file_id").get<uint16_t>();
    options.extended = extended;
    const char *key = extended ? "extended_properties" : "properties";
    const ReadResult result = ReadWholeFile(file, host, options);
    EXPECT_EQ(result.open_status, 0);
    EXPECT_EQ(host.end_breaks, 1);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();
    if (extended && std::getenv("MOVMETA_RECORD_EXTENDED") != nullptr) {
        RecordExtended(dir / (name + kExpectedSuffix), host.properties);
        GTEST_SKIP() << "extended properties recorded";
    }

    std::vector<std::string> want, got;
    for (const nlohmann::json &e : expected.at(key)) want.push_back(Describe(e));
    for (const Property &p : host.properties) got.push_back(Describe(p));
    EXPECT_EQ(got, want);
    // Every movie gives something, in one mode at least.
    EXPECT_FALSE(expected.at("properties").empty() && expected.at("extended_properties").empty());

    // The day counts exactly, not only as printed.
    size_t i = 0;
    for (const nlohmann::json &e : expected.at(key)) {
        if (i < host.properties.size() && e.contains("days") && host.properties[i].kind == Property::kDate) {
            EXPECT_EQ(host.properties[i].days, e.at("days").get<double>()) << "property " << i;
        }
        ++i;
    }
}

TEST_P(Corpus, YieldsExactlyTheExpectedProperties) { ExpectProperties(GetParam(), false); }

// With the option set: the base properties and, among them in file order,
// those of the extended mode.
TEST_P(Corpus, ExtendedModeYieldsTheExpectedProperties) { ExpectProperties(GetParam(), true); }

// Sliced reading (a break after every top-level atom, SaveData carried out
// and back) yields the same properties, in both modes.
TEST_P(Corpus, SlicedReadingYieldsTheSame) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (GetParam() + kExpectedSuffix));
    for (const bool extended : {false, true}) {
        MemoryFile file(ReadBytes(dir / GetParam()));
        RecordingHost host;
        host.on_chunk = [](int) -> uint16_t { return 1; };
        ReadOptions options;
        options.file_id = expected.at("file_id").get<uint16_t>();
        options.save_between = true;
        options.extended = extended;
        ReadWholeFile(file, host, options);
        std::vector<std::string> want, got;
        for (const nlohmann::json &e : expected.at(extended ? "extended_properties" : "properties"))
            want.push_back(Describe(e));
        for (const Property &p : host.properties) got.push_back(Describe(p));
        EXPECT_EQ(got, want) << (extended ? "extended" : "base");
    }
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) { return AsTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Movies, Corpus, ::testing::ValuesIn(CorpusMovies()), TestName);

}  // namespace
}  // namespace movmeta::test
