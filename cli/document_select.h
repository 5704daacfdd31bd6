// Parts of a document as documents of their own: the members --fields
// chooses (the JSON outputs' selection) and one member's subtree (a table
// cell that holds an object).
#pragma once

#include <string_view>

#include "cli/field_selection.h"
#include "host/document.h"

namespace movmeta::host {

// Appends the node at index i of from, with its members, to *to under key.
void CopyNode(const Document &from, size_t i, std::string_view key, Document *to);

// The document of --fields in JSON: the file's name, status, format, file
// id, warnings and error as the document has them, then each chosen name
// the document holds, under that name as given ("tags.title": "x",
// "video.codec": "H.264"), in the order given.
void SelectFields(const Document &doc, const FieldSelection &fields, Document *out);

}  // namespace movmeta::host
