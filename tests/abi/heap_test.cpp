// The filter's three heap blocks: failures hand back null without leaking,
// each record is released through its own-block pointer, and nothing is
// allocated while a file is opened, read and closed.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "platform/heap.h"
#include "tests/abi/abi_fixture.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

// The destructor matters when an ASSERT ends a test early: the rest of the body is skipped, and a
// failure still armed would hit an allocation of some later test. The constructor drops one armed
// before the test began.
struct HeapGuard {
    HeapGuard() { HeapFailAt(0); }
    ~HeapGuard() { HeapFailAt(0); }
};

TEST(Heap, AllocProcReturnsNullWhenTheHeapFails) {
    HeapGuard guard;
    const HeapStats before = HeapCounters();
    // The count starts at this call, so 1 makes the very next allocation fail.
    HeapFailAt(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    const HeapStats after = HeapCounters();
    // A refused request still counts as a call; live and frees staying put show that no block came
    // of it.
    EXPECT_EQ(after.alloc_calls, before.alloc_calls + 1);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.frees, before.frees);
}

TEST(Heap, AllocProcTakesOneBlockThatOwnsItself) {
    HeapGuard guard;
    const HeapStats before = HeapCounters();
    ProcRecord *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const HeapStats after = HeapCounters();
    EXPECT_EQ(after.alloc_calls, before.alloc_calls + 1);
    EXPECT_EQ(after.last_size, sizeof(ProcRecord));
    // VwFreeProc releases whatever own_block names, so a new record has to name itself or it would
    // not be released.
    EXPECT_EQ(proc->own_block, proc);
    VwFreeProc(proc);
    EXPECT_EQ(HeapCounters().live, before.live);
}

// Expected differences in the heap counters across one VwLocalUp. fail_at counts from the
// HeapFailAt call in the test, so the ProcRecord allocated earlier is not number 1.
struct CreateFailure {
    uint32_t fail_at;      // which allocation of reader creation fails
    uint64_t alloc_calls;  // allocations asked for
    uint64_t frees;        // blocks released
};
// GoogleTest prints a parameter of a failing case through this function instead of dumping its
// bytes.
void PrintTo(const CreateFailure &c, std::ostream *os) { *os << "allocation " << c.fail_at << " fails"; }

class ReaderCreationFails : public ::testing::TestWithParam<CreateFailure> {};

TEST_P(ReaderCreationFails, HandsBackNullWithoutLeaking) {
    HeapGuard guard;
    ProcRecord *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    MemoryFile file;
    // Taken after VwAllocProc, so the ProcRecord is not part of the differences below.
    const HeapStats before = HeapCounters();
    HeapFailAt(GetParam().fail_at);
    BufferedReader *reader = reinterpret_cast<BufferedReader *>(&file);  // must be overwritten
    VwLocalUp(file.Io(), &reader, proc);
    HeapFailAt(0);
    const HeapStats after = HeapCounters();
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(after.alloc_calls - before.alloc_calls, GetParam().alloc_calls);
    EXPECT_EQ(after.frees - before.frees, GetParam().frees);
    // With fail_at 2 the reader's record is made, the buffer is refused and the record is
    // released: two calls, one free, and live is back where it was.
    EXPECT_EQ(after.live, before.live);
    // The routine words are set all the same.
    for (size_t w = 0; w < kRoutineWords; ++w) EXPECT_EQ(proc->words[w], &SODummy) << "word " << w;
    EXPECT_EQ(file.count.Total(), 0u) << "creation calls no host routine";
    VwFreeProc(proc);
}

INSTANTIATE_TEST_SUITE_P(RecordOrBuffer, ReaderCreationFails,
                         ::testing::Values(CreateFailure{1, 1, 0},    // the record: nothing else asked
                                           CreateFailure{2, 2, 1}));  // the buffer: the record released

TEST(Heap, ReaderTakesARecordAndACapacityBuffer) {
    HeapGuard guard;
    // Constructed without a value, this leaves option 112 unset, and the reader falls back to the
    // 2048 bytes checked below.
    BufferOption unset;
    MemoryFile file;
    // Taken before VwAllocProc here, so the ProcRecord counts as one of the three blocks.
    const HeapStats before = HeapCounters();
    BufferedReader *reader = nullptr;
    ProcRecord *proc = VwAllocProc();
    VwLocalUp(file.Io(), &reader, proc);
    ASSERT_NE(reader, nullptr);
    const HeapStats after = HeapCounters();
    EXPECT_EQ(after.alloc_calls - before.alloc_calls, 3u);  // the ProcRecord, the reader, its buffer
    // last_size belongs to the latest request, so this also shows that the buffer is asked for
    // after the reader's record.
    EXPECT_EQ(after.last_size, 2048u);
    EXPECT_EQ(reader->own_block, reader);
    EXPECT_EQ(reader->capacity, 2048u);
    EXPECT_EQ(reader->file, file.Io());
    HostIo *back = nullptr;
    EXPECT_NE(VwLocalDown(reader, &back), 0);
    EXPECT_EQ(back, file.Io());
    VwFreeProc(proc);
    EXPECT_EQ(HeapCounters().live, before.live);
    // Two of these come from VwLocalDown, the buffer and the reader, and one from VwFreeProc.
    EXPECT_EQ(HeapCounters().frees - before.frees, 3u);
}

TEST(Heap, FreeProcWithNullOwnBlockReleasesNothing) {
    HeapGuard guard;
    ProcRecord *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    const HeapStats before = HeapCounters();
    proc->own_block = nullptr;
    VwFreeProc(proc);
    EXPECT_EQ(HeapCounters().frees, before.frees);
    EXPECT_EQ(HeapCounters().live, before.live);
    // VwFreeProc released nothing, so the test still owns the record and has to release it itself.
    HeapBlockFree(proc);
}

TEST(Heap, FreeProcReleasesTheOwnBlockPointer) {
    HeapGuard guard;
    ProcRecord *proc = VwAllocProc();
    void *other = HeapBlockAlloc(8, false);
    // Saved before own_block is overwritten, because VwFreeProc will follow the new pointer and
    // the record must still be released at the end.
    void *const self = proc->own_block;
    proc->own_block = other;
    const HeapStats before = HeapCounters();
    VwFreeProc(proc);  // releases other, not the record
    EXPECT_EQ(HeapCounters().frees, before.frees + 1);
    EXPECT_EQ(self, static_cast<void *>(proc));
    HeapBlockFree(self);
}

TEST(Heap, LocalDownReleasesBufferThenTheOwnBlock) {
    HeapGuard guard;
    MemoryFile file;
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    VwLocalUp(file.Io(), &reader, proc);
    ASSERT_NE(reader, nullptr);
    // Move the record to another block: VwLocalDown must release that one.
    auto *moved = static_cast<BufferedReader *>(HeapBlockAlloc(sizeof(BufferedReader), false));
    // The copy carries the buffer pointer too, so both records now name one buffer and only one of
    // them may go through VwLocalDown.
    std::memcpy(static_cast<void *>(moved), reader, sizeof *reader);
    void *const original = reader;
    // The copied own_block still names the first record; without this line VwLocalDown would
    // release that one and leave the moved block behind.
    moved->own_block = moved;
    const HeapStats before = HeapCounters();
    HostIo *back = nullptr;
    EXPECT_EQ(VwLocalDown(moved, &back), 1);
    EXPECT_EQ(back, file.Io());
    EXPECT_EQ(HeapCounters().frees - before.frees, 2u);
    // The buffer and the moved record are gone. The first record is still live, which is why it is
    // released separately.
    EXPECT_EQ(HeapCounters().live, before.live - 2);
    // Released as a bare block: passing it to VwLocalDown would release the shared buffer a second
    // time.
    HeapBlockFree(original);
    VwFreeProc(proc);
}

// Nothing is allocated or released between VwStreamOpen and VwStreamClose,
// on the main path, on failures and across resumed slices.
TEST(Heap, NothingIsAllocatedWhileReading) {
    HeapGuard guard;
    // wide selects the host's 64-bit routines. answer is what the chunk callback returns: 0 lets
    // VwStreamRead go on to the next atom, while the 1 of "slices" makes it return early and
    // resume on the next call.
    struct Case {
        const char *name;
        Bytes bytes;
        bool wide;
        uint16_t answer;
    };
    const Case cases[] = {
        {"atoms", Cat({FileType("isom"), Atom("moov", {Atom("udta")}), Atom("mdat", {Bytes(5000, 1)})}), true, 0},
        {"slices", Cat({FileType("isom"), Atom("free", {Bytes(3000, 1)}), Atom("mdat", {Bytes(9, 1)})}), true, 1},
        {"32-bit", Cat({FileType("isom"), Atom("free", {Bytes(3000, 1)}), Atom("mdat", {Bytes(9, 1)})}), false, 0},
        {"bad large size", Cat({FileType("isom"), AtomWithLargeSize(0, "mdat")}), true, 0},
        {"past the end", Cat({FileType("isom"), AtomWithSize(100000, "mdat")}), true, 0},
        {"empty", Bytes{}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.bytes, c.wide);
        ProcRecord *proc = VwAllocProc();
        BufferedReader *reader = nullptr;
        VwLocalUp(file.Io(), &reader, proc);
        RecordingHost host;
        host.Install(proc);
        const uint16_t answer = c.answer;
        host.on_chunk = [answer](int) { return answer; };
        // Taken after VwLocalUp, whose two allocations are allowed; what is measured runs from
        // open to the read after close.
        const HeapStats before = HeapCounters();
        unsigned char info[40];
        VwStreamOpen(reader, MOVMETA_FILE_QUICKTIME, nullptr, info, proc);
        VwStreamSection(nullptr, proc);
        // The limit of 10 keeps a read that never reports its end from hanging the test; the check
        // of end_breaks below then fails.
        for (int i = 0; i < 10 && host.end_breaks == 0; ++i) {
            unsigned char save[24];
            VwStreamRead(nullptr, proc);
            // Saving the state and putting it straight back between slices brings VwGetData and
            // VwSetData under the same rule.
            VwGetData(save, proc);
            VwSetData(save, proc);
        }
        VwStreamRead(nullptr, proc);  // after the end
        VwStreamClose(nullptr, proc);
        VwStreamRead(nullptr, proc);  // after the close
        const HeapStats after = HeapCounters();
        EXPECT_EQ(after.alloc_calls, before.alloc_calls);
        EXPECT_EQ(after.frees, before.frees);
        // Without this the test could pass on a loop that merely ran out of turns before the end
        // of the data.
        EXPECT_GE(host.end_breaks, 1);
        VwLocalDown(reader, nullptr);
        VwFreeProc(proc);
    }
}

}  // namespace
}  // namespace movmeta::test
