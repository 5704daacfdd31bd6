// Run at build time: writes the manual page and the bash completion from
// the table of options (flags.h) and, for --fields, the property names of
// movmeta/properties.h as the tool writes them.
//   movmeta_flags_docs TEMPLATE MANUAL COMPLETION
// TEMPLATE is docs/movmeta.1.in; its line "@OPTIONS@" becomes the options,
// "@VERSION@" the version.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/field_catalog.h"
#include "cli/flags.h"
#include "host/property_names.h"
#include "movmeta/abi.h"
#include "movmeta/properties.h"

#include "movmeta/version.h"

namespace movmeta::host {
namespace {

constexpr struct {
    FlagGroup group;
    const char *title;
} kGroups[] = {
    {FlagGroup::kOutput, "Output"}, {FlagGroup::kFiles, "Files"},     {FlagGroup::kReading, "Reading"},
    {FlagGroup::kLimits, "Limits"}, {FlagGroup::kGeneral, "General"},
};

std::vector<std::string> Split(const std::string &names) {
    std::vector<std::string> parts;
    std::stringstream in(names);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

std::string Roff(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

void Replace(std::string *text, const std::string &from, const std::string &to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

// ".TP", the option's names and value, then its paragraph.
std::string ManualEntry(const Flag &f) {
    const std::vector<std::string> names = Split(f.names);
    std::string head;
    if (names.size() == 1 && f.value_name == nullptr) {
        head = ".B " + Roff(names[0]);
    } else if (names.size() == 1) {
        head = ".BI " + Roff(names[0]) + " \" " + f.value_name + "\"";
    } else {
        head = ".BR " + Roff(names[0]);
        for (size_t i = 1; i < names.size(); ++i) head += " \", \" " + Roff(names[i]);
        if (f.value_name != nullptr) head += std::string(" \" \\fI") + f.value_name + "\\fR\"";
    }
    std::string text = f.manual;
    if (f.value == FlagValue::kNumber) {
        Replace(&text, "%range%", std::to_string(f.low) + " to " + std::to_string(f.high));
        Replace(&text, "%default%", std::to_string(FlagDefault(f)));
    }
    return ".TP\n" + head + "\n" + text + "\n";
}

std::string ManualOptions() {
    std::string out;
    for (const auto &g : kGroups) {
        out += std::string(".SS ") + g.title + "\n";
        for (const Flag &f : kFlags)
            if (f.group == g.group && f.manual != nullptr) out += ManualEntry(f);
    }
    return out;
}

// The names --fields takes: the two columns of every row, then the
// document's names (field_catalog.h).
std::vector<std::string> FieldNames() {
    std::vector<std::string> names = {"file", "status"};
    for (std::string &name : CompletionFieldNames())
        if (name != "file" && name != "status") names.push_back(std::move(name));
    return names;
}

// Words for compgen -W, wrapped.
std::string Words(const std::vector<std::string> &words, const char *indent) {
    std::string out, line;
    for (const std::string &w : words) {
        if (!line.empty() && line.size() + w.size() > 90) {
            out += line + "\n" + indent;
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += w;
    }
    return out + line;
}

// The case arm of the options whose value completes as completion does.
std::string CaseArm(FlagCompletion completion, bool numbers, const std::string &action) {
    std::string pattern;
    for (const Flag &f : kFlags) {
        const bool takes_value =
            f.value == FlagValue::kNumber || f.value == FlagValue::kText || f.value == FlagValue::kTexts;
        if (!takes_value || f.completion != completion) continue;
        if (numbers != (f.value == FlagValue::kNumber) && completion == FlagCompletion::kNone) continue;
        for (const std::string &n : Split(f.names)) pattern += (pattern.empty() ? "" : "|") + n;
    }
    if (pattern.empty()) return {};
    return "        " + pattern + ")\n" + action + "            return ;;\n";
}

std::string Completion() {
    std::vector<std::string> options;
    for (const Flag &f : kFlags)
        if (f.value != FlagValue::kPositional)
            for (const std::string &n : Split(f.names)) options.push_back(n);
    const std::vector<std::string> fields = FieldNames();
    std::string out =
        "# bash completion for movmeta, made by the build from the tool's table of\n"
        "# options (cli/flags.h): options, the values some of them take (every\n"
        "# document name for --fields), and file names (folders for -r).\n"
        "_movmeta() {\n"
        "    local cur prev\n"
        "    cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    case $prev in\n";
    out += CaseArm(FlagCompletion::kFolder, false, "            COMPREPLY=($(compgen -d -- \"$cur\"))\n");
    out += CaseArm(FlagCompletion::kFile, false, "            COMPREPLY=($(compgen -f -- \"$cur\"))\n");
    out += CaseArm(FlagCompletion::kFileId, true,
                   "            COMPREPLY=($(compgen -W '" + std::to_string(MOVMETA_FILE_QUICKTIME) + " " +
                       std::to_string(MOVMETA_FILE_MPEG4) + " " + std::to_string(MOVMETA_FILE_MPEG7) +
                       "' -- \"$cur\"))\n");
    out += CaseArm(FlagCompletion::kPropertyNames, false,
                   "            # Names after the last comma.\n"
                   "            local done=${cur%,*} part=${cur##*,} names\n"
                   "            names='" +
                       Words(fields, "                   ") +
                       "'\n"
                       "            if [[ $cur == *,* ]]; then\n"
                       "                COMPREPLY=($(compgen -P \"$done,\" -W \"$names\" -- \"$part\"))\n"
                       "            else\n"
                       "                COMPREPLY=($(compgen -W \"$names\" -- \"$cur\"))\n"
                       "            fi\n"
                       "            compopt -o nospace 2>/dev/null\n");
    out += CaseArm(FlagCompletion::kNone, true, "");
    out += CaseArm(FlagCompletion::kNone, false, "");
    out +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W '" +
        Words(options, "            ") +
        "' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "}\n"
        "complete -o filenames -F _movmeta movmeta\n";
    return out;
}

bool Write(const char *path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::cerr << "movmeta_flags_docs: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace
}  // namespace movmeta::host

int main(int argc, char **argv) {
    using namespace movmeta::host;
    if (argc != 4) {
        std::cerr << "usage: movmeta_flags_docs TEMPLATE MANUAL COMPLETION\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) {
        std::cerr << "movmeta_flags_docs: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string manual = page.str();
    Replace(&manual, "@OPTIONS@\n", ManualOptions());
    Replace(&manual, "@VERSION@", MOVMETA_VERSION);
    return Write(argv[2], manual) && Write(argv[3], Completion()) ? 0 : 1;
}
