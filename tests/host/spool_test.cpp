// The spool of a stream: its bytes read back at any offset, from memory or,
// past kMemoryBytes, from its temporary file, and never more than its limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/spool.h"

namespace movmeta::test {
namespace {

using movmeta::host::Spool;

// The byte at offset of the stream the tests spool: no two neighbouring
// blocks alike, so a read from the wrong place shows.
unsigned char ByteAt(uint64_t offset) { return static_cast<unsigned char>((offset * 2654435761u) >> 13); }

// Appends bytes [from, to) of the stream in pieces of at most piece bytes.
bool AppendRange(Spool *spool, uint64_t from, uint64_t to, size_t piece) {
    std::vector<unsigned char> buf(piece);
    for (uint64_t at = from; at < to; at += piece) {
        const size_t n = to - at < piece ? static_cast<size_t>(to - at) : piece;
        for (size_t i = 0; i < n; ++i) buf[i] = ByteAt(at + i);
        if (!spool->Append(buf.data(), n)) return false;
    }
    return true;
}

// Reads count bytes at offset and checks them against the stream.
::testing::AssertionResult ReadsBack(Spool *spool, int64_t offset, size_t count, size_t expect) {
    std::vector<unsigned char> buf(count + 1);
    std::string error;
    const int64_t got = Spool::ReadAt(spool, offset, buf.data(), count, &error);
    if (got != static_cast<int64_t>(expect))
        return ::testing::AssertionFailure()
               << "read " << got << " at " << offset << ", not " << expect << " " << error;
    for (size_t i = 0; i < expect; ++i)
        if (buf[i] != ByteAt(static_cast<uint64_t>(offset) + i))
            return ::testing::AssertionFailure() << "byte " << offset + static_cast<int64_t>(i) << " differs";
    return ::testing::AssertionSuccess();
}

TEST(Spool, BytesReadBackAtAnyOffsetInMemoryAndPastIt) {
    Spool spool;
    // Small enough for memory, then past it into the temporary file, then a
    // short one again after a reset: each reads back what was appended.
    for (const uint64_t total : {uint64_t{100000}, uint64_t{Spool::kMemoryBytes} + 300000, uint64_t{5000}}) {
        spool.Reset(0);
        ASSERT_TRUE(AppendRange(&spool, 0, total, 65536)) << spool.error();
        ASSERT_EQ(spool.size(), total);
        const int64_t end = static_cast<int64_t>(total);
        EXPECT_TRUE(ReadsBack(&spool, 0, 4096, 4096));
        EXPECT_TRUE(ReadsBack(&spool, end - 10, 4096, 10));  // the end: fewer bytes
        EXPECT_TRUE(ReadsBack(&spool, end, 4096, 0));        // past it: none
        EXPECT_TRUE(ReadsBack(&spool, end / 2 - 1000, 2000, 2000));
        EXPECT_TRUE(ReadsBack(&spool, 1, 7, 7));  // backwards after forwards
        if (total > Spool::kMemoryBytes) {
            EXPECT_TRUE(ReadsBack(&spool, static_cast<int64_t>(Spool::kMemoryBytes) - 3, 6, 6));
        }
    }
}

TEST(Spool, NothingPastTheLimitIsKept) {
    Spool spool;
    spool.Reset(1000);
    EXPECT_TRUE(AppendRange(&spool, 0, 600, 600));
    EXPECT_TRUE(spool.Fits(400));
    EXPECT_FALSE(spool.over_limit());
    EXPECT_FALSE(AppendRange(&spool, 600, 1001, 401));  // one byte too many
    EXPECT_TRUE(spool.over_limit());
    EXPECT_EQ(spool.size(), 600u);
    EXPECT_TRUE(ReadsBack(&spool, 0, 1000, 600));
    // A length known beforehand is judged before any byte comes.
    spool.Reset(1000);
    EXPECT_TRUE(spool.Fits(1000));
    EXPECT_FALSE(spool.Fits(1001));
    EXPECT_TRUE(spool.over_limit());
    EXPECT_FALSE(AppendRange(&spool, 0, 1, 1));
    // Without a limit, the memory's bound is no limit.
    spool.Reset(0);
    EXPECT_TRUE(spool.Fits(uint64_t{1} << 62));
    EXPECT_TRUE(AppendRange(&spool, 0, Spool::kMemoryBytes + 1, 1 << 20)) << spool.error();
}

}  // namespace
}  // namespace movmeta::test
