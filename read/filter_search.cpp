#include "read/filter_search.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/filter_loader.h"
#include "host/platform.h"
#include "read/self_location.h"

namespace movmeta::read {
namespace {

// The variable's value in UTF-8; empty when it is not set.
std::string Variable(const char *name) {
#if defined(_WIN32)
    std::wstring wide(name, name + std::char_traits<char>::length(name));  // the name is ASCII
    const wchar_t *value = _wgetenv(wide.c_str());
    return value != nullptr ? movmeta::host::Utf8FromWide(value, std::char_traits<wchar_t>::length(value))
                            : std::string();
#else
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
#endif
}

bool Exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

}  // namespace

FilterSearch FindFilter() {
    FilterSearch search;
    // A variable that is set decides alone: a file it names that is missing
    // is reported, not passed over for another filter.
    const std::string named = Variable(kFilterVariable);
    if (!named.empty()) {
        search.path = named;
        search.looked.push_back(named);
        search.from_variable = true;
        return search;
    }
    // Beside this library's image (the shared library's folder, or the
    // program that linked the static one), then beside the program and in
    // its prefix's library folder (bin/../lib, as the tool looks).
    const std::string own = OwnFolder();
    if (!own.empty()) search.looked.push_back(own + "/" + movmeta::host::FilterLibraryFileName());
    for (const std::string &p : movmeta::host::FilterLibrary::SearchPaths())
        if (std::find(search.looked.begin(), search.looked.end(), p) == search.looked.end()) search.looked.push_back(p);
    for (const std::string &p : search.looked) {
        if (Exists(p)) {
            search.path = p;
            break;
        }
    }
    return search;
}

}  // namespace movmeta::read
