// --csv, --tsv and --fields end to end: every corpus movie's table row holds
// the values of its --jsonl document, and --fields filters every output.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/host/run_tool.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// RFC 4180 records, each ended by CRLF; fails the test on anything else.
std::vector<std::vector<std::string>> ParseCsv(const std::string &s) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        std::string &cell = rows.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            EXPECT_TRUE(cell.empty()) << "a quote inside an unquoted cell at " << i;
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r') {
            EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << "a bare CR at " << i;
            ++i;
            rows.emplace_back(1);
        } else {
            EXPECT_NE(c, '\n') << "a bare LF at " << i;
            cell += c;
        }
    }
    EXPECT_FALSE(quoted);
    EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last record ends with CRLF";
    rows.pop_back();
    return rows;
}

std::string TsvUnescape(const std::string &cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out += cell[i];
            continue;
        }
        const char e = cell[++i];
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return out;
}

std::vector<std::vector<std::string>> ParseTsv(const std::string &s) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            row.push_back(TsvUnescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The cell a property name should have in a file: its values as the JSON
// document gives them, each with '\' and '|' escaped, joined by " | "; a
// cell with a text that begins as a formula (a location "+48.85+002.29/")
// has a leading "'".
std::string ExpectedCell(const json &doc, const std::string &name) {
    std::string cell;
    bool first = true, text = false;
    for (const json &p : doc.at("properties")) {
        if (p.at("name") != name) continue;
        std::string value;
        text = text || p.contains("text");
        if (p.contains("text"))
            value = p.at("text").get<std::string>();
        else if (p.contains("number"))
            value = std::to_string(p.at("number").get<uint64_t>());
        else if (p.contains("date"))
            value = p.at("date").get<std::string>();
        else
            value = (p.contains("seconds") ? p.at("seconds") : p.at("real")).dump();
        if (!first) cell += " | ";
        first = false;
        for (char c : value) {
            if (c == '\\' || c == '|') cell += '\\';
            cell += c;
        }
    }
    if (text && !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos) cell.insert(0, "'");
    return cell;
}

TEST(CliTable, EveryRowHoldsTheValuesOfTheFilesJsonDocument) {
    // A missing file first: its row holds the file and "error" alone.
    const std::string missing = MakeTempDir("table") + "/missing.mov";
    std::vector<std::string> args = {"--jsonl", "--properties", missing};
    const std::vector<std::string> movies = CorpusMovies();
    args.insert(args.end(), movies.begin(), movies.end());
    const ToolRun reference = RunTool(args);
    const std::vector<json> docs = JsonLines(reference.out);
    ASSERT_EQ(docs.size(), movies.size() + 1);

    for (const char *format : {"--csv", "--tsv"}) {
        // "file" and "status" among the fields add no second column.
        for (const std::string fields :
             {"", "title,file,artist,duration,creation_date,status,track_id,track_language"}) {
            args[0] = format;
            std::vector<std::string> run_args = args;
            if (!fields.empty()) {
                run_args.push_back("--fields");
                run_args.push_back(fields);
            }
            const ToolRun r = RunTool(run_args);
            SCOPED_TRACE(std::string(format) + " --fields '" + fields + "'");
            EXPECT_EQ(r.exit_code, reference.exit_code);
            EXPECT_EQ(r.err, reference.err);
            const auto rows = std::string(format) == "--csv" ? ParseCsv(r.out) : ParseTsv(r.out);
            ASSERT_EQ(rows.size(), docs.size() + 1);
            const std::vector<std::string> &header = rows[0];
            ASSERT_GE(header.size(), 2u);
            EXPECT_EQ(header[0], "file");
            EXPECT_EQ(header[1], "status");
            if (!fields.empty()) {
                EXPECT_EQ(header, (std::vector<std::string>{"file", "status", "title", "artist", "duration",
                                                            "creation_date", "track_id", "track_language"}));
            }
            // Without --fields every name of every file has its column.
            std::map<std::string, bool> seen;
            for (const json &doc : docs)
                for (const json &p : doc.at("properties")) seen[p.at("name").get<std::string>()] = true;
            if (fields.empty()) {
                EXPECT_EQ(header.size(), seen.size() + 2);
            }
            for (size_t i = 0; i < docs.size(); ++i) {
                const std::vector<std::string> &row = rows[i + 1];
                ASSERT_EQ(row.size(), header.size()) << i;
                EXPECT_EQ(row[0], docs[i].at("file"));
                EXPECT_EQ(row[1], docs[i].at("status"));
                for (size_t c = 2; c < header.size(); ++c)
                    EXPECT_EQ(row[c], ExpectedCell(docs[i], header[c])) << row[0] << " " << header[c];
            }
        }
    }
}

TEST(CliFields, FilterTheTextAndJsonOutputsAndKeepTheFileAndStatus) {
    const std::vector<std::string> movies = CorpusMovies();
    const std::vector<std::string> chosen = {"title", "duration", "artist"};
    std::vector<std::string> args = {"", "--properties", "--fields", "title,duration,artist"};
    args.insert(args.end(), movies.begin(), movies.end());

    args[0] = "--jsonl";
    std::vector<std::string> all_args(args);
    all_args.erase(all_args.begin() + 2, all_args.begin() + 4);
    const std::vector<json> all = JsonLines(RunTool(all_args).out);
    const ToolRun filtered_run = RunTool(args);
    const std::vector<json> filtered = JsonLines(filtered_run.out);
    ASSERT_EQ(filtered.size(), all.size());
    args[0] = "--json";
    const json array = json::parse(RunTool(args).out);
    ASSERT_EQ(array.size(), all.size());
    size_t kept_total = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // The chosen properties, in the filter's order, and nothing else;
        // the file and its status as they are.
        json kept = json::array();
        for (const json &p : all[i].at("properties"))
            if (std::find(chosen.begin(), chosen.end(), p.at("name")) != chosen.end()) kept.push_back(p);
        kept_total += kept.size();
        for (const char *member : {"file", "status", "format", "file_id"}) {
            EXPECT_EQ(filtered[i].at(member), all[i].at(member));
            EXPECT_EQ(array[i].at(member), all[i].at(member));
        }
        EXPECT_EQ(filtered[i].at("properties"), kept);
        EXPECT_EQ(array[i].at("properties"), kept);
    }
    EXPECT_GT(kept_total, movies.size());

    args[0] = "--no-progress";  // text
    const ToolRun text = RunTool(args);
    std::istringstream in(text.out);
    std::string line;
    size_t property_lines = 0, file_lines = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.rfind("  ", 0) != 0) {
            ++file_lines;
            continue;
        }
        ++property_lines;
        const std::string name = line.substr(2, line.find_first_of(":[") - 2);
        EXPECT_NE(std::find(chosen.begin(), chosen.end(), name), chosen.end()) << line;
    }
    EXPECT_EQ(property_lines, kept_total);
    EXPECT_EQ(file_lines, movies.size());
}

TEST(CliTable, UsageErrors) {
    const std::string movie = CorpusMovies().front();
    const std::vector<std::vector<std::string>> cases = {
        {"--csv", "--json", "--properties", movie},
        {"--tsv", "--csv", movie},
        {"--jsonl", "--properties", "--csv", movie},
        {"--jsonl", "--properties", "--tsv", movie},
        {"--fields", "", movie},
        {"--fields", "title,,artist", movie},
        {"--csv=1", movie},
        {"--fields", "title,", movie},
        {"--raw-cells=1", "--csv", movie},
    };
    for (const auto &args : cases) {
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("movmeta: ", 0), 0u) << r.err;
    }
    // A name no property has is named, whatever the output.
    for (const char *format : {"--csv", "--jsonl", "--properties", "--no-progress"}) {
        const ToolRun r = RunTool({format, "--fields", "title,nosuchname,artist", movie});
        EXPECT_EQ(r.exit_code, 2) << format;
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.ErrLines().empty());
        EXPECT_EQ(r.ErrLines()[0], "movmeta: --fields: no property is named 'nosuchname'");
    }
}

TEST(CliFields, FileAndStatusAloneShowNoProperty) {
    const std::string movie = CorpusMovies().front();
    const ToolRun table = RunTool({"--csv", "--fields", "status,file", movie});
    EXPECT_EQ(table.exit_code, 0) << table.err;
    EXPECT_EQ(ParseCsv(table.out), (std::vector<std::vector<std::string>>{{"file", "status"}, {movie, "ok"}}));
    const ToolRun doc = RunTool({"--jsonl", "--properties", "--fields", "file", movie});
    EXPECT_EQ(doc.exit_code, 0) << doc.err;
    EXPECT_EQ(json::parse(doc.out).at("properties"), json::array());
    EXPECT_EQ(json::parse(doc.out).at("file"), movie);
}

// A movie whose texts a spreadsheet would run as formulas.
std::string MakeFormulaMovie(const std::string &dir) {
    const Bytes ftyp = Atom("ftyp", {Str("qt  "), U32(0x200), Str("qt  ")});
    const Bytes udta = Atom("udta", {Atom("\251nam", {TextEntry(0, "=HYPERLINK(\"http://x\",\"y\")")}),
                                     Atom("\251ART", {TextEntry(0, "@cmd")}), Atom("\251cmt", {TextEntry(0, "a -b")})});
    const Bytes file = Cat({ftyp, Atom("moov", {udta})});
    const std::string path = dir + "/formula.mov";
    WriteFileBytes(path, std::string(file.begin(), file.end()));
    return path;
}

TEST(CliTable, TextsThatBeginAFormulaGetAQuoteUnlessRawCellsIsGiven) {
    const std::string dir = MakeTempDir("formula");
    const std::string movie = MakeFormulaMovie(dir);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> cells;  // title, artist, comment
    };
    const std::vector<std::string> guarded = {"'=HYPERLINK(\"http://x\",\"y\")", "'@cmd", "a -b"};
    const std::vector<std::string> raw = {"=HYPERLINK(\"http://x\",\"y\")", "@cmd", "a -b"};
    const Case cases[] = {
        {{"--csv"}, guarded},
        {{"--tsv"}, guarded},
        {{"--csv", "-j", "2"}, guarded},  // rows written by the workers
        {{"--csv", "--raw-cells"}, raw},
        {{"--tsv", "--raw-cells", "-j", "2"}, raw},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        for (const char *a : {"--fields", "title,artist,comment"}) args.push_back(a);
        args.push_back(movie);
        args.push_back(movie);
        const ToolRun r = RunTool(args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto rows = c.args[0] == "--csv" ? ParseCsv(r.out) : ParseTsv(r.out);
        ASSERT_EQ(rows.size(), 3u);
        for (size_t i = 1; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 5u);
            EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 2, rows[i].end()), c.cells);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace movmeta::test
