// The tool's options as data: one row per option, from which the parser
// (flags_parser.cpp), --help (through the parser), the manual page and the
// bash completion (flags_docs.cpp, run at build time) are made. An option
// added here shows in all four; a test checks that docs/movmeta.1 is the
// page made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "movmeta/read.h"

namespace movmeta::host {

// What the options set; the numbers' defaults are the read library's.
struct Flags {
    // Filled through the "files", --files-from and -r rows. The three vectors do not record how
    // their options were interleaved: for "a.mov -r dir b.mov", files holds a.mov and b.mov, trees
    // holds dir, and nothing here says that dir stood between them.
    std::vector<std::string> files, lists, trees;
    // The output formats are separate switches, not one enum, so this struct does not itself keep
    // them apart. Which of them exclude each other is written in the excludes strings of their
    // rows: the row of --tsv, for instance, names --json and --csv.
    bool json = false, jsonl = false, csv = false, tsv = false, raw_cells = false, properties = false;
    // A single null_lists covers the whole run: it cannot say that one --files-from list is
    // NUL-separated and another is split by lines.
    bool quiet = false, null_lists = false, slice = false, trace = false;
    // Named in the negative so that every switch starts false and giving the option sets it to
    // true. ReadSettings::utf8_guess has the opposite sense and starts true, so no_utf8_guess has
    // to be negated on its way there.
    bool no_progress = false, no_extended = false, no_utf8_guess = false;
    bool strict = false, tracks = false, list_fields = false;
    // Tells an empty --fields from an absent one, since fields is an empty string in both cases
    // and FieldSelection::Parse refuses an empty list. No row of kFlags points at this member, so
    // filling Flags from the table alone leaves it false.
    bool fields_given = false;  // --fields, even empty
    // The list as typed, not yet split or checked. Checking needs the final value of tracks, which
    // decides the names that are valid, and --tracks may follow --fields on the command line.
    std::string fields;
    std::string filter;
    // The row's range starts at 1, so a 0 here can only mean that the option was not given.
    uint64_t jobs = 0;       // 0: chosen by the run
    // Wider than a file id needs, because number rows share one member pointer type. The row's
    // upper bound, 65535, is what lets the value fit the uint16_t of ReadSettings::file_id. Unlike
    // jobs, 0 is within the range, and typing it is the same as leaving the option out.
    uint64_t file_id = 0;    // 0: each file identified
    // In kilobytes, while ReadSettings::buffer_bytes counts bytes: 2 here stands for 2048 there.
    // The row's upper bound of 64 MiB keeps the product, at most 65536 * 1024 = 67108864, well
    // inside 32 bits.
    uint64_t buffer_kb = 0;  // 0: option 112 left unset
    // FlagDefault reads the initializers of this and the next two members, so a default is changed
    // here and not in the option's row. A 0 lifts the limit; it does not mean unset, as it does
    // for jobs and buffer_kb.
    uint64_t max_bytes = MOVMETA_READ_DEFAULT_MAX_BYTES;
    uint64_t max_properties = MOVMETA_READ_DEFAULT_MAX_PROPERTIES;
    uint64_t max_chars = MOVMETA_READ_DEFAULT_MAX_CHARS;
};

// The kind also tells which member pointer of a Flag is set: on for kSwitch, number for kNumber,
// text for kText, texts for kTexts and kPositional, and none for kHelp and kVersion. Code that
// walks the table has to look at the kind before it follows a pointer.
enum class FlagValue : uint8_t {
    kSwitch,      // no value
    kNumber,      // a decimal number within [low, high]
    kText,        // one value
    kTexts,       // one value, the option given any number of times
    kPositional,  // the arguments that are no option
    kHelp,        // the parser's own -h, --help
    kVersion,     // the parser's own --version
};

// The manual page's sections of options.
enum class FlagGroup : uint8_t { kOutput, kFiles, kReading, kLimits, kGeneral };

// What the completion offers for the option's value.
enum class FlagCompletion : uint8_t { kNone, kFile, kFolder, kFileId, kPropertyNames };

// A plain aggregate, so that the table can be a compile-time constant. The helpers below and the
// "files" row fill it by position: a field added or moved in the middle shifts what follows, and
// every one of those initializers must change with it. The pointers at the end name members of
// Flags without naming an object, so one table serves any number of Flags.
struct Flag {
    // The spellings are separated by a comma with no blank. The positional's name has no dash,
    // which sets it apart from the options.
    const char *names;  // as the parser takes them: "-j,--jobs"; a positional: its name
    FlagValue value;
    const char *value_name;  // "N", "LIST"; nullptr: the parser's own
    // Both ends are allowed values: --jobs takes 1 and 1024. Rows of the other kinds hold 0 and 0,
    // which is a filler and not a range.
    uint64_t low, high;      // a number's range
    // True for the three limits, whose initial values are real ones. It is false for --jobs,
    // --file-id and --buffer-kb, where the initial 0 only marks an option not given and would
    // mislead as a default.
    bool shows_default;      // --help shows the number's default
    // Each excluded pair is written once, in the later of its two rows: --jsonl names --json,
    // while the row of --json names nothing. The names listed belong to rows higher in the table,
    // so moving a row can break this order.
    const char *excludes;    // options given before this one it excludes, comma-separated
    // Null in the rows made by Builtin.
    const char *help;        // --help
    // Null in the "files" row. The text is roff inside a C++ literal, so each roff backslash is
    // doubled: "\\-" in the source gives \- on the page. The placeholders draw on low, high and
    // the member's initial value, so they make sense only in number rows.
    const char *manual;      // the manual page's paragraph (roff): %range% and %default% filled in
    // The section comes from here and not from the row's position: --jobs belongs to kReading
    // although it stands between two kOutput rows.
    FlagGroup group;
    FlagCompletion completion;
    // Applied to an object as flags.*row.on. The pointers a row does not use are null, and
    // following a null member pointer is undefined behaviour.
    bool Flags::*on;
    // FlagDefault follows this without a check, so it may be called for kNumber rows only.
    uint64_t Flags::*number;
    std::string Flags::*text;
    // Shared by options that may be repeated and by the positional, since both gather several
    // values.
    std::vector<std::string> Flags::*texts;
};

// The largest uint64_t, 18446744073709551615: as an upper bound it excludes no value the member
// can hold. The limits use it with a lower bound of 0, so "no limit" can be typed.
constexpr uint64_t kAnyNumber = std::numeric_limits<uint64_t>::max();

// excludes comes last and defaults to null because few switches need it; a row that excludes
// nothing simply ends after its manual text.
constexpr Flag Switch(const char *names, bool Flags::*on, FlagGroup group, const char *help, const char *manual,
                      const char *excludes = nullptr) {
    return {names, FlagValue::kSwitch,    nullptr, 0,       0,       false,  excludes, help, manual,
            group, FlagCompletion::kNone, on,      nullptr, nullptr, nullptr};
}
// Takes no default value: that stays with the member's initializer in Flags, where FlagDefault
// finds it, so the two cannot drift apart. The value is shown as "N" in every number row.
constexpr Flag Number(const char *names, uint64_t Flags::*number, uint64_t low, uint64_t high, bool shows_default,
                      FlagGroup group, const char *help, const char *manual,
                      FlagCompletion completion = FlagCompletion::kNone) {
    return {names, FlagValue::kNumber, "N",     low,    high,    shows_default, nullptr, help, manual,
            group, completion,         nullptr, number, nullptr, nullptr};
}
// completion has no default here, unlike in Number, so the author of a row has to decide what the
// shell offers for the value.
constexpr Flag Text(const char *names, std::string Flags::*text, const char *value_name, FlagGroup group,
                    const char *help, const char *manual, FlagCompletion completion) {
    return {names, FlagValue::kText, value_name, 0,       0,    false,  nullptr, help, manual,
            group, completion,       nullptr,    nullptr, text, nullptr};
}
// Differs from Text in the member it takes: a vector, so that "--files-from a --files-from b" has
// room for both names where a single string would hold one.
constexpr Flag Texts(const char *names, std::vector<std::string> Flags::*texts, const char *value_name, FlagGroup group,
                     const char *help, const char *manual, FlagCompletion completion) {
    return {names, FlagValue::kTexts, value_name, 0,       0,       false, nullptr, help, manual,
            group, completion,        nullptr,    nullptr, nullptr, texts};
}
// For options the parser answers itself. They set nothing in Flags, so all four member pointers
// are null, and the help text is null as well; only the manual page's paragraph comes from the
// row. These are the rows that make up kGeneral.
constexpr Flag Builtin(const char *names, FlagValue value, const char *manual) {
    return {names,
            value,
            nullptr,
            0,
            0,
            false,
            nullptr,
            nullptr,
            manual,
            FlagGroup::kGeneral,
            FlagCompletion::kNone,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
}

// In the order --help lists them.
inline constexpr Flag kFlags[] = {
    Builtin("-h,--help", FlagValue::kHelp, "Print the help and stop; the exit status is 1 when it cannot be written."),
    Builtin("--version", FlagValue::kVersion,
            "Print the version and stop; the exit status is 1 when it cannot be written."),
    {"files", FlagValue::kPositional, nullptr, 0, 0, false, nullptr,
     "Movie files or URLs to read ('-': standard input)", nullptr, FlagGroup::kFiles, FlagCompletion::kFile, nullptr,
     nullptr, nullptr, &Flags::files},
    Switch("--json", &Flags::json, FlagGroup::kOutput,
           "JSON: one document, an array of one object per file when several are read",
           "One JSON document (an array over several files)."),
    Switch("--jsonl", &Flags::jsonl, FlagGroup::kOutput, "One JSON object per file, one per line (for batches)",
           "One JSON object per file, one a line.", "--json"),
    Switch("--properties", &Flags::properties, FlagGroup::kOutput,
           "Add each file's property list as the filter gave it (JSON: \"properties\"; text: \"properties:\")",
           "Add to each document the filter's property list as the filter gave it: in\n.B \\-\\-json\nand\n"
           ".B \\-\\-jsonl\nthe member\n.BR properties ,\nin the text a group\n.BR properties: ,\n"
           "one\n.I name[language]: value\na line, as earlier versions printed them."),
    Switch("--csv", &Flags::csv, FlagGroup::kOutput,
           "A table, comma-separated (RFC 4180): a header row, then one row per file",
           "A comma\\-separated table, one row per file.", "--json"),
    Switch("--tsv", &Flags::tsv, FlagGroup::kOutput,
           "The same table, tab-separated, tabs and line feeds in values escaped (\\t \\n)",
           "A tab\\-separated table, one row per file.", "--json,--csv"),
    Switch("--raw-cells", &Flags::raw_cells, FlagGroup::kOutput,
           "In --csv and --tsv, write every cell as it is, for programs: by default a text cell that\n"
           "begins with = + - @, a tab or a CR gets a leading ' so that a spreadsheet shows it as text",
           "In\n.B \\-\\-csv\nand\n.BR \\-\\-tsv ,\nwrite every cell as it is: no leading\n.B '\n"
           "before a text that begins as a formula."),
    Switch("--tracks", &Flags::tracks, FlagGroup::kOutput,
           "In --csv and --tsv, one row per track instead of one per file: file, then the track's fields",
           "In\n.B \\-\\-csv\nand\n.BR \\-\\-tsv ,\nwrite one row per track of each file instead of one per "
           "file: the columns\n.BR file ,\n.BR status ,\n.B track\n(its position in the file, from 0), then the "
           "track's fields\n.RB ( id ,\n.BR type ,\n.BR codec ,\n\\&...) and its tags as\n.BR tags. \\fIname\\fR.\n"
           "A file without a track (or one that failed) has one row with its file and\nstatus alone."),
    Text("--fields", &Flags::fields, "LIST", FlagGroup::kOutput,
         "Show only these fields (document names, comma-separated, any case: duration, title,\n"
         "video.codec, tracks.1.channels, tags.com.apple.iTunes:ASIN; --list-fields lists them); in --csv\n"
         "and --tsv, the columns in this order after file and status; an unknown name is refused",
         "Show only the fields named in\n.I LIST\n(document names separated by commas, ASCII case aside, such as\n"
         ".BR duration,title,video.codec,audio.channels ).\nA name is a member of the document\n"
         ".RB ( duration \", \" error.kind ),\na track's\n.RB ( tracks.1.codec ;\n.B video.\nand\n.B audio.\n"
         "the first video or audio track's), a chapter's\n.RB ( chapters.0.title ),\na tag\n"
         ".RB ( tags.title \", \" tags.title\\-fra \", \" tags.com.apple.iTunes:ASIN ),\nor a property's name alone "
         "for its tag\n.RB ( title ).\nWith\n.B \\-\\-tracks\nthe names are a track's members.\n"
         "The text shows a line per name the file has, in the order given; the JSON\noutputs keep the file's "
         "name, status, format, file id, warnings and error,\nthen each name the file has as a member of that "
         "name\n.RB ( \"\\(dqvideo.codec\\(dq: \\(dqH.264\\(dq\" );\nthe tables take the names as their columns, in "
         "the order "
         "given, after\n.B file\nand\n.BR status .\nThose two may be named and add no column. A name the "
         "document has no place for\nis refused (exit status 2), the message naming the nearest names.",
         FlagCompletion::kPropertyNames),
    Switch("--list-fields", &Flags::list_fields, FlagGroup::kOutput,
           "Print every name --fields takes, with what it is and where it comes from, and stop",
           "Print every name\n.B \\-\\-fields\ntakes, one a line: the name, its type and unit, what it is, and "
           "the atoms it\ncomes from; then stop (exit status 0). No file is needed."),
    Number(
        "-j,--jobs", &Flags::jobs, 1, 1024, false, FlagGroup::kReading,
        "Read N files at once, one filter instance per thread; output in input order (default: the\n"
        "number of processors for several files, 1 for one)",
        "Read\n.I N\nfiles at once (%range%), each thread with a filter instance of its own. The output is\n"
        "written in input order, the same byte for byte as with one thread; each\nthread holds at most about 1 "
        "MiB of output, however much one file yields\n(a table row and a file's text are held whole). A table without\n"
        ".B \\-\\-fields\nis read with one thread.\nDefault: the number of processors when several files are "
        "read, 1 for one\nfile."),
    Switch("-q,--quiet", &Flags::quiet, FlagGroup::kOutput,
           "Print only the errors, on standard error: no metadata, no progress line",
           "Print only the errors, on standard error; the exit status tells whether every\nfile was read."),
    Texts("--files-from", &Flags::lists, "FILE", FlagGroup::kFiles,
          "Read file names from FILE, one a line ('-': standard input; -0: NUL-separated)",
          "Also read the files named in\n.IR FILE ,\none a line\n.RB ( \\- :\nstandard input). Empty lines are "
          "skipped and a trailing CR is dropped; a line\nthat holds a NUL byte is reported and skipped, and so is a "
          "line longer than a\npath can be (PATH_MAX \\- 1 bytes, 4095 on Linux; 98301 on Windows, the 32767\n"
          "UTF\\-16 units of a long path at 3 bytes each), by its length and first 40\nbytes; the tool holds no "
          "more of it than a path's length.",
          FlagCompletion::kFile),
    Switch("-0,--null", &Flags::null_lists, FlagGroup::kFiles,
           "--files-from lists are NUL-separated (as find -print0 writes them)",
           "The lists of\n.B \\-\\-files\\-from\nare NUL\\-separated, as\n.B find \\-print0\nwrites them."),
    Texts("-r,--recursive", &Flags::trees, "DIR", FlagGroup::kFiles,
          "Read every movie below DIR, found by its first bytes, whatever its name; other files are passed over",
          "Also read every movie below\n.IR DIR ,\nsorted by name. A movie is found by its first bytes, as the tool "
          "identifies\nthe files it reads, whatever its name or extension\n.RI ( .m4b \", \" .3g2 \", \" .f4v "
          "\", \" .mj2\nor none); other files are passed over without a word. Links to files are\nread under the "
          "link's name; links to folders are not followed.",
          FlagCompletion::kFolder),
    Number("--file-id", &Flags::file_id, 0, std::numeric_limits<uint16_t>::max(), false, FlagGroup::kReading,
           "Take every file as this file id (1705, 1724, 1725) instead of identifying it",
           "Take every file as file id\n.I N\n(1705 QuickTime, 1724 MPEG\\-4, 1725 MPEG\\-7; %range%) instead of "
           "identifying it.",
           FlagCompletion::kFileId),
    Switch("--slice", &Flags::slice, FlagGroup::kReading,
           "Stop the filter after every top-level atom, save and restore its state, and resume",
           "Stop the filter at every break it offers, save and restore its state, and\nresume; the output is the "
           "same as without it."),
    Switch("--trace", &Flags::trace, FlagGroup::kReading,
           "Print every output-routine call, and the file object's reads and seeks, on standard error",
           "Print every output-routine call of the filter, and the reads and seeks of\nthe tool's file object, on "
           "standard error (one\nthread then reads the files)."),
    Switch("--strict", &Flags::strict, FlagGroup::kReading,
           "A file cut short after its whole 'moov' (in the media data, say) is an error, as the filter\n"
           "reports it; by default it reads as a success with a warning",
           "A file cut short after its whole\n.B moov\natom (the media data, or an atom after the\n.BR moov ,\n"
           "runs past the end of the file) is an error (exit status 1), as the filter\nreports it. By default such "
           "a file reads as a success, status\n.BR ok ,\nwith a warning that names the atom that is cut; a file cut "
           "inside its\n.B moov\nis an error either way."),
    Number("--buffer-kb", &Flags::buffer_kb, 1, MOVMETA_READ_MAX_BUFFER_BYTES / 1024u, false, FlagGroup::kReading,
           "The filter's read buffer in kilobytes (option 112; default 2)",
           "The filter's read buffer in kilobytes, %range% (default 2): the range of\nthe read library's\n"
           ".B buffer_bytes\n(64 MiB at most), which Python's\n.B buffer_bytes\ntakes too."),
    Number("--max-bytes", &Flags::max_bytes, 0, kAnyNumber, true, FlagGroup::kLimits,
           "Read at most N bytes of one file (0: no limit); standard input, or a URL whose server has no range\n"
           "requests, is kept whole and refused when longer",
           "Read at most\n.I N\nbytes of one file (default %default%; 0: no limit). Standard input and a URL whose "
           "server\noffers no range requests are read whole before their metadata: one longer than\n.I N\nis "
           "refused (status\n.BR limit )."),
    Number("--max-properties", &Flags::max_properties, 0, kAnyNumber, true, FlagGroup::kLimits,
           "Take at most N properties of one file (0: no limit)",
           "Take at most\n.I N\nproperties of one file (default %default%; 0: no limit)."),
    Number("--max-chars", &Flags::max_chars, 0, kAnyNumber, true, FlagGroup::kLimits,
           "Take at most N characters of one property (0: no limit)",
           "Take at most\n.I N\ncharacters of one property (default %default%; 0: no limit)."),
    Text("--filter", &Flags::filter, "PATH", FlagGroup::kReading, "Load the filter library from PATH",
         "Load the filter library from\n.IR PATH .", FlagCompletion::kFile),
    Switch("--no-progress", &Flags::no_progress, FlagGroup::kOutput, "Never show the progress line",
           "Never show the progress line that a run of 50 files or more keeps on a\nterminal's standard error."),
    Switch("--no-extended", &Flags::no_extended, FlagGroup::kReading,
           "Read in the base mode only, as a host that does not set option 113: no technical properties,\n"
           "no items beyond the base ones, no languages",
           "Read in the filter's base mode: no technical properties, no items beyond the\nbase ones, no languages."),
    Switch("--no-utf8-guess", &Flags::no_utf8_guess, FlagGroup::kReading,
           "Decode Macintosh text as Mac OS Roman even when its bytes are UTF-8 (muxers write UTF-8\n"
           "under a Macintosh language; by default such text is shown as UTF-8)",
           "Decode Macintosh text as Mac OS Roman even when its bytes are well-formed\nUTF-8 with characters beyond "
           "ASCII (muxers write UTF-8 under a Macintosh\nlanguage; by default such text is shown as UTF-8)."),
};

// The default of a number, as the row's member holds it before parsing.
inline uint64_t FlagDefault(const Flag &flag) { return Flags().*flag.number; }

}  // namespace movmeta::host
