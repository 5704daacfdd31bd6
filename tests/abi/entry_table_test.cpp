// The entry table by version, the VwGetInfo answers byte for byte, routine
// ids and their words, VwLocalUp, the save record and the layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "movmeta/abi.h"
#include "record/records.h"
#include "tests/abi/abi_fixture.h"

namespace movmeta::test {
namespace {

// ---- Layouts -------------------------------------------------------------

static_assert(sizeof(SaveData) == 24);
// The two align fields name the gaps around resume_offset, so the members fill the record with no
// hidden padding: 4 + 4 + 8 + 4 + 4 = 24. A plain copy of 24 bytes therefore carries every field,
// and a change of width or order stops the build here.
static_assert(offsetof(SaveData, more_data) == 0 && offsetof(SaveData, align0) == 4 &&
              offsetof(SaveData, resume_offset) == 8 && offsetof(SaveData, field_counter) == 16 &&
              offsetof(SaveData, align1) == 20);
static_assert(sizeof(SaveData::resume_offset) == 8 && sizeof(SaveData::more_data) == 4 &&
              sizeof(SaveData::field_counter) == 4);

// Checks order rather than absolute offsets for most fields, so the test does not depend on
// pointer size.
TEST(Layout, ProcRecordFieldsInOrder) {
    const std::vector<size_t> offsets = {offsetof(ProcRecord, reader),      offsetof(ProcRecord, file_id),
                                         offsetof(ProcRecord, file_length), offsetof(ProcRecord, save),
                                         offsetof(ProcRecord, words),       offsetof(ProcRecord, user1),
                                         offsetof(ProcRecord, user2),       offsetof(ProcRecord, own_block)};
    // Each offset is compared with the one before it, so the index in a failure message is the
    // later field of the pair that is out of order.
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
    EXPECT_EQ(sizeof(ProcRecord::words), 143 * sizeof(SoRoutine));
    EXPECT_EQ(sizeof(ProcRecord::file_id), 2u);
    EXPECT_EQ(sizeof(ProcRecord::file_length), 8u);
    // user1 has to start exactly where words ends. The strict order above would still pass if
    // something were inserted between them; this line would not.
    EXPECT_EQ(offsetof(ProcRecord, user1), offsetof(ProcRecord, words) + sizeof(ProcRecord::words));
}

TEST(Layout, BufferedReaderFieldsInOrder) {
    const std::vector<size_t> offsets = {offsetof(BufferedReader, remaining),  offsetof(BufferedReader, valid),
                                         offsetof(BufferedReader, buffer_pos), offsetof(BufferedReader, cursor),
                                         offsetof(BufferedReader, file),       offsetof(BufferedReader, own_block),
                                         offsetof(BufferedReader, buffer),     offsetof(BufferedReader, capacity)};
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
    // Signedness gets its own checks because sizeof cannot tell a signed field from an unsigned
    // one of the same width.
    EXPECT_TRUE(std::is_signed_v<decltype(BufferedReader::remaining)>);
    EXPECT_TRUE(std::is_unsigned_v<decltype(BufferedReader::valid)>);
    EXPECT_TRUE(std::is_signed_v<decltype(BufferedReader::buffer_pos)>);
    EXPECT_EQ(sizeof(BufferedReader::remaining), 4u);
    EXPECT_EQ(sizeof(BufferedReader::valid), 4u);
    EXPECT_EQ(sizeof(BufferedReader::buffer_pos), 8u);
    EXPECT_EQ(sizeof(BufferedReader::capacity), 4u);
}

// ---- VwGetRtns -------------------------------------------------------------

void *Sentinel(int slot) { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x5A000 + slot)); }

// Turns routines of different signatures into plain pointers, so that they can sit in one expected
// table and be compared with what VwGetRtns stored.
template <typename Fn>
void *Fp(Fn fn) {
    return reinterpret_cast<void *>(fn);
}

// Each flag says whether a group of slots is written for this version; a false flag means the
// caller's values must survive. Slots 34 and 35 have no flag because they are expected to be
// cleared for every version here, even 0.
struct RtnsCase {
    uint16_t version;
    bool base;     // slots 0-17
    bool slot18;   // VwDoSpecial in 18
    bool slots19;  // 19-22 cleared
    bool slots23;  // 23-33 cleared
};
void PrintTo(const RtnsCase &c, std::ostream *os) { *os << "version " << c.version; }

class GetRtns : public ::testing::TestWithParam<RtnsCase> {};

TEST_P(GetRtns, WritesTheSlotsOfItsVersion) {
    const RtnsCase c = GetParam();
    void *table[36];
    // Every slot starts with its own non-null value, so a slot left alone can be told from one set
    // to null and from one that received a neighbour's value.
    for (int i = 0; i < 36; ++i) table[i] = Sentinel(i);
    VwGetRtns(table, c.version);
    // Slots 3 and 4 share one routine, and slots 15 and 16 are written as null, which differs from
    // being left alone. Slot 17 holds SODummy.
    void *const base[18] = {Fp(&VwStreamOpen), Fp(&VwStreamSection), Fp(&VwStreamRead),  Fp(&VwDoSpecial),
                            Fp(&VwDoSpecial),  Fp(&VwGetInfo),       Fp(&VwGetData),     Fp(&VwSetData),
                            Fp(&VwLocalUp),    Fp(&VwLocalDown),     Fp(&VwAllocProc),   Fp(&VwFreeProc),
                            Fp(&VwSetUser),    Fp(&VwSetSoRtn),      Fp(&VwStreamClose), nullptr,
                            nullptr,           Fp(&SODummy)};
    for (int i = 0; i < 36; ++i) {
        // The expectation starts as untouched and each group that applies replaces it. For version
        // 22, slots 0-17 come from base, 18 is VwDoSpecial, 19-33 keep their sentinels, and 34 and
        // 35 are null.
        void *want = Sentinel(i);
        if (i < 18 && c.base) want = base[i];
        if (i == 18 && c.slot18) want = Fp(&VwDoSpecial);
        if (i >= 19 && i <= 22 && c.slots19) want = nullptr;
        if (i >= 23 && i <= 33 && c.slots23) want = nullptr;
        if (i >= 34) want = nullptr;
        EXPECT_EQ(table[i], want) << "version " << c.version << " slot " << i;
    }
}

// The versions sit on both sides of each threshold: 0 and 1, 18 and 19, 22 and 23, 29 and 30. The
// large values would turn negative in a signed 16-bit compare and then fail to reach any group.
INSTANTIATE_TEST_SUITE_P(
    ByVersion, GetRtns,
    ::testing::Values(RtnsCase{0, false, false, false, false}, RtnsCase{1, true, false, false, false},
                      RtnsCase{18, true, false, false, false}, RtnsCase{19, true, true, false, false},
                      RtnsCase{22, true, true, false, false}, RtnsCase{23, true, true, true, false},
                      RtnsCase{29, true, true, true, false}, RtnsCase{30, true, true, true, true},
                      RtnsCase{0x7FFF, true, true, true, true},
                      RtnsCase{0x8000, true, true, true, true},  // compared as unsigned
                      RtnsCase{0xFFFF, true, true, true, true}));

// ---- VwGetInfo -------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// Copies the values in the byte order of the machine running the test, since the answers are
// compared as raw memory. Three values give six bytes.
Bytes Native16(std::initializer_list<uint16_t> values) {
    // Sized up front: growing the vector two bytes at a time trips a false
    // -Wstringop-overflow of g++ 12 at -O3.
    Bytes out(values.size() * 2);
    size_t at = 0;
    for (uint16_t v : values) {
        std::memcpy(out.data() + at, &v, 2);
        at += 2;
    }
    return out;
}
Bytes Native32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return Bytes(b, b + 4);
}
// The length is passed in so that the terminating zero can be part of the expected bytes:
// "14:29:52" has 8 characters and is listed with 9.
Bytes Text(const char *s, size_t n) { return Bytes(s, s + n); }

// written holds the bytes expected at the start of the buffer; an empty list means that the buffer
// must stay untouched.
struct InfoCase {
    uint16_t id;
    int32_t result;
    Bytes written;
};

// Ids 0 and 14 bracket the answered range 1-13, and both must return 0 without writing. An id
// whose value is zero, such as 3 or 11, still returns 1 and writes its bytes.
std::vector<InfoCase> InfoCases() {
    return {
        {0, 0, {}},
        {1, 1, Native16({24})},
        {2, 1, Native16({48})},
        {3, 1, Native16({0})},
        {4, 1, Native16({400})},
        {5, 1, Native16({440})},
        {6, 1, Native16({3})},
        {7, 1, Native16({1705, 1724, 1725})},
        {8, 1, Text("Apr 15 2016", 12)},
        {9, 1, Text("14:29:52", 9)},
        {10, 1, Native16({24})},
        {11, 1, Native16({0})},
        {12, 1, Native32(0x12345678u)},
        {13, 1, Native32(0)},
        {14, 0, {}},
    };
}

TEST(GetInfo, AnswersByteForByte) {
    for (const InfoCase &c : InfoCases()) {
        uint8_t buf[32];
        std::memset(buf, 0xCC, sizeof buf);
        EXPECT_EQ(VwGetInfo(buf, c.id), c.result) << "id " << c.id;
        Bytes want = c.written;
        // Padding the expectation with the fill byte makes one comparison cover both the answer
        // and the rest of the buffer. For a two-byte answer, the other 30 bytes must still be
        // 0xCC.
        want.resize(sizeof buf, 0xCC);
        EXPECT_EQ(Bytes(buf, buf + sizeof buf), want) << "id " << c.id;
    }
}

TEST(GetInfo, EveryOtherIdWritesNothingAndReturnsZero) {
    // The counter is wider than the id on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t id = 14; id <= 0xFFFF; ++id) {
        uint8_t buf[32];
        std::memset(buf, 0xCC, sizeof buf);
        const int32_t r = VwGetInfo(buf, static_cast<uint16_t>(id));
        bool untouched = true;
        for (uint8_t b : buf) untouched = untouched && b == 0xCC;
        // Reports the first bad id and stops, as one broken range could otherwise produce up to
        // 65522 failures.
        if (r != 0 || !untouched) {
            ADD_FAILURE() << "id " << id << " answered " << r;
            break;
        }
    }
}

// ---- Routine words -------------------------------------------------------

// The record order of the words, written out as a list of ids and ranges
// independently of the code's table, and parsed from that text.
std::vector<int> ListedWordOrder() {
    const std::string listed_order =
        "1, 138, 139, 129, 131, 132, 2-26, 135, 136, 27-30, 113, 109-112, 31-35, 104, 36-69, 122, 70-75, 114, "
        "76-103, 105-108, 115-118, 121, 123-128, 130, 133, 134, 137, 140, 143, 141, 142, 144, 145";
    std::vector<int> order;
    std::stringstream in(listed_order);
    std::string item;
    while (std::getline(in, item, ',')) {
        // An item is a single id or a range. " 2-26" splits at the dash into 2 and 26, and
        // std::stoi skips the leading space. Without a dash, find returns npos, so substr takes
        // the whole item and last equals first.
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        // Both ends are included. Six ids precede the range 2-26, so id 2 lands in word 6 and id
        // 26 in word 30.
        for (int id = first; id <= last; ++id) order.push_back(id);
    }
    return order;
}

// 118 ids in the first range and 25 in the second make the 143 words of the record.
bool Accepted(int id) { return (id >= 1 && id <= 118) || (id >= 121 && id <= 145); }

// Gives each id its own address, 16 apart; the tests only compare these pointers. The base is
// large enough to stay positive for the negative ids used below.
SoRoutine Fake(int id) { return reinterpret_cast<SoRoutine>(static_cast<uintptr_t>(0x7700000 + id * 16)); }

TEST(RoutineWords, OrderIsTheListedOrder) {
    const std::vector<int> order = ListedWordOrder();
    // Together with the loop, the count rules out duplicates: an id listed twice would need two
    // different words in kWordOfId, and one of the comparisons would fail.
    ASSERT_EQ(order.size(), 143u);
    for (size_t word = 0; word < order.size(); ++word)
        EXPECT_EQ(kWordOfId[static_cast<size_t>(order[word])], static_cast<int16_t>(word)) << "id " << order[word];
    // 0, 119 and 120 are the ids from 0 to 145 that have no word.
    EXPECT_EQ(kWordOfId[0], kNoWord);
    EXPECT_EQ(kWordOfId[119], kNoWord);
    EXPECT_EQ(kWordOfId[120], kNoWord);
}

TEST(RoutineWords, SetSoRtnStoresEachAcceptedIdInItsOwnWord) {
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    MemoryFile file;
    // This has to come before the routines are installed, because VwLocalUp resets every word to
    // SODummy.
    VwLocalUp(file.Io(), &reader, proc);
    const std::vector<int> order = ListedWordOrder();
    // The sweep also passes ids that must be rejected, each with its own fake. If one of them were
    // stored, the word it hit would no longer hold the fake of its listed id, unless a later
    // accepted id overwrote it.
    for (int id = -200; id <= 300; ++id) VwSetSoRtn(static_cast<int16_t>(id), Fake(id), proc);
    for (size_t word = 0; word < 143; ++word)
        EXPECT_EQ(proc->words[word], Fake(order[word])) << "word " << word << " id " << order[word];
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

TEST(RoutineWords, IdsOutsideTheRangesChangeNothing) {
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    MemoryFile file;
    VwLocalUp(file.Io(), &reader, proc);
    // Fills every word with a distinct fake first, so that a stray store of Fake(999) or SODummy
    // would show.
    for (int id = 1; id <= 145; ++id)
        if (Accepted(id)) VwSetSoRtn(static_cast<int16_t>(id), Fake(id), proc);
    const auto before = proc->words;
    // Covers the gap, the neighbours of both ends and the int16_t limits. 261 is 0x105, so an id
    // cut down to its low byte would pass as 5.
    for (int id : {119, 120, 0, 146, -1, -119, -32768, 32767, 261})
        VwSetSoRtn(static_cast<int16_t>(id), Fake(999), proc);
    EXPECT_EQ(proc->words, before);
    // Null is tried separately because it stands for SODummy on an accepted id; on a rejected id
    // that substitution must not reach any word either.
    for (int id : {119, 120, 0, 146, -1}) VwSetSoRtn(static_cast<int16_t>(id), nullptr, proc);
    EXPECT_EQ(proc->words, before);
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

TEST(RoutineWords, NullInstallsSODummy) {
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = nullptr;
    MemoryFile file;
    VwLocalUp(file.Io(), &reader, proc);
    // 1, 118, 121 and 145 are the ends of the accepted ranges, and 5 lies inside one.
    for (int id : {5, 1, 118, 121, 145}) {
        // VwLocalUp already left SODummy in the word. Without a fake in between, the check would
        // pass even if the null call did nothing.
        VwSetSoRtn(static_cast<int16_t>(id), Fake(id), proc);
        VwSetSoRtn(static_cast<int16_t>(id), nullptr, proc);
        EXPECT_EQ(proc->words[static_cast<size_t>(kWordOfId[static_cast<size_t>(id)])], &SODummy) << "id " << id;
    }
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

TEST(LocalUp, ResetsEveryWordAndNothingElse) {
    ProcRecord *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    // A freshly allocated record is zero apart from its own block.
    {
        // Works on a copy so that own_block can be cleared for the count while the live record
        // keeps it. Counting raw bytes also covers any padding, which a check field by field would
        // miss.
        ProcRecord copy;
        std::memcpy(static_cast<void *>(&copy), proc, sizeof copy);
        EXPECT_EQ(copy.own_block, proc);
        copy.own_block = nullptr;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&copy);
        size_t nonzero = 0;
        for (size_t i = 0; i < sizeof copy; ++i) nonzero += bytes[i] != 0;
        EXPECT_EQ(nonzero, 0u);
    }
    // Puts something other than SODummy in every word, so the reset checked below must really have
    // written all 143.
    for (size_t w = 0; w < 143; ++w) proc->words[w] = Fake(static_cast<int>(w));
    VwSetSoRtn(SO_PUTBREAK, Fake(5000), proc);  // installed before VwLocalUp: lost
    int u1 = 0, u2 = 0;
    VwSetUser(&u1, &u2, proc);
    unsigned char save[24];
    // The bytes run from 1 to 24 with no zero among them, so clearing any byte of the save record
    // would show.
    for (int i = 0; i < 24; ++i) save[i] = static_cast<unsigned char>(i + 1);
    VwSetData(save, proc);
    proc->file_id = 1725;
    proc->file_length = 77;

    MemoryFile file;
    BufferedReader *reader = nullptr;
    VwLocalUp(file.Io(), &reader, proc);
    // Asserts instead of expecting, because the reader is handed to VwLocalDown at the end.
    ASSERT_NE(reader, nullptr);
    for (size_t w = 0; w < 143; ++w) EXPECT_EQ(proc->words[w], &SODummy) << "word " << w;
    EXPECT_EQ(proc->reader, nullptr) << "only VwStreamOpen binds the reader";
    EXPECT_EQ(proc->user1, &u1);
    EXPECT_EQ(proc->user2, &u2);
    EXPECT_EQ(proc->file_id, 1725);
    EXPECT_EQ(proc->file_length, 77);
    EXPECT_EQ(std::memcmp(&proc->save, save, 24), 0);
    EXPECT_EQ(proc->own_block, proc);
    VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
}

// ---- VwGetData / VwSetData -------------------------------------------------

TEST(SaveRecord, SetThenGetCopiesAll24BytesIncludingAlignment) {
    ProcRecord *proc = VwAllocProc();
    unsigned char in[32], out[32];
    // No byte of this pattern equals the 0xCC fill, so a byte that was not copied cannot match by
    // chance. The first three are 0xF0, 0xF7 and 0xFE.
    for (int i = 0; i < 32; ++i) in[i] = static_cast<unsigned char>(0xF0 ^ (i * 7));
    std::memset(out, 0xCC, sizeof out);
    VwSetData(in, proc);
    VwGetData(out, proc);
    EXPECT_EQ(std::memcmp(in, out, 24), 0);
    // Both buffers are 8 bytes longer than the record, which leaves room to catch a copy that runs
    // past 24.
    for (int i = 24; i < 32; ++i) EXPECT_EQ(out[i], 0xCC) << "byte " << i << " past the record";

    // The fields sit where the host expects them.
    uint32_t more;
    int64_t resume;
    uint32_t counter;
    // Reads through memcpy because a char array need not be aligned for a 64-bit load.
    std::memcpy(&more, in + 0, 4);
    std::memcpy(&resume, in + 8, 8);
    std::memcpy(&counter, in + 16, 4);
    EXPECT_EQ(proc->save.more_data, more);
    EXPECT_EQ(proc->save.resume_offset, resume);
    EXPECT_EQ(proc->save.field_counter, counter);
    VwFreeProc(proc);
}

// Sets the fields directly and reads them only through VwGetData, so a fault in VwSetData cannot
// hide one here. The negative offset checks that the sign and all 64 bits survive.
TEST(SaveRecord, GetReflectsTheRecordsFields) {
    ProcRecord *proc = VwAllocProc();
    proc->save.more_data = 1;
    proc->save.align0 = 0xAABBCCDD;
    proc->save.resume_offset = -2;
    proc->save.field_counter = 0x01020304;
    proc->save.align1 = 0x11223344;
    unsigned char out[24];
    VwGetData(out, proc);
    SaveData back;
    std::memcpy(&back, out, 24);
    EXPECT_EQ(back.more_data, 1u);
    EXPECT_EQ(back.align0, 0xAABBCCDDu);
    EXPECT_EQ(back.resume_offset, -2);
    EXPECT_EQ(back.field_counter, 0x01020304u);
    EXPECT_EQ(back.align1, 0x11223344u);
    VwFreeProc(proc);
}

// ---- VwDoSpecial, SODummy, VwSetUser -----------------------------------------

TEST(Specials, DoSpecialReturnsZeroAndDummyDoesNothing) {
    EXPECT_EQ(VwDoSpecial(), 0);
    // There is no result to compare; the test only needs the call to return.
    SODummy();
}

TEST(Specials, SetUserValuesReachEveryRoutine) {
    // Two atoms of 8 bytes each. The big-endian size counts its own 8-byte header, so neither has
    // a payload.
    MemoryFile file(Bytes{0, 0, 0, 8, 'f', 'r', 'e', 'e', 0, 0, 0, 8, 'f', 'r', 'e', 'e'});
    Instance in(file);
    // The cast matters because converting to a base class may change the address. The stored value
    // must be the OutputSink pointer itself, not the address of the whole host object.
    EXPECT_EQ(in.proc->user1, static_cast<host::OutputSink *>(&in.host));
    EXPECT_EQ(in.proc->user2, host::SinkSecondUserValue());
    VwStreamSection(nullptr, in.proc);
    in.Read();
    // The streamed operand is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(in.host.faults.empty()) << in.host.faults.front();
    EXPECT_EQ(in.host.chunk_breaks, 1);
    EXPECT_EQ(in.host.end_breaks, 1);
}

}  // namespace
}  // namespace movmeta::test
