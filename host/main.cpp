// movmeta: prints the metadata of QuickTime, MPEG-4 and MPEG-7 files through
// the movmeta filter, loaded at run time.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/file_list.h"
#include "host/filter_loader.h"
#include "host/output_format.h"
#include "host/platform.h"
#include "host/filter_session.h"

#ifndef MOVMETA_VERSION
#define MOVMETA_VERSION "1.0.0"
#endif

namespace movmeta::host {
namespace {

// Main's status starts at kExitOk and can only move to kExitFileError; kExitUsage is returned at
// once, before a file has been read.
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr size_t kProgressThreshold = 50;  // files in a run before the progress line shows

// "n/total files, e errors" on standard error, redrawn at most ten times a
// second, erased at the end.
class Progress {
public:
    Progress(bool on, size_t total) : on_(on), total_(total) {}
    void Update(size_t done, size_t errors) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        // The update for the last file skips the time test. With files finishing every 30 ms after
        // a draw, the calls at 30, 60 and 90 ms return here and the one at 120 ms draws.
        if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        // The carriage return and the erase-to-end code come first, so a shorter line leaves no
        // remains of a longer one. No newline is written, which keeps the cursor on the line for
        // the next redraw.
        std::fprintf(stderr, "\r\033[Kmovmeta: %zu/%zu files, %zu with errors", done, total_, errors);
        std::fflush(stderr);
        shown_ = true;
    }
    // Before a line of its own on standard error.
    void Clear() {
        // Testing shown_ keeps control codes out of standard error when no line was drawn, and
        // makes a second call, such as the destructor's after Main's, do nothing.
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

// The progress line is erased first, or the message would be appended to it. A null progress
// serves the errors that come up before Main has built one.
void ErrorLine(Progress *progress, const std::string &what, const std::string &message) {
    if (progress != nullptr) progress->Clear();
    std::fprintf(stderr, "movmeta: %s: %s\n", what.c_str(), message.c_str());
}

}  // namespace

int Main(int argc, char **argv) {
    CLI::App app{"Prints the metadata of QuickTime, MPEG-4 and MPEG-7 files.", "movmeta"};
    app.set_version_flag("--version", "movmeta " MOVMETA_VERSION);
    app.footer(
        "The filter reads in its extended mode (global option 113 set to 1) unless --no-extended is given:\n"
        "technical properties, more item-list and user-data items, and the language of texts (title[fra]).\n"
        "Exit status: 0 every file was read; 1 some file had an error (missing, unreadable, not a movie,\n"
        "or an error reported by the filter); 2 bad usage, or the filter could not be loaded.\n");

    std::vector<std::string> files, lists, trees;
    bool json = false, jsonl = false, slice = false, trace = false, no_progress = false, no_extended = false;
    // Zero means "not given". The range check below refuses an explicit 0, so the later test for a
    // nonzero size cannot mistake one for the other.
    uint32_t buffer_kb = 0;
    uint16_t file_id = 0;
    std::string filter_path;

    app.add_option("files", files, "Movie files to read");
    auto *json_opt = app.add_flag("--json", json, "One JSON document per file");
    app.add_flag("--jsonl", jsonl, "One JSON object per file, one per line (for batches)")->excludes(json_opt);
    // Without allow_extra_args(false) a vector option would also swallow the names after its
    // value. With it, "--files-from a.txt b.mov" reads one list and leaves b.mov to the positional
    // files.
    app.add_option("--files-from", lists, "Read file names from FILE, one a line ('-': standard input)")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app.add_option("-r,--recursive", trees, "Read every .mov .mp4 .m4a .m4v .3gp .qt file below DIR")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_option("--file-id", file_id, "Take every file as this file id (1705, 1724, 1725) instead of identifying it")
        ->type_name("N");
    app.add_flag("--slice", slice,
                 "Stop the filter after every top-level atom, save and restore its state, and resume");
    app.add_flag("--trace", trace, "Print every output-routine and file-object call on standard error");
    app.add_option("--buffer-kb", buffer_kb, "The filter's read buffer in kilobytes (option 112; default 2)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u));
    app.add_option("--filter", filter_path, "Load the filter library from PATH")->type_name("PATH");
    app.add_flag("--no-progress", no_progress, "Never show the progress line");
    app.add_flag("--no-extended", no_extended,
                 "Read in the base mode only, as a host that does not set option 113: no technical properties,\n"
                 "no items beyond the base ones, no languages");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Requests for help and version arrive as ParseError too; exit() prints their text and
        // returns 0. Each nonzero CLI11 code is folded into kExitUsage, to keep to the statuses in
        // the footer.
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }
    // This tests what was asked for, not what was found: a list or tree that yields no names
    // passes, and the read loop then has nothing to do.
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
    // Checked once here, so an id the filter does not serve ends the run with one message instead
    // of failing again for every file.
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
    if (buffer_kb != 0) {
        // A buffer size was asked for by name, so a library without options is an error here,
        // whereas the extended mode below is quietly left off.
        if (api.SetGlobalOption == nullptr) {
            std::fprintf(stderr, "movmeta: --buffer-kb: the filter's halvet library offers no UTSetGlobalOption\n");
            return kExitUsage;
        }
        api.SetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &buffer_kb, sizeof buffer_kb);
        // The upper bound of the range check keeps this within 32 bits: 65536 * 1024 is
        // 67,108,864.
        settings.buffer_bytes = buffer_kb * 1024u;
    }
    // The extended mode is the tool's default. --no-extended leaves the
    // option unset, as a host that does not know it leaves it. A halvet
    // without UTSetGlobalOption offers no options: the base mode then.
    if (!no_extended && api.SetGlobalOption != nullptr) {
        const uint32_t on = 1;
        api.SetGlobalOption(MOVMETA_OPTION_EXTENDED, &on, sizeof on);
    }

    // The files of the run, in the order given: arguments, then lists, then trees.
    int status = kExitOk;
    for (const std::string &list : lists) {
        // A list that fails does not end the run: the remaining names are still read, and status
        // remembers the failure.
        if (!AppendListFile(list, &files, &error)) {
            ErrorLine(nullptr, list == "-" ? "standard input" : list, error);
            status = kExitFileError;
        }
    }
    for (const std::string &dir : trees) {
        // Declared inside the loop, so the errors of one tree are not printed again for the next.
        std::vector<std::string> walk_errors;
        AppendTree(dir, &files, &walk_errors);
        for (const std::string &e : walk_errors) std::fprintf(stderr, "movmeta: %s\n", e.c_str());
        if (!walk_errors.empty()) status = kExitFileError;
    }

    // The way the files were named counts as well as their number: a tree that holds a single
    // movie still gets its path as a heading.
    const bool many = files.size() > 1 || !lists.empty() || !trees.empty();
    // setvbuf has to come before the first output on the stream, hence its place ahead of the
    // writer. A terminal keeps its default buffering.
    if (!StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    OutputWriter writer(stdout, json ? OutputMode::kJson : jsonl ? OutputMode::kJsonLines : OutputMode::kText, many);
    Progress progress(!no_progress && !trace && files.size() >= kProgressThreshold && StderrIsTerminal() &&
                          !StdoutIsTerminal(),
                      files.size());

    FilterSession session(api, settings);
    FileResult result;
    size_t failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        session.Read(files[i], &result);
        // Written before the failure is looked at, because a file that failed can still have
        // properties to show, and in the JSON modes it gets a document too.
        writer.Write(result);
        if (result.failure != Failure::kNone) {
            ++failed;
            ErrorLine(&progress, result.path, result.message);
        }
        progress.Update(i + 1, failed);
    }
    progress.Clear();
    std::fflush(stdout);
    // Status is raised but not reset: an unreadable list followed by three good files still
    // returns 1.
    if (failed != 0) status = kExitFileError;
    return status;
}

}  // namespace movmeta::host
