// A host that brings its own halvet (host_halvet.c: libhalvet.so without a
// soname, as a host builds it from the binary interface) and the filter
// copied beside it: the filter loads, and it is the host's halvet that it
// asks for the read buffer and that the host's options reach, not the
// halvet of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "movmeta/host.h"
#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

namespace fs = std::filesystem;

TEST(HostHalvet, TheFilterBesideAHostsOwnHalvetAsksThatOne) {
    const std::string dir = MakeTempDir("host-halvet");
    fs::copy_file(MOVMETA_HOST_HALVET_PATH, dir + "/" MOVMETA_HALVET_FILE);
    const std::string filter = dir + "/" MOVMETA_FILTER_FILE;
    fs::copy_file(MOVMETA_FILTER_PATH, filter);
    const std::string sample = std::string(MOVMETA_EXAMPLES_DIR) + "/sample.mov";
    struct Case {
        const char *name;
        std::string exe;
        std::vector<std::string> args;
        std::string out;               // a part of standard output
        std::vector<std::string> err;  // parts of standard error, the host halvet's lines
    };
    const std::vector<Case> cases = {
        // A host that loads nothing but the filter: the filter's own import
        // brings the host's halvet in, whose read buffer is 1 KB.
        {"the example host",
         MOVMETA_MINIMAL_HOST_PATH,
         {filter, sample},
         "187: Sample movie for movmeta\n",
         {"host halvet: UTGetGlobalOption(112) answered 1\n"}},
        // The tool sets the buffer through the filter's halvet and the
        // filter reads it back from there.
        {"the tool with --buffer-kb",
         MOVMETA_CLI_PATH,
         {"--filter", filter, "--buffer-kb", "2", "--json", sample},
         "\"title\": \"Sample movie for movmeta\"",
         {"host halvet: UTSetGlobalOption(112, 4 bytes)\n", "host halvet: UTGetGlobalOption(112) answered 2\n"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const ToolRun r = RunTool(k.args, {}, k.exe);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(k.out), std::string::npos) << r.out;
        for (const std::string &line : k.err) EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace movmeta::test
