#include <dlfcn.h>
#include <link.h>

#include "host/platform.h"
#include "read/self_location.h"

namespace movmeta::read {

std::string OwnFolder() {
    Dl_info info{};
    void *extra = nullptr;
    // Any function of this image names the file it was loaded from.
    if (dladdr1(reinterpret_cast<void *>(&OwnFolder), &info, &extra, RTLD_DL_LINKMAP) == 0) return {};
    // The static library linked into a program: the dynamic linker names
    // the program by its argv[0] (a bare name when it was found on PATH), so
    // the folder comes from the running program's own file.
    const auto *map = static_cast<const link_map *>(extra);
    if (map != nullptr && (map->l_name == nullptr || map->l_name[0] == '\0')) return movmeta::host::ExecutableDir();
    if (info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace movmeta::read
