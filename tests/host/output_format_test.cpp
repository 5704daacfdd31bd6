// Property names and the text and JSON forms of a result.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/platform.h"
#include "host/json_writer.h"
#include "host/result_writer.h"
#include "host/property_names.h"
#include "host/value_format.h"
#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

TEST(PropertyNames, TheNamedIdsAndEveryTextId) {
    EXPECT_EQ(PropertyName(187, ValueKind::kText), "title");
    EXPECT_EQ(PropertyName(165, ValueKind::kText), "artist");
    EXPECT_EQ(PropertyName(170, ValueKind::kText), "copyright");
    EXPECT_EQ(PropertyName(171, ValueKind::kText), "date");
    EXPECT_EQ(PropertyName(171, ValueKind::kDate), "creation_date");
    EXPECT_EQ(PropertyName(203, ValueKind::kNumber), "movie_width");
    EXPECT_EQ(PropertyName(204, ValueKind::kNumber), "movie_height");
    EXPECT_EQ(PropertyName(224, ValueKind::kNumber), "audio_channels");
    EXPECT_EQ(PropertyName(225, ValueKind::kNumber), "max_audio_bitrate");
    for (uint32_t id = 163; id <= 202; ++id) EXPECT_NE(KnownPropertyName(id, ValueKind::kText), nullptr) << id;
    for (uint32_t id = 226; id <= 232; ++id) EXPECT_NE(KnownPropertyName(id, ValueKind::kText), nullptr) << id;
    EXPECT_NE(KnownPropertyName(207, ValueKind::kText), nullptr);
    EXPECT_EQ(PropertyName(999, ValueKind::kText), "property_999");
}

TEST(PropertyNames, EveryIdOfThePublicTableAndNoneOutsideIt) {
    struct Row {
        uint32_t id;
        const char *name;
    };
#define MOVMETA_TEST_ROW(id, sym, name) {id, name},
    const std::vector<Row> rows = {MOVMETA_PROPERTIES_BASE(MOVMETA_TEST_ROW)
                                       MOVMETA_PROPERTIES_EXTENDED(MOVMETA_TEST_ROW)};
#undef MOVMETA_TEST_ROW
    std::set<uint32_t> known;
    for (const Row &r : rows) {
        known.insert(r.id);
        const char *name = KnownPropertyName(r.id, ValueKind::kText);
        ASSERT_NE(name, nullptr) << r.id;
        EXPECT_STREQ(name, r.name) << r.id;
    }
    // Around the ends of the ids and far from them: no name.
    const uint32_t lowest = *known.begin(), highest = *known.rbegin();
    for (uint32_t id : {0u, 1u, lowest - 1, highest + 1, highest + 4096, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(KnownPropertyName(id, ValueKind::kText), nullptr) << id;
        EXPECT_EQ(PropertyName(id, ValueKind::kNumber), "property_" + std::to_string(id));
    }
    for (uint32_t id = lowest; id <= highest; ++id)
        EXPECT_EQ(KnownPropertyName(id, ValueKind::kText) != nullptr, known.count(id) == 1) << id;
}

TEST(PropertyNames, NamesAreUniqueApartFrom171) {
    std::set<std::string> names;
    std::vector<uint32_t> ids;
    for (uint32_t id = 160; id <= 240; ++id)
        if (KnownPropertyName(id, ValueKind::kText) != nullptr) ids.push_back(id);
    for (uint32_t id : ids) EXPECT_TRUE(names.insert(PropertyName(id, ValueKind::kText)).second) << id;
    EXPECT_FALSE(names.count("creation_date"));
}

TEST(OutputFormat, EscapeKeepsOnePropertyOnOneLineAndShowsWhatATerminalWouldAct) {
    using namespace std::string_literals;
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"First line\nSecond\tline\\", "First line\\nSecond\\tline\\\\"},
        {"a\x01\x7F\r\x1B[2J"s, "a\\x01\\x7F\\r\\x1B[2J"},
        {"nul \0 inside"s, "nul \\x00 inside"},
        {"日本 Zoë ©", "日本 Zoë ©"},
        // C1 controls: NEL, CSI, APC.
        {"\xC2\x85 \xC2\x9B \xC2\x9F \xC2\xA0", "\\u0085 \\u009B \\u009F \xC2\xA0"},
        // Embeddings and overrides, isolates, line and paragraph separators.
        {"\xE2\x80\xAA\xE2\x80\xAE \xE2\x81\xA6\xE2\x81\xA9 \xE2\x80\xA8\xE2\x80\xA9",
         "\\u202A\\u202E \\u2066\\u2069 \\u2028\\u2029"},
        // Their neighbours stand: U+2027, U+202F, U+2065, U+206A.
        {"\xE2\x80\xA7 \xE2\x80\xAF \xE2\x81\xA5 \xE2\x81\xAA", "\xE2\x80\xA7 \xE2\x80\xAF \xE2\x81\xA5 \xE2\x81\xAA"},
        // Bytes that are not UTF-8 (a file name's), one by one.
        {"a\xFF\xC2 \xE2\x80", "a\\xFF\\xC2 \\xE2\\x80"},
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
    };
    for (const Case &c : cases) EXPECT_EQ(EscapeForLine(c.in), c.out) << c.in;
        // A name's backslashes stand where they separate folders.
#if defined(_WIN32)
    EXPECT_EQ(EscapeNameForLine("C:\\movies\\a\x1B.mov"), "C:\\movies\\a\\x1B.mov");
#else
    EXPECT_EQ(EscapeNameForLine("movies/a\\b\x1B.mov"), "movies/a\\\\b\\x1B.mov");
#endif
}

// The writers copy runs of plain ASCII eight bytes at a time, and the UTF-8
// check passes over them as fast: a byte they must escape or look at is
// found wherever it stands in the run, next to another, and at either end.
TEST(OutputFormat, EscapesFoundAtEveryPlaceOfARun) {
    using namespace std::string_literals;
    struct Case {
        std::string special;
        std::string line;  // as a line of text shows it
    };
    std::vector<Case> cases = {
        {"\n", "\\n"},
        {"\t", "\\t"},
        {"\r", "\\r"},
        {"\x1F", "\\x1F"},
        {"\x7F", "\\x7F"},
        {"\\", "\\\\"},
        {"\"", "\""},
        {" ~", " ~"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xC2\x85", "\\u0085"},
        {"\xE2\x80\xAE", "\\u202E"},
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
        {"\xFF", "\\xFF"},
        {"\"\\\x01", "\"\\\\\\x01"},
        {"\0"s, "\\x00"},
    };
    for (unsigned char c = 0x01; c < 0x20; ++c) {
        if (c == '\n' || c == '\t' || c == '\r') continue;
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        cases.push_back({std::string(1, static_cast<char>(c)), esc});
    }
    for (const Case &c : cases) {
        for (size_t before = 0; before <= 17; ++before) {
            for (const size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{23}}) {
                const std::string a(before, 'a'), z(after, 'z');
                const std::string in = a + c.special + z;
                SCOPED_TRACE(testing::PrintToString(in));
                EXPECT_EQ(EscapeForLine(in), a + c.line + z);
                EXPECT_EQ(IsWellFormedUtf8(in), IsWellFormedUtf8(c.special));  // ASCII around it changes nothing
                std::string json;
                JsonWriter w(json, -1);
                w.String(in);
                EXPECT_EQ(json, nlohmann::ordered_json(in).dump(-1, ' ', false,
                                                                nlohmann::ordered_json::error_handler_t::replace));
            }
        }
    }
}

// The significant digits of a number's text ("0.00120" and "1.2e-03": "12").
std::string SignificantDigits(const std::string &text) {
    std::string digits;
    for (const char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    return digits.substr(first, digits.find_last_not_of('0') - first + 1);
}
// The fewest significant digits that read back as v, by printf.
size_t ShortestDigitCount(double v) {
    char text[40];
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, v);
        if (std::strtod(text, nullptr) == v) return static_cast<size_t>(precision) + 1;
    }
    return 17;
}
// A number's notation, each run of digits as one 'd' ("d.de-d").
std::string Notation(const std::string &text) {
    std::string shape;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit || shape.empty() || shape.back() != 'd') shape += digit ? 'd' : c;
    }
    return shape;
}

// The writer formats numbers in place; each must be the text nlohmann's
// dump gives the same value (days, whole numbers) or the shortest form
// (reals), and null where JSON has no number. The table holds each side of
// every change of notation (fixed, "0.000", exponent; whole numbers).
TEST(OutputFormat, NumbersWrittenInPlaceAsTheLibraryWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> doubles = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         0.1,
                                         44919.142488425925,
                                         1e21,
                                         1e-7,
                                         -2.5e-07,
                                         123456789012345680.0,
                                         5e-324,
                                         1.7976931348623157e308,
                                         3.0,
                                         1e16,
                                         1e15,
                                         123456789012345.0,
                                         1234567890123456.0,
                                         123456789012345.6,
                                         1e-4,
                                         1.25e-4,
                                         -9.5e-5,
                                         1e-5,
                                         0.5,
                                         1e100,
                                         2.5e-300,
                                         12.5};
    for (const double v : doubles) {
        SCOPED_TRACE(v);
        std::string days, real;
        JsonWriter w(days, -1), r(real, -1);
        w.Double(v);
        r.Real(v);
        EXPECT_EQ(days, nlohmann::ordered_json(v).dump());
        EXPECT_EQ(real, FormatReal(v));
        EXPECT_EQ(std::strtod(real.c_str(), nullptr), v);
    }
    // Many more: random bit patterns, and durations of media time scales.
    // Each reads back exactly, with the fewest digits that do (nlohmann's
    // own are longer for about one in a thousand), in nlohmann's notation.
    std::mt19937_64 random(20);
    std::vector<double> sweep;
    while (sweep.size() < 60000) {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) sweep.push_back(v);
    }
    for (const uint64_t scale : {600u, 1000u, 44100u, 90000u})
        for (int i = 0; i < 10000; ++i) sweep.push_back(static_cast<double>(random() % (scale * 36000u)) / scale);
    size_t compared = 0;
    for (const double v : sweep) {
        std::string days;
        JsonWriter w(days, -1);
        w.Double(v);
        const std::string library = nlohmann::ordered_json(v).dump();
        if (std::strtod(days.c_str(), nullptr) != v || SignificantDigits(days).size() != ShortestDigitCount(v) ||
            Notation(days) != Notation(library)) {
            ADD_FAILURE() << days << " for " << library;
            break;
        }
        ++compared;
    }
    EXPECT_EQ(compared, sweep.size());
    for (const double v : {std::nan(""), inf, -inf}) {
        std::string days, real;
        JsonWriter w(days, -1), r(real, -1);
        w.Double(v);
        r.Real(v);
        EXPECT_EQ(days, "null");
        EXPECT_EQ(real, "null");
    }
    for (const uint64_t n : {uint64_t{0}, uint64_t{7}, uint64_t{4294967295u}, UINT64_MAX}) {
        std::string out;
        JsonWriter w(out, -1);
        w.Number(n);
        EXPECT_EQ(out, std::to_string(n));
    }
}

// A name made for an id outside the table fits its room whatever the id.
TEST(PropertyNames, MadeNamesWithoutAllocation) {
    const std::vector<std::pair<uint32_t, std::string>> rows = {
        {0u, "property_0"}, {999u, "property_999"}, {4294967295u, "property_4294967295"}, {163u, "album"}};
    for (const auto &[id, name] : rows) {
        NameRoom room;
        EXPECT_EQ(PropertyNameView(id, ValueKind::kText, &room), name);
    }
    NameRoom room;
    EXPECT_EQ(PropertyNameView(171, ValueKind::kDate, &room), "creation_date");
}

TEST(OutputFormat, JsonDocumentOfAFile) {
    FileResult r;
    r.Reset("a.mov");
    r.file_id = 1705;
    r.format = "Quicktime File";
    Property &t = r.Add();
    t.id = 187;
    t.text = "Hi";
    Property &d = r.Add();
    d.id = 171;
    d.kind = ValueKind::kDate;
    d.days = 42735.0;
    Property &n = r.Add();
    n.id = 203;
    n.kind = ValueKind::kNumber;
    n.number = 640;
    const nlohmann::json doc = nlohmann::json::parse(FileJson(r, -1));
    EXPECT_EQ(doc.at("status"), "ok");
    EXPECT_FALSE(doc.contains("error"));
    EXPECT_EQ(doc.at("properties")[0], (nlohmann::json{{"id", 187}, {"name", "title"}, {"text", "Hi"}}));
    EXPECT_EQ(doc.at("properties")[1].at("date"), "2021-01-01T00:00:00Z");
    EXPECT_EQ(doc.at("properties")[1].at("days"), 42735.0);
    EXPECT_EQ(doc.at("properties")[2].at("number"), 640);
    // Keys in the documented order.
    EXPECT_EQ(
        FileJson(r, -1).rfind("{\"file\":\"a.mov\",\"format\":\"Quicktime File\",\"file_id\":1705,\"properties\"", 0),
        0u);
}

TEST(OutputFormat, AFileNameThatIsNotUtf8KeepsItsBytesInJson) {
    // Two names apart only in bytes that are not UTF-8 both show as
    // "bad\uFFFD.mov"; their bytes tell them apart.
    std::vector<std::string> bytes;
    for (const std::string &name : {std::string("bad\xFF.mov"), std::string("bad\xFE.mov")}) {
        FileResult r;
        r.Reset(name);
        r.failure = Failure::kMissing;
        r.message = "no such file";
        const nlohmann::json doc = nlohmann::json::parse(FileJson(r, -1));
        EXPECT_EQ(doc.at("file"), "bad\xEF\xBF\xBD.mov");
        EXPECT_EQ(doc.at("error").at("kind"), "missing");
        EXPECT_TRUE(doc.at("file_id").is_null());
        bytes.push_back(doc.at("file_bytes"));
    }
    EXPECT_EQ(bytes[0], "YmFk/y5tb3Y=");
    EXPECT_EQ(bytes[1], "YmFk/i5tb3Y=");
    // Every length of the last group, and no member for a UTF-8 name.
    const std::vector<std::pair<std::string, std::string>> groups = {
        {"\xFF", "/w=="}, {"\xFF\x01", "/wE="}, {"\xFF\x01\x02", "/wEC"}};
    for (const auto &[name, encoded] : groups) {
        FileResult r;
        r.Reset(name);
        EXPECT_EQ(nlohmann::json::parse(FileJson(r, -1)).at("file_bytes"), encoded);
    }
    FileResult plain;
    plain.Reset("Zo\xC3\xAB.mov");
    EXPECT_FALSE(nlohmann::json::parse(FileJson(plain, -1)).contains("file_bytes"));
}

TEST(OutputFormat, ResultSlotsAreReusedAcrossFiles) {
    FileResult r;
    r.Reset("a");
    r.Add().text = "one";
    r.Add().text = "two";
    r.Reset("b");
    EXPECT_EQ(r.size(), 0u);
    Property &p = r.Add();
    EXPECT_EQ(p.text, "");
    EXPECT_EQ(r.size(), 1u);
}

// A committed expected document of tests/host/golden.
std::string Golden(const std::string &name) {
    std::FILE *f = std::fopen((std::string(MOVMETA_GOLDEN_DIR) + "/" + name).c_str(), "rb");
    if (f == nullptr) return "(missing " + name + ")";
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) != 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The JSON writer gives the documents of tests/host/golden byte for byte
// (recorded from nlohmann's dump() of the same document, whose layout and
// escapes the writer follows), whatever the texts hold: escapes, control
// characters, every length of UTF-8 sequence, malformed and overlong bytes
// (replaced), encoded surrogates.
TEST(OutputFormat, WriterGivesTheGoldenDocuments) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        "",
        "plain ASCII",
        "quote \" backslash \\ slash /",
        "controls \b\f\n\r\t \x01 \x1F \x7F"s,
        "nul \0 inside"s,
        "Zo\xC3\xAB \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC",
        "\xFF lone byte",
        "cut \xE2\x82",
        "overlong \xC0\x80 and \xE0\x80\x80",
        "encoded surrogate \xED\xA0\x80",
        "above U+10FFFF \xF4\x90\x80\x80",
        "continuation first \x80\xBF",
    };
    for (const int indent : {-1, 1, 4}) {
        FileResult r;
        r.Reset(indent == 4 ? "dir/\xFF \"name\".mov" : "dir/\xC3\xA9 \"name\".mov");
        r.file_id = 1724;
        r.format = "MPEG-4 File";
        for (const std::string &text : texts) {
            Property &p = r.Add();
            p.id = 187;
            p.text = text;
        }
        for (const uint32_t language : {0x667261u, 0x7A686Fu}) {
            Property &p = r.Add();
            p.id = 187;
            p.language = language;
            p.text = "with a language";
        }
        for (const double days : {0.0, 1.0, 0.041666666666666664, 49710.26962962963, -3.5, 1e300}) {
            Property &d = r.Add();
            d.id = 171;
            d.kind = ValueKind::kDate;
            d.days = days;
        }
        for (const uint32_t number : {0u, 640u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            Property &n = r.Add();
            n.id = 225;
            n.kind = ValueKind::kNumber;
            n.number = number;
        }
        const std::string name = indent < 0 ? "document_compact" : "document_indent" + std::to_string(indent);
        EXPECT_EQ(FileJson(r, indent), Golden(name + ".json")) << "indent " << indent;
        r.failure = Failure::kFilter;
        r.error_code = 31;
        r.message = "I/O \xFF error";
        EXPECT_EQ(FileJson(r, indent), Golden(name + "_error.json")) << "indent " << indent << ", with an error";
    }
}

// What the text and JSON forms of a result hold: `name[lll]: value` lines
// and a "language" member; reals in their shortest form.
std::string Written(const FileResult &r, OutputMode mode, bool many, bool properties = false) {
    std::FILE *f = movmeta::host::OpenAnonymousFile();
    OutputWriter w(f, mode, many);
    DocumentOptions options;
    options.properties = properties;
    w.SetDocumentOptions(options);
    for (const Property &p : r) w.OnProperty(r, p);
    w.EndFile(r);
    w.Finish();
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

std::string ReadBack(std::FILE *f) {
    std::string out(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

// -j: a worker's writer writes into the fragment its owner hands over in
// parts (within a long file, at a file's end, or between files, when the
// owner takes what is there and leaves the same string empty); the run's
// writer takes the parts, small ones through its buffer and large ones
// straight to the stream. The output is the one-writer output byte for byte.
TEST(OutputFormat, FragmentsHandedOverInPartsGiveTheOneWriterOutput) {
    std::vector<FileResult> files(4);
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].Reset("f" + std::to_string(i) + ".mp4");
        // The second file's output runs far past a buffer's size.
        const size_t count = i == 1 ? 3000 : 3;
        for (size_t k = 0; k < count; ++k) {
            Property &p = files[i].Add();
            p.id = 187;
            p.text = "title " + std::to_string(k) + std::string(40, 'x');
        }
    }
    files[2].failure = Failure::kNotAMovie;
    files[2].message = "not a movie";
    for (const OutputMode mode : {OutputMode::kText, OutputMode::kJson, OutputMode::kJsonLines}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::FILE *one = movmeta::host::OpenAnonymousFile();
        OutputWriter single(one, mode, true);
        for (const FileResult &r : files) {
            for (const Property &p : r) single.OnProperty(r, p);
            single.EndFile(r);
        }
        single.Finish();

        std::vector<std::string> parts;
        std::string fragment;
        size_t calls = 0;
        const auto take = [&] {
            parts.push_back(fragment);
            fragment.clear();
        };
        OutputWriter worker(&fragment, mode, true, [&] {
            ++calls;
            if (fragment.size() >= 100000) take();
        });
        for (size_t i = 0; i < files.size(); ++i) {
            for (const Property &p : files[i]) worker.OnProperty(files[i], p);
            worker.EndFile(files[i]);
            if (i != 1) take();  // the owner takes a file's end, but not after every file
        }
        if (!fragment.empty()) take();
        EXPECT_GT(calls, files.size());  // parts within the long file
        for (const std::string &part : parts) EXPECT_LT(part.size(), 100000u + (64u << 10));
        std::FILE *run = movmeta::host::OpenAnonymousFile();
        OutputWriter caller(run, mode, true);
        for (const std::string &part : parts) caller.AppendFragment(part);
        caller.Finish();
        EXPECT_EQ(ReadBack(run), ReadBack(one));
    }
}

TEST(OutputFormat, LanguagesInTextAndJson) {
    FileResult r;
    r.Reset("a.mp4");
    Property &fr = r.Add();
    fr.id = 187;
    fr.language = 0x667261;
    fr.text = "Titre";
    Property &none = r.Add();
    none.id = 187;
    none.text = "Title";
    EXPECT_EQ(Written(r, OutputMode::kText, false), "title[fra]: Titre\ntitle: Title\n");
    EXPECT_EQ(Written(r, OutputMode::kText, true), "a.mp4:\n  title[fra]: Titre\n  title: Title\n");
    const std::string line = Written(r, OutputMode::kJsonLines, false, true);
    EXPECT_NE(line.find("{\"id\":187,\"name\":\"title\",\"language\":\"fra\",\"text\":\"Titre\"}"), std::string::npos)
        << line;
    const nlohmann::json doc = nlohmann::json::parse(line);
    EXPECT_FALSE(doc.at("properties")[1].contains("language"));
    // The document's tags: the first value by the plain name, a later one
    // in no language after it as a repeat.
    EXPECT_EQ(doc.at("tags"), (nlohmann::json{{"title", "Titre"}, {"title#2", "Title"}}));
}

TEST(OutputFormat, RealsInTheirShortestForm) {
    struct Row {
        double value;
        const char *text;  // the text line's value and the JSON number
        const char *json;
    };
    const Row rows[] = {
        {2.5, "2.5", "2.5"},
        {0.1, "0.1", "0.1"},
        {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
        {3.0, "3", "3"},
        {-0.0, "-0", "-0"},
        {1e21, "1e+21", "1e+21"},
        {-2.5e-7, "-2.5e-07", "-2.5e-07"},
        {5e-324, "5e-324", "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {29.97002997002997, "29.97002997002997", "29.97002997002997"},
        {std::numeric_limits<double>::quiet_NaN(), "nan", "null"},
        {std::numeric_limits<double>::infinity(), "inf", "null"},
        {-std::numeric_limits<double>::infinity(), "-inf", "null"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        FileResult r;
        r.Reset("a.mp4");
        Property &p = r.Add();
        p.id = 1500;
        p.kind = ValueKind::kReal;
        p.real = row.value;
        EXPECT_EQ(Written(r, OutputMode::kText, false), std::string("property_1500: ") + row.text + "\n");
        EXPECT_EQ(FileJson(r, -1),
                  "{\"file\":\"a.mp4\",\"format\":null,\"file_id\":null,"
                  "\"properties\":[{\"id\":1500,\"name\":\"property_1500\",\"real\":" +
                      std::string(row.json) + "}],\"status\":\"ok\"}");
        // The shortest form reads back as the same double, in the document too.
        if (std::isfinite(row.value)) {
            EXPECT_EQ(std::strtod(FormatReal(row.value).c_str(), nullptr), row.value);
            EXPECT_EQ(nlohmann::json::parse(FileJson(r, 1)).at("properties")[0].at("real").get<double>(), row.value);
        }
    }
}

TEST(OutputFormat, DurationsAreSeconds) {
    const std::pair<const char *, bool> names[] = {
        {"duration", true},     {"track_duration", true}, {"fragment_duration", true}, {"durations", false},
        {"duration_ms", false}, {"xduration", false},     {"_duration", true},         {"", false},
        {"title", false},
    };
    for (const auto &[name, is] : names) EXPECT_EQ(IsDurationName(name), is) << name;
    // Every real-valued duration of the public table shows its seconds.
    struct Row {
        uint32_t id;
        const char *name;
    };
#define MOVMETA_DURATION_ROW(row_id, sym, row_name) Row{row_id, row_name},
    const Row table[] = {MOVMETA_PROPERTIES_BASE(MOVMETA_DURATION_ROW)
                             MOVMETA_PROPERTIES_EXTENDED(MOVMETA_DURATION_ROW)};
#undef MOVMETA_DURATION_ROW
    size_t durations = 0;
    for (const Row &row : table) {
        if (!IsDurationName(row.name)) continue;
        ++durations;
        FileResult r;
        r.Reset("a.mp4");
        Property &p = r.Add();
        p.id = row.id;
        p.kind = ValueKind::kReal;
        p.real = 90.5;
        EXPECT_EQ(Written(r, OutputMode::kText, false), std::string(row.name) + ": 90.5 s\n");
        EXPECT_EQ(nlohmann::json::parse(FileJson(r, -1)).at("properties")[0].at("seconds"), 90.5);
    }
    RecordProperty("durations_in_table", static_cast<int>(durations));
}

TEST(ValueFormat, LanguageCodes) {
    EXPECT_EQ(FormatLanguage(0x667261), "fra");
    EXPECT_EQ(FormatLanguage(0x7A7A7A), "zzz");
    EXPECT_EQ(FormatLanguage(0x616161), "aaa");
    for (const uint32_t bad : {0u, 0x465241u, 0x01667261u, 0x006672u, 0x667260u, 0x66727Bu, 0xFF667261u})
        EXPECT_EQ(FormatLanguage(bad), "") << std::hex << bad;
}

}  // namespace
}  // namespace movmeta::host
