#include <dlfcn.h>

#include "read/self_location.h"

namespace movmeta::read {

std::string OwnFolder() {
    Dl_info info{};
    // Any function of this image names the file it was loaded from.
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace movmeta::read
