/*
 * Reads a small file of an ftyp and a 100-byte mdat through the whole protocol and checks the
 * exact trace: no property, one chunk break, then the end break.
 */
#include <gtest/gtest.h>

#include "tests/support/atom_builder.h"
#include "tests/support/recording_host.h"

namespace movmeta::test {

TEST(Smoke, FtypAndMdatAreSkippedWithOneBreak) {
    MemoryFile file(Cat({FileType("isom"), Atom("mdat", {Bytes(100, 7)})}));
    RecordingHost host;
    ReadResult r = ReadWholeFile(file, host);
    EXPECT_EQ(r.open_status, 0);
    // Asserted, because the next check indexes element 0.
    ASSERT_EQ(r.read_statuses.size(), 1u);
    EXPECT_EQ(r.read_statuses[0], 0);
    EXPECT_EQ(host.trace,
              (std::vector<std::string>{"PutSectionType(9,0,0)", "SetCharSet(Initial)", "PutSectionAttribute(0x8000)",
                                        "PutBreak(Chunk)", "PutBreak(End)"}));
}

}  // namespace movmeta::test
