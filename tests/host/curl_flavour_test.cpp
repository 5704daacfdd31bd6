// libcurl is loaded under the first name of a list that loads and has the
// easy interface. The names are tried here in a folder of the test's own:
// a name that is missing or names another library stands for a flavour
// this system does not have, and a link to the libcurl that is installed
// for the flavour it has, so no library is removed or hidden.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/http_source.h"
#include "tests/host/run_tool.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <link.h>
#endif

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;
using movmeta::host::kCurlLibraries;
using movmeta::host::ProbeCurlLibraries;

TEST(CurlFlavour, DebiansFlavoursAreTriedInTheDocumentedOrder) {
    const std::vector<std::string> names(kCurlLibraries.begin(), kCurlLibraries.end());
    EXPECT_EQ(names, (std::vector<std::string>{"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl-nss.so.4"}));
}

#if !defined(_WIN32)
// The file of the first libcurl flavour this system has, or empty.
std::string InstalledCurl() {
    for (const char *name : kCurlLibraries) {
        void *lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) continue;
        link_map *map = nullptr;
        const bool found = dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr;
        const std::string path = found ? map->l_name : "";
        dlclose(lib);
        if (!path.empty()) return path;
    }
    return {};
}

TEST(CurlFlavour, TheNextNameServesWhenAFlavourIsMissingOrNotLibcurl) {
    const std::string curl = InstalledCurl();
    if (curl.empty()) GTEST_SKIP() << "no libcurl flavour installed";
    const std::string dir = MakeTempDir("curl-flavours");
    const std::string missing = dir + "/libcurl.so.4", gnutls = dir + "/libcurl-gnutls.so.4";
    const std::string other = dir + "/libcurl-nss.so.4";
    fs::create_symlink(curl, gnutls);
    fs::create_symlink(MOVMETA_HALVET_PATH, other);  // a library, but not libcurl
    const struct {
        std::vector<std::string> names;
        std::string loaded;
    } cases[] = {
        {{missing, gnutls}, gnutls},
        {{other, gnutls}, gnutls},
        {{missing, other, gnutls}, gnutls},
        {{gnutls, missing}, gnutls},
    };
    for (const auto &c : cases) {
        std::string message;
        EXPECT_EQ(ProbeCurlLibraries(c.names, &message), c.loaded) << message;
    }
    fs::remove_all(dir);
}

TEST(CurlFlavour, WithNoFlavourTheMessageNamesEveryNameTried) {
    const std::string dir = MakeTempDir("no-curl");
    const std::string a = dir + "/libcurl.so.4", b = dir + "/libcurl-gnutls.so.4", c = dir + "/libcurl-nss.so.4";
    fs::create_symlink(MOVMETA_HALVET_PATH, c);
    std::string message;
    EXPECT_EQ(ProbeCurlLibraries({a, b, c}, &message), "");
    EXPECT_EQ(message.rfind("HTTP needs libcurl, and none of " + a + ", " + b + ", " + c + " could be loaded (", 0), 0u)
        << message;
    EXPECT_NE(message.find(a), std::string::npos);  // why the first failed: the loader's words name it
    fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace movmeta::test
