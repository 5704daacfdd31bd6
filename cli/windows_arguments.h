// Options written Windows' way ("/json", "/buffer-kb:8") beside paths that
// begin with '/' ("/c/movies/a.mov" under a POSIX-like shell on Windows).
// An argument beginning with '/' that names an existing file is a file;
// any other is an option, rewritten in the form the parser takes ("--json",
// "--buffer-kb=8"; "/q" as "-q"). Arguments after "--" stand as they are.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace movmeta::host {

using FileExists = std::function<bool(const std::string &path)>;

// args[0] is the program and stands as it is.
std::vector<std::string> RewriteWindowsStyleOptions(const std::vector<std::string> &args, const FileExists &exists);

// True when path (UTF-8) names something that exists.
bool PathExists(const std::string &path);

}  // namespace movmeta::host
