// The stream calls: VwStreamOpen, VwStreamSection, VwStreamRead with its
// breaks, reports and resume offsets, VwStreamClose.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "io/reader.h"
#include "tests/abi/abi_fixture.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

const std::string kChunk = "PutBreak(Chunk)";
const std::string kEnd = "PutBreak(End)";
std::string Error(uint32_t s) { return "ReportError(" + std::to_string(s) + ")"; }

// ftyp at 0 (20 bytes), free at 20 (3008 bytes, larger than the 2 KB
// buffer, so skipping it goes to the host), moov at 3028 (16), mdat at 3044
// (18); 3062 bytes in all.
Bytes FourAtoms() {
    return Cat({FileType("isom"), Atom("free", {Bytes(3000, 0x11)}), Atom("moov", {Atom("udta")}),
                Atom("mdat", {Bytes(10, 0x22)})});
}
constexpr int64_t kFree = 20, kMoov = 3028, kMdat = 3044, kFourAtomsLength = 3062;

// Refuses the first seek to offset, accepts later ones.
std::function<bool(uint16_t, int64_t)> RefuseOnce(int64_t offset) {
    auto done = std::make_shared<bool>(false);
    return [done, offset](uint16_t whence, int64_t off) {
        if (*done || whence != 0 || off != offset) return false;
        *done = true;
        return true;
    };
}

// ---- VwStreamOpen ------------------------------------------------------------

struct OpenCase {
    uint16_t file_id;
    uint16_t status;
    const char *name;  // null: no name written
};
void PrintTo(const OpenCase &c, std::ostream *os) { *os << "file id " << c.file_id; }

class Open : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Open, FillsOpenInfoAndSetsUpTheRecord) {
    const OpenCase &c = GetParam();
    MemoryFile file(FourAtoms());
    Instance in(file, c.file_id, false);
    unsigned char garbage[24];
    std::memset(garbage, 0xAB, sizeof garbage);
    VwSetData(garbage, in.proc);
    in.proc->file_length = 99;
    EXPECT_EQ(VwStreamOpen(in.reader, c.file_id, &garbage, in.open_info, in.proc), c.status);

    Bytes want(40, 0xCC);
    const uint32_t kind = 9, charset = 0x80101;
    std::memcpy(want.data(), &kind, 4);
    std::memcpy(want.data() + 4, &charset, 4);
    if (c.name != nullptr) std::memcpy(want.data() + 24, c.name, std::strlen(c.name) + 1);
    EXPECT_EQ(Bytes(in.open_info, in.open_info + 40), want);

    EXPECT_EQ(in.proc->reader, in.reader);
    EXPECT_EQ(in.proc->file_id, c.file_id);
    EXPECT_EQ(in.proc->file_length, kFourAtomsLength);
    unsigned char save[24];
    VwGetData(save, in.proc);
    unsigned char want_save[24] = {};
    const uint32_t one = 1;  // more-data flag 1, everything else 0
    std::memcpy(want_save, &one, 4);
    EXPECT_EQ(std::memcmp(save, want_save, 24), 0);
    EXPECT_TRUE(in.host.trace.empty()) << "opening calls no output routine";
}

INSTANTIATE_TEST_SUITE_P(FileIds, Open,
                         ::testing::Values(OpenCase{1724, 0, "MPEG-4 File"}, OpenCase{1705, 0, "Quicktime File"},
                                           OpenCase{1725, 0, "MPEG-7 File"}, OpenCase{1706, 9, nullptr},
                                           OpenCase{0, 9, nullptr}, OpenCase{0xFFFF, 9, nullptr},
                                           OpenCase{1704, 9, nullptr}));

TEST(OpenNoReader, SetsUpTheRecordAndAnswersErrNoReader) {
    for (const OpenCase c :
         {OpenCase{1724, 18, "MPEG-4 File"}, OpenCase{1705, 18, "Quicktime File"}, OpenCase{1706, 9, nullptr}}) {
        MemoryFile file(FourAtoms());
        Instance in(file, c.file_id, false);
        in.proc->file_length = 5;
        EXPECT_EQ(VwStreamOpen(nullptr, c.file_id, nullptr, in.open_info, in.proc), c.status);
        EXPECT_EQ(in.proc->reader, nullptr);
        EXPECT_EQ(in.proc->file_id, c.file_id);
        EXPECT_EQ(in.proc->file_length, 0) << "nothing measured";
        EXPECT_EQ(in.Save().more_data, 1u);
        uint32_t kind, charset;
        std::memcpy(&kind, in.open_info, 4);
        std::memcpy(&charset, in.open_info + 4, 4);
        EXPECT_EQ(kind, 9u);
        EXPECT_EQ(charset, 0x80101u);
        if (c.name != nullptr) {
            EXPECT_EQ(std::memcmp(in.open_info + 24, c.name, std::strlen(c.name) + 1), 0);
        } else {
            EXPECT_EQ(in.open_info[24], 0xCC);
        }
        EXPECT_EQ(file.count.Total(), 0u);

        // The read calls report ErrNoReader once, then the file is finished.
        EXPECT_EQ(in.Read(), 18);
        EXPECT_EQ(in.host.trace, (Trace{Error(18), kEnd}));
        EXPECT_EQ(in.Read(), 0);
        EXPECT_EQ(in.host.trace, (Trace{kEnd}));
    }
}

TEST(OpenSeekFails, AnswersSeekFailedWithTheOldPositionAsLength) {
    struct Case {
        uint16_t file_id;
        int64_t reader_at;
        uint16_t status;
    };
    for (const Case c : {Case{1724, 0, 0xFFFF}, Case{1724, 100, 0xFFFF}, Case{1706, 100, 9}}) {
        MemoryFile file(FourAtoms());
        Instance in(file, c.file_id, false);
        if (c.reader_at != 0) ReaderSeek(in.reader, c.reader_at, 0);
        file.refuse_seek = [](uint16_t whence, int64_t) { return whence == 2; };
        EXPECT_EQ(VwStreamOpen(in.reader, c.file_id, nullptr, in.open_info, in.proc), c.status);
        EXPECT_EQ(in.proc->file_length, c.reader_at);
        EXPECT_EQ(in.Save().more_data, 1u);
    }
}

// ---- VwStreamSection -------------------------------------------------------

TEST(Section, AnnouncesTheSingleSectionWithThreeCalls) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    EXPECT_EQ(VwStreamSection(nullptr, in.proc), 0);
    EXPECT_EQ(in.host.trace, (Trace{"PutSectionType(9,0,0)", "SetCharSet(Initial)", "PutSectionAttribute(0x8000)"}));
    EXPECT_TRUE(file.log.empty());
    EXPECT_TRUE(in.host.faults.empty());
}

// ---- VwStreamRead: main paths ------------------------------------------------

TEST(Read, FtypAndMdatGiveOneChunkThenEnd) {
    MemoryFile file(Cat({FileType("isom"), Atom("mdat", {Bytes(100, 7)})}));
    Instance in(file);
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, kEnd}));
    EXPECT_EQ(in.Save().more_data, 0u);
    EXPECT_TRUE(in.host.properties.empty());
    EXPECT_EQ(file.count.bytes_read, 28u + 100u) << "one buffer";
}

TEST(Read, MediaDataIsSkippedWithOneSeekAndNotRead) {
    MemoryFile file(Cat({FileType("isom"), Atom("mdat", {Bytes(100000, 7)}), Atom("free")}));
    Instance in(file);
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, kChunk, kEnd}));
    EXPECT_LT(file.count.bytes_read, 2u * 2048u);
}

// A host answering every BreakChunk with 1, saving and restoring SaveData
// between the calls: one atom per call, each resuming where the last ended.
TEST(Read, BreakAnswerOneHandlesOneAtomPerCall) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        MemoryFile file(FourAtoms(), wide);
        Instance in(file);
        in.host.on_chunk = [](int) { return uint16_t{1}; };
        const int64_t resumes[] = {kFree, kMoov, kMdat};
        for (int64_t resume : resumes) {
            EXPECT_EQ(in.Read(), 0);
            EXPECT_EQ(in.host.trace, (Trace{kChunk}));
            SaveData s = in.Save();
            EXPECT_EQ(s.more_data, 1u);
            EXPECT_EQ(s.resume_offset, resume);
            // The host reuses the instance's record meanwhile and restores it.
            unsigned char saved[24], scratch[24];
            VwGetData(saved, in.proc);
            std::memset(scratch, 0x5C, sizeof scratch);
            VwSetData(scratch, in.proc);
            ReaderSeek(in.reader, 7, 0);  // the reader may stand anywhere
            VwSetData(saved, in.proc);
        }
        // The call that handles the last atom ends the file without asking.
        EXPECT_EQ(in.Read(), 0);
        EXPECT_EQ(in.host.trace, (Trace{kEnd}));
        EXPECT_EQ(in.Save().more_data, 0u);
        EXPECT_EQ(in.Save().resume_offset, kMdat) << "the resume offset keeps its last value";
        EXPECT_EQ(in.host.chunk_breaks, 3);
        // After the end: BreakEnd again, status 0.
        EXPECT_EQ(in.Read(), 0);
        EXPECT_EQ(in.host.trace, (Trace{kEnd}));
    }
}

// The host need not put its file object back between the read calls: moved
// anywhere meanwhile, the sliced read gives the properties of one whole call.
// The resume seek lands inside the buffered bytes, so the filter finds the
// object moved only at its next refill, in the middle of 'moov'.
TEST(Read, HostMayMoveItsFileObjectBetweenCalls) {
    Bytes texts;
    for (int i = 0; i < 40; ++i)
        texts = Cat({texts, Atom("\xA9nam", {U16(60), U16(0x55C4), Bytes(60, static_cast<uint8_t>('a' + i % 26))})});
    const Bytes movie =
        Cat({FileType("isom"), Atom("free"), Atom("moov", {Atom("udta", {texts})}), Atom("mdat", {Bytes(10, 0x22)})});
    ASSERT_GT(movie.size(), 2048u);  // more than the buffer: a refill inside 'moov'
    std::vector<std::string> whole;
    {
        MemoryFile file(movie);
        Instance in(file);
        EXPECT_EQ(in.Read(), 0);
        whole = in.host.PropertyTrace();
        ASSERT_EQ(in.host.properties.size(), 40u);
    }
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit" : "32-bit");
        MemoryFile file(movie, wide);
        Instance in(file);
        in.host.on_chunk = [](int) { return uint16_t{1}; };
        std::vector<std::string> sliced;
        int calls = 0;
        for (; in.host.end_breaks == 0 && calls < 8; ++calls) {
            EXPECT_EQ(in.Read(), 0);
            const std::vector<std::string> part = in.host.PropertyTrace();
            sliced.insert(sliced.end(), part.begin(), part.end());
            file.pos = calls % 2 == 0 ? 0 : static_cast<int64_t>(movie.size());  // the host's own use
        }
        EXPECT_EQ(calls, 4);
        EXPECT_EQ(sliced, whole);
        EXPECT_EQ(in.host.properties.size(), 40u);
    }
}

TEST(Read, EachCallBeginsAtTheResumeOffset) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    SaveData s = in.Save();
    s.resume_offset = kMoov;
    VwSetData(&s, in.proc);
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, kEnd}));  // moov, then mdat ends the file
    ASSERT_GE(file.log.size(), 2u);
    EXPECT_EQ(file.log[1], "seek64(0,3028)");
}

TEST(Read, DriverLeavesFieldCounterAndAlignmentAlone) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    in.host.on_chunk = [](int) { return uint16_t{1}; };
    SaveData s = in.Save();
    EXPECT_EQ(s.align0, 0u);
    EXPECT_EQ(s.align1, 0u);
    s.field_counter = 77;
    s.align0 = 0xA1A1A1A1;
    s.align1 = 0xB2B2B2B2;
    VwSetData(&s, in.proc);
    for (int i = 0; i < 5; ++i) in.Read();
    s = in.Save();
    EXPECT_EQ(s.field_counter, 77u);
    EXPECT_EQ(s.align0, 0xA1A1A1A1u);
    EXPECT_EQ(s.align1, 0xB2B2B2B2u);
    EXPECT_EQ(s.more_data, 0u);
}

TEST(Read, PutBreakLeftAsSODummyAnswersZero) {
    for (SoRoutine word : {static_cast<SoRoutine>(nullptr), &SODummy}) {
        MemoryFile file(FourAtoms());
        Instance in(file);
        VwSetSoRtn(SO_PUTBREAK, word, in.proc);
        EXPECT_EQ(in.Read(), 0);
        EXPECT_TRUE(in.host.trace.empty());
        EXPECT_EQ(in.Save().more_data, 0u) << "all four atoms in one call";
        EXPECT_EQ(ReaderTell(in.reader), kFourAtomsLength);
    }
}

// ---- Edge cases of the top-level loop ------------------------------------------

struct LoopCase {
    const char *name;
    Bytes bytes;
    bool wide;
    bool seek_past_end_ok;
    uint16_t status;
    Trace trace;
};
void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class Loop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(Loop, TraceAndStatus) {
    const LoopCase &c = GetParam();
    MemoryFile file(c.bytes, c.wide);
    file.seek_past_end_ok = c.seek_past_end_ok;
    Instance in(file);
    // A faulty driver that revisits atoms is stopped after a few breaks.
    in.host.on_chunk = [](int n) { return uint16_t(n >= 20 ? 1 : 0); };
    EXPECT_EQ(in.Read(), c.status);
    EXPECT_EQ(in.host.trace, c.trace);
    if (in.host.chunk_breaks < 20) {
        EXPECT_EQ(in.Save().more_data, 0u);
    }
}

const Bytes kFtyp = FileType("isom");

INSTANTIATE_TEST_SUITE_P(
    Cases, Loop,
    ::testing::Values(
        LoopCase{"moov_size_0",
                 Cat({kFtyp, AtomWithSize(0, "moov"), Atom("free", {Bytes(40, 0)})}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}},
        LoopCase{"first_atom_size_0", Cat({AtomWithSize(0, "free"), kFtyp}), true, true, 0, {kEnd}},
        LoopCase{"large_size_0",
                 Cat({kFtyp, AtomWithLargeSize(0, "mdat"), Bytes(20, 0)}),
                 true,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        LoopCase{
            "first_large_size_0", Cat({AtomWithLargeSize(0, "mdat"), Bytes(20, 0)}), true, true, 9, {Error(9), kEnd}},
        LoopCase{"past_eof_accepted",
                 Cat({kFtyp, AtomWithSize(100000, "mdat", {Bytes(30, 0)})}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}},
        LoopCase{"past_eof_refused",
                 Cat({kFtyp, AtomWithSize(100000, "mdat", {Bytes(30, 0)})}),
                 true,
                 false,
                 31,
                 {kChunk, Error(31), kEnd}},
        LoopCase{"moov_past_eof_refused",
                 Cat({kFtyp, AtomWithSize(100000, "moov", {Atom("free", {Bytes(22, 0)})})}),
                 true,
                 false,
                 31,
                 {kChunk, Error(31), kEnd}},
        LoopCase{"past_eof_refused_32",
                 Cat({kFtyp, AtomWithSize(100000, "mdat", {Bytes(30, 0)})}),
                 false,
                 false,
                 31,
                 {kChunk, Error(31), kEnd}},
        // A header that the end of the data cuts ends the file as a size of
        // 0 does: it is read, but nothing is skipped (no seek to refuse) and
        // nothing fails, on either set of routines.
        LoopCase{"empty_accepted", {}, true, true, 0, {kEnd}}, LoopCase{"empty_refused", {}, true, false, 0, {kEnd}},
        LoopCase{"empty_32", {}, false, true, 0, {kEnd}},
        LoopCase{"trailing_cr_lf",
                 Cat({kFtyp, Atom("free", {Bytes(8, 0)}), Bytes{0x0D, 0x0A}}),
                 true,
                 false,
                 0,
                 {kChunk, kChunk, kEnd}},
        LoopCase{"trailing_7_bytes_32", Cat({kFtyp, Bytes(7, 0x20)}), false, false, 0, {kChunk, kEnd}},
        LoopCase{"trailing_large_size_cut", Cat({kFtyp, U32(1), Type("mdat"), U32(0)}), true, false, 0, {kChunk, kEnd}},
        // A whole header is an atom, even of zero bytes before the end.
        LoopCase{"trailing_8_bytes", Cat({kFtyp, U32(0x10), Type("free")}), true, false, 31, {kChunk, Error(31), kEnd}},
        // No lower bound: a size of 4 ends inside its own header, where the
        // next header is read ('free' as its size, far past the end).
        LoopCase{"size_below_header", Cat({kFtyp, AtomWithSize(4, "free")}), true, true, 0, {kChunk, kChunk, kEnd}},
        // Forward progress: a large size that wraps the end to or below the start.
        LoopCase{"wrap_to_zero",
                 Cat({kFtyp, AtomWithLargeSize(0ULL - 20, "free"), Bytes(40, 0)}),
                 true,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        LoopCase{"wrap_to_start",
                 Cat({kFtyp, AtomWithLargeSize(0ULL - 1, "free"), Bytes(40, 0)}),
                 true,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        LoopCase{"wrap_2_63",
                 Cat({kFtyp, AtomWithLargeSize(1ULL << 63, "free"), Bytes(40, 0)}),
                 true,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        LoopCase{"wrap_moov",
                 Cat({kFtyp, AtomWithLargeSize(0ULL - 20, "moov"), Bytes(40, 0)}),
                 true,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        // The largest end that does not wrap is progress: skipped past the end.
        LoopCase{"end_int64_max",
                 Cat({kFtyp, AtomWithLargeSize((1ULL << 63) - 21, "free"), Bytes(40, 0)}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}},
        // 32-bit positions: an end of 2^31 or more is recorded as negative...
        LoopCase{"narrow_past_2_31",
                 Cat({kFtyp, AtomWithSize(0x80000000u, "mdat"), Bytes(40, 0)}),
                 false,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        LoopCase{"narrow_moov_past_2_31",
                 Cat({kFtyp, AtomWithSize(0x80000000u, "moov"), Atom("free", {Bytes(32, 0)})}),
                 false,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        // ...and one of 2^32 or more reaches the host reduced, here back before the atom.
        LoopCase{"narrow_wraps_back",
                 Cat({kFtyp, AtomWithSize(0xFFFFFFF0u, "mdat"), Bytes(40, 0)}),
                 false,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        // ...and so does one whose low 32 bits are the atom's true end (a
        // large size of the true size plus 2^32): the reader stands there, not
        // at the atom's end, and the atom after it is not read...
        LoopCase{"narrow_true_size_plus_2_32",
                 Cat({kFtyp, AtomWithLargeSize((1ULL << 32) + 24, "free", {Bytes(8, 0)}), Atom("free", {Bytes(8, 0)})}),
                 false,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        // ...nor is the end of the file taken from low bits that lie past it.
        LoopCase{"narrow_low_bits_past_eof",
                 Cat({kFtyp, AtomWithLargeSize((1ULL << 32) + 1000, "free"), Bytes(40, 0)}),
                 false,
                 true,
                 9,
                 {kChunk, Error(9), kEnd}},
        // A refused seek there still ends with ErrBadFile, not ErrIo.
        LoopCase{"narrow_past_2_31_refused",
                 Cat({kFtyp, AtomWithSize(0x80000000u, "mdat"), Bytes(40, 0)}),
                 false,
                 false,
                 9,
                 {kChunk, Error(9), kEnd}},
        // On the 64-bit routines these are ordinary atoms past the end.
        LoopCase{"wide_past_2_31",
                 Cat({kFtyp, AtomWithSize(0x80000000u, "mdat"), Bytes(40, 0)}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}},
        LoopCase{"wide_true_size_plus_2_32",
                 Cat({kFtyp, AtomWithLargeSize((1ULL << 32) + 24, "free", {Bytes(8, 0)}), Atom("free", {Bytes(8, 0)})}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}},
        LoopCase{"wide_size_ffffffff",
                 Cat({kFtyp, AtomWithSize(0xFFFFFFF0u, "mdat"), Bytes(40, 0)}),
                 true,
                 true,
                 0,
                 {kChunk, kEnd}}),
    [](const auto &p) { return std::string(p.param.name); });

// An atom whose end does not lie beyond its header start is caught before it
// is walked or skipped: the reader stays just after its header and the host
// is asked for no seek to the wrapped end.
TEST(Read, WrappedAtomIsNeitherWalkedNorSkipped) {
    for (const char *type : {"free", "moov"}) {
        for (uint64_t size : {0ULL - 20, 0ULL - 1, 1ULL << 63, (1ULL << 63) + 8, 0ULL - 5000}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(size));
            MemoryFile file(Cat({kFtyp, AtomWithLargeSize(size, type), Bytes(4000, 0)}));
            Instance in(file);
            EXPECT_EQ(in.Read(), 9);
            EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(9), kEnd}));
            EXPECT_EQ(ReaderTell(in.reader), 36);
            for (size_t i = 0; i < file.log.size(); ++i) {
                if (file.log[i] == "seek64(0,0)") continue;  // the seek to the resume offset
                EXPECT_EQ(file.log[i].rfind("seek", 0), std::string::npos) << file.log[i];
            }
        }
    }
}

// No sequence of read calls returns to an atom already read: with every
// BreakChunk answered 1, the resume offsets only grow and the wrap is caught.
TEST(Read, NoSequenceOfCallsRevisitsAnAtom) {
    for (bool wide : {true, false}) {
        const Bytes bytes = wide ? Cat({kFtyp, Atom("free", {Bytes(8, 0)}), AtomWithLargeSize(0ULL - 28, "free")})
                                 : Cat({kFtyp, Atom("free", {Bytes(8, 0)}), AtomWithSize(0xFFFFFFF0u, "free")});
        MemoryFile file(Cat({bytes, Bytes(40, 0)}), wide);
        Instance in(file);
        in.host.on_chunk = [](int) { return uint16_t{1}; };
        std::vector<uint16_t> statuses;
        int64_t last = -1;
        for (int i = 0; i < 10 && in.Save().more_data != 0; ++i) {
            statuses.push_back(in.Read());
            if (in.Save().more_data != 0) {
                EXPECT_GT(in.Save().resume_offset, last);
                last = in.Save().resume_offset;
            }
        }
        EXPECT_EQ(statuses, (std::vector<uint16_t>{0, 0, 9}));
        EXPECT_EQ(in.host.trace, (Trace{Error(9), kEnd}));
        EXPECT_EQ(in.host.chunk_breaks, 2);
    }
}

// ---- Failures: order of BreakChunk, ReportError, BreakEnd ----------------------

TEST(ReadFailure, BelowTheFileLengthChunkComesFirst) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    file.refuse_seek = RefuseOnce(kMoov);  // the seek that skips 'free'
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, kChunk, Error(31), kEnd}));
    EXPECT_EQ(in.Save().more_data, 0u);
}

TEST(ReadFailure, AtTheFileLengthNoChunk) {
    MemoryFile file(Cat({kFtyp, Atom("free", {Bytes(3000, 0)})}));
    Instance in(file);
    file.refuse_seek = RefuseOnce(3028);
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(31), kEnd}));
}

TEST(ReadFailure, FailingMoovSkipBelowTheFileLength) {
    // The walk skips the 'moov' child that fills it; that seek is refused.
    MemoryFile file(Cat({Atom("moov", {Atom("free", {Bytes(2992, 0)})}), Atom("mdat")}));
    Instance in(file);
    file.refuse_seek = RefuseOnce(3008);
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(31), kEnd}));
}

TEST(ReadFailure, NonZeroBreakAnswerResumesAfterTheFailedAtom) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    file.refuse_seek = RefuseOnce(kMoov);
    in.host.on_chunk = [](int) { return uint16_t{1}; };
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kChunk}));
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(31)}));
    EXPECT_EQ(in.Save().more_data, 1u);
    EXPECT_EQ(in.Save().resume_offset, kMoov);
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kChunk}));
    EXPECT_EQ(in.Save().resume_offset, kMdat);
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kEnd}));
}

TEST(ReadFailure, FailingResumeSeekEndsTheFileWithoutReading) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    in.host.on_chunk = [](int) { return uint16_t{1}; };
    EXPECT_EQ(in.Read(), 0);
    SaveData s = in.Save();
    s.resume_offset = kMdat;  // outside the buffer: the resume seek goes to the host
    VwSetData(&s, in.proc);
    file.refuse_seek = RefuseOnce(kMdat);
    file.log.clear();
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{Error(31), kEnd}));
    EXPECT_EQ(file.log, (std::vector<std::string>{"get_info(24)", "seek64(0,3044)"})) << "no header read";
    EXPECT_EQ(in.Save().more_data, 0u);
    // After the end a failing resume seek is still reported.
    file.refuse_seek = RefuseOnce(kMdat);
    EXPECT_EQ(in.Read(), 31);
    EXPECT_EQ(in.host.trace, (Trace{Error(31), kEnd}));
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kEnd}));
}

TEST(ReadFailure, NonZeroAnswerAfterALargeSizeZeroIsNotAsked) {
    // A header failure sends no BreakChunk, so the break answer stays 0 and
    // the file ends even for a host that would stop.
    MemoryFile file(Cat({kFtyp, AtomWithLargeSize(0, "mdat")}));
    Instance in(file);
    in.host.on_chunk = [](int n) { return uint16_t(n == 0 ? 0 : 1); };
    EXPECT_EQ(in.Read(), 9);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(9), kEnd}));
    EXPECT_EQ(in.Save().more_data, 0u);
}

// ---- VwStreamClose ---------------------------------------------------------

TEST(Close, ClearsTheOpenStateAndTheNextReadOnlyEnds) {
    MemoryFile file(FourAtoms());
    Instance in(file);
    in.host.on_chunk = [](int) { return uint16_t{1}; };
    EXPECT_EQ(in.Read(), 0);
    const BufferedReader reader_before = *in.reader;
    const auto words_before = in.proc->words;
    EXPECT_EQ(VwStreamClose(nullptr, in.proc), 0);
    EXPECT_EQ(in.proc->reader, nullptr);
    EXPECT_EQ(in.proc->file_id, 0);
    EXPECT_EQ(in.proc->file_length, 0);
    unsigned char save[24], zeros[24] = {};
    VwGetData(save, in.proc);
    EXPECT_EQ(std::memcmp(save, zeros, 24), 0);
    EXPECT_EQ(in.proc->words, words_before);
    EXPECT_EQ(in.proc->user1, static_cast<host::OutputSink *>(&in.host));
    EXPECT_EQ(in.proc->user2, host::SinkSecondUserValue());
    EXPECT_EQ(std::memcmp(&reader_before, in.reader, sizeof reader_before), 0) << "the reader itself is untouched";

    file.log.clear();
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kEnd}));
    EXPECT_TRUE(file.log.empty()) << "no reader bound: no seek";
}

}  // namespace
}  // namespace movmeta::test

namespace movmeta::test {

// A 'moov' walk that fails leaves the reader inside the atom; the next call
// resumes exactly there, not at the atom's end.
TEST(ReadFailure, FailedMovieWalkResumesWhereTheWalkLeftTheReader) {
    const Bytes moov = Atom("moov", {Atom("free", {Bytes(8, 0)}), AtomWithSize(0, "udta"), Bytes(16, 0)});
    MemoryFile file(Cat({moov, Atom("mdat")}));
    Instance in(file);
    in.host.on_chunk = [](int) { return uint16_t{1}; };
    EXPECT_EQ(in.Read(), 9);
    EXPECT_EQ(in.host.trace, (Trace{kChunk, Error(9)}));
    EXPECT_EQ(in.Save().resume_offset, 8 + 16 + 8) << "just after the header of size 0";
    EXPECT_EQ(in.Save().more_data, 1u);
    // The bytes there hold a top-level size of 0: the file ends without error.
    EXPECT_EQ(in.Read(), 0);
    EXPECT_EQ(in.host.trace, (Trace{kEnd}));
}

}  // namespace movmeta::test
