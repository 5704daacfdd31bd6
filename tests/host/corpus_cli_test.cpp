// End-to-end: the built movmeta on every corpus movie, compared with the
// movie's .expected.json; --slice against a read in one go; -r over the
// corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "host/text_assembly.h"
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
            if (e.at("id") == 171) {
                EXPECT_EQ(a.at("name"), "creation_date");
            }
            EXPECT_EQ(a.at("date").get<std::string>().size(), 20u) << a.dump();
        } else if (e.contains("number")) {
            ASSERT_TRUE(a.contains("number")) << a.dump();
            EXPECT_EQ(a.at("number"), e.at("number"));
        } else if (e.contains("real")) {
            // A duration is shown as "seconds", any other real as "real".
            ASSERT_TRUE(a.contains("seconds") || a.contains("real")) << a.dump();
            EXPECT_EQ(a.contains("seconds") ? a.at("seconds") : a.at("real"), e.at("real")) << a.dump();
        }
    }
}

// The properties of a document whose ids lie in [first, last], in order.
json WithIds(const json &properties, uint32_t first, uint32_t last) {
    json out = json::array();
    for (const json &p : properties) {
        const uint32_t id = p.at("id").get<uint32_t>();
        if (id >= first && id <= last) out.push_back(p);
    }
    return out;
}

// The technical properties (ids 1000-1099) of a --json document against the
// movie's .technical.json: same ids in the same order, the same numbers,
// texts, day counts, and reals (shown as "seconds" for a duration).
void ExpectTechnical(const json &expected, const json &actual, const std::string &file) {
    ASSERT_EQ(actual.size(), expected.size()) << file << "\nactual: " << actual.dump(1);
    for (size_t i = 0; i < expected.size(); ++i) {
        const json &e = expected[i], &a = actual[i];
        SCOPED_TRACE(file + " technical property " + std::to_string(i));
        EXPECT_EQ(a.at("id"), e.at("id"));
        if (e.contains("real")) {
            const double v = a.contains("seconds") ? a.at("seconds").get<double>() : a.at("real").get<double>();
            EXPECT_EQ(v, e.at("real").get<double>()) << a.dump();
        } else if (e.contains("days")) {
            EXPECT_NEAR(a.at("days").get<double>(), e.at("days").get<double>(), 1e-9) << a.dump();
        } else if (e.contains("number")) {
            EXPECT_EQ(a.at("number"), e.at("number")) << a.dump();
        } else {
            EXPECT_EQ(a.at("text"), e.at("text")) << a.dump();
        }
    }
}

// What the tool shows by default, in the extended mode: the movie's
// extended_properties of .expected.json in order, and among them the
// technical ones of .technical.json.
void ExpectDefaultMode(const std::string &movie, const json &actual) {
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const json technical = json::parse(ReadFileBytes(movie + ".technical.json"));
    ExpectProperties(expected.at("extended_properties"), actual, movie);
    ExpectTechnical(technical.at("properties"), WithIds(actual, 1000, 1099), movie);
}

class CorpusCli : public testing::TestWithParam<std::string> {};

TEST_P(CorpusCli, JsonMatchesExpected) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({"--json", "--properties", "--no-utf8-guess", movie});
    const bool truncated = BaseName(movie) == "layout_truncated.mp4";
    EXPECT_EQ(r.exit_code, truncated ? 1 : 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("file"), movie);
    EXPECT_EQ(doc.at("file_id"), expected.at("file_id"));
    EXPECT_EQ(doc.at("status"), truncated ? "error" : "ok");
    ExpectDefaultMode(movie, doc.at("properties"));
}

// The code points of well-formed UTF-8.
std::u32string CodePoints(const std::string &utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7Fu >> len);
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The Macintosh-text guess: by default a Macintosh text whose bytes are
// UTF-8 beyond ASCII is shown as UTF-8. Against --no-utf8-guess (the
// filter's characters through Mac OS Roman, as .expected.json has them)
// every property is the same but such texts, whose bytes are the ones the
// Roman decoding came from.
TEST(CorpusCliUtf8Guess, MacintoshTextThatIsUtf8IsShownAsUtf8) {
    std::map<uint32_t, unsigned char> roman_byte;  // code point -> Macintosh byte
    for (unsigned b = 0; b < 256; ++b)
        roman_byte[host::MacRomanCodePoint(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    size_t guessed = 0;
    for (const std::string &movie : CorpusMovies()) {
        SCOPED_TRACE(movie);
        const json plain =
            json::parse(RunTool({"--json", "--properties", "--no-utf8-guess", movie}).out).at("properties");
        const json shown = json::parse(RunTool({"--json", "--properties", movie}).out).at("properties");
        ASSERT_EQ(shown.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            if (shown[i] == plain[i]) continue;
            const std::u32string roman = CodePoints(plain[i].at("text").get<std::string>());
            std::string bytes;
            for (char32_t cp : roman) {
                ASSERT_TRUE(roman_byte.count(cp)) << plain[i].dump();
                bytes.push_back(static_cast<char>(roman_byte[cp]));
            }
            EXPECT_EQ(shown[i].at("text").get<std::string>(), bytes) << plain[i].dump();
            json rest = shown[i];
            rest["text"] = plain[i].at("text");
            EXPECT_EQ(rest, plain[i]);
            ++guessed;
        }
    }
    // ExifTool writes UTF-8 under language 0 ("Jürgen Straße", among others).
    EXPECT_GE(guessed, 2u);
}

// --no-extended shows what a host that never sets option 113 sees: the
// base properties of .expected.json and nothing of the extended mode, in
// the output routines' calls either.
TEST_P(CorpusCli, NoExtendedIsTheBaseMode) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({"--json", "--properties", "--no-extended", "--no-utf8-guess", movie});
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
    const ToolRun whole = RunTool({"--json", "--properties", movie});
    const ToolRun sliced = RunTool({"--json", "--properties", "--slice", movie});
    EXPECT_EQ(sliced.exit_code, whole.exit_code);
    EXPECT_EQ(sliced.out, whole.out);
    EXPECT_EQ(sliced.err, whole.err);
    // And with a buffer far smaller than the file, so that every slice starts
    // with a seek the reader cannot serve from its buffer.
    const ToolRun small = RunTool({"--json", "--properties", "--slice", "--buffer-kb", "1", movie});
    EXPECT_EQ(small.out, whole.out);
}

TEST_P(CorpusCli, TextShowsEveryPropertyOnItsLine) {
    const std::string movie = GetParam();
    const json expected = json::parse(ReadFileBytes(movie + ".expected.json"));
    const ToolRun r = RunTool({"--properties", "--fields", "status", movie});
    size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, expected.at("extended_properties").size() + 1) << r.out;  // under "properties:"
    EXPECT_EQ(r.out.rfind("properties:\n", 0), 0u) << r.out;
}

std::string ParamName(const testing::TestParamInfo<std::string> &info) { return AsTestName(BaseName(info.param)); }

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCli, testing::ValuesIn(CorpusMovies()), ParamName);

TEST(CorpusTree, RecursiveJsonLinesCoversEveryMovie) {
    const ToolRun r = RunTool({"-r", MOVMETA_TEST_CORPUS, "--jsonl", "--properties", "--no-utf8-guess"});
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
        ExpectDefaultMode(movie, docs[movie].at("properties"));
    }
    // One line on standard error, for the truncated file.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("layout_truncated.mp4"), std::string::npos);
}

}  // namespace
}  // namespace movmeta::test
