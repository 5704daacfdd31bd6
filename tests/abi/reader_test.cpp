// The buffered reader's host-call pattern, its seeks on the 64-bit and the
// 32-bit routines, end-of-data values, and ReadAtomHeader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "io/atom_header.h"
#include "io/reader.h"
#include "tests/abi/abi_fixture.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

using Log = std::vector<std::string>;

// The bytes i * 7 alone would repeat every 256 positions, so data read from a wrong buffer could
// look right. The i / 251 term shifts each round: byte 0 is 0, byte 256 is 1 and byte 1024 is 4,
// so neighbouring 1 KB buffers differ at every offset.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return b;
}

// A reader with a 1 KB buffer over bytes in memory.
struct TestReader {
    // The order of the members counts: the option has to be set and the file built before the
    // constructor body calls ReaderCreate, which takes its capacity from the option. The
    // destructor body releases the reader while both still exist.
    BufferOption option;
    MemoryFile file;
    BufferedReader *r = nullptr;

    explicit TestReader(Bytes bytes, bool wide = true, uint32_t kb = 1) : option(kb), file(std::move(bytes), wide) {
        r = ReaderCreate(file.Io());
    }
    ~TestReader() {
        if (r != nullptr) ReaderDestroy(r, nullptr);
    }
    // The host calls that fn makes.
    Log Calls(const std::function<void()> &fn) {
        // Earlier calls are dropped first, so the result holds just what fn caused and can be
        // compared as a whole list.
        file.log.clear();
        fn();
        return file.log;
    }
    // The values are 16 bits wide so that kEndOfData stays distinct from every byte, 0xFF
    // included.
    std::vector<uint16_t> ReadBytes(size_t n) {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(ReadByte(r));
        return out;
    }
};

// What ReadBytes should return for n reads starting at from. Positions past the data give
// kEndOfData: with 5 bytes, from 3 and n 4, the result is data[3], data[4] and two kEndOfData.
std::vector<uint16_t> Expect(const Bytes &data, size_t from, size_t n) {
    std::vector<uint16_t> out;
    for (size_t i = from; i < from + n; ++i) out.push_back(i < data.size() ? data[i] : kEndOfData);
    return out;
}

// ---- Refill ----------------------------------------------------------------

TEST(Reader, FreshReaderStandsAtZeroAndCreationCallsNoHost) {
    TestReader t(Pattern(10));
    ASSERT_NE(t.r, nullptr);
    EXPECT_EQ(ReaderTell(t.r), 0);
    EXPECT_EQ(t.file.count.Total(), 0u);
    EXPECT_EQ(t.r->remaining, 0);
    EXPECT_EQ(t.r->valid, 0u);
    EXPECT_EQ(t.r->buffer_pos, 0);
}

struct FirstReadCase {
    const char *name;
    bool wide;
    int64_t host_pos;  // where the host's file object stands
    Log calls;
};
void PrintTo(const FirstReadCase &c, std::ostream *os) { *os << c.name; }

class FirstRead : public ::testing::TestWithParam<FirstReadCase> {};

// A fresh reader stands at 0 wherever the host's file object is. The refill compares the two
// positions and seeks only when they differ, so a host at 700 costs one extra call and the byte
// read is data[0] in every case.
TEST_P(FirstRead, AsksThePositionSeeksOnlyIfElsewhereAndReadsCapacity) {
    const FirstReadCase &c = GetParam();
    const Bytes data = Pattern(3000);
    TestReader t(data, c.wide);
    t.file.pos = c.host_pos;
    uint16_t b = 0;
    EXPECT_EQ(t.Calls([&] { b = ReadByte(t.r); }), c.calls);
    EXPECT_EQ(b, data[0]);
    EXPECT_EQ(ReaderTell(t.r), 1);
    EXPECT_EQ(t.r->valid, 1024u);
    // The refill brought in 1024 bytes and ReadByte took one of them.
    EXPECT_EQ(t.r->remaining, 1023);
}

// The log writes a seek as whence, then offset, so seek64(0,0) is an absolute seek to the start.
INSTANTIATE_TEST_SUITE_P(
    Routines, FirstRead,
    ::testing::Values(
        FirstReadCase{"wide_at_0", true, 0, {"get_info(24)", "tell64", "read(1024)"}},
        FirstReadCase{"wide_elsewhere", true, 700, {"get_info(24)", "tell64", "seek64(0,0)", "read(1024)"}},
        FirstReadCase{"narrow_at_0", false, 0, {"get_info(24)", "tell", "read(1024)"}},
        FirstReadCase{"narrow_elsewhere", false, 700, {"get_info(24)", "tell", "seek(0,0)", "read(1024)"}}),
    [](const auto &p) { return std::string(p.param.name); });

// 3000 bytes take three refills of 1024, 1024 and 952 bytes. No seek appears, because each read
// leaves the host exactly where the next refill wants to start.
TEST(Reader, SequentialReadingCostsOneTellAndOneReadPerBuffer) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        const Bytes data = Pattern(3000);
        TestReader t(data, wide);
        const std::string tell = wide ? "tell64" : "tell";
        const Log per_buffer = {"get_info(24)", tell, "read(1024)"};
        std::vector<uint16_t> got;
        Log calls = t.Calls([&] { got = t.ReadBytes(3000); });
        EXPECT_EQ(got, Expect(data, 0, 3000));
        EXPECT_EQ(calls, (Log{per_buffer[0], per_buffer[1], per_buffer[2], per_buffer[0], per_buffer[1], per_buffer[2],
                              per_buffer[0], per_buffer[1], per_buffer[2]}));
        EXPECT_EQ(ReaderTell(t.r), 3000);
        // The last refill still asked for 1024 bytes but got the 952 left in the file.
        EXPECT_EQ(t.r->valid, 3000u - 2048u);
        EXPECT_EQ(t.r->remaining, 0);
        // Bytes served from the buffer call no host routine.
        TestReader u(data, wide);
        ReadByte(u.r);
        // One byte is already taken, so 1023 more use up the buffer without a refill; a 1024th
        // would call the host.
        EXPECT_EQ(u.Calls([&] { got = u.ReadBytes(1023); }), Log{});
        EXPECT_EQ(got, Expect(data, 1, 1023));
    }
}

// A limited refill asks for that many bytes, once; the refill after it asks
// for the whole buffer again, right after them.
TEST(Reader, LimitedRefillAsksForThatManyBytesOnce) {
    const Bytes data = Pattern(3000);
    TestReader t(data);
    // The buffer is empty and the seek misses it, so the limit set next applies to the very next
    // read.
    ReaderSeek(t.r, 2000, 0);
    EXPECT_TRUE(ReaderBufferEmpty(t.r));
    ReaderLimitNextRefill(t.r, 8);
    std::vector<uint16_t> got;
    // Bytes 2000 to 2007 come from the limited refill. The ninth, at 2008, needs a new one, which
    // is back to 1024 and needs no seek.
    EXPECT_EQ(t.Calls([&] { got = t.ReadBytes(9); }),
              (Log{"get_info(24)", "tell64", "read(8)", "get_info(24)", "tell64", "read(1024)"}));
    EXPECT_EQ(got, Expect(data, 2000, 9));
    EXPECT_FALSE(ReaderBufferEmpty(t.r));
    // A limit above the buffer's capacity asks for the capacity.
    ReaderSeek(t.r, 100, 0);
    ReaderLimitNextRefill(t.r, 1 << 20);
    EXPECT_EQ(t.Calls([&] { got = t.ReadBytes(1); }), (Log{"get_info(24)", "tell64", "read(1024)"}));
}

TEST(Reader, RefillFindsTheHostMovedAndSeeksBack) {
    const Bytes data = Pattern(3000);
    TestReader t(data);
    // Uses up the first buffer, so the next byte has to come from a refill at 1024.
    t.ReadBytes(1024);
    t.file.pos = 5;  // the host used its file object meanwhile
    std::vector<uint16_t> got;
    // The host reports 5 where the reader expects 1024. Without the position check the refill
    // would return bytes from offset 5 as if they were at 1024.
    EXPECT_EQ(t.Calls([&] { got = t.ReadBytes(1); }), (Log{"get_info(24)", "tell64", "seek64(0,1024)", "read(1024)"}));
    EXPECT_EQ(got, Expect(data, 1024, 1));
}

// End of data is not remembered. With the buffer empty each ReadByte refills again, gets no bytes
// and leaves the position at 5, so a file that grows meanwhile could be read further.
TEST(Reader, EndOfDataAsksTheHostAgainAtEveryRead) {
    for (bool wide : {true, false}) {
        const Bytes data = Pattern(5);
        TestReader t(data, wide);
        EXPECT_EQ(t.ReadBytes(5), Expect(data, 0, 5));
        for (int i = 0; i < 3; ++i) {
            // Sampled in each round, so exactly one more host read is demanded for each ReadByte.
            const uint64_t reads = t.file.count.reads;
            EXPECT_EQ(ReadByte(t.r), kEndOfData);
            EXPECT_EQ(t.file.count.reads, reads + 1);
            EXPECT_EQ(ReaderTell(t.r), 5);
            EXPECT_EQ(t.r->valid, 0u);
            EXPECT_EQ(t.r->remaining, 0);
            EXPECT_EQ(t.r->buffer_pos, 5);
        }
    }
}

// A failed read gives the caller the same kEndOfData as a real end. The position stays at 0 and
// nothing counts as buffered, so the retry returns data[0] and loses no byte.
TEST(Reader, FailingReadIsEndOfDataAndTheNextReadRetries) {
    const Bytes data = Pattern(100);
    TestReader t(data);
    t.file.fail_read_at = 1;
    EXPECT_EQ(ReadByte(t.r), kEndOfData);
    EXPECT_EQ(ReaderTell(t.r), 0);
    EXPECT_EQ(t.r->valid, 0u);
    EXPECT_EQ(t.ReadBytes(3), Expect(data, 0, 3));
}

// The host stands at 50 and refuses to go to 0. Reading anyway would deliver the bytes from 50 as
// those at 0, so the refill stops before the read.
TEST(Reader, FailingRefillSeekIsEndOfDataWithoutARead) {
    const Bytes data = Pattern(100);
    TestReader t(data);
    t.file.pos = 50;
    t.file.fail_seek_at = 1;
    uint16_t b = 0;
    EXPECT_EQ(t.Calls([&] { b = ReadByte(t.r); }), (Log{"get_info(24)", "tell64", "seek64(0,0)"}));
    EXPECT_EQ(b, kEndOfData);
    EXPECT_EQ(ReaderTell(t.r), 0);
    EXPECT_EQ(t.ReadBytes(2), Expect(data, 0, 2));  // the next refill seeks again, and now succeeds
}

TEST(Reader, HostClaimingMoreThanAskedIsNotTrustedBeyondTheBuffer) {
    // read() may not claim more than count; if it does, the reader keeps to its buffer.
    const Bytes data = Pattern(4000);
    TestReader t(data);
    // Replaces the host's read routine with one that delivers the right bytes but reports 100 too
    // many: 1124 for a request of 1024.
    t.file.read = [](HostIo *f, void *buf, uint32_t count, uint32_t *got) -> int32_t {
        auto *m = static_cast<MemoryFile *>(f);
        const auto n = static_cast<uint32_t>(std::min<int64_t>(static_cast<int64_t>(m->data.size()) - m->pos, count));
        std::memcpy(buf, m->data.data() + m->pos, n);
        m->pos += n;
        *got = n + 100;
        return 0;
    };
    EXPECT_EQ(ReadByte(t.r), data[0]);
    // A valid count of 1124 would let later ReadByte calls run past the end of the 1024-byte
    // block.
    EXPECT_LE(t.r->valid, t.r->capacity);
}

// ---- EndOfData in the big-endian reads -----------------------------------------

struct BigEndianCase {
    const char *name;
    Bytes data;
    bool u32;
    int64_t value;
};
void PrintTo(const BigEndianCase &c, std::ostream *os) { *os << c.name; }

class BigEndian : public ::testing::TestWithParam<BigEndianCase> {};

// A missing byte is added as -1 at its place, so it also borrows from the bytes above it. One byte
// 0x41 read as 16 bits is 0x41 * 256 - 1 = 16639, and no data at all gives -256 - 1 = -257.
TEST_P(BigEndian, CountsMissingBytesAsMinusOne) {
    const BigEndianCase &c = GetParam();
    TestReader t(c.data);
    if (c.u32) {
        EXPECT_EQ(ReadU32BE(t.r), static_cast<uint32_t>(c.value));
    } else {
        EXPECT_EQ(ReadU16BE(t.r), static_cast<int32_t>(c.value));
    }
}

// In 32 bits the same sum wraps: 01 02 03 with the last byte missing is 0x01020300 - 1 =
// 0x010202FF, and four missing bytes are 0 - 0x01010101 = 0xFEFEFEFF.
INSTANTIATE_TEST_SUITE_P(Values, BigEndian,
                         ::testing::Values(BigEndianCase{"u16_ffff", {0xFF, 0xFF}, false, 65535},
                                           BigEndianCase{"u16_0102", {0x01, 0x02}, false, 0x0102},
                                           BigEndianCase{"u16_41_end", {0x41}, false, 16639},
                                           BigEndianCase{"u16_missing", {}, false, -257},
                                           BigEndianCase{"u32_value", {0xDE, 0xAD, 0xBE, 0xEF}, true, 0xDEADBEEF},
                                           BigEndianCase{"u32_missing", {}, true, 0xFEFEFEFF},
                                           BigEndianCase{"u32_three", {0x01, 0x02, 0x03}, true, 0x010202FF},
                                           BigEndianCase{"u32_one", {0x80}, true, 0x7FFEFEFF}),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- Seeking -----------------------------------------------------------------

TEST(ReaderSeek, InsideTheBufferCallsOnlyGetInfo) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        const Bytes data = Pattern(3000);
        TestReader t(data, wide);
        // Fills the buffer with positions 0 to 1023; every target below lies in that range.
        t.ReadBytes(100);
        struct Step {
            int64_t offset;
            uint16_t whence;
            int64_t at;
        };
        // Each step starts from the position the one before it reached: -5 with whence 1 goes from
        // 1023 to 1018, and the last step goes from 500 to 0. Whence 3 counts as absolute, so 500
        // does not add to 1018.
        for (const Step s : {Step{10, 0, 10}, Step{0, 0, 0}, Step{1023, 0, 1023}, Step{-5, 1, 1018}, Step{500, 3, 500},
                             Step{-500, 1, 0}}) {
            uint16_t status = 1;
            EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, s.offset, s.whence); }), Log{"get_info(24)"});
            EXPECT_EQ(status, kOk);
            EXPECT_EQ(ReaderTell(t.r), s.at);
            // A hit only moves the cursor inside the buffer: at 1018, 6 of the 1024 bytes remain.
            EXPECT_EQ(t.r->remaining, 1024 - s.at);
            std::vector<uint16_t> got;
            EXPECT_EQ(t.Calls([&] { got = t.ReadBytes(1); }), Log{}) << "served from the buffer";
            EXPECT_EQ(got, Expect(data, static_cast<size_t>(s.at), 1));
            // The read above moved one byte on; going back keeps the next relative step counting
            // from s.at.
            ReaderSeek(t.r, s.at, 0);
        }
    }
}

TEST(ReaderSeek, ToExactlyTheBufferEndIsAMiss) {
    for (bool wide : {true, false}) {
        const Bytes data = Pattern(3000);
        TestReader t(data, wide);
        t.ReadBytes(10);
        uint16_t status = 1;
        // The buffer covers 0 to 1023, so 1024 is one past it. The reader seeks the host although
        // it already stands at 1024, and drops the buffer.
        EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 1024, 0); }),
                  (Log{"get_info(24)", wide ? "seek64(0,1024)" : "seek(0,1024)"}));
        EXPECT_EQ(status, kOk);
        EXPECT_EQ(t.r->valid, 0u);
        EXPECT_EQ(t.r->remaining, 0);
        EXPECT_EQ(ReaderTell(t.r), 1024);
        std::vector<uint16_t> got;
        EXPECT_EQ(t.Calls([&] { got = t.ReadBytes(1); }),
                  (Log{"get_info(24)", wide ? "tell64" : "tell", "read(1024)"}));  // the host stands there already
        EXPECT_EQ(got, Expect(data, 1024, 1));
    }
}

TEST(ReaderSeek, BeforeTheBufferIsAMiss) {
    const Bytes data = Pattern(3000);
    TestReader t(data);
    // The refill after this seek makes the buffer start at 1500, so 1499 misses it by one byte.
    ReaderSeek(t.r, 1500, 0);
    t.ReadBytes(1);
    uint16_t status = 1;
    EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 1499, 0); }), (Log{"get_info(24)", "seek64(0,1499)"}));
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(t.ReadBytes(2), Expect(data, 1499, 2));
}

// A refused seek is reported, yet the reader's position becomes the target and the buffer is
// dropped. A caller that ignores kSeekFailed therefore does not read old bytes from the former
// place.
TEST(ReaderSeek, FailedSeekLeavesThePositionAtTheTarget) {
    for (bool wide : {true, false}) {
        const Bytes data = Pattern(3000);
        TestReader t(data, wide);
        t.ReadBytes(10);
        t.file.refuse_seek = [](uint16_t, int64_t off) { return off == 2500; };
        EXPECT_EQ(ReaderSeek(t.r, 2500, 0), kSeekFailed);
        EXPECT_EQ(ReaderTell(t.r), 2500);
        EXPECT_EQ(t.r->valid, 0u);
        EXPECT_EQ(t.r->remaining, 0);
        // The next refill tries to reach the target again.
        uint16_t b = 0;
        // The host still stands at 1024, not 2500, so the refill seeks, is refused again and gives
        // end of data without a read.
        EXPECT_EQ(t.Calls([&] { b = ReadByte(t.r); }),
                  (Log{"get_info(24)", wide ? "tell64" : "tell", wide ? "seek64(0,2500)" : "seek(0,2500)"}));
        EXPECT_EQ(b, kEndOfData);
        t.file.refuse_seek = nullptr;
        EXPECT_EQ(t.ReadBytes(1), Expect(data, 2500, 1));
    }
}

// The reader does not know the length. It sends the host to the end, asks where that is, and then
// treats the answer as an absolute target. 3000 is outside the empty buffer, hence the third call.
TEST(ReaderSeek, FromTheEndYieldsTheLength) {
    const Bytes data = Pattern(3000);
    TestReader t(data);
    uint16_t status = 1;
    EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 0, 2); }),
              (Log{"get_info(24)", "seek64(2,0)", "tell64", "seek64(0,3000)"}));
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(ReaderTell(t.r), 3000);
    // From the end into the buffered range: a hit after the host's seek and tell.
    ReaderSeek(t.r, 2500, 0);
    t.ReadBytes(1);
    // The buffer holds 2500 to 2999. The host answers 2990, which is a hit, so the final absolute
    // seek is left out and the last 10 bytes are served without a host call.
    EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, -10, 2); }), (Log{"get_info(24)", "seek64(2,-10)", "tell64"}));
    EXPECT_EQ(ReaderTell(t.r), 2990);
    EXPECT_EQ(t.Calls([&] { t.ReadBytes(10); }), Log{});
}

TEST(ReaderSeek, FromTheEndOn32BitRecordsHighPositionsAsNegative) {
    TestReader t(Bytes{}, false);
    // Gives the empty file a length of 3 GB without the memory for it.
    t.file.virtual_size = 0xC0000000LL;
    uint16_t status = 1;
    // The length 0xC0000000 does not fit a signed 32-bit value, so it is recorded as 3221225472 -
    // 4294967296 = -1073741824 and goes to the host in that form.
    EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 0, 2); }),
              (Log{"get_info(24)", "seek(2,0)", "tell", "seek(0,-1073741824)"}));
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(ReaderTell(t.r), -1073741824);
}

// A seek from the end can fail before any target is known, either in the host's seek or in its
// tell. Unlike a failed absolute seek, this one must keep the position and the buffer as they
// were.
TEST(ReaderSeek, FromTheEndFailingLeavesTheReaderUnchanged) {
    struct Case {
        bool wide;
        bool fail_seek;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        const Bytes data = Pattern(3000);
        TestReader t(data, c.wide);
        t.ReadBytes(7);
        // A copy of the whole record, for comparing its fields after the failed seek.
        const BufferedReader before = *t.r;
        // The first refill already used one tell, so the other branch counts both kinds made so
        // far and fails the next one.
        if (c.fail_seek)
            t.file.refuse_seek = [](uint16_t whence, int64_t) { return whence == 2; };
        else
            t.file.fail_tell_at = t.file.count.tells + t.file.count.tell64s + 1;
        EXPECT_EQ(ReaderSeek(t.r, 0, 2), kSeekFailed);
        EXPECT_EQ(t.r->remaining, before.remaining);
        EXPECT_EQ(t.r->valid, before.valid);
        EXPECT_EQ(t.r->buffer_pos, before.buffer_pos);
        EXPECT_EQ(t.r->cursor, before.cursor);
        // When only the tell fails, the host has already moved to the end. The byte is still right
        // because it comes from the buffer.
        EXPECT_EQ(ReadByte(t.r), data[7]);
    }
}

TEST(ReaderSeek, AnyOtherWhenceActsAsZero) {
    for (uint16_t whence : {3, 4, 0xFFFF}) {
        for (bool wide : {true, false}) {
            const Bytes data = Pattern(3000);
            TestReader t(data, wide);
            uint16_t status = 1;
            // The host is handed whence 0 and not the caller's value, so it never has to interpret
            // an unknown one.
            EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 2000, whence); }),
                      (Log{"get_info(24)", wide ? "seek64(0,2000)" : "seek(0,2000)"}));
            EXPECT_EQ(status, kOk);
            EXPECT_EQ(ReaderTell(t.r), 2000);
        }
    }
}

TEST(ReaderSeek, RelativeSeekIsResolvedByTheReader) {
    for (bool wide : {true, false}) {
        const Bytes data = Pattern(5000);
        TestReader t(data, wide);
        t.ReadBytes(100);
        // After 100 bytes the reader stands at 100 while the host is at 1024, the end of the
        // buffer. A relative seek passed on as it is would land 924 bytes too far, so the reader
        // sends 100 + 3000 as an absolute target.
        EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 3000, 1); }),
                  (Log{"get_info(24)", wide ? "seek64(0,3100)" : "seek(0,3100)"}));
        EXPECT_EQ(ReaderTell(t.r), 3100);
        EXPECT_EQ(t.ReadBytes(1), Expect(data, 3100, 1));
    }
}

// get-info is asked at every refill and every seek; both 64-bit words must
// be present to use them.
struct ChoiceCase {
    const char *name;
    bool answers_wide;
    bool seek64;
    bool tell64;
    bool uses_wide;
};
void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class RoutineChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RoutineChoice, IsMadeAnewAtEveryRefillAndSeek) {
    const ChoiceCase &c = GetParam();
    const Bytes data = Pattern(3000);
    TestReader t(data, c.answers_wide);
    // The words are cleared after the reader exists, which works because it looks them up at each
    // refill and seek.
    if (!c.seek64) t.file.seek64 = nullptr;
    if (!c.tell64) t.file.tell64 = nullptr;
    const std::string tell = c.uses_wide ? "tell64" : "tell";
    const std::string seek = c.uses_wide ? "seek64" : "seek";
    EXPECT_EQ(t.Calls([&] { t.ReadBytes(1); }), (Log{"get_info(24)", tell, "read(1024)"}));
    // Position 5 is buffered, so get-info is asked although no other routine is needed.
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 5, 0); }), (Log{"get_info(24)"}));
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 2000, 0); }), (Log{"get_info(24)", seek + "(0,2000)"}));
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 0, 2); }), (Log{"get_info(24)", seek + "(2,0)", tell, seek + "(0,3000)"}));
    // The answer is not kept: flip it and the next refill follows.
    t.file.wide = !t.file.wide;
    // Flipping the answer does not always flip the choice: "narrow" turns wide because both words
    // are there, but "narrow_no_words" stays on the 32-bit routines.
    const bool now_wide = t.file.wide && t.file.seek64 != nullptr && t.file.tell64 != nullptr;
    // The seek to 2000 dropped the buffer, so 100 is a miss and the log shows which routine was
    // chosen.
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 100, 0); }),
              (Log{"get_info(24)", std::string(now_wide ? "seek64" : "seek") + "(0,100)"}));
}

INSTANTIATE_TEST_SUITE_P(GetInfo, RoutineChoice,
                         ::testing::Values(ChoiceCase{"wide", true, true, true, true},
                                           ChoiceCase{"narrow", false, true, true, false},
                                           ChoiceCase{"no_seek64", true, false, true, false},
                                           ChoiceCase{"no_tell64", true, true, false, false},
                                           ChoiceCase{"neither", true, false, false, false},
                                           ChoiceCase{"narrow_no_words", false, false, false, false}),
                         [](const auto &p) { return std::string(p.param.name); });

// ---- The 32-bit routines beyond 2^31 -------------------------------------------

TEST(ReaderSeek32, HighTargetIsRecordedNegativeAndNeverHits) {
    TestReader t(Bytes{}, false);
    t.file.virtual_size = 0xC0001000LL;  // sparse: zeros
    uint16_t status = 1;
    EXPECT_EQ(t.Calls([&] { status = ReaderSeek(t.r, 0xC0000010LL, 0); }),
              (Log{"get_info(24)", "seek(0,-1073741808)"}));
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(ReaderTell(t.r), -1073741808);
    // The refill compares the host's position as unsigned: it differs, so it seeks again.
    EXPECT_EQ(t.Calls([&] { ReadByte(t.r); }), (Log{"get_info(24)", "tell", "seek(0,-1073741808)", "read(1024)"}));
    EXPECT_EQ(t.r->valid, 1024u);
    // A target inside what was read is still a miss, relative or absolute.
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 16, 1); }), (Log{"get_info(24)", "seek(0,-1073741791)"}));
    EXPECT_EQ(t.r->valid, 0u);
    EXPECT_EQ(ReaderTell(t.r), -1073741791);
    // Loads a buffer again, so that the absolute target below, 15 bytes further on, also lies
    // inside buffered data.
    ReadByte(t.r);
    EXPECT_EQ(t.r->valid, 1024u);
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, 0xC0000030LL, 0); }), (Log{"get_info(24)", "seek(0,-1073741776)"}));
    EXPECT_EQ(t.r->valid, 0u);
}

TEST(ReaderSeek32, OffsetsReachTheHostModulo2To32) {
    const Bytes data = Pattern(3000);
    TestReader t(data, false);
    // 2^32 + 2100 keeps only its low 32 bits, 2100.
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, (int64_t{1} << 32) + 2100, 0); }), (Log{"get_info(24)", "seek(0,2100)"}));
    EXPECT_EQ(ReaderTell(t.r), 2100);
    EXPECT_EQ(t.ReadBytes(1), Expect(data, 2100, 1));
    // A relative seek wraps modulo 2^32 too.
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, (int64_t{1} << 32) - 1, 1); }), (Log{"get_info(24)"}));
    EXPECT_EQ(ReaderTell(t.r), 2100);
}

// Lengths and targets above 2^32 pass through the 64-bit routines whole: 5 * 2^32 as the file's
// end and 3 * 2^32 + 7 as an absolute target.
TEST(ReaderSeek64, LargePositionsAreExact) {
    TestReader t(Bytes{}, true);
    t.file.virtual_size = int64_t{5} << 32;
    ReaderSeek(t.r, 0, 2);
    EXPECT_EQ(ReaderTell(t.r), int64_t{5} << 32);
    EXPECT_EQ(t.Calls([&] { ReaderSeek(t.r, (int64_t{3} << 32) + 7, 0); }),
              (Log{"get_info(24)", "seek64(0," + std::to_string((int64_t{3} << 32) + 7) + ")"}));
    EXPECT_EQ(ReaderTell(t.r), (int64_t{3} << 32) + 7);
}

// ---- ReadAtomHeader ------------------------------------------------------------

struct HeaderCase {
    const char *name;
    Bytes bytes;
    uint16_t status;
    uint64_t size;
    int64_t end_from_start;
    int64_t after;  // reader position after the header, from its start
};
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class AtomHeaderRead : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AtomHeaderRead, YieldsStatusTypeSizeAndEnd) {
    const HeaderCase &c = GetParam();
    // The second round puts 5 other bytes in front, which shows that start and end are positions
    // in the file and not counted from the header.
    for (int64_t start : {int64_t{0}, int64_t{5}}) {
        TestReader t(Cat({Bytes(static_cast<size_t>(start), 0xAA), c.bytes}));
        ReaderSeek(t.r, start, 0);
        const AtomHeader h = ReadAtomHeader(t.r);
        EXPECT_EQ(h.status, c.status);
        // Checked for the failing case as well: the type is filled in even when the large size is
        // refused.
        EXPECT_EQ(h.type, FourCC("free"));
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.start, start);
        if (c.status == kOk) {
            EXPECT_EQ(h.end, start + c.end_from_start);
        }
        EXPECT_EQ(ReaderTell(t.r), start + c.after);
    }
}

// A 32-bit size of 1 means a 64-bit size follows the type, so such headers take 16 bytes instead
// of 8. A large size of 0 is refused, while a plain 0 is passed on. Sizes below the header's own
// length, 3 or a large 1, are passed on too, so judging them is left to the caller.
INSTANTIATE_TEST_SUITE_P(
    Sizes, AtomHeaderRead,
    ::testing::Values(HeaderCase{"size16", Cat({U32(16), Str("free"), Bytes(8, 0)}), kOk, 16, 16, 8},
                      HeaderCase{"large24", Cat({U32(1), Str("free"), U64(24), Bytes(8, 0)}), kOk, 24, 24, 16},
                      HeaderCase{"large0", Cat({U32(1), Str("free"), U64(0)}), kErrBadFile, 0, 0, 16},
                      HeaderCase{"size0", Cat({U32(0), Str("free")}), kOk, 0, 0, 8},
                      HeaderCase{"size3", Cat({U32(3), Str("free")}), kOk, 3, 3, 8},
                      HeaderCase{"large1", Cat({U32(1), Str("free"), U64(1)}), kOk, 1, 1, 16},
                      HeaderCase{"large_high", Cat({U32(1), Str("free"), U64(0x100000010ULL)}), kOk, 0x100000010ULL,
                                 0x100000010LL, 16},
                      HeaderCase{"size_ffffffff", Cat({U32(0xFFFFFFFF), Str("free")}), kOk, 0xFFFFFFFFULL, 0xFFFFFFFFLL,
                                 8}),
    [](const auto &p) { return std::string(p.param.name); });

// The first byte, 0xA9, has its top bit set and must come out as the high byte of an unsigned
// value. The second call finds "moov" because ReadAtomHeader leaves the reader right after the 8
// header bytes.
TEST(AtomHeader, TypeIsBigEndianWithTheSignByteHigh) {
    TestReader t(Cat({U32(8), Bytes{0xA9, 'n', 'a', 'm'}, U32(8), Str("moov")}));
    EXPECT_EQ(ReadAtomHeader(t.r).type, 0xA96E616Du);
    EXPECT_EQ(ReadAtomHeader(t.r).type, 0x6D6F6F76u);
}

TEST(AtomHeader, WrappingLargeSizeWrapsTheEnd) {
    TestReader t(Cat({Bytes(4, 0), U32(1), Str("free"), U64(0xFFFFFFFFFFFFFFFCULL)}));
    // Skips the 4 leading bytes, so the header starts at 4 and the sum can wrap to exactly 0.
    ReaderSeek(t.r, 4, 0);
    const AtomHeader h = ReadAtomHeader(t.r);
    EXPECT_EQ(h.status, kOk);
    EXPECT_EQ(h.end, 0);  // 4 + 2^64 - 4
    // The status stays kOk for a wrapped end, so this comparison of end 0 with start 4 is what
    // exposes it.
    EXPECT_FALSE(EndsAfterStart(h));
}

// Missing bytes are no error here: size and type both become the 32-bit end-of-data value. That
// value is not 1, so no 64-bit size is read and the host is asked for 4 + 4 bytes, one read each.
TEST(AtomHeader, FromNoDataReadsEndOfDataValues) {
    TestReader t(Bytes{});
    const AtomHeader h = ReadAtomHeader(t.r);
    EXPECT_EQ(h.status, kOk);
    EXPECT_EQ(h.size, 0xFEFEFEFFu);
    EXPECT_EQ(h.type, 0xFEFEFEFFu);
    EXPECT_EQ(h.end, 0xFEFEFEFFLL);
    EXPECT_EQ(t.file.count.reads, 8u) << "every missing byte asked the host again";
}

// A null reader is answered with a status of its own, so callers can pass on the result of a
// failed creation.
TEST(AtomHeader, NoReaderReadsNothing) { EXPECT_EQ(ReadAtomHeader(nullptr).status, kErrNoReader); }

}  // namespace
}  // namespace movmeta::test
