// The tool's entry point, in a file of its own so that the platform layer
// can go into the read library, which has no main. On Windows the command
// line arrives as UTF-16 (wmain) and goes on to Main as UTF-8.
#include "cli/cli.h"
#include "host/platform.h"

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>
#include <vector>

int wmain(int argc, wchar_t **argv) {
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(movmeta::host::Utf8FromWide(argv[i], wcslen(argv[i])));
    std::vector<char *> ptrs;
    for (std::string &a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    _setmode(_fileno(stdout), _O_BINARY);
    return movmeta::host::Main(argc, ptrs.data());
}

#else

int main(int argc, char **argv) { return movmeta::host::Main(argc, argv); }

#endif
