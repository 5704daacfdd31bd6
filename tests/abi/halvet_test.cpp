// The host's option library and the read-buffer capacity the filter takes
// from option 112. Options are process-global: every test forgets what it set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "io/reader.h"
#include "tests/abi/abi_fixture.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

constexpr uint32_t kScratchId = 0x7E570001;

struct Forget {
    uint32_t id;
    ~Forget() { UTSetGlobalOption(id, nullptr, 0); }
};

TEST(Halvet, NeverSetAnswersNonZeroAndLeavesTheBufferUntouched) {
    Forget f{kScratchId};
    UTSetGlobalOption(kScratchId, nullptr, 0);
    unsigned char value[16];
    std::memset(value, 0xCC, sizeof value);
    uint32_t size = sizeof value;
    EXPECT_NE(UTGetGlobalOption(kScratchId, value, &size), 0);
    for (unsigned char b : value) EXPECT_EQ(b, 0xCC);
}

TEST(Halvet, CopiesAtMostSizeBytesAndWritesTheNumberBack) {
    Forget f{kScratchId};
    const unsigned char stored[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(UTSetGlobalOption(kScratchId, stored, sizeof stored), 0);
    struct Case {
        uint32_t size_in;
        uint32_t size_out;
    };
    for (const Case c : {Case{16, 8}, Case{8, 8}, Case{3, 3}, Case{0, 0}}) {
        unsigned char value[16];
        std::memset(value, 0xCC, sizeof value);
        uint32_t size = c.size_in;
        EXPECT_EQ(UTGetGlobalOption(kScratchId, value, &size), 0) << c.size_in;
        EXPECT_EQ(size, c.size_out) << c.size_in;
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(value[i], i < c.size_out ? stored[i] : 0xCC) << "size " << c.size_in << " byte " << i;
    }
}

// Run by exit after the static objects made after its registration are
// destroyed, as a host thread that calls into halvet while the process
// exits would run: the store must still answer.
void ReadOptionsDuringExit() {
    uint32_t value = 0, size = sizeof value;
    if (UTGetGlobalOption(kScratchId, &value, &size) != 0 || value != 0x5A5A5A5Au) std::_Exit(3);
    if (UTSetGlobalOption(kScratchId + 1, &value, size) != 0) std::_Exit(4);
}

TEST(HalvetDeathTest, TheOptionStoreOutlivesExit) {
    // A fresh process, so that the handler is registered before the store
    // is made (handlers run in the reverse order of registration).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(ReadOptionsDuringExit);
            const uint32_t value = 0x5A5A5A5Au;
            UTSetGlobalOption(kScratchId, &value, sizeof value);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Halvet, SetReplacesAndSizeZeroForgets) {
    Forget f{kScratchId};
    const uint32_t a = 0x11111111, b = 0x2222;
    UTSetGlobalOption(kScratchId, &a, 4);
    UTSetGlobalOption(kScratchId, &b, 2);
    unsigned char value[16] = {};
    uint32_t size = sizeof value;
    ASSERT_EQ(UTGetGlobalOption(kScratchId, value, &size), 0);
    EXPECT_EQ(size, 2u);
    uint16_t got;
    std::memcpy(&got, value, 2);
    EXPECT_EQ(got, 0x2222);

    EXPECT_EQ(UTSetGlobalOption(kScratchId, &a, 0), 0);
    std::memset(value, 0xCC, sizeof value);
    size = sizeof value;
    EXPECT_NE(UTGetGlobalOption(kScratchId, value, &size), 0);
    EXPECT_EQ(value[0], 0xCC);
}

TEST(Halvet, OptionsAreKeptApartById) {
    Forget f1{kScratchId}, f2{kScratchId + 1};
    const uint32_t a = 7;
    UTSetGlobalOption(kScratchId, &a, 4);
    unsigned char value[16];
    std::memset(value, 0xCC, sizeof value);
    uint32_t size = sizeof value;
    EXPECT_NE(UTGetGlobalOption(kScratchId + 1, value, &size), 0);
    EXPECT_EQ(value[0], 0xCC);
}

// ---- Option 112 and the reader's capacity ----------------------------------

struct CapacityCase {
    bool set;
    uint32_t kb;
    uint32_t capacity;
};
void PrintTo(const CapacityCase &c, std::ostream *os) {
    *os << (c.set ? "option " + std::to_string(c.kb) : std::string("no option"));
}

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, FromOption112) {
    const CapacityCase c = GetParam();
    BufferOption option;
    if (c.set) UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &c.kb, sizeof c.kb);
    MemoryFile file(Bytes(5000, 0x41));
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    VwLocalUp(file.Io(), &reader, proc);
    ASSERT_NE(reader, nullptr) << "a capacity of 0 is still a valid buffer";
    EXPECT_EQ(reader->capacity, c.capacity);
    EXPECT_EQ(HeapCounters().last_size, c.capacity) << "the buffer block has capacity bytes";
    // Every refill asks the host for capacity bytes.
    const uint16_t first = ReadByte(reader);
    EXPECT_EQ(first, c.capacity == 0 ? kEndOfData : 0x41);
    if (c.capacity == 0) {
        EXPECT_EQ(ReadByte(reader), kEndOfData);
        EXPECT_EQ(ReaderTell(reader), 0);
        EXPECT_EQ(file.count.reads, 2u);
    }
    EXPECT_EQ(file.log.back(), "read(" + std::to_string(c.capacity) + ")");
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

INSTANTIATE_TEST_SUITE_P(Option112, Capacity,
                         ::testing::Values(CapacityCase{false, 0, 2048}, CapacityCase{true, 0, 0},
                                           CapacityCase{true, 1, 1024}, CapacityCase{true, 2, 2048},
                                           CapacityCase{true, 3, 3072}, CapacityCase{true, 64, 65536},
                                           CapacityCase{true, 4194304, 0},       // 2^32 wraps to 0
                                           CapacityCase{true, 4194305, 1024}));  // wraps to 1 KB

// The filter asks with a 16-byte buffer and a size word of 16, and takes the
// first 32-bit word: a longer stored value is cut, a value given as more
// bytes than four still names its first word.
TEST(Capacity, TakesTheFirstWordOfTheAnswer) {
    BufferOption option;
    const uint32_t value[6] = {4, 9, 9, 9, 9, 9};
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, value, sizeof value);
    MemoryFile file;
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    VwLocalUp(file.Io(), &reader, proc);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->capacity, 4096u);
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

}  // namespace
}  // namespace movmeta::test
