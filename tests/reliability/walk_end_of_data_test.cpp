// Regression (found by fuzz/filter_fuzz.cpp as a time-out): a walk whose end
// offset lies far past the end of the data. Past the end every child header
// reads as size 0xFEFEFEFF and type 0xFEFEFEFF and is skipped by a seek
// 0xFEFEFEFF bytes on, so a 'udta' with the large size 0x7FFFFFFFFFFFFF00 kept
// its walk turning some 2^31 times. Every walk now also ends at the end of
// the data (the file length recorded at open) and seeks to E as usual.
#include <gtest/gtest.h>

#include "tests/reliability/reliability_support.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test::reliability {
namespace {

constexpr uint64_t kFarEnd = 0x7FFFFFFFFFFFFF00ull;

struct Case {
    const char *name;
    Bytes file;
};

std::vector<Case> FarEndWalks() {
    const Bytes nam = Atom("\xA9nam", {TextEntry(0, "a")});
    return {
        // The fuzzer's input: a 'udta' in a 'moov' with the far end.
        {"udta", Atom("moov", {AtomWithLargeSize(kFarEnd, "udta")})},
        {"udta after an item", Atom("moov", {AtomWithLargeSize(kFarEnd, "udta", {nam})})},
        {"moov", AtomWithLargeSize(kFarEnd, "moov", {Atom("free")})},
        {"trak", Atom("moov", {AtomWithLargeSize(kFarEnd, "trak")})},
        {"mdia", Atom("moov", {Atom("trak", {AtomWithLargeSize(kFarEnd, "mdia")})})},
        {"meta", Atom("moov", {Atom("udta", {AtomWithLargeSize(kFarEnd, "meta", {U32(0)})})})},
        {"ilst", Atom("moov", {Atom("udta", {Atom("meta", {U32(0), AtomWithLargeSize(kFarEnd, "ilst")})})})},
        {"32-bit sizes",
         Atom("moov", {AtomWithSize(0xFFFFFFFF, "udta",
                                    {AtomWithSize(0xFFFFFFF0, "meta", {U32(0), AtomWithSize(0xFFFFFF00, "ilst")})})})},
    };
}

TEST(ReliabilityWalkEndOfData, FarEndOffsetsEndAtTheEndOfTheData) {
    for (const Case &c : FarEndWalks()) {
        for (bool wide : {true, false}) {
            for (bool past_end_ok : {true, false}) {
                RunConfig config;
                config.wide = wide;
                config.seek_past_end_ok = past_end_ok;
                const ReadRun run = ReadWith(c.file, config);
                SCOPED_TRACE(std::string(c.name) + (wide ? " 64-bit" : " 32-bit") +
                             (past_end_ok ? "" : " seeks past the end refused"));
                EXPECT_TRUE(run.faults.empty());
                EXPECT_EQ(run.end_breaks, 1);
                EXPECT_LT(run.HostCalls(), 200u);
                for (uint16_t s : run.statuses) EXPECT_TRUE(s == 0 || s == 9 || s == 31) << s;
            }
        }
    }
}

// What the walk read before the end of the data stays: the item before the
// far end is emitted once.
TEST(ReliabilityWalkEndOfData, ItemsBeforeTheEndStayEmitted) {
    const ReadRun run = ReadWith(FarEndWalks()[1].file, RunConfig{});
    ASSERT_EQ(run.properties.size(), 1u);
    EXPECT_EQ(run.properties[0].id, 187u);
    EXPECT_EQ(run.properties[0].text, "a");
    EXPECT_EQ(run.statuses, (std::vector<uint16_t>{0}));
}

}  // namespace
}  // namespace movmeta::test::reliability
