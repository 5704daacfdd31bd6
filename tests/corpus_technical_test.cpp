// The technical properties of the extended mode over the real files of
// tests/corpus: each movie, read through the whole host protocol with the
// option on, yields exactly the properties of ids 1000-1099 listed in its
// .technical.json, in that order, every real number and day count exactly.
// (What the base mode yields is corpus_test.cpp's.) After a deliberate
// change, MOVMETA_RECORD_TECHNICAL=1 rewrites each .technical.json from what
// the filter gives; every changed line is then checked by hand against the
// atoms and against ExifTool, ffprobe and MediaInfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/filter_options.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_name.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

// Checks the technical properties of the corpus movies against JSON lists, with one parameterised
// test for each movie that has such a list. The movie's bytes go into a MemoryFile, ReadWholeFile
// runs the filter over it, and RecordingHost gathers what comes out. The two Describe overloads
// turn received and expected properties into lines of text, so their formats must stay identical
// for the comparison to mean anything. A separate test counts the files, so that a movie without a
// list does not go unnoticed.
const char kTechnicalSuffix[] = ".technical.json";

std::vector<std::string> TechnicalMovies() { return CorpusMoviesWith(kTechnicalSuffix); }

nlohmann::json ReadJson(const fs::path &path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// "1010 number 1", "1002 real 0.40000000000000002", "1000 days ...", "1016 text vide".
std::string Describe(const Property &p) {
    char b[96];
    if (p.kind == Property::kNumber)
        std::snprintf(b, sizeof b, "%u number %d", p.id, p.number);
    else if (p.kind == Property::kReal)
        std::snprintf(b, sizeof b, "%u real %.17g", p.id, p.days);
    else if (p.kind == Property::kDate)
        std::snprintf(b, sizeof b, "%u days %.17g", p.id, p.days);
    else
        return std::to_string(p.id) + " text " + p.text;
    return b;
}
std::string Describe(const nlohmann::json &e) {
    const uint32_t id = e.at("id").get<uint32_t>();
    char b[96];
    if (e.contains("number"))
        std::snprintf(b, sizeof b, "%u number %d", id, e.at("number").get<int32_t>());
    else if (e.contains("real"))
        std::snprintf(b, sizeof b, "%u real %.17g", id, e.at("real").get<double>());
    else if (e.contains("days"))
        std::snprintf(b, sizeof b, "%u days %.17g", id, e.at("days").get<double>());
    else
        return std::to_string(id) + " text " + e.at("text").get<std::string>();
    return b;
}

// The file's layout: one property a line.
void RecordTechnical(const fs::path &path, const std::string &name, const std::vector<Property> &properties) {
    std::ofstream out(path, std::ios::trunc);
    out << "{\n \"file\": " << nlohmann::json(name).dump() << ",\n \"properties\": [";
    const char *separator = "\n";
    for (const Property &p : properties) {
        if (p.id < 1000 || p.id > 1099) continue;
        out << separator << "  {\"id\": " << p.id << ", ";
        if (p.kind == Property::kNumber)
            out << "\"number\": " << p.number;
        else if (p.kind == Property::kReal)
            out << "\"real\": " << nlohmann::json(p.days).dump();
        else if (p.kind == Property::kDate)
            out << "\"days\": " << nlohmann::json(p.days).dump();
        else
            out << "\"text\": " << nlohmann::json(p.text).dump();
        out << "}";
        separator = ",\n";
    }
    out << "\n ]\n}\n";
}

class CorpusTechnical : public ::testing::TestWithParam<std::string> {};

TEST(CorpusTechnicalFiles, EveryMovieHasItsTechnicalExpectations) {
    size_t movies = 0;
    for (const auto &entry : fs::directory_iterator(MOVMETA_TEST_CORPUS))
        if (entry.path().extension() == ".json" && entry.path().string().find(".expected.json") != std::string::npos)
            ++movies;
    EXPECT_EQ(TechnicalMovies().size(), movies);
}

TEST_P(CorpusTechnical, YieldsExactlyTheExpectedTechnicalProperties) {
    const fs::path dir(MOVMETA_TEST_CORPUS);
    const nlohmann::json expected = ReadJson(dir / (GetParam() + kTechnicalSuffix));
    const nlohmann::json base = ReadJson(dir / (GetParam() + ".expected.json"));
    std::ifstream in(dir / GetParam(), std::ios::binary);
    MemoryFile file(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_FALSE(file.data.empty());
    ExtendedOption extended;
    RecordingHost host;
    ReadOptions options;
    options.file_id = base.at("file_id").get<uint16_t>();
    const ReadResult result = ReadWholeFile(file, host, options);
    EXPECT_EQ(result.open_status, 0);
    EXPECT_EQ(host.end_breaks, 1);
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();
    if (std::getenv("MOVMETA_RECORD_TECHNICAL") != nullptr) {
        RecordTechnical(dir / (GetParam() + kTechnicalSuffix), GetParam(), host.properties);
        GTEST_SKIP() << "technical properties recorded";
    }

    std::vector<std::string> want, got;
    for (const nlohmann::json &e : expected.at("properties")) want.push_back(Describe(e));
    for (const Property &p : host.properties)
        if (p.id >= 1000 && p.id <= 1099) got.push_back(Describe(p));
    EXPECT_EQ(got, want);
    EXPECT_FALSE(want.empty());
}

std::string TestName(const ::testing::TestParamInfo<std::string> &info) { return AsTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Movies, CorpusTechnical, ::testing::ValuesIn(TechnicalMovies()), TestName);

}  // namespace
}  // namespace movmeta::test
