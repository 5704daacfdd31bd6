// --csv and --tsv: one row per file (or, with --tracks, one per track) of
// the files' documents, after a header row. The first two columns are always
// "file" and "status" (ok, limit or error, as in JSON). Without --fields the
// other columns are what the run's documents hold: the file's fields, its
// tags as "tags.NAME", and the first video and the first audio track as
// "video.NAME" and "audio.NAME" (their tags "video.tags.NAME"); with
// --tracks, each track's fields and its tags. Fields come in the catalogue's
// order (document_fields.h), tags in the order first met. The values of an
// array (brands, warnings) share its cell, joined by " | "; in every cell a
// backslash is written "\\" and a '|' "\|", so that the values can be split
// again. With --fields the columns are the names given, in their order, each
// cell the value the document gives that name (an object or an array of
// objects as its JSON).
//
// A text cell that a spreadsheet would take for a formula (its first
// character one of = + - @, a tab or a carriage return) is written with a
// leading "'", which spreadsheets show as text; cells that hold only numbers,
// dates and reals (-5, -0.5) are written as they are. --raw-cells writes
// every cell as it is, for programs.
//
// With --fields the columns are known before the first file and each row
// is written as its file ends. Without it the columns are known at the
// run's end, so the rows are kept until then.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/field_selection.h"
#include "host/document.h"
#include "host/document_fields.h"
#include "host/file_result.h"

namespace movmeta::host {

enum class TableFormat { kCsv, kTsv };

// kGuarded: text cells that begin as a formula get a leading "'";
// kRaw: every cell as it is (--raw-cells).
enum class TableCells { kGuarded, kRaw };

// kFiles: a row per file; kTracks: a row per track (--tracks).
enum class TableRows { kFiles, kTracks };

// True when a spreadsheet takes a cell that begins with c for a formula.
constexpr bool BeginsAFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// One cell's text, quoted for CSV (RFC 4180: a field with a comma, quote,
// CR or LF is quoted, its quotes doubled) or escaped for TSV (tab, line
// feed, carriage return and backslash as \t \n \r \\).
std::string TableCell(TableFormat format, const std::string &text);

class TableWriter : public PropertySink {
public:
    // fields may be empty: the columns the documents hold then.
    TableWriter(std::FILE *out, TableFormat format, const FieldSelection &fields,
                TableCells cells = TableCells::kGuarded, TableRows rows = TableRows::kFiles);
    // With --fields only: a writer of some rows of the run (-j: one worker's
    // files) into *fragment, without the header; AppendFragment of the
    // run's writer takes them.
    TableWriter(std::string *fragment, TableFormat format, const FieldSelection &fields,
                TableCells cells = TableCells::kGuarded, TableRows rows = TableRows::kFiles);
    void AppendFragment(const std::string &fragment);
    // False without --fields: the rows are kept to the end, not streamed.
    bool streamed() const { return streamed_; }
    // Takes the file's properties, for its document at its end (a reader
    // with no sink keeps them in the result instead).
    void OnProperty(const FileResult &r, const Property &p) override;
    void EndFile(const FileResult &r);
    // Writes what is kept and flushes; false when some write failed.
    bool Finish();
    int write_error() const { return write_error_; }

private:
    struct Cell {
        size_t column;
        std::string text;  // joined, escaped values
    };
    struct Row {
        std::string file;
        const char *status;
        std::vector<Cell> cells;
    };
    size_t Column(const std::string &name);
    bool CellText(size_t node, std::string *cell);
    void AddCell(Row *row, const std::string &name, size_t node);
    void AddCell(Row *row, size_t column, size_t node);
    void MemberCells(Row *row, size_t object, FieldScope scope, const std::string &prefix);
    void FileRows(const FileResult &r);
    void AppendRow(const Row &row, const std::vector<size_t> &order);
    void AppendHeader(const std::vector<size_t> &order);
    void Write();
    std::FILE *out_;
    std::string *fragment_ = nullptr;  // set: rows written here, not to out_
    TableFormat format_;
    bool guarded_;                      // TableCells::kGuarded
    bool tracks_;                       // TableRows::kTracks
    bool streamed_;                     // columns fixed by --fields
    std::vector<std::string> columns_;  // in the order given (--fields) or first met
    std::unordered_map<std::string, size_t> column_of_;
    std::vector<Property> props_;  // the current file's properties; slots reused
    size_t count_ = 0;
    Document doc_;
    Document scratch_;       // an object's cell, as a document of its own
    std::string path_;       // a name looked up under a track
    std::vector<Row> rows_;  // without --fields: every row, until Finish
    Row row_;                // with --fields: the row being made
    bool header_written_ = false;
    int write_error_ = 0;
    std::string buf_;
};

}  // namespace movmeta::host
