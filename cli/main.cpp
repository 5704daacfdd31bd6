// movmeta: prints the metadata of QuickTime, MPEG-4 and MPEG-7 files through
// the movmeta filter, loaded at run time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/url_mask.h"
#include "cli/batch_reader.h"
#include "cli/cli.h"
#include "cli/field_selection.h"
#include "cli/file_list.h"
#include "cli/flags_parser.h"
#include "cli/printer.h"
#include "host/filter_loader.h"
#include "host/result_writer.h"
#include "host/filter_options.h"
#include "host/platform.h"
#include "host/source_reader.h"
#include "cli/windows_arguments.h"
#include "movmeta/read.h"

namespace movmeta::host {
namespace {

constexpr size_t kProgressThreshold = 50;  // files in a run before the progress line shows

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
    std::fprintf(stderr, "movmeta: %s: %s\n", EscapeNameForLine(shown).c_str(), EscapeNameForLine(message).c_str());
}

// What went wrong without spoiling a file's read, after the file's errors:
// not with -q, which shows the errors alone.
void WarningLines(Progress *progress, bool quiet, const std::string &what, const std::vector<std::string> &warnings) {
    if (quiet) return;
    for (const std::string &w : warnings) ErrorLine(progress, what, "warning: " + w);
}

// The filter, loaded and set up as the flags ask: its global options
// (read buffer, extended mode) and the settings of each file's read.
bool LoadFilter(const Flags &flags, FilterLibrary *filter, ReadSettings *settings, int *exit_code) {
    std::string error;
    *exit_code = kExitUsage;
    if (!filter->Load(flags.filter, &error)) {
        std::fprintf(stderr, "movmeta: %s\n", error.c_str());
        return false;
    }
    const FilterApi &api = filter->api();
    const auto file_id = static_cast<uint16_t>(flags.file_id);  // within 0..65535: its row's range
    if (file_id != 0 && !api.Serves(file_id)) {
        std::fprintf(stderr, "movmeta: --file-id %u: the filter reads only file ids", file_id);
        for (uint16_t id : api.file_ids) std::fprintf(stderr, " %u", id);
        std::fprintf(stderr, "\n");
        return false;
    }
    settings->file_id = file_id;
    settings->slice = flags.slice;
    settings->trace = flags.trace ? stderr : nullptr;
    settings->limits.max_bytes = flags.max_bytes;
    settings->limits.max_properties = flags.max_properties;
    settings->limits.max_chars = flags.max_chars;
    settings->utf8_guess = !flags.no_utf8_guess;
    settings->strict = flags.strict;
    if (flags.buffer_kb != 0) {
        if (api.SetGlobalOption == nullptr) {
            std::fprintf(stderr, "movmeta: --buffer-kb: the filter's halvet library offers no UTSetGlobalOption\n");
            return false;
        }
        const auto buffer_kb = static_cast<uint32_t>(flags.buffer_kb);  // within its row's range
        settings->options.buffer_kb = buffer_kb;
        settings->head_bytes = buffer_kb * 1024u;
    }
    // The extended mode is the tool's default. --no-extended leaves the
    // option unset, as a host that does not know it leaves it. A halvet
    // without UTSetGlobalOption offers no options: the base mode then.
    // Each instance holds the options (OptionsHold, as the read library's
    // do). They are set here, before any worker starts, so that the holds
    // of every file share them at once: none waits for another's file.
    settings->options.extended = !flags.no_extended && api.SetGlobalOption != nullptr;
    { const OptionsHold set_now(api, settings->options); }
    if (settings->options.extended && flags.trace)
        std::fprintf(stderr, "trace: UTSetGlobalOption(%u extended, %u)\n", MOVMETA_OPTION_EXTENDED, 1u);
    *exit_code = kExitOk;
    return true;
}

// The files of the run, in the order given: arguments, then lists, then
// trees. The exit status so far: 1 when a list or a tree had an error.
int GatherFiles(const Flags &flags, std::vector<std::string> *files) {
    int status = kExitOk;
    std::string error;
    *files = flags.files;
    for (const std::string &list : flags.lists) {
        std::vector<std::string> skipped;
        const std::string list_name = list == "-" ? "standard input" : list;
        if (!AppendListFile(list, flags.null_lists, files, &skipped, &error)) {
            ErrorLine(nullptr, list_name, error);
            status = kExitFileError;
        }
        for (const std::string &why : skipped) ErrorLine(nullptr, list_name, why);
        if (!skipped.empty()) status = kExitFileError;
    }
    for (const std::string &dir : flags.trees) {
        std::vector<std::string> walk_errors;
        AppendTree(dir, files, &walk_errors);
        for (std::string &e : walk_errors) {
            movmeta::host::MaskUrlPasswords(&e);
            std::fprintf(stderr, "movmeta: %s\n", EscapeNameForLine(e).c_str());
        }
        if (!walk_errors.empty()) status = kExitFileError;
    }
    return status;
}

// Standard input is one stream: "-" may name it once, and not when a
// --files-from list is read from it. False with the reason in *why.
bool StdinTakenOnce(const Flags &flags, const std::vector<std::string> &files, std::string *why) {
    size_t named = 0;
    for (const std::string &f : files) named += f == kStdinName ? 1 : 0;
    bool listed = false;
    for (const std::string &list : flags.lists) listed = listed || list == "-";
    if (named > 1) {
        *why = "'-' (standard input) is given " + std::to_string(named) +
               " times: it can be read once (a file named "
               "'-' is ./-)";
        return false;
    }
    if (named == 1 && listed) {
        *why =
            "'-' reads a movie from standard input, which --files-from - reads the list from (a file named '-' "
            "is ./-)";
        return false;
    }
    return true;
}

// The threads of the run: -j, or the processors for several files; one
// under --trace (one file's calls after another's).
unsigned JobsOf(const Flags &flags, bool many) {
    unsigned jobs = static_cast<unsigned>(flags.jobs);  // within 1..1024, or 0: not given
    if (jobs == 0) jobs = many ? std::thread::hardware_concurrency() : 1;
    if (jobs == 0) jobs = 1;  // the processors are not known
    if (flags.trace) jobs = 1;
    return jobs;
}

// Reads the files into printer, counting the failed ones.
void ReadFiles(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files, unsigned jobs,
               bool quiet, Printer &printer, Progress &progress, size_t *failed) {
    // A table without --fields keeps its rows to the end, its columns
    // known only then: it is read with one thread.
    if (jobs > 1 && files.size() > 1 && printer.streamed()) {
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
                return printer.Worker(buffer, std::move(flushed));
            },
            [&](const std::string &bytes, const std::vector<FileFailure> &failures, size_t count) {
                printer.AppendFragment(bytes);
                for (const FileFailure &f : failures) {
                    if (f.warning) {
                        WarningLines(&progress, quiet, f.path, {f.message});
                        continue;
                    }
                    ++*failed;
                    ErrorLine(&progress, f.path, f.message);
                }
                done += count;
                progress.Update(done, *failed);
                return printer.write_error() == 0;
            });
        return;
    }
    // Each property is written as the filter completes it: the tool
    // holds one property at a time, whatever the file claims.
    SourceReader reader(api, settings, printer.sink());
    FileResult result;
    for (size_t i = 0; i < files.size(); ++i) {
        ReadOneFile(reader, files[i], &result);
        const bool whole = printer.EndFile(result);
        if (result.failure != Failure::kNone || !whole) {
            ++*failed;
            ErrorLine(&progress, result.path, whole ? result.message : kNoMemoryForDocument);
        }
        WarningLines(&progress, quiet, result.path, result.warnings);
        progress.Update(i + 1, *failed);
        if (printer.write_error() != 0) break;
    }
}

// On Windows an argument beginning with '/' is an option unless it names
// an existing file; options written so are handed on as "--name".
std::vector<std::string> Arguments(int argc, char **argv) {
    std::vector<std::string> arg_text(argv, argv + argc);
#if defined(_WIN32)
    arg_text = RewriteWindowsStyleOptions(arg_text, PathExists);
#endif
    return arg_text;
}

}  // namespace

int Main(int argc, char **argv) {
    std::vector<std::string> arg_text = Arguments(argc, argv);
    std::vector<char *> arg_ptrs;
    for (std::string &a : arg_text) arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);

    Flags flags;
    FieldSelection fields;
    int code = kExitOk;
    if (!ParseFlags(static_cast<int>(arg_text.size()), arg_ptrs.data(), &flags, &fields, &code)) return code;
    FilterLibrary filter;
    ReadSettings settings;
    if (!LoadFilter(flags, &filter, &settings, &code)) return code;
    std::vector<std::string> files;
    // Before a list is read from standard input, and again with the names
    // of the lists.
    std::string stdin_error;
    int status = kExitOk;
    if (StdinTakenOnce(flags, flags.files, &stdin_error)) {
        status = GatherFiles(flags, &files);
        StdinTakenOnce(flags, files, &stdin_error);
    }
    if (!stdin_error.empty()) {
        std::fprintf(stderr, "movmeta: %s\nRun with --help for more information.\n", stdin_error.c_str());
        return kExitUsage;
    }

    const bool many = files.size() > 1 || !flags.lists.empty() || !flags.trees.empty();
    settings.keep_folders = files.size() > 1;
    if (!StdoutIsTerminal()) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    const std::unique_ptr<Printer> printer = MakePrinter(flags, fields, many, stdout);
    Progress progress(!flags.quiet && !flags.no_progress && !flags.trace && files.size() >= kProgressThreshold &&
                          StderrIsTerminal() && !StdoutIsTerminal(),
                      files.size());
    size_t failed = 0;
    ReadFiles(filter.api(), settings, files, JobsOf(flags, many), flags.quiet, *printer, progress, &failed);
    progress.Clear();
    if (!printer->Finish()) {
        ErrorLine(nullptr, "cannot write the output", std::strerror(printer->write_error()));
        return kExitFileError;
    }
    if (failed != 0) status = kExitFileError;
    return status;
}

}  // namespace movmeta::host
