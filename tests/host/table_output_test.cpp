// The table forms (--csv, --tsv), --fields, and Windows-style options: the
// cells, the joined values, the columns, and what stays an option.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cli/field_selection.h"
#include "host/platform.h"
#include "host/property_names.h"
#include "cli/table_output.h"
#include "cli/windows_arguments.h"

namespace movmeta::host {
namespace {

// CSV leaves a cell bare unless it holds a comma, a double quote, a line feed or a carriage
// return; then the cell is wrapped in quotes and inner quotes are doubled. TSV does not quote:
// tab, line feed, carriage return and backslash become two-character escapes. The backslash has to
// be escaped too, or a literal \t in the text would read back as a tab.
TEST(TableCell, QuotesCsvAndEscapesTsv) {
    struct Case {
        TableFormat format;
        std::string text, cell;
    };
    const Case cases[] = {
        {TableFormat::kCsv, "plain text", "plain text"},
        {TableFormat::kCsv, "", ""},
        {TableFormat::kCsv, "a,b", "\"a,b\""},
        {TableFormat::kCsv, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {TableFormat::kCsv, "two\nlines", "\"two\nlines\""},
        {TableFormat::kCsv, "cr\r", "\"cr\r\""},
        {TableFormat::kCsv, "tab\tand \\ stay", "tab\tand \\ stay"},
        {TableFormat::kTsv, "a\tb", "a\\tb"},
        {TableFormat::kTsv, "two\nlines\r", "two\\nlines\\r"},
        {TableFormat::kTsv, "back\\slash", "back\\\\slash"},
        {TableFormat::kTsv, "a,\"b\"", "a,\"b\""},
    };
    for (const Case &c : cases) EXPECT_EQ(TableCell(c.format, c.text), c.cell) << c.text;
}

// Items are trimmed, repeats are dropped with the first spelling kept, and "file" and "status" are
// accepted but add no name. One bad or empty item refuses the whole list: "title,titel" does not
// leave "title" behind.
TEST(FieldSelection, ParsesDocumentNamesInOrder) {
    struct Case {
        std::string list;
        bool ok;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"title", true, {"title"}},
        {"duration,title,artist", true, {"duration", "title", "artist"}},
        {" title ,\tartist", true, {"title", "artist"}},
        {"title,artist,TITLE", true, {"title", "artist"}},  // repeats, ASCII case aside
        {"", false, {}},
        {"title,", false, {}},
        {",title", false, {}},
        {"title,  ,artist", false, {}},
        // The columns every row has are taken, without a second column.
        {"file,title,Status", true, {"title"}},
        {"creation_date,date,property_4000,property_0", true, {"creation_date", "date", "property_4000", "property_0"}},
        // The document's names, whatever their case.
        {"Duration,BIT_RATE,video.codec,Audio.Channels,tracks.2.codec,chapters.0.title,covers.1.size,error.kind",
         true,
         {"Duration", "BIT_RATE", "video.codec", "Audio.Channels", "tracks.2.codec", "chapters.0.title",
          "covers.1.size", "error.kind"}},
        {"tags.title,tags.title-fra,tags.artist#2,tags.com.apple.iTunes:ASIN,video.tags.title,tracks.0",
         true,
         {"tags.title", "tags.title-fra", "tags.artist#2", "tags.com.apple.iTunes:ASIN", "video.tags.title",
          "tracks.0"}},
        // A name the document has no place for is refused: it would give an
        // empty column.
        {"title,titel", false, {}},
        {"title[fra]", false, {}},
        {"tags.nosuch", false, {}},
        {"tracks.x.codec", false, {}},
        {"video.nosuch", false, {}},
        {"chapters.0.codec", false, {}},
        {"property_187", false, {}},  // the title's id: it has its own name
        {"property_", false, {}},
        {"property_01", false, {}},
        {"property_99999999999", false, {}},
    };
    for (const Case &c : cases) {
        // A fresh selection for each case, so that an empty names() after a refusal is the work of
        // this Parse alone.
        FieldSelection f;
        std::string error;
        EXPECT_EQ(f.Parse(c.list, &error), c.ok) << c.list;
        EXPECT_EQ(f.names(), c.names) << c.list;
        EXPECT_EQ(error.empty(), c.ok) << c.list << ": " << error;
        // empty() tells whether a list was taken, not whether names() holds anything; the "file"
        // case below separates the two.
        EXPECT_EQ(f.empty(), !c.ok) << c.list;
    }
    // "file" alone selects no field: not the same as no --fields.
    FieldSelection only_file;
    std::string error;
    EXPECT_TRUE(only_file.Parse("file", &error));
    EXPECT_FALSE(only_file.empty());
    EXPECT_TRUE(only_file.names().empty());
    // Under --tracks the names are a track's.
    FieldSelection track;
    // The third argument switches Parse from the document's names to those of a single track,
    // which stand without a "tracks.N." prefix.
    EXPECT_TRUE(track.Parse("id,Codec,width,tags.title,handler_name", &error, true)) << error;
    EXPECT_FALSE(track.Parse("id,bit_rat", &error, true));
    EXPECT_FALSE(track.Parse("brands", &error, true));  // the file's
}

// The message repeats the item as typed, less the spaces around it, while the suggestion is in the
// document's own spelling: "Durration" gives 'duration'. For a dotted name the suggestion is the
// full path, index included, so it can be pasted back. With no near name the message points to
// --list-fields instead.
TEST(FieldSelection, AnUnknownNameIsRefusedWithTheNearestNames) {
    struct Case {
        std::string list;
        // Passed to Parse as its track switch. It changes both the names suggested and the
        // wording, "no track field" for "no field".
        bool tracks;
        std::string error;
    };
    const Case cases[] = {
        {"titel", false, "--fields: no field is named 'titel'; did you mean 'title'?"},
        {"title, Durration", false, "--fields: no field is named 'Durration'; did you mean 'duration'?"},
        {"video.codex", false, "--fields: no field is named 'video.codex'; did you mean 'video.codec'?"},
        {"tracks.1.widht", false, "--fields: no field is named 'tracks.1.widht'; did you mean 'tracks.1.width'?"},
        {"tags.artst", false, "--fields: no field is named 'tags.artst'; did you mean 'tags.artist'?"},
        {"widht", true, "--fields: no track field is named 'widht'; did you mean 'width'?"},
        {"xyzzy", false, "--fields: no field is named 'xyzzy' (--list-fields lists the names)"},
    };
    for (const Case &c : cases) {
        FieldSelection f;
        std::string error;
        EXPECT_FALSE(f.Parse(c.list, &error, c.tracks)) << c.list;
        EXPECT_EQ(error, c.error);
    }
}

// Runs a TableWriter over results and returns what it wrote.
struct TableRun {
    FieldSelection fields;
    // Stays open until Text() closes it, so Text() is the last call on a run and is made once.
    std::FILE *out = movmeta::host::OpenAnonymousFile();
    // Must stay below fields and out: members are initialised in the order of their declaration,
    // and the writer is built from both.
    TableWriter writer;
    explicit TableRun(TableFormat format, const std::string &field_list = {}, TableCells cells = TableCells::kGuarded)
        : fields(Parsed(field_list)), writer(out, format, fields, cells) {}
    // Parse refuses an empty list, so an empty string skips it and leaves the selection as it is
    // without --fields.
    static FieldSelection Parsed(const std::string &list) {
        FieldSelection f;
        std::string error;
        if (!list.empty()) f.Parse(list, &error);
        return f;
    }
    // Feeds the writer as a run over files does: the properties in order, then EndFile, which a
    // result without properties needs as well to get its row.
    void File(FileResult &r) {
        for (const Property &p : r) writer.OnProperty(r, p);
        writer.EndFile(r);
    }
    // Finish has to come before the reading: without --fields a later file can still add a column
    // to earlier rows, so those rows are complete only at the end.
    std::string Text() {
        EXPECT_TRUE(writer.Finish());
        std::string s;
        // C requires a repositioning between writing and reading on one stream; rewind does this
        // and also goes back to the header.
        std::rewind(out);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) s.append(buf, n);
        std::fclose(out);
        return s;
    }
};

// The kind is left as Add() gives it, and the writer treats that as text. A language other than 0
// gives the value a column of its own, as in tags.title-fra.
void AddText(FileResult &r, uint32_t id, const std::string &text, uint32_t language = 0) {
    Property &p = r.Add();
    p.id = id;
    p.text = text;
    p.language = language;
}

constexpr uint32_t kTitle = 187, kArtist = 165, kComment = 168, kBrand = 1007;
// Three letters packed one to a byte, the first one highest: 0x667261. The writer turns them back
// into the "-fra" of the column name.
constexpr uint32_t kFra = 'f' << 16 | 'r' << 8 | 'a';

// The values of an array share a cell: their bars and backslashes are
// escaped so that the join can be told apart. A value alone in its cell is
// written as it is.
TEST(TableWriter, JoinsTheValuesOfAnArrayAndEscapesTheJoin) {
    FileResult r;
    r.Reset("a.mov");
    AddText(r, kBrand, "is|om");
    AddText(r, kBrand, "mp41");
    AddText(r, kArtist, "AC|DC");
    // Alone in its cell, so its backslash stays single; the CSV quoting still applies because of
    // the comma and the quotes.
    AddText(r, kComment, "C:\\dir, \"x\"");
    TableRun run(TableFormat::kCsv);
    run.File(r);
    EXPECT_EQ(run.Text(),
              "file,status,brands,tags.artist,tags.comment\r\n"
              "a.mov,ok,is\\|om | mp41,AC|DC,\"C:\\dir, \"\"x\"\"\"\r\n");
}

TEST(TableWriter, WithoutFieldsTheColumnsAreWhatTheDocumentsHold) {
    FileResult a, b, c;
    a.Reset("a.mov");
    AddText(a, kTitle, "A");
    b.Reset("b\tname.mov");
    // Only this file has a size set, which is enough to bring in the size column; the other rows
    // leave that cell empty.
    b.file_size = 1000;
    AddText(b, kArtist, "B artist");
    AddText(b, kTitle, "B");
    AddText(b, kTitle, "B fr", kFra);
    c.Reset("missing.mov");
    // A file that could not be read keeps its row, with "error" as status and the other cells
    // empty.
    c.failure = Failure::kMissing;
    TableRun run(TableFormat::kTsv);
    run.File(a);
    run.File(b);
    run.File(c);
    // The file's fields first (in the catalogue's order), then the tags in
    // the order first met.
    EXPECT_EQ(run.Text(),
              "file\tstatus\tsize\ttags.title\ttags.artist\ttags.title-fra\n"
              "a.mov\tok\t\tA\t\t\n"
              "b\\tname.mov\tok\t1000\tB\tB artist\tB fr\n"
              "missing.mov\terror\t\t\t\t\n");
}

TEST(TableWriter, FieldsChooseAndOrderTheColumnsAndRowsAreWrittenAsFilesEnd) {
    FileResult a, b;
    a.Reset("a.mov");
    AddText(a, kTitle, "A");
    AddText(a, kComment, "not shown");
    AddText(a, kArtist, "A artist");
    // A limit does not discard what was already read: the row has status "limit" and still shows
    // its artist and title.
    a.failure = Failure::kLimit;
    b.Reset("b.mov");
    TableRun run(TableFormat::kCsv, "artist,album,tags.title");
    run.File(a);
    // The header and the first row are out before the run ends.
    std::fflush(run.out);
    EXPECT_GT(std::ftell(run.out), 0);
    run.File(b);
    EXPECT_EQ(run.Text(),
              "file,status,artist,album,tags.title\r\n"
              "a.mov,limit,A artist,,A\r\n"
              "b.mov,ok,,,\r\n");
}

// The guard is an apostrophe put before a text that begins with =, +, -, @, tab or carriage
// return, so that a spreadsheet takes it as text. It goes on before the format's own quoting:
// "\rcalc" gains the apostrophe first, and CSV then quotes the whole because of the carriage
// return.
TEST(TableWriter, TextCellsThatBeginAFormulaAreGuardedNumbersAreNot) {
    // One file per case, its cell under its name: the value written by kind,
    // as guarded by default and as it is with TableCells::kRaw.
    enum Kind { kText, kReal, kNumber, kDate };
    struct Value {
        Kind kind;
        std::string text;
        // Holds the value for kNumber as well as kReal.
        double real;
    };
    struct Case {
        std::vector<Value> values;
        std::string csv, tsv, raw_csv;
    };
    const Case cases[] = {
        {{{kText, "=1+1", 0}}, "'=1+1", "'=1+1", "=1+1"},
        {{{kText, "+33 1", 0}}, "'+33 1", "'+33 1", "+33 1"},
        {{{kText, "-x", 0}}, "'-x", "'-x", "-x"},
        {{{kText, "@SUM(A1)", 0}}, "'@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {{{kText, "\tcalc", 0}}, "'\tcalc", "'\\tcalc", "\tcalc"},
        {{{kText, "\rcalc", 0}}, "\"'\rcalc\"", "'\\rcalc", "\"\rcalc\""},
        {{{kText, "=a,b", 0}}, "\"'=a,b\"", "'=a,b", "\"=a,b\""},
        {{{kText, "a=b", 0}}, "a=b", "a=b", "a=b"},
        {{{kText, "'=x", 0}}, "'=x", "'=x", "'=x"},
        {{{kText, "", 0}}, "", "", ""},
        // Numbers are numbers, whatever their sign.
        {{{kReal, "", -2.5}}, "-2.5", "-2.5", "-2.5"},
        {{{kNumber, "", 5}}, "5", "5", "5"},
        {{{kDate, "", 0}}, "1904-01-01T00:00:00Z", "1904-01-01T00:00:00Z", "1904-01-01T00:00:00Z"},
        // The values of an array (brands) share a cell: a text first is
        // guarded once.
        {{{kText, "=a", 0}, {kText, "=b", 0}}, "'=a | =b", "'=a | =b", "=a | =b"},
        {{{kText, "ok", 0}, {kText, "=b", 0}}, "ok | =b", "ok | =b", "ok | =b"},
    };
    for (const Case &c : cases) {
        FileResult r;
        r.Reset("f");
        for (const Value &v : c.values) {
            Property &p = r.Add();
            // Two values need a property that is an array, so they go in as brands; a single one
            // goes in as the title.
            p.id = c.values.size() > 1 ? kBrand : kTitle;
            p.kind = v.kind == kText ? ValueKind::kText : v.kind == kReal ? ValueKind::kReal : ValueKind::kNumber;
            if (v.kind == kDate) p.kind = ValueKind::kDate;
            p.text = v.text;
            p.real = v.real;
            // Converted for kNumber alone: casting a negative double such as the -2.5 of the kReal
            // case to an unsigned type is undefined.
            if (v.kind == kNumber) p.number = static_cast<uint32_t>(v.real);
            // Day 0 is 1904-01-01, the Macintosh epoch, which the date case expects.
            p.days = 0;
        }
        const std::string name = c.values.size() > 1 ? "brands" : "title";
        struct Form {
            TableFormat format;
            TableCells cells;
            std::string cell;
        };
        for (const Form &f : {Form{TableFormat::kCsv, TableCells::kGuarded, c.csv},
                              Form{TableFormat::kTsv, TableCells::kGuarded, c.tsv},
                              Form{TableFormat::kCsv, TableCells::kRaw, c.raw_csv}}) {
            TableRun run(f.format, name, f.cells);
            run.File(r);
            const char *sep = f.format == TableFormat::kCsv ? "," : "\t";
            const char *eol = f.format == TableFormat::kCsv ? "\r\n" : "\n";
            EXPECT_EQ(run.Text(),
                      "file" + std::string(sep) + "status" + sep + name + eol + "f" + sep + "ok" + sep + f.cell + eol)
                << c.csv << (f.cells == TableCells::kRaw ? " raw" : "");
        }
    }
}

// File names follow the same rule as text values, and only the first character counts:
// "dir/=a.mov" is left alone.
TEST(TableWriter, AFileNameThatBeginsAFormulaIsGuarded) {
    struct Case {
        std::string file;
        TableFormat format;
        TableCells cells;
        std::string cell;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"x\").mov", TableFormat::kCsv, TableCells::kGuarded, "\"'=HYPERLINK(\"\"x\"\").mov\""},
        {"=HYPERLINK(\"x\").mov", TableFormat::kCsv, TableCells::kRaw, "\"=HYPERLINK(\"\"x\"\").mov\""},
        {"-1.mov", TableFormat::kTsv, TableCells::kGuarded, "'-1.mov"},
        {"\t.mov", TableFormat::kTsv, TableCells::kGuarded, "'\\t.mov"},
        {"@a.mov", TableFormat::kCsv, TableCells::kGuarded, "'@a.mov"},
        {"dir/=a.mov", TableFormat::kCsv, TableCells::kGuarded, "dir/=a.mov"},
    };
    for (const Case &c : cases) {
        FileResult r;
        r.Reset(c.file);
        TableRun run(c.format, "title", c.cells);
        run.File(r);
        const char *sep = c.format == TableFormat::kCsv ? "," : "\t";
        const char *eol = c.format == TableFormat::kCsv ? "\r\n" : "\n";
        EXPECT_EQ(run.Text(),
                  "file" + std::string(sep) + "status" + sep + "title" + eol + c.cell + sep + "ok" + sep + eol)
            << c.file;
    }
}

// No EndFile is called here, so it is Finish that has to write the header.
TEST(TableWriter, NoFilesGiveTheHeaderAlone) {
    TableRun run(TableFormat::kCsv, "title");
    EXPECT_EQ(run.Text(), "file,status,title\r\n");
}

// A one-letter option gets one dash and its value as a separate argument, /j:4 to -j 4; a longer
// one gets two dashes and an equals sign, /buffer-kb:8 to --buffer-kb=8. The program's own name, a
// lone slash and whatever follows "--" are left as they are.
TEST(WindowsStyleOptions, AnExistingFileIsAFileAnythingElseAnOption) {
    // Stands in for the disk, so the outcome does not depend on the machine. "/json" exists here
    // and "/jsonl" does not, which shows that the whole argument must match.
    const auto exists = [](const std::string &p) { return p == "/c/movies/a.mov" || p == "/json"; };
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"movmeta", "/c/movies/a.mov"}, {"movmeta", "/c/movies/a.mov"}},
        {{"movmeta", "/jsonl", "/c/movies/a.mov"}, {"movmeta", "--jsonl", "/c/movies/a.mov"}},
        {{"movmeta", "/json"}, {"movmeta", "/json"}},  // a file of that name
        {{"movmeta", "/q", "/buffer-kb:8", "/j:4"}, {"movmeta", "-q", "--buffer-kb=8", "-j", "4"}},
        {{"movmeta", "/c/movies/missing.mov"}, {"movmeta", "--c/movies/missing.mov"}},  // refused as an option
        {{"movmeta", "--", "/jsonl"}, {"movmeta", "--", "/jsonl"}},
        {{"movmeta", "/", "-q", "x.mov"}, {"movmeta", "/", "-q", "x.mov"}},
        {{"/program"}, {"/program"}},
    };
    for (const Case &c : cases) EXPECT_EQ(RewriteWindowsStyleOptions(c.in, exists), c.out) << c.in.back();
}

}  // namespace
}  // namespace movmeta::host
