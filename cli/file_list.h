// The files of a run: command-line arguments, --files-from lists and -r
// walks, in the order given.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace movmeta::host {

// The longest name a list line may hold, in bytes: a longer line cannot
// name a file. POSIX: PATH_MAX, which counts the terminating NUL. Windows:
// 32,767 UTF-16 units (a path in the \\?\ form), each at most 3 bytes of
// UTF-8 (MinGW's PATH_MAX is the 260 of the old API).
#if defined(_WIN32)
constexpr size_t kMaxListNameBytes = 32767 * 3;
#elif defined(PATH_MAX)
constexpr size_t kMaxListNameBytes = PATH_MAX - 1;
#else
constexpr size_t kMaxListNameBytes = 4095;
#endif
// The first bytes of a line too long to be a name that its message shows.
constexpr size_t kLongLineShownBytes = 40;

// True when the first bytes of the file identify it as a movie, as the
// tool identifies the files it reads (whatever its name or extension), or
// when it cannot be read: its read then reports why.
bool IsMovieByContent(const std::string &path);

// Appends the names of a list file ("-": standard input): one a line, empty
// lines skipped and a trailing CR dropped; with null_separated, names end
// at NUL bytes instead (as find -print0 writes them) and stand as they are.
// A line that holds a NUL byte, or more than kMaxListNameBytes bytes, names
// no file that can be opened: it is left out, with a message in *skipped
// (for a long line, its length and first bytes). Of a line, at most
// kMaxListNameBytes + 1 bytes are held: the rest of a longer one is read and
// dropped. False when the list cannot be read, with
// the reason in *error.
bool AppendListFile(const std::string &list, bool null_separated, std::vector<std::string> *files,
                    std::vector<std::string> *skipped, std::string *error);

// Appends the movie files below dir, sorted by path: every regular file that
// IsMovieByContent takes; the others are passed over without a word. Folders that cannot be
// read are reported in *errors, one message each; false when dir itself
// cannot be walked.
bool AppendTree(const std::string &dir, std::vector<std::string> *files, std::vector<std::string> *errors);

}  // namespace movmeta::host
