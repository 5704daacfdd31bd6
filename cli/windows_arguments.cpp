/*
 * Rewrites slash options in one pass that keeps the arguments' order, with the caller's existence
 * test deciding between path and option.
 */
#include "cli/windows_arguments.h"

#include <filesystem>
#include <system_error>

namespace movmeta::host {

std::vector<std::string> RewriteWindowsStyleOptions(const std::vector<std::string> &args, const FileExists &exists) {
    std::vector<std::string> out;
    out.reserve(args.size());
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // The tests short-circuit, so exists is asked only about arguments of two or more
        // characters that begin with '/'; a lone "/" passes through.
        if (i == 0 || options_end || arg.size() < 2 || arg[0] != '/' || exists(arg)) {
            options_end = options_end || (i != 0 && arg == "--");
            out.push_back(arg);
            continue;
        }
        // "/name" or "/name:value": one letter is a short option.
        const size_t colon = arg.find(':');
        // In "/buffer-kb:8" colon is 10, so the name is the 9 characters after the slash.
        const std::string name = arg.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
        std::string rewritten = (name.size() == 1 ? "-" : "--") + name;
        if (colon != std::string::npos) {
            if (name.size() == 1) {
                // A short option's value becomes an argument of its own: "/q:8" gives "-q", "8".
                out.push_back(rewritten);
                out.push_back(arg.substr(colon + 1));
                continue;
            }
            // Only the first colon separates: "/out:c:/a" gives "--out=c:/a".
            rewritten += '=' + arg.substr(colon + 1);
        }
        out.push_back(std::move(rewritten));
    }
    return out;
}

bool PathExists(const std::string &path) {
    std::error_code ec;
    // With ec passed, a failed lookup returns false instead of throwing filesystem_error.
    return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

}  // namespace movmeta::host
