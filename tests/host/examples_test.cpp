// The sample movie of README's first command: movmeta prints what
// examples/sample.expected.txt shows.
#include <gtest/gtest.h>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

TEST(Examples, SampleMoviePrintsTheDocumentedText) {
    const std::string dir = std::string(MOVMETA_SOURCE_DIR) + "/examples";
    const ToolRun r = RunTool({dir + "/sample.mov"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadFileBytes(dir + "/sample.expected.txt"));
}

}  // namespace
}  // namespace movmeta::test
