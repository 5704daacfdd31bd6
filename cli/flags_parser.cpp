#include "cli/flags_parser.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/field_catalog.h"
#include "host/result_writer.h"
#include "movmeta/version.h"

namespace movmeta::host {
namespace {

constexpr char kExamples[] =
    "Examples:\n"
    "  movmeta clip.mov                          the document of one movie: facts, tags, tracks, chapters\n"
    "  movmeta --json a.mp4 b.m4a                one JSON document: an array of one object per file\n"
    "  movmeta -r ~/Movies --jsonl > all.jsonl   every movie below a folder, found by content\n"
    "  movmeta -r music --csv --fields title,artist,album,duration > music.csv\n"
    "  movmeta --csv --tracks --fields id,type,codec,width,height,channels a.mp4   one row per track\n"
    "  movmeta --list-fields                     every name --fields takes, with what it is\n"
    "  find . -name '*.m4b' -print0 | movmeta -0 --files-from - -q   only the errors\n"
    "  movmeta -j 4 --tsv --files-from list.txt  four files at once, output in the list's order\n\n";

constexpr char kFooter[] =
    "The filter reads in its extended mode (global option 113 set to 1) unless --no-extended is given:\n"
    "technical properties, more item-list and user-data items, and the language of texts (title[fra]).\n"
    "Exit status: 0 every file was read; 1 some file had an error (missing, unreadable, not a movie,\n"
    "an error reported by the filter, a per-file limit reached), or the output could not be written;\n"
    "2 bad usage, or the filter could not be loaded.\n";

// Numbers on the command line are decimal: "010" is ten (the parser alone
// would read it as octal, and "0x10" as sixteen). Leading zeros are dropped
// before the parser sees the number. A number outside [low, high] is refused
// here, whatever the option's type: the parser would take 2^64 for a 64-bit
// option as its largest value without a word. The range, when it is not the
// whole of a 64-bit number, is shown in --help.
CLI::Validator Decimal(uint64_t low, uint64_t high) {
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
            if (r.ec != std::errc() || value < low || value > high) return "Value " + s + " not in range " + range;
            return {};
        },
        low == 0 && high == kAnyNumber ? std::string()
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

// The parser's option for one row, bound to its member of *flags.
CLI::Option *AddFlag(CLI::App &app, const Flag &f, Flags *flags) {
    switch (f.value) {
    case FlagValue::kHelp: return nullptr;  // the parser's own
    case FlagValue::kVersion: return app.set_version_flag(f.names, "movmeta " MOVMETA_VERSION);
    case FlagValue::kPositional: return app.add_option(f.names, flags->*f.texts, f.help);
    case FlagValue::kSwitch: return app.add_flag(f.names, flags->*f.on, f.help);
    case FlagValue::kNumber: {
        CLI::Option *opt = app.add_option(f.names, flags->*f.number, f.help)
                               ->type_name(f.value_name)
                               ->transform(Decimal(f.low, f.high));
        if (f.shows_default) opt->default_str(std::to_string(FlagDefault(f)));
        return opt;
    }
    case FlagValue::kText:
        return app.add_option(f.names, flags->*f.text, f.help)->type_name(f.value_name)->allow_extra_args(false);
    case FlagValue::kTexts:
        return app.add_option(f.names, flags->*f.texts, f.help)->type_name(f.value_name)->allow_extra_args(false);
    }
    return nullptr;
}

// Each row's exclusions of options added before it.
void AddExclusions(CLI::App &app, CLI::Option *opt, const char *excludes) {
    for (const char *name = excludes; name != nullptr && *name != '\0';) {
        const char *comma = std::strchr(name, ',');
        const std::string one = comma != nullptr ? std::string(name, comma) : std::string(name);
        opt->excludes(app.get_option(one));
        name = comma != nullptr ? comma + 1 : nullptr;
    }
}

int UsageError(const std::string &message) {
    std::fprintf(stderr, "movmeta: %s\nRun with --help for more information.\n", message.c_str());
    return kExitUsage;
}

}  // namespace

bool ParseFlags(int argc, char **argv, Flags *flags, FieldSelection *fields, int *exit_code) {
    CLI::App app{"Prints the metadata of QuickTime, MPEG-4 and MPEG-7 files.", "movmeta"};
    app.allow_windows_style_options(false);
    // Usage errors, like every message of the tool, begin with its name.
    app.failure_message([](const CLI::App *, const CLI::Error &e) {
        return "movmeta: " + EscapeNameForLine(e.what()) + "\nRun with --help for more information.\n";
    });
    app.footer(std::string(kExamples) + kFooter);
    for (const Flag &f : kFlags) {
        CLI::Option *opt = AddFlag(app, f, flags);
        if (opt != nullptr) AddExclusions(app, opt, f.excludes);
    }
    if (SwitchGivenAValue(app, argc, argv)) {
        *exit_code = kExitUsage;
        return false;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        errno = 0;
        const int code = app.exit(e);
        *exit_code = code == 0 ? OutputWritten(kExitOk) : kExitUsage;
        return false;
    }
    flags->fields_given = app.get_option("--fields")->count() != 0;
    // The JSON-lines flag excludes the table flags too.
    if (flags->jsonl && (flags->csv || flags->tsv)) {
        *exit_code = UsageError("--jsonl excludes --csv and --tsv");
        return false;
    }
    if (flags->tracks && !flags->csv && !flags->tsv) {
        *exit_code = UsageError("--tracks needs --csv or --tsv");
        return false;
    }
    std::string error;
    if (flags->fields_given && !fields->Parse(flags->fields, &error, flags->tracks)) {
        *exit_code = UsageError(EscapeNameForLine(error));
        return false;
    }
    if (flags->list_fields) {
        // The names and what they are, and no file read.
        errno = 0;
        std::fputs(FieldList().c_str(), stdout);
        *exit_code = OutputWritten(kExitOk);
        return false;
    }
    if (flags->files.empty() && flags->lists.empty() && flags->trees.empty()) {
        *exit_code = UsageError("no files given");
        return false;
    }
    return true;
}

}  // namespace movmeta::host
