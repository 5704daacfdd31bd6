// The files of a run: command-line arguments, --files-from lists and -r
// walks, in the order given.
#pragma once

#include <string>
#include <vector>

namespace movmeta::host {

// True for the extensions -r picks: .mov .mp4 .m4a .m4v .3gp .qt, in any case.
bool HasMovieExtension(const std::string &path);

// Appends the lines of a list file ("-": standard input), one path a line;
// empty lines are skipped and a trailing CR is dropped. False when the list
// cannot be read, with the reason in *error.
bool AppendListFile(const std::string &list, std::vector<std::string> *files, std::string *error);

// Appends the movie files below dir, sorted by path. Folders that cannot be
// read are reported in *errors, one message each; false when dir itself
// cannot be walked.
bool AppendTree(const std::string &dir, std::vector<std::string> *files, std::vector<std::string> *errors);

}  // namespace movmeta::host
