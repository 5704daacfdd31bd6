// movmeta: prints the metadata of QuickTime, MPEG-4 and MPEG-7 files through
// the movmeta filter, loaded at run time.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/batch_reader.h"
#include "cli/cli.h"
#include "cli/field_selection.h"
#include "cli/file_list.h"
#include "cli/table_output.h"
#include "cli/windows_arguments.h"
#include "host/filter_loader.h"
#include "host/filter_options.h"
#include "host/platform.h"
#include "host/result_writer.h"
#include "host/source_reader.h"
#include "host/url_mask.h"
#include "movmeta/read.h"
#include "movmeta/version.h"

namespace movmeta::host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr size_t kProgressThreshold = 50;  // files in a run before the progress line shows

// Per-file limits by default: far above what a real movie's metadata needs
// (the filter seeks over media data), low enough that a file crafted to
// claim gigabytes of text costs a second, not minutes and gigabytes.
constexpr uint64_t kDefaultMaxBytes = MOVMETA_READ_DEFAULT_MAX_BYTES;
constexpr uint64_t kDefaultMaxProperties = MOVMETA_READ_DEFAULT_MAX_PROPERTIES;
constexpr uint64_t kDefaultMaxChars = MOVMETA_READ_DEFAULT_MAX_CHARS;

// "n/total files, e errors" on standard error, redrawn at most ten times a
// second, erased at the end.
class Progress {
public:
    Progress(bool on, size_t total) : on_(on), total_(total) {}
    void Update(size_t done, size_t errors) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        std::fprintf(stderr, "\r\033[Kmovmeta: %zu/%zu files, %zu with errors", done, total_, errors);
        std::fflush(stderr);
        shown_ = true;
    }
    // Before a line of its own on standard error.
    void Clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }
    ~Progress() { Clear(); }

private:
    bool on_;
    size_t total_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

void ErrorLine(Progress *progress, const std::string &what, const std::string &message) {
    if (progress != nullptr) progress->Clear();
    // Names are escaped as on standard output: a name cannot move the
    // cursor, retitle the terminal or split the line. A name given as a
    // folder or a list may be a URL too: its password is not shown.
    std::string shown = what;
    movmeta::host::MaskUrlPasswords(&shown);
    std::fprintf(stderr, "movmeta: %s: %s\n", EscapeNameForLine(shown).c_str(),
                 EscapeNameForLine(message).c_str());
}

// Numbers on the command line are decimal: "010" is ten (the parser alone
// would read it as octal, and "0x10" as sixteen). Leading zeros are dropped
// before the parser sees the number. A number outside [low, high] is refused
// here, whatever the option's type: the parser would take 2^64 for a 64-bit
// option as its largest value without a word. The range, when it is not the
// whole of a 64-bit number, is shown in --help.
CLI::Validator Decimal(uint64_t low = 0, uint64_t high = std::numeric_limits<uint64_t>::max()) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string &s) -> std::string {
            if (s.empty()) return "a decimal number is needed";
            for (char c : s)
                if (c < '0' || c > '9') return "'" + s + "' is not a decimal number";
            const size_t first = s.find_first_not_of('0');
            s.erase(0, first == std::string::npos ? s.size() - 1 : first);
            uint64_t value = 0;
            const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), value);
            if (r.ec != std::errc() || value < low || value > high)
                return "Value " + s + " not in range " + range;
            return {};
        },
        low == 0 && high == std::numeric_limits<uint64_t>::max()
            ? std::string()
            : "in [" + std::to_string(low) + " - " + std::to_string(high) + "]",
        "decimal");
}

// The help and the version go to standard output: when it cannot be
// written (a full disk, a closed pipe), the run fails and says so.
// errno is cleared before the output is written: the first write that fails
// (within it, or at the flush) leaves its reason there.
int OutputWritten(int code) {
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed) return code;
    const int e = errno;
    std::fprintf(stderr, "movmeta: cannot write the output: %s\n", std::strerror(e != 0 ? e : EIO));
    return kExitFileError;
}

// A switch given a value (--json=0) is refused: the parser would take the
// value as the switch's setting, and "--slice=no" would turn slicing on.
bool SwitchGivenAValue(const CLI::App &app, int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) != 0 || eq == std::string::npos) continue;
        const CLI::Option *opt = app.get_option_no_throw(arg.substr(0, eq));
        if (opt != nullptr && opt->get_expected_max() == 0) {  // a switch: it takes no value
            std::fprintf(stderr, "movmeta: %s: %s takes no value\nRun with --help for more information.\n",
                         EscapeNameForLine(arg).c_str(), arg.substr(0, eq).c_str());
            return true;
        }
    }
    return false;
}

// The writer of the run: text, JSON and JSON lines, or a table; behind
// --fields, a filter that passes on the chosen properties alone.
class RunOutput {
public:
    RunOutput(OutputWriter *writer, TableWriter *table, const FieldSelection &fields)
        : writer_(writer), table_(table), filter_(fields, writer), fields_(fields.empty() ? nullptr : &fields) {}
    PropertySink *sink() {
        if (table_ != nullptr) return table_;
        if (fields_ != nullptr) return &filter_;
        return writer_;
    }
    void EndFile(const FileResult &r) {
        if (table_ != nullptr) table_->EndFile(r);
        else writer_->EndFile(r);
    }
    // -j: a worker's part of the output.
    void AppendFragment(const std::string &bytes) {
        if (table_ != nullptr) table_->AppendFragment(bytes);
        else writer_->AppendFragment(bytes);
    }
    bool Finish() { return table_ != nullptr ? table_->Finish() : writer_->Finish(); }
    int write_error() const { return table_ != nullptr ? table_->write_error() : writer_->write_error(); }

private:
    OutputWriter *writer_;
    TableWriter *table_;
    FieldFilter filter_;
    const FieldSelection *fields_;
};

// -j: a worker's writers, the run's own kind, into the worker's buffer.
class WorkerOutput : public FileOutput {
public:
    WorkerOutput(std::string *buffer, std::function<void()> flushed, OutputMode mode, bool many, bool table,
                 TableFormat format, TableCells cells, const FieldSelection &fields)
        : writer_(buffer, mode, many, std::move(flushed)), table_(buffer, format, fields, cells),
          output_(&writer_, table ? &table_ : nullptr, fields) {}
    PropertySink *sink() override { return output_.sink(); }
    void EndFile(const FileResult &r) override { output_.EndFile(r); }

private:
    OutputWriter writer_;
    TableWriter table_;
    RunOutput output_;
};

constexpr char kExamples[] =
    "Examples:\n"
    "  movmeta clip.mov                          the metadata of one movie, one property a line\n"
    "  movmeta --json a.mp4 b.m4a                one JSON document: an array of one object per file\n"
    "  movmeta -r ~/Movies --jsonl > all.jsonl   every movie below a folder, found by content\n"
    "  movmeta -r music --csv --fields title,artist,album,duration > music.csv\n"
    "  find . -name '*.m4b' -print0 | movmeta -0 --files-from - -q   only the errors\n"
    "  movmeta -j 4 --tsv --files-from list.txt  four files at once, output in the list's order\n\n";

}  // namespace

int Main(int argc, char **argv) {
    // On Windows an argument beginning with '/' is an option unless it names
    // an existing file; options written so are handed on as "--name".
    std::vector<std::string> arg_text(argv, argv + argc);
#if defined(_WIN32)
    arg_text = RewriteWindowsStyleOptions(arg_text, PathExists);
#endif
    std::vector<char *> arg_ptrs;
    for (std::string &a : arg_text) arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);
    argc = static_cast<int>(arg_text.size());
    argv = arg_ptrs.data();

    CLI::App app{"Prints the metadata of QuickTime, MPEG-4 and MPEG-7 files.", "movmeta"};
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "movmeta " MOVMETA_VERSION);
    // Usage errors, like every message of the tool, begin with its name.
    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return "movmeta: " + EscapeNameForLine(e.what()) + "\nRun with --help for more information.\n";
    });
    app.footer(std::string(kExamples) +
        "The filter reads in its extended mode (global option 113 set to 1) unless --no-extended is given:\n"
        "technical properties, more item-list and user-data items, and the language of texts (title[fra]).\n"
        "Exit status: 0 every file was read; 1 some file had an error (missing, unreadable, not a movie,\n"
        "an error reported by the filter, a per-file limit reached), or the output could not be written;\n"
        "2 bad usage, or the filter could not be loaded.\n");

    std::vector<std::string> files, lists, trees;
    bool json = false, jsonl = false, slice = false, trace = false, no_progress = false, null_lists = false;
    bool quiet = false, no_extended = false, no_utf8_guess = false, csv = false, tsv = false, raw_cells = false;
    std::string fields_text;
    unsigned jobs = 0;
    uint32_t buffer_kb = 0;
    uint16_t file_id = 0;
    ReadLimits limits;
    limits.max_bytes = kDefaultMaxBytes;
    limits.max_properties = kDefaultMaxProperties;
    limits.max_chars = kDefaultMaxChars;
    std::string filter_path;
    std::string error_text;

    app.add_option("files", files, "Movie files to read");
    auto *json_opt = app.add_flag("--json", json, "JSON: one document, an array of one object per file when several are read");
    app.add_flag("--jsonl", jsonl, "One JSON object per file, one per line (for batches)")->excludes(json_opt);
    auto *csv_opt = app.add_flag("--csv", csv, "A table, comma-separated (RFC 4180): a header row, then one row per file")
                        ->excludes(json_opt);
    app.add_flag("--tsv", tsv, "The same table, tab-separated, tabs and line feeds in values escaped (\\t \\n)")
        ->excludes(json_opt)
        ->excludes(csv_opt);
    app.add_flag("--raw-cells", raw_cells,
                 "In --csv and --tsv, write every cell as it is, for programs: by default a text cell that\n"
                 "begins with = + - @, a tab or a CR gets a leading ' so that a spreadsheet shows it as text");
    auto *fields_opt = app.add_option("--fields", fields_text,
                   "Show only these properties (names, comma-separated; a name no property has is refused); in\n"
                   "--csv and --tsv, the columns in this order after file and status (which may be named)")
        ->type_name("LIST")
        ->allow_extra_args(false);
    app.add_option("-j,--jobs", jobs,
                   "Read N files at once, one filter instance per thread; output in input order (default: the\n"
                   "number of processors for several files, 1 for one)")
        ->type_name("N")
        ->transform(Decimal(1, 1024));
    app.add_flag("-q,--quiet", quiet, "Print only the errors, on standard error: no metadata, no progress line");
    app.add_option("--files-from", lists, "Read file names from FILE, one a line ('-': standard input; -0: NUL-separated)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_flag("-0,--null", null_lists, "--files-from lists are NUL-separated (as find -print0 writes them)");
    app.add_option("-r,--recursive", trees, "Read every movie below DIR, found by its first bytes, whatever its name; other files are passed over")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_option("--file-id", file_id, "Take every file as this file id (1705, 1724, 1725) instead of identifying it")
        ->type_name("N")
        ->transform(Decimal(0, std::numeric_limits<uint16_t>::max()));
    app.add_flag("--slice", slice,
                 "Stop the filter after every top-level atom, save and restore its state, and resume");
    app.add_flag("--trace", trace, "Print every output-routine call, and the file object's reads and seeks, on standard error");
    app.add_option("--buffer-kb", buffer_kb, "The filter's read buffer in kilobytes (option 112; default 2)")
        ->type_name("N")
        ->transform(Decimal(1, MOVMETA_READ_MAX_BUFFER_BYTES / 1024u));  // the read library's buffer_bytes
    app.add_option("--max-bytes", limits.max_bytes, "Read at most N bytes of one file (0: no limit)")
        ->type_name("N")
        ->transform(Decimal())
        ->default_str(std::to_string(kDefaultMaxBytes));
    app.add_option("--max-properties", limits.max_properties, "Take at most N properties of one file (0: no limit)")
        ->type_name("N")
        ->transform(Decimal())
        ->default_str(std::to_string(kDefaultMaxProperties));
    app.add_option("--max-chars", limits.max_chars, "Take at most N characters of one property (0: no limit)")
        ->type_name("N")
        ->transform(Decimal())
        ->default_str(std::to_string(kDefaultMaxChars));
    app.add_option("--filter", filter_path, "Load the filter library from PATH")->type_name("PATH");
    app.add_flag("--no-progress", no_progress, "Never show the progress line");
    app.add_flag("--no-extended", no_extended,
                 "Read in the base mode only, as a host that does not set option 113: no technical properties,\n"
                 "no items beyond the base ones, no languages");
    app.add_flag("--no-utf8-guess", no_utf8_guess,
                 "Decode Macintosh text as Mac OS Roman even when its bytes are UTF-8 (muxers write UTF-8\n"
                 "under a Macintosh language; by default such text is shown as UTF-8)");

    if (SwitchGivenAValue(app, argc, argv)) return kExitUsage;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        errno = 0;
        const int code = app.exit(e);
        return code == 0 ? OutputWritten(kExitOk) : kExitUsage;
    }
    // The JSON-lines flag excludes the table flags too.
    if (jsonl && (csv || tsv)) {
        std::fprintf(stderr, "movmeta: --jsonl excludes --csv and --tsv\nRun with --help for more information.\n");
        return kExitUsage;
    }
    FieldSelection fields;
    if (fields_opt->count() != 0 && !fields.Parse(fields_text, &error_text)) {
        std::fprintf(stderr, "movmeta: %s\nRun with --help for more information.\n", EscapeNameForLine(error_text).c_str());
        return kExitUsage;
    }
    if (files.empty() && lists.empty() && trees.empty()) {
        std::fprintf(stderr, "movmeta: no files given\nRun with --help for more information.\n");
        return kExitUsage;
    }

    FilterLibrary filter;
    std::string error;
    if (!filter.Load(filter_path, &error)) {
        std::fprintf(stderr, "movmeta: %s\n", error.c_str());
        return kExitUsage;
    }
    const FilterApi &api = filter.api();
    if (file_id != 0 && !api.Serves(file_id)) {
        std::fprintf(stderr, "movmeta: --file-id %u: the filter reads only file ids", file_id);
        for (uint16_t id : api.file_ids) std::fprintf(stderr, " %u", id);
        std::fprintf(stderr, "\n");
        return kExitUsage;
    }
    ReadSettings settings;
    settings.file_id = file_id;
    settings.slice = slice;
    settings.trace = trace ? stderr : nullptr;
    settings.limits = limits;
    settings.utf8_guess = !no_utf8_guess;
    if (buffer_kb != 0) {
        if (api.SetGlobalOption == nullptr) {
            std::fprintf(stderr, "movmeta: --buffer-kb: the filter's halvet library offers no UTSetGlobalOption\n");
            return kExitUsage;
        }
        settings.options.buffer_kb = buffer_kb;
        settings.head_bytes = buffer_kb * 1024u;
    }
    // The extended mode is the tool's default. --no-extended leaves the
    // option unset, as a host that does not know it leaves it. A halvet
    // without UTSetGlobalOption offers no options: the base mode then.
    // Each instance holds the options (OptionsHold, as the read library's
    // do). They are set here, before any worker starts, so that the holds
    // of every file share them at once: none waits for another's file.
    settings.options.extended = !no_extended && api.SetGlobalOption != nullptr;
    { const OptionsHold set_now(api, settings.options); }
    if (settings.options.extended && trace)
        std::fprintf(stderr, "trace: UTSetGlobalOption(%u extended, %u)\n", MOVMETA_OPTION_EXTENDED, 1u);

    // The files of the run, in the order given: arguments, then lists, then trees.
    int status = kExitOk;
    for (const std::string &list : lists) {
        std::vector<std::string> skipped;
        const std::string list_name = list == "-" ? "standard input" : list;
        if (!AppendListFile(list, null_lists, &files, &skipped, &error)) {
            ErrorLine(nullptr, list_name, error);
            status = kExitFileError;
        }
        for (const std::string &why : skipped) ErrorLine(nullptr, list_name, why);
        if (!skipped.empty()) status = kExitFileError;
    }
    for (const std::string &dir : trees) {
        std::vector<std::string> walk_errors;
        AppendTree(dir, &files, &walk_errors);
        for (std::string &e : walk_errors) {
            movmeta::host::MaskUrlPasswords(&e);
            std::fprintf(stderr, "movmeta: %s\n", EscapeNameForLine(e).c_str());
        }
        if (!walk_errors.empty()) status = kExitFileError;
    }

    const bool many = files.size() > 1 || !lists.empty() || !trees.empty();
    settings.keep_folders = files.size() > 1;
    if (!StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const TableFormat table_format = tsv ? TableFormat::kTsv : TableFormat::kCsv;
    const TableCells table_cells = raw_cells ? TableCells::kRaw : TableCells::kGuarded;
    const bool table_on = !quiet && (csv || tsv);
    const OutputMode mode = quiet ? OutputMode::kNone
                            : json ? OutputMode::kJson
                            : jsonl ? OutputMode::kJsonLines
                                    : OutputMode::kText;
    TableWriter table(stdout, table_format, fields, table_cells);
    OutputWriter writer(stdout, mode, many);
    Progress progress(!quiet && !no_progress && !trace && files.size() >= kProgressThreshold && StderrIsTerminal() &&
                          !StdoutIsTerminal(),
                      files.size());

    RunOutput output(&writer, table_on ? &table : nullptr, fields);
    size_t failed = 0;
    const auto take = [&](size_t i, const FileResult &result) {
        output.EndFile(result);
        if (result.failure != Failure::kNone) {
            ++failed;
            ErrorLine(&progress, result.path, result.message);
        }
        progress.Update(i + 1, failed);
        return output.write_error() == 0;
    };
    if (jobs == 0) jobs = many ? std::thread::hardware_concurrency() : 1;
    if (jobs == 0) jobs = 1;       // the processors are not known
    if (trace) jobs = 1;           // one file's calls after another's
    // A table without --fields keeps its rows to the end, its columns
    // known only then: it is read with one thread.
    if (jobs > 1 && files.size() > 1 && !(table_on && !table.streamed())) {
        // Each worker writes its files' output into its own buffer; the
        // buffers are written here in input order.
#if defined(__GLIBC__)
        // Those buffers, a few hundred KB each and dozens in flight, come
        // from the heap and go back to it. Mapped and unmapped one by one
        // (the allocator's default for their size), each cost a page fault a
        // page when first filled, and their unmapping at the end of the run
        // took 2 to 4 ms on this thread alone, after the last file was read.
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
        size_t done = 0;
        ReadBatch(
            api, settings, files, jobs,
            [&](std::string *buffer, std::function<void()> flushed) {
                return std::make_unique<WorkerOutput>(buffer, std::move(flushed), mode, many, table_on, table_format,
                                                      table_cells, fields);
            },
            [&](const std::string &bytes, const std::vector<FileFailure> &failures, size_t count) {
                output.AppendFragment(bytes);
                for (const FileFailure &f : failures) {
                    ++failed;
                    ErrorLine(&progress, f.path, f.message);
                }
                done += count;
                progress.Update(done, failed);
                return output.write_error() == 0;
            });
    } else {
        // Each property is written as the filter completes it: the tool
        // holds one property at a time, whatever the file claims.
        SourceReader reader(api, settings, output.sink());
        FileResult result;
        for (size_t i = 0; i < files.size(); ++i) {
            ReadOneFile(reader, files[i], &result);
            if (!take(i, result)) break;
        }
    }
    progress.Clear();
    if (!output.Finish()) {
        ErrorLine(nullptr, "cannot write the output", std::strerror(writer.write_error() != 0 ? writer.write_error()
                                                                                              : table.write_error()));
        return kExitFileError;
    }
    if (failed != 0) status = kExitFileError;
    return status;
}

}  // namespace movmeta::host
