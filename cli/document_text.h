// The text output of a file's document, for people: the file's facts, its
// tags, then each track (with its tags), its chapters and covers, one
// "name: value" a line, each group under a line that names it ("tags:",
// "tracks.0:", "chapters:"), indented two spaces. Seconds show to the
// millisecond and rates to three decimals, with their unit ("0.4 s",
// "29.97 fps"); other reals in their shortest form. Texts are escaped as
// the tool escapes every line (EscapeForLine). The file's name, status,
// error and warnings are not among the lines: the name heads a file's lines
// when several are read, and its error and warnings go to standard error.
#pragma once

#include <string>

#include "cli/field_selection.h"
#include "host/document.h"
#include "host/file_result.h"

namespace movmeta::host {

// A real for people: rounded to three decimals, trailing zeros dropped
// ("0.4", "29.97", "1800"); "nan", "inf" or "-inf" where there is no number.
std::string RoundedReal(double v);

// Appends the lines of doc to out, each after indent spaces. With a
// selection, the chosen names alone, in their order ("tags.title: x");
// with properties ([first, last) not empty), the filter's property list
// under "properties:", one "name[language]: value" a line as the filter
// gave it.
void AppendDocumentText(const Document &doc, const FieldSelection &fields, const Property *first, const Property *last,
                        size_t indent, std::string *out);

}  // namespace movmeta::host
