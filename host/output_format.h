// Writing results: readable text, one JSON document per file, or JSON lines.
#pragma once

#include <cstdio>
#include <string>

#include "host/file_result.h"

namespace movmeta::host {

enum class OutputMode { kText, kJson, kJsonLines };

// A property's value as text: the text itself, the number in decimal, the
// date in ISO 8601 UTC, a real in its shortest decimal form (with " s" for
// a duration).
std::string PropertyValueText(const Property &p);

// Text for one line: control characters and backslashes escaped (\n, \t,
// \r, \\, \xNN), so one property stays on one line.
std::string EscapeForLine(const std::string &s);

// The JSON document of one file (compact when indent < 0).
std::string FileJson(const FileResult &r, int indent);
// The same document built as an nlohmann DOM and dumped: the reference that
// FileJson's direct writer reproduces byte for byte, reals aside: the
// writer gives their shortest form, the DOM the same value in nlohmann's.
std::string FileJsonDom(const FileResult &r, int indent);

class OutputWriter {
public:
    OutputWriter(std::FILE *out, OutputMode mode, bool many_files) : out_(out), mode_(mode), many_(many_files) {}
    // Writes one file's result. Text mode writes nothing for a file that
    // failed before any property (its error goes to standard error).
    void Write(const FileResult &r);

private:
    std::FILE *out_;
    OutputMode mode_;
    bool many_;
    bool first_ = true;
    std::string line_;
};

}  // namespace movmeta::host
