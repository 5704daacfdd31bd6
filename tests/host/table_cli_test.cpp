// --csv, --tsv, --tracks, --fields and --list-fields end to end: every
// corpus movie's table row holds the values of its --jsonl document, and
// --fields chooses the members of every output.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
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
    // The parser starts with one record holding one empty cell, so rows.back().back() is at every
    // step the cell being filled. "a,b" and CRLF gives {"a","b"} and then a fresh {""}, which is
    // dropped at the end.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Looked up again for each character, because adding a cell or a record may reallocate the
        // vectors and leave an older reference dangling.
        std::string &cell = rows.back().back();
        if (quoted) {
            // The doubled quote has to be tested before the closing one: in "a""b" the first inner
            // quote would otherwise end the cell. The extra step of i consumes the second quote,
            // and the cell becomes a"b.
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            // An opening quote must be the first character of its cell. The check marks the test
            // as failed but parsing goes on, so one run can report several faults.
            EXPECT_TRUE(cell.empty()) << "a quote inside an unquoted cell at " << i;
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r') {
            // A CR outside quotes ends a record and takes the next character with it, which has to
            // be the LF. Inside quotes both characters are plain cell text and do not reach this
            // branch.
            EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << "a bare CR at " << i;
            ++i;
            // The 1 is the size of the new record: it begins with one empty cell, as the first
            // record did.
            rows.emplace_back(1);
        } else {
            EXPECT_NE(c, '\n') << "a bare LF at " << i;
            cell += c;
        }
    }
    // Still being inside quotes here means that the text ended before a closing quote.
    EXPECT_FALSE(quoted);
    // After the last CRLF a record of one empty cell is left over. Anything else in it is text
    // that no CRLF ended. Empty input passes too and gives no rows.
    EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last record ends with CRLF";
    rows.pop_back();
    return rows;
}

// Undoes the escapes of one TSV cell: a backslash with t, n or r becomes a tab, LF or CR, and a
// backslash before any other character yields that character, so a doubled backslash becomes one.
std::string TsvUnescape(const std::string &cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        // A lone backslash at the very end has no character after it to read, so it is kept as it
        // is.
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out += cell[i];
            continue;
        }
        const char e = cell[++i];
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return out;
}

// Splits at LF into rows and at tabs into cells, and unescapes a cell only after both splits. A
// tab or line break inside a value is therefore still written as an escape while splitting and
// cannot be taken for a separator. Unlike ParseCsv, this does not check how the last line ends.
std::vector<std::vector<std::string>> ParseTsv(const std::string &s) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            // No further tab means that the rest of the line is the last cell. A line ending in a
            // tab thus gets a final empty cell, which keeps the number of cells equal to the
            // header's when the last value is absent.
            const size_t tab = line.find('\t', start);
            row.push_back(TsvUnescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The JSON value a column names in a document: "tags.X" a tag, "video.X"
// and "audio.X" the first track of that type's member (its tags
// "video.tags.X"), any other name the file's member. Null when absent.
json ValueOf(const json &doc, const std::string &column) {
    // Works on a whole document and on a single track alike, since both keep their tags in a
    // "tags" object. An object without tags is treated as having an empty set, so the lookup ends
    // in null and not in an exception.
    const auto member = [](const json &object, const std::string &name) {
        if (name.rfind("tags.", 0) == 0) {
            const json &tags = object.value("tags", json::object());
            return tags.value(name.substr(5), json());
        }
        return object.value(name, json());
    };
    // The prefix is cut off before the lookup: "video.tags.title" becomes "tags.title" of the
    // first video track. If no track has that type the answer is null, without trying the file's
    // own members. Such a column needs a document with "tracks", because at() throws without it.
    for (const char *type : {"video", "audio"}) {
        const std::string prefix = std::string(type) + ".";
        if (column.rfind(prefix, 0) != 0) continue;
        for (const json &t : doc.at("tracks"))
            if (t.at("type") == type) return member(t, column.substr(prefix.size()));
        return json();
    }
    return member(doc, column);
}

// A JSON value as its cell: texts as they are, numbers in their shortest
// form, the texts of an array joined by " | ", each value's '\' and '|'
// escaped; a text cell that begins as a formula has a leading "'".
std::string ExpectedCell(const json &value) {
    if (value.is_null()) return {};
    const auto one = [](const json &v) {
        if (v.is_string()) return v.get<std::string>();
        if (v.is_number_float()) {
            const double d = v.get<double>();
            // A whole number held as a double would be dumped as "25.0", while the cell is
            // expected to read "25". Below 1e15 the conversion to long long is in range and exact;
            // larger values keep the JSON form.
            if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        }
        return v.dump();
    };
    std::string cell;
    bool text = false;
    // A single value is wrapped in an array of one so that the loop below serves both cases. An
    // empty array gives an empty cell.
    const json values = value.is_array() ? value : json::array({value});
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) cell += " | ";
        // One text among the values is enough to make the cell a text. This separates the number
        // -5, which stays "-5", from the text "-5", which is expected with a leading quote.
        text = text || values[i].is_string();
        // Only the values of an array, joined in one cell, are escaped.
        for (char c : one(values[i])) {
            // Escaping keeps the separator unambiguous: the values "a|b" and "c" become "a\|b |
            // c". A single text holding '|' is left alone, as nothing is joined to it.
            if (value.is_array() && (c == '\\' || c == '|')) cell += '\\';
            cell += c;
        }
    }
    // Judged on the finished cell, so for an array the first character of the first value decides.
    // A sign further in, as in "a -b", changes nothing.
    if (text && !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos) cell.insert(0, "'");
    return cell;
}

// Any format other than --csv is read as TSV, so callers pass one of the two option names.
std::vector<std::vector<std::string>> ParseTable(const std::string &format, const std::string &out) {
    return format == "--csv" ? ParseCsv(out) : ParseTsv(out);
}

// Runs the tool once with --jsonl as the reference, then in both table formats with and without
// --fields, and compares each cell with the one ExpectedCell derives from the same file's
// document. The order of the files is the same in every run, which is what lets document i be
// matched with row i + 1.
TEST(CliTable, EveryRowHoldsTheValuesOfTheFilesJsonDocument) {
    // A missing file first: its row holds the file and "error" alone.
    const std::string missing = MakeTempDir("table") + "/missing.mov";
    // The format is kept in the first place because the loop below overwrites args[0] and reuses
    // the rest of the list unchanged.
    std::vector<std::string> args = {"--jsonl", missing};
    const std::vector<std::string> movies = CorpusMovies();
    args.insert(args.end(), movies.begin(), movies.end());
    const ToolRun reference = RunTool(args);
    const std::vector<json> docs = JsonLines(reference.out);
    ASSERT_EQ(docs.size(), movies.size() + 1);

    for (const char *format : {"--csv", "--tsv"}) {
        // "file" and "status" among the fields add no second column; names
        // are taken whatever their case, and written as given.
        for (const std::string fields :
             {"", "title,file,Duration,video.codec,status,audio.channels,brands,tags.artist,tags.title-fra,size"}) {
            args[0] = format;
            std::vector<std::string> run_args = args;
            // An empty string stands for a run without --fields. It is not passed on, since an
            // empty list is a usage error, as the UsageErrors test expects.
            if (!fields.empty()) {
                run_args.push_back("--fields");
                run_args.push_back(fields);
            }
            const ToolRun r = RunTool(run_args);
            SCOPED_TRACE(std::string(format) + " --fields '" + fields + "'");
            // The missing file makes the exit code and the messages worth comparing: a table run
            // has to report it just as the --jsonl run did.
            EXPECT_EQ(r.exit_code, reference.exit_code);
            EXPECT_EQ(r.err, reference.err);
            const auto rows = ParseTable(format, r.out);
            // One header row and one row per document. It is an assertion that stops the test,
            // because the loop below indexes rows by document.
            ASSERT_EQ(rows.size(), docs.size() + 1);
            const std::vector<std::string> &header = rows[0];
            ASSERT_GE(header.size(), 2u);
            EXPECT_EQ(header[0], "file");
            EXPECT_EQ(header[1], "status");
            if (!fields.empty()) {
                // "file" and "status" stand in the middle of the requested list but come first
                // here, and the other names keep their requested order.
                EXPECT_EQ(header, (std::vector<std::string>{"file", "status", "title", "Duration", "video.codec",
                                                            "audio.channels", "brands", "tags.artist", "tags.title-fra",
                                                            "size"}));
            } else {
                // The file's fields, its tags, the video track's, the audio
                // track's: a column for each name some file has.
                for (const char *column : {"format", "size", "duration", "bit_rate", "video.codec", "video.width",
                                           "audio.channels", "audio.sample_rate", "tags.title"})
                    EXPECT_NE(std::find(header.begin(), header.end(), column), header.end()) << column;
                // Gives a column's position for the order checks. A missing column gives the end,
                // which would pass as coming after the others, so the loop above checks first that
                // these names are present.
                const auto at = [&](const char *c) { return std::find(header.begin(), header.end(), c); };
                EXPECT_LT(at("size"), at("duration"));
                EXPECT_LT(at("duration"), at("tags.title"));
                EXPECT_LT(at("tags.title"), at("video.codec"));
                EXPECT_LT(at("video.codec"), at("audio.channels"));
            }
            for (size_t i = 0; i < docs.size(); ++i) {
                const std::vector<std::string> &row = rows[i + 1];
                ASSERT_EQ(row.size(), header.size()) << i;
                EXPECT_EQ(row[0], docs[i].at("file"));
                EXPECT_EQ(row[1], docs[i].at("status"));
                // Starts at 2 because the file and status cells are compared above. Without
                // --fields the header holds names that some files lack; for these ValueOf gives
                // null and the cell must be empty.
                for (size_t c = 2; c < header.size(); ++c) {
                    std::string name = header[c];
                    if (name == "title") name = "tags.title";  // a property's name alone: its tag
                    if (name == "Duration") name = "duration";
                    EXPECT_EQ(row[c], ExpectedCell(ValueOf(docs[i], name))) << row[0] << " " << header[c];
                }
            }
        }
    }
}

// --tracks: a row per track of each file, its members and its tags, the
// same as the document's tracks; a file without a track has a row of its
// own.
TEST(CliTable, TracksGiveARowPerTrack) {
    const std::string missing = MakeTempDir("tracks") + "/missing.mov";
    const std::vector<std::string> movies = {std::string(MOVMETA_SOURCE_DIR) + "/examples/sample.mov",
                                             std::string(MOVMETA_TEST_CORPUS) + "/ffmpeg_chapters.mp4", missing};
    std::vector<std::string> args = {"--jsonl"};
    args.insert(args.end(), movies.begin(), movies.end());
    const std::vector<json> docs = JsonLines(RunTool(args).out);
    ASSERT_EQ(docs.size(), movies.size());
    for (const char *format : {"--csv", "--tsv"}) {
        for (const std::string fields : {"", "id,Type,codec,width,channels,tags.title"}) {
            std::vector<std::string> run_args = {format, "--tracks"};
            if (!fields.empty()) {
                run_args.push_back("--fields");
                run_args.push_back(fields);
            }
            run_args.insert(run_args.end(), movies.begin(), movies.end());
            const ToolRun r = RunTool(run_args);
            SCOPED_TRACE(std::string(format) + " --fields '" + fields + "'");
            EXPECT_EQ(r.exit_code, 1);  // the missing file
            const auto rows = ParseTable(format, r.out);
            // The header, two tracks for each of the two movies, and one row for the missing file:
            // six rows.
            ASSERT_EQ(rows.size(), 1u + 2 + 2 + 1);
            const std::vector<std::string> &header = rows[0];
            if (!fields.empty()) {
                EXPECT_EQ(header, (std::vector<std::string>{"file", "status", "id", "Type", "codec", "width",
                                                            "channels", "tags.title"}));
            } else {
                EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 5),
                          (std::vector<std::string>{"file", "status", "id", "type", "handler"}));
            }
            // Runs on across the documents while t starts again for each, so the rows must come in
            // the order of the files and, within a file, of its tracks.
            size_t row = 1;
            for (const json &doc : docs) {
                const json tracks = doc.value("tracks", json::array());
                // A document without tracks still takes one pass, which checks the row it is
                // given. There is no tracks[0] to read then, so the value below is null and the
                // cells after the status must be empty.
                for (size_t t = 0; t < std::max<size_t>(tracks.size(), 1); ++t, ++row) {
                    ASSERT_LT(row, rows.size());
                    ASSERT_EQ(rows[row].size(), header.size());
                    EXPECT_EQ(rows[row][0], doc.at("file"));
                    EXPECT_EQ(rows[row][1], doc.at("status"));
                    for (size_t c = 2; c < header.size(); ++c) {
                        std::string name = header[c];
                        if (name == "Type") name = "type";
                        const json value = tracks.empty() ? json() : ValueOf(tracks[t], name);
                        EXPECT_EQ(rows[row][c], ExpectedCell(value)) << rows[row][0] << " " << header[c];
                    }
                }
            }
        }
    }
}

// Takes the full documents as the reference, builds from each the object that --fields should
// leave, and compares it with both the --jsonl lines and the elements of the --json array.
TEST(CliFields, ChooseTheMembersOfTheTextAndJsonOutputs) {
    const std::vector<std::string> movies = CorpusMovies();
    // The names cover the different kinds of lookup: a tag by its bare name, a member of the file,
    // a member of the first video track, a track by its index counted from 0, and a whole array.
    const std::string list = "title,duration,video.codec,tracks.1.channels,chapters,artist";
    std::vector<std::string> args = {"--jsonl", "--fields", list};
    args.insert(args.end(), movies.begin(), movies.end());
    std::vector<std::string> all_args = {"--jsonl"};
    all_args.insert(all_args.end(), movies.begin(), movies.end());
    const std::vector<json> all = JsonLines(RunTool(all_args).out);
    const std::vector<json> chosen = JsonLines(RunTool(args).out);
    args[0] = "--json";
    const json array = json::parse(RunTool(args).out);
    ASSERT_EQ(chosen.size(), all.size());
    ASSERT_EQ(array.size(), all.size());
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // The file's name, status, kind and warnings as they are; then each
        // chosen name the document has, under that name, in the order given.
        json expected = json::object();
        for (const char *member : {"file", "status", "format", "file_id", "warnings", "error"})
            if (all[i].contains(member)) expected[member] = all[i].at(member);
        // A name the document has no value for must be absent from the output, not present as
        // null.
        const auto put = [&](const std::string &name, const json &value) {
            if (!value.is_null()) expected[name] = value;
        };
        put("title", ValueOf(all[i], "tags.title"));
        put("duration", all[i].value("duration", json()));
        put("video.codec", ValueOf(all[i], "video.codec"));
        const json tracks = all[i].at("tracks");
        // Index 1 is the second track, so a file with fewer than two has no such member.
        put("tracks.1.channels", tracks.size() > 1 ? tracks[1].value("channels", json()) : json());
        put("chapters", all[i].at("chapters"));
        put("artist", ValueOf(all[i], "tags.artist"));
        kept += expected.size();
        EXPECT_EQ(chosen[i], expected) << all[i].at("file");
        EXPECT_EQ(array[i], expected);
        // In order: nlohmann's objects are sorted, the output's are not.
        const std::string line = RunTool({"--jsonl", "--fields", list, movies[i]}).out;
        // The order is checked on the raw line, since parsing would lose it. A file without a
        // duration passes as well: find then returns npos, which is larger than any position.
        EXPECT_LT(line.find("\"status\""), line.find("\"duration\"")) << line;
    }
    // The comparisons would also hold if hardly any document had the chosen names. Requiring more
    // than six members per file on average keeps the test from passing on nearly empty objects.
    EXPECT_GT(kept, all.size() * 6);

    // Text: a "name: value" line per chosen name the file has.
    const ToolRun text = RunTool({"--fields", "duration,video.codec,title", movies[0]});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    std::string expected;
    // The number is written as in a table cell, followed by its unit: a duration of 2.0 is
    // expected as "duration: 2 s".
    if (all[0].contains("duration")) expected += "duration: " + ExpectedCell(all[0].at("duration")) + " s\n";
    if (!ValueOf(all[0], "video.codec").is_null())
        expected += "video.codec: " + ValueOf(all[0], "video.codec").get<std::string>() + "\n";
    // The line carries the name as it was asked for, "title", although the value is looked up as
    // "tags.title".
    if (!ValueOf(all[0], "tags.title").is_null())
        expected += "title: " + ValueOf(all[0], "tags.title").get<std::string>() + "\n";
    EXPECT_EQ(text.out, expected);
}

// Each bad command line must end with exit code 2, print nothing on standard output and begin
// standard error with the tool's name.
TEST(CliTable, UsageErrors) {
    const std::string movie = CorpusMovies().front();
    struct Case {
        std::vector<std::string> args;
        std::string first_line;  // of standard error; empty: any
    };
    // The cases are two output formats at once, empty names in a list, a value given to an option
    // that takes none, --tracks without a table format, and unknown names. For the last group the
    // message repeats the name as typed and suggests the catalogue's spelling: 'Video.Codex' leads
    // to 'video.codec'.
    const std::vector<Case> cases = {
        {{"--csv", "--json", movie}, ""},
        {{"--tsv", "--csv", movie}, ""},
        {{"--jsonl", "--csv", movie}, ""},
        {{"--jsonl", "--tsv", movie}, ""},
        {{"--fields", "", movie}, ""},
        {{"--fields", "title,,artist", movie}, ""},
        {{"--csv=1", movie}, ""},
        {{"--fields", "title,", movie}, ""},
        {{"--raw-cells=1", "--csv", movie}, ""},
        {{"--tracks", movie}, "movmeta: --tracks needs --csv or --tsv"},
        {{"--tracks", "--jsonl", movie}, "movmeta: --tracks needs --csv or --tsv"},
        {{"--tracks=1", "--csv", movie}, ""},
        {{"--strict=no", movie}, ""},
        {{"--properties=1", movie}, ""},
        {{"--list-fields=1"}, ""},
        // A name the document has no place for, with the nearest names.
        {{"--csv", "--fields", "title,titel,artist", movie},
         "movmeta: --fields: no field is named 'titel'; did you mean 'title'?"},
        {{"--jsonl", "--fields", "Video.Codex", movie},
         "movmeta: --fields: no field is named 'Video.Codex'; did you mean 'video.codec'?"},
        {{"--fields", "tags.artst", movie},
         "movmeta: --fields: no field is named 'tags.artst'; did you mean 'tags.artist'?"},
        {{"--csv", "--tracks", "--fields", "codec,widht", movie},
         "movmeta: --fields: no track field is named 'widht'; did you mean 'width'?"},
        {{"--csv", "--fields", "nosuchname", movie},
         "movmeta: --fields: no field is named 'nosuchname' (--list-fields lists the names)"},
    };
    for (const Case &c : cases) {
        const ToolRun r = RunTool(c.args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.ErrLines().empty());
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(r.ErrLines()[0].rfind("movmeta: ", 0), 0u) << r.err;
        if (!c.first_line.empty()) {
            EXPECT_EQ(r.ErrLines()[0], c.first_line);
        }
    }
}

// The two names are given in reverse and still come out as "file", "status". Asking for them alone
// is a valid choice that leaves no other column, not a usage error.
TEST(CliFields, FileAndStatusAloneShowNoField) {
    const std::string movie = CorpusMovies().front();
    const ToolRun table = RunTool({"--csv", "--fields", "status,file", movie});
    EXPECT_EQ(table.exit_code, 0) << table.err;
    EXPECT_EQ(ParseCsv(table.out), (std::vector<std::vector<std::string>>{{"file", "status"}, {movie, "ok"}}));
    const ToolRun doc = RunTool({"--jsonl", "--fields", "file", movie});
    EXPECT_EQ(doc.exit_code, 0) << doc.err;
    const json d = json::parse(doc.out);
    EXPECT_EQ(d.at("file"), movie);
    EXPECT_FALSE(d.contains("duration"));
    EXPECT_FALSE(d.contains("tags"));
}

// --list-fields: every name of the catalogue on its line, its type, unit and
// what it is in aligned columns; no file is needed.
TEST(CliFields, ListFieldsNamesEveryField) {
    const ToolRun r = RunTool({"--list-fields"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream in(r.out);
    std::string line;
    std::map<std::string, std::string> lines;
    size_t type_column = std::string::npos;
    while (std::getline(in, line)) {
        // A name ends at the first run of two spaces, and the next character that is not a space
        // begins the type. The first line sets the column where the types start, and later lines
        // must match it.
        const size_t gap = line.find("  ");
        ASSERT_NE(gap, std::string::npos) << line;
        const size_t type = line.find_first_not_of(' ', gap);
        if (type_column == std::string::npos) type_column = type;
        EXPECT_EQ(type, type_column) << line;  // aligned
        lines[line.substr(0, gap)] = line;
    }
    for (const char *name : {"file", "status", "duration", "bit_rate", "tags.NAME", "tracks[].codec",
                             "tracks[].tags.NAME", "chapters[].title", "covers[].size", "video.NAME", "audio.NAME"})
        EXPECT_TRUE(lines.count(name)) << name << "\n" << r.out;
    // The spaces around the unit keep an "s" inside a word from matching. If the name were absent,
    // the map would supply an empty line and the check would fail without a crash.
    EXPECT_NE(lines["duration"].find(" s "), std::string::npos) << lines["duration"];
    EXPECT_NE(lines["duration"].find("[mvhd, mehd]"), std::string::npos) << lines["duration"];
    EXPECT_NE(lines["tracks[].frame_rate"].find("number"), std::string::npos);
}

// A movie whose texts a spreadsheet would run as formulas.
std::string MakeFormulaMovie(const std::string &dir) {
    const Bytes ftyp = Atom("ftyp", {Str("qt  "), U32(0x200), Str("qt  ")});
    // The first byte of these types is written in octal because an octal escape stops after three
    // digits. A hexadecimal one would also swallow the "A" of ART and the "c" of cmt. The comment
    // has its minus sign inside the text, so it must come through unchanged in both modes.
    const Bytes udta = Atom("udta", {Atom("\251nam", {TextEntry(0, "=HYPERLINK(\"http://x\",\"y\")")}),
                                     Atom("\251ART", {TextEntry(0, "@cmd")}), Atom("\251cmt", {TextEntry(0, "a -b")})});
    const Bytes file = Cat({ftyp, Atom("moov", {udta})});
    const std::string path = dir + "/formula.mov";
    WriteFileBytes(path, std::string(file.begin(), file.end()));
    return path;
}

// Writes the same movie with and without --raw-cells, in both formats, and compares the three text
// cells with literal values, independently of ExpectedCell.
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
        // The movie is given twice so that the runs with -j 2 have two files to work on; with the
        // header that makes three rows.
        args.push_back(movie);
        const ToolRun r = RunTool(args);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto rows = c.args[0] == "--csv" ? ParseCsv(r.out) : ParseTsv(r.out);
        ASSERT_EQ(rows.size(), 3u);
        for (size_t i = 1; i < rows.size(); ++i) {
            // The file, the status and the three chosen fields. The comparison below skips the
            // first two.
            ASSERT_EQ(rows[i].size(), 5u);
            EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 2, rows[i].end()), c.cells);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace movmeta::test
