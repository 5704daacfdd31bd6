// End-to-end: the built movmeta on every corpus movie, compared with the
// movie's .expected.json; --slice against a read in one go; -r over the
// corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/host/run_tool.h"
#include "tests/support/test_name.h"

namespace movmeta::test {
namespace {

using nlohmann::json;

std::string BaseName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// Compares the properties of one --json document with the expected list:
// same count and order, same ids, same text or the same day count.
void ExpectProperties(const json &expected, const json &actual, const std::string &file) {
    ASSERT_TRUE(actual.is_array()) << file;
    ASSERT_EQ(actual.size(), expected.size()) << file << "\nactual: " << actual.dump(1);
    for (size_t i = 0; i < expected.size(); ++i) {
        const json &e = expected[i], &a = actual[i];
        SCOPED_TRACE(file + " property " + std::to_string(i));
        EXPECT_EQ(a.at("id"), e.at("id"));
        EXPECT_TRUE(a.contains("name"));
        if (e.contains("text")) {
            ASSERT_TRUE(a.contains("text")) << a.dump();
            EXPECT_EQ(a.at("text").get<std::string>(), e.at("text").get<std::string>());
        } else if (e.contains("days")) {
            ASSERT_TRUE(a.contains("days")) << a.dump();
            EXPECT_NEAR(a.at("days").get<double>(), e.at("days").get<double>(), 1e-9);
            EXPECT_EQ(a.at("name"), "creation_date");
            EXPECT_EQ(a.at("date").get<std::string>().size(), 20u) << a.dump();
        } else if (e.contains("number")) {
            ASSERT_TRUE(a.contains("number")) << a.dump();
            EXPECT_EQ(a.at("number"), e.at("number"));
        }
    }
}

class CorpusCli : public testing::TestWithParam<std::string> {};

TEST_P(CorpusCli, JsonMatchesExpected) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({"--json", movie});
    const bool truncated = BaseName(movie) == "layout_truncated.mp4";
    EXPECT_EQ(r.exit_code, truncated ? 1 : 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("file"), movie);
    EXPECT_EQ(doc.at("file_id"), expected.at("file_id"));
    EXPECT_EQ(doc.at("status"), truncated ? "error" : "ok");
    ExpectProperties(expected.at("properties"), doc.at("properties"), movie);
}

// --no-extended shows what a host that never sets option 113 sees: the
// base properties of .expected.json and nothing of the extended mode, in
// the output routines' calls either.
TEST_P(CorpusCli, NoExtendedIsTheBaseMode) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({"--json", "--no-extended", movie});
    EXPECT_EQ(r.exit_code, BaseName(movie) == "layout_truncated.mp4" ? 1 : 0) << r.err;
    const json doc = json::parse(r.out);
    ExpectProperties(expected.at("properties"), doc.at("properties"), movie);
    for (const json &p : doc.at("properties")) {
        EXPECT_LT(p.at("id").get<uint32_t>(), 1000u) << p.dump();
        EXPECT_FALSE(p.contains("language")) << p.dump();
        EXPECT_FALSE(p.contains("real") || p.contains("seconds")) << p.dump();
    }
    const ToolRun traced = RunTool({"--trace", "--no-extended", movie});
    EXPECT_EQ(traced.err.find("BeginTag(language"), std::string::npos);
    EXPECT_EQ(traced.err.find("PutFieldValue(real"), std::string::npos);
}

TEST_P(CorpusCli, SliceEqualsOneGo) {
    const std::string movie = GetParam();
    const ToolRun whole = RunTool({"--json", movie});
    const ToolRun sliced = RunTool({"--json", "--slice", movie});
    EXPECT_EQ(sliced.exit_code, whole.exit_code);
    EXPECT_EQ(sliced.out, whole.out);
    EXPECT_EQ(sliced.err, whole.err);
    // And with a buffer far smaller than the file, so that every slice starts
    // with a seek the reader cannot serve from its buffer.
    const ToolRun small = RunTool({"--json", "--slice", "--buffer-kb", "1", movie});
    EXPECT_EQ(small.out, whole.out);
}

TEST_P(CorpusCli, TextShowsEveryPropertyOnItsLine) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({movie});
    size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, expected.at("properties").size()) << r.out;
}

std::string ParamName(const testing::TestParamInfo<std::string> &info) { return AsTestName(BaseName(info.param)); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCli, testing::ValuesIn(CorpusMovies()), ParamName);

TEST(CorpusTree, RecursiveJsonLinesCoversEveryMovie) {
    const ToolRun r = RunTool({"-r", MOVMETA_TEST_CORPUS, "--jsonl"});
    EXPECT_EQ(r.exit_code, 1);  // the truncated file
    std::map<std::string, json> docs;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        const json doc = json::parse(line);
        docs[doc.at("file").get<std::string>()] = doc;
    }
    const std::vector<std::string> movies = CorpusMovies();
    EXPECT_EQ(docs.size(), movies.size());
    for (const std::string &movie : movies) {
        ASSERT_TRUE(docs.count(movie)) << movie;
        const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
        ExpectProperties(expected.at("properties"), docs[movie].at("properties"), movie);
    }
    // One line on standard error, for the truncated file.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("layout_truncated.mp4"), std::string::npos);
}

}  // namespace
}  // namespace movmeta::test
