// The command-line tool's portable entry: arguments as UTF-8 strings. The
// entry point (entry.cpp: main, or wmain on Windows) calls it.
#pragma once

namespace movmeta::host {

int Main(int argc, char **argv);

}  // namespace movmeta::host
