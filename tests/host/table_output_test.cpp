// The table forms (--csv, --tsv), --fields, and Windows-style options: the
// cells, the joined values, the columns, and what stays an option.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/field_selection.h"
#include "host/table_output.h"
#include "host/windows_arguments.h"

namespace movmeta::host {
namespace {

TEST(TableCell, QuotesCsvAndEscapesTsv) {
    struct Case {
        TableFormat format;
        std::string text, cell;
    };
    // CSV quotes a cell only for a comma, quote, CR or LF, and leaves tabs and backslashes alone.
    // TSV does the reverse: it escapes tab, LF, CR and backslash, and lets commas and quotes
    // through.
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

TEST(FieldSelection, ParsesNamesInOrder) {
    struct Case {
        std::string list;
        bool ok;
        std::vector<std::string> names;
    };
    // Blanks around a name are trimmed and a repeated name keeps its first place. One empty name
    // fails the whole list, and names() is then empty, even for the good names before it.
    const Case cases[] = {
        {"title", true, {"title"}},
        {"duration,title,artist", true, {"duration", "title", "artist"}},
        {" title ,\tartist", true, {"title", "artist"}},
        {"title,artist,title", true, {"title", "artist"}},
        {"", false, {}},
        {"title,", false, {}},
        {",title", false, {}},
        {"title,  ,artist", false, {}},
    };
    for (const Case &c : cases) {
        FieldSelection f;
        std::string error;
        EXPECT_EQ(f.Parse(c.list, &error), c.ok) << c.list;
        EXPECT_EQ(f.names(), c.names) << c.list;
        // The message is set exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.ok) << c.list;
    }
}

// Runs a TableWriter over results and returns what it wrote.
struct TableRun {
    // Members are initialized in the order they are declared, so fields and out must stay above
    // writer, whose constructor uses both.
    FieldSelection fields;
    std::FILE *out = std::tmpfile();
    TableWriter writer;
    explicit TableRun(TableFormat format, const std::string &field_list = {})
        : fields(Parsed(field_list)), writer(out, format, fields) {}
    // An empty list is not parsed, because Parse refuses it; the default selection then stands for
    // a run without --fields.
    static FieldSelection Parsed(const std::string &list) {
        FieldSelection f;
        std::string error;
        if (!list.empty()) f.Parse(list, &error);
        return f;
    }
    void File(FileResult &r) {
        for (const Property &p : r) writer.OnProperty(r, p);
        writer.EndFile(r);
    }
    // Call it once, after the last File: it finishes the table, reads it back and closes the
    // stream.
    std::string Text() {
        EXPECT_TRUE(writer.Finish());
        std::string s;
        // A stream that was written must be repositioned or flushed before it is read; rewind does
        // that and goes back to the start.
        std::rewind(out);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) s.append(buf, n);
        std::fclose(out);
        return s;
    }
};

void AddText(FileResult &r, uint32_t id, const std::string &text, uint32_t language = 0) {
    Property &p = r.Add();
    p.id = id;
    p.text = text;
    p.language = language;
}

constexpr uint32_t kTitle = 187, kArtist = 165, kComment = 168;
// Packs three letters into one number, the first in the highest byte: 0x66, 0x72, 0x61 give
// 0x667261.
constexpr uint32_t kFra = 'f' << 16 | 'r' << 8 | 'a';

TEST(TableWriter, JoinsTheValuesOfOneNameAndEscapesTheJoin) {
    FileResult r;
    r.Reset("a.mov");
    AddText(r, kTitle, "English");
    // The language differs from the first title's, yet both values share the title cell and the
    // language isn't shown.
    AddText(r, kTitle, "Français", kFra);
    AddText(r, kArtist, "AC|DC");
    // Two layers apply in turn: the join doubles the backslash, then the comma and quotes make CSV
    // quote the cell and double its quotes.
    AddText(r, kComment, "C:\\dir, \"x\"");
    TableRun run(TableFormat::kCsv);
    run.File(r);
    EXPECT_EQ(run.Text(),
              "file,status,title,artist,comment\r\n"
              "a.mov,ok,English | Français,AC\\|DC,\"C:\\\\dir, \"\"x\"\"\"\r\n");
}

TEST(TableWriter, WithoutFieldsTheColumnsAreEveryNameMetInOrder) {
    FileResult a, b, c;
    a.Reset("a.mov");
    AddText(a, kTitle, "A");
    b.Reset("b\tname.mov");
    AddText(b, kArtist, "B artist");
    // Title comes after artist here but keeps the earlier column, as a.mov brought it first. The
    // artist column appears only with this file, so the row of a.mov needs an empty cell for it.
    AddText(b, kTitle, "B");
    c.Reset("missing.mov");
    c.failure = Failure::kMissing;
    TableRun run(TableFormat::kTsv);
    run.File(a);
    run.File(b);
    run.File(c);
    EXPECT_EQ(run.Text(),
              "file\tstatus\ttitle\tartist\n"
              "a.mov\tok\tA\t\n"
              "b\\tname.mov\tok\tB\tB artist\n"
              "missing.mov\terror\t\t\n");
}

TEST(TableWriter, FieldsChooseAndOrderTheColumnsAndRowsAreWrittenAsFilesEnd) {
    FileResult a, b;
    a.Reset("a.mov");
    AddText(a, kTitle, "A");
    AddText(a, kComment, "not shown");
    AddText(a, kArtist, "A artist");
    // A failure changes the status, but the properties read before it still fill the row.
    a.failure = Failure::kLimit;
    b.Reset("b.mov");
    // Album is in no file and still gets a column; comment is in a file but not in the list, so it
    // gets none.
    TableRun run(TableFormat::kCsv, "artist,album,title");
    run.File(a);
    // The header and the first row are out before the run ends.
    std::fflush(run.out);
    // With the columns fixed by the list, a row need not wait for later files. The flush before
    // this makes the buffered bytes count as written.
    EXPECT_GT(std::ftell(run.out), 0);
    run.File(b);
    EXPECT_EQ(run.Text(),
              "file,status,artist,album,title\r\n"
              "a.mov,limit,A artist,,A\r\n"
              "b.mov,ok,,,\r\n");
}

TEST(TableWriter, NoFilesGiveTheHeaderAlone) {
    TableRun run(TableFormat::kCsv, "title");
    EXPECT_EQ(run.Text(), "file,status,title\r\n");
}

TEST(WindowsStyleOptions, AnExistingFileIsAFileAnythingElseAnOption) {
    // Stands in for the file system, so the cases need no real files.
    const auto exists = [](const std::string &p) { return p == "/c/movies/a.mov" || p == "/json"; };
    struct Case {
        std::vector<std::string> in, out;
    };
    // A single letter gets one dash and a longer name two. A value after a colon follows "=" for a
    // long name but becomes an argument of its own for a letter, so /j:4 turns into two. The
    // program name, a lone slash and whatever follows "--" stay as they are.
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
