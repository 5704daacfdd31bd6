// --csv and --tsv: one row per file, a column per property name, after a
// header row. The first two columns are always "file" and "status" (ok,
// limit or error, as in JSON). Several values of one name in a file (a
// title in two languages, two artists) share its cell, joined by " | ";
// in every cell a backslash is written "\\" and a '|' "\|", so that the
// values can be split again.
//
// A text cell that a spreadsheet would take for a formula (its first
// character one of = + - @, a tab or a carriage return) is written with a
// leading "'", which spreadsheets show as text; cells that hold only numbers,
// dates and reals (-5, -0.5) are written as they are. --raw-cells writes
// every cell as it is, for programs.
//
// With --fields the columns are known before the first file and each row
// is written as its file ends. Without it the columns are every name met
// in the run, in the order first met, so the rows are kept until the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/field_selection.h"
#include "host/file_result.h"

namespace movmeta::host {

enum class TableFormat { kCsv, kTsv };

// kGuarded: text cells that begin as a formula get a leading "'";
// kRaw: every cell as it is (--raw-cells).
enum class TableCells { kGuarded, kRaw };

// True when a spreadsheet takes a cell that begins with c for a formula.
constexpr bool BeginsAFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// One cell's text, quoted for CSV (RFC 4180: a field with a comma, quote,
// CR or LF is quoted, its quotes doubled) or escaped for TSV (tab, line
// feed, carriage return and backslash as \t \n \r \\).
std::string TableCell(TableFormat format, const std::string &text);

// A property's value in a cell: text as it is, numbers in decimal, dates in
// ISO 8601 UTC, reals in their shortest decimal form (seconds for a
// duration, without a unit).
std::string TableValue(const Property &p);

class TableWriter : public PropertySink {
public:
    // fields may be empty: every name met then.
    TableWriter(std::FILE *out, TableFormat format, const FieldSelection &fields,
                TableCells cells = TableCells::kGuarded);
    // With --fields only: a writer of some rows of the run (-j: one worker's
    // files) into *fragment, without the header; AppendFragment of the
    // run's writer takes them.
    TableWriter(std::string *fragment, TableFormat format, const FieldSelection &fields,
                TableCells cells = TableCells::kGuarded);
    void AppendFragment(const std::string &fragment);
    // False without --fields: the rows are kept to the end, not streamed.
    bool streamed() const { return streamed_; }
    void OnProperty(const FileResult &r, const Property &p) override;
    void EndFile(const FileResult &r);
    // Writes what is kept and flushes; false when some write failed.
    bool Finish();
    int write_error() const { return write_error_; }

private:
    void AddValue(size_t column, const std::string &value, bool text);
    void AppendRow(const std::string &file, const char *status, const std::vector<std::string> &cells);
    void AppendHeader();
    void Write();
    std::FILE *out_;
    std::string *fragment_ = nullptr;  // set: rows written here, not to out_
    TableFormat format_;
    bool guarded_;                      // TableCells::kGuarded
    bool streamed_;                     // columns fixed by --fields
    std::vector<std::string> columns_;  // property names, in column order
    std::vector<std::string> cells_;    // the current file's cells (joined, escaped values)
    std::vector<bool> filled_;          // the current file's cells that hold a value
    struct Row {
        std::string file;
        const char *status;
        std::vector<std::string> cells;
    };
    std::vector<Row> rows_;  // without --fields: every file's row, until Finish
    bool header_written_ = false;
    int write_error_ = 0;
    std::string buf_;
};

}  // namespace movmeta::host
