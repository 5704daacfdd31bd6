// The command-line tool's portable entry: arguments as UTF-8 strings. The
// platform's main (platform_posix.cpp) or wmain (platform_win32.cpp) calls it.
#pragma once

namespace movmeta::host {

int Main(int argc, char **argv);

}  // namespace movmeta::host
