// Regression (found while bounding the fuzz host's calls): walks handed on by
// walks that claim to run past their parent's end. Each overrunning walk
// read on to its own end, the parent then sought back to its E and walked the
// same bytes again as its own children, and every level of nesting did so:
// small 'moov' atoms each holding a 'trak' claimed to the end of the file
// took quadratic time, with 'mdia'/'udta' and 'meta'/'ilst' slots in between
// cubic and quartic (3.3 KB: 2.7 million host calls, 13 KB: minutes). A walk
// handed on by a walk now ends at its parent's end.
#include <gtest/gtest.h>

#include "tests/reliability/reliability_support.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test::reliability {
namespace {

// A 16-byte atom whose payload is the header of a child claimed far on.
Bytes Slot(const std::string &type, const std::string &child) {
    return Cat({U32(16), Type(type), U32(0x7FFFFFFF), Type(child)});
}
// A 20-byte 'meta': version and flags, then an 'ilst' header claimed far on.
Bytes MetaSlot() { return Cat({U32(20), Type("meta"), U32(0), U32(0x7FFFFFFF), Type("ilst")}); }

Bytes Repeat(const Bytes &group, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
    return out;
}

TEST(ReliabilityNestedOverrun, HostCallsStayLinear) {
    const struct {
        const char *name;
        Bytes group;
    } patterns[] = {
        {"moov/trak", Slot("moov", "trak")},
        {"moov/trak + mdia/udta", Cat({Slot("moov", "trak"), Slot("mdia", "udta")})},
        {"moov/trak + mdia/udta + meta/ilst", Cat({Slot("moov", "trak"), Slot("mdia", "udta"), MetaSlot()})},
    };
    for (const auto &p : patterns) {
        for (int times : {16, 64, 256}) {
            const Bytes file = Repeat(p.group, times);
            for (bool breaks : {false, true}) {
                RunConfig c;
                c.break_always = breaks;
                const ReadRun run = ReadWith(file, c);
                SCOPED_TRACE(std::string(p.name) + " x" + std::to_string(times) + (breaks ? " breaks" : ""));
                EXPECT_TRUE(run.faults.empty());
                EXPECT_EQ(run.end_breaks, 1);
                EXPECT_LE(run.HostCalls(), 4 * file.size() + 256);
            }
        }
    }
}

// A 'trak' whose 'mdia' claims to run past the 'trak': the movie's 'udta'
// after the 'trak' was read by the overrunning 'mdia' walk and again by the
// 'moov' walk, so its title came out twice. Now once.
TEST(ReliabilityNestedOverrun, EachTitleOnce) {
    const Bytes udta = Atom("udta", {Atom("\xA9nam", {TextEntry(0, "t")})});
    const Bytes trak = Slot("trak", "mdia");
    const ReadRun run = ReadWith(Atom("moov", {trak, udta}), RunConfig{});
    EXPECT_TRUE(run.faults.empty());
    ASSERT_EQ(run.properties.size(), 1u);
    EXPECT_EQ(run.properties[0].text, "t");
}

}  // namespace
}  // namespace movmeta::test::reliability
