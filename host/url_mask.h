// The password of a URL (scheme://user:password@host/...) is never shown:
// every name and message that may hold a URL passes through here before it
// is written out, so that user:***@host stands in its place.
#pragma once

#include <string>

namespace movmeta::host {

// Replaces the password of every URL in *text by "***": the characters
// between the first ':' of its user information and the '@' that ends it
// (the last '@' of the authority, which runs from "://" to the first '/',
// '?' or '#'). A text without "://" is left as it is, without a copy.
void MaskUrlPasswords(std::string *text);

}  // namespace movmeta::host
