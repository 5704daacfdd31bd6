// The files of a run: command-line arguments, --files-from lists and -r
// walks, in the order given.
#pragma once

#include <string>
#include <vector>

namespace movmeta::host {

// True when the first bytes of the file identify it as a movie, as the
// tool identifies the files it reads (whatever its name or extension), or
// when it cannot be read: its read then reports why.
bool IsMovieByContent(const std::string &path);

// Appends the names of a list file ("-": standard input): one a line, empty
// lines skipped and a trailing CR dropped; with null_separated, names end
// at NUL bytes instead (as find -print0 writes them) and stand as they are.
// A line that holds a NUL byte names no file that can be opened: it is left
// out, with a message in *skipped. False when the list cannot be read, with
// the reason in *error.
bool AppendListFile(const std::string &list, bool null_separated, std::vector<std::string> *files,
                    std::vector<std::string> *skipped, std::string *error);

// Appends the movie files below dir, sorted by path: every regular file that
// IsMovieByContent takes; the others are passed over without a word. Folders that cannot be
// read are reported in *errors, one message each; false when dir itself
// cannot be walked.
bool AppendTree(const std::string &dir, std::vector<std::string> *files, std::vector<std::string> *errors);

}  // namespace movmeta::host
