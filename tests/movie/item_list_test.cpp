// 'meta' and 'ilst' walks, the 65-type table, the item rules (first child
// only, type indicator exactly 1, size checks, overruns), UTF-8 text under
// SetCharSet(Unicode), the end of the data, and forward progress.
#include <gtest/gtest.h>

#include "movie/property_tables.h"
#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

uint32_t Code(const char *t) { return FourCC(*reinterpret_cast<const char(*)[5]>(t)); }

// The item list's eleven types beyond the user-data table.
const struct {
    const char *type;
    uint32_t id;
} kItemListOnly[] = {
    {"catg", 227}, {"cprt", 170}, {"desc", 172},    {"keyw", 207},    {"purd", 232},    {"tven", 231},
    {"tvnn", 229}, {"tvsh", 230}, {"\251grp", 226}, {"\251lyr", 228}, {"\251too", 176},
};

TEST(ItemListTable, SixtyFiveTypes) {
    int known = 0;
    // Every user-data text type with the same id ...
    for (const TypeRange &row : kUserDataTextTypes)
        for (uint32_t t = row.first; t <= row.last; ++t) {
            EXPECT_EQ(ItemListProperty(t), UserDataTextProperty(t));
            ++known;
        }
    // ... and eleven more, which are no user-data text types.
    for (const auto &t : kItemListOnly) {
        EXPECT_EQ(ItemListProperty(Code(t.type)), t.id) << t.type;
        EXPECT_EQ(UserDataTextProperty(Code(t.type)), kNoProperty) << t.type;
        ++known;
    }
    EXPECT_EQ(known, 65);
    for (const char *t :
         {"\251ed0", "trkn", "----", "aART", "ldes", "tves", "tvsn", "covr", "stik", "disk", "gnre", "\251xyz"})
        EXPECT_EQ(ItemListProperty(Code(t)), kNoProperty) << t;
}

Bytes Ilst(std::initializer_list<Bytes> items) { return Movie({UserData({Meta({ItemList(items)})})}); }

struct ItemCase {
    const char *name;
    Bytes file;
    Lines content;
};
void PrintTo(const ItemCase &c, std::ostream *os) { *os << c.name; }

std::vector<ItemCase> ItemCases() {
    const Bytes hdlr = Atom("hdlr", {U32(0), U32(0), Type("mdir"), Type("appl"), U32(0), U32(0), U8(0)});
    return {
        {"Title", Ilst({Item("\xA9nam", "Hi")}), UniText(187, "Hi")},
        // UTF-8 is decoded; zero bytes are dropped, a character above
        // U+FFFF becomes its surrogate pair, a malformed four-byte form goes.
        {"Utf8Decoded", Ilst({Atom("\xA9nam", {DataAtom(1, "\xC3\xA9")})}),
         TextProperty(187, "Unicode", Chars({0xE9}))},
        {"Utf8ZeroDropped", Ilst({Atom("\xA9nam", {DataAtom(1, std::string("A\0B", 3))})}), UniText(187, "AB")},
        {"Utf8FourBytePair",
         Ilst({Item("\xA9nam",
                    "A\xF0\x9F\x9A\x80"
                    "B")}),
         TextProperty(187, "Unicode", Chars({'A', 0xD83D, 0xDE80, 'B'}))},
        {"Utf8FourByteStrayContinuationDropped",
         Ilst({Item("\xA9nam",
                    "A\xF0\x9F\x41\x80"
                    "B")}),
         UniText(187, "AB")},
        {"Utf8MalformedDropped",
         Ilst({Item("\xA9nam",
                    "A\x80\xFF"
                    "B")}),
         UniText(187, "AB")},
        {"Utf8ThreeBytes", Ilst({Item("\xA9nam", "\xE6\x97\xA5")}), TextProperty(187, "Unicode", Chars({0x65E5}))},
        // The character set is named for every item: the item before does
        // not change how it is read.
        {"CharSetAfterMacintoshItem",
         Movie({UserData({TextItem("\251ART", {MacEntry("m")}), Meta({ItemList({Item("\xA9nam", "\xC3\xA9")})})})}),
         Join({MacText(165, "m"), TextProperty(187, "Unicode", Chars({0xE9}))})},
        {"EmptyValue", Ilst({Atom("\xA9nam", {DataAtom(1, "")})}), Join({Begin(187), CharSet("Unicode"), End(187)})},
        {"TypeIndicator21", Ilst({Atom("\xA9nam", {DataAtom(21, "x")}), Item("\251ART", "y")}), UniText(165, "y")},
        {"TypeIndicator0x01000001", Ilst({Atom("\xA9nam", {DataAtom(0x01000001, "x")})}), {}},
        {"TypeIndicator0", Ilst({Atom("\xA9nam", {DataAtom(0, "x")})}), {}},
        {"LocaleIgnored", Ilst({Atom("\xA9nam", {DataAtom(1, "x", 0x12345678)})}), UniText(187, "x")},
        {"FirstChildNotData", Ilst({Atom("\xA9nam", {Atom("name", {Str("n")}), DataAtom(1, "x")})}), {}},
        {"OnlyTheFirstData", Ilst({Atom("\xA9nam", {DataAtom(1, "first"), DataAtom(1, "second")})}),
         UniText(187, "first")},
        {"DataSizeZero",
         Ilst({Atom("\xA9nam", {AtomWithSize(0, "data", {U32(1), U32(0), Str("x")})}), Item("\251ART", "y")}),
         UniText(165, "y")},
        {"DataLargeSizeZero",
         Ilst({Atom("\xA9nam", {AtomWithLargeSize(0, "data", {U32(1), U32(0), Str("x")})}), Item("\251ART", "y")}),
         UniText(165, "y")},
        {"DataLargeSize", Ilst({Atom("\xA9nam", {AtomWithLargeSize(16 + 8 + 2, "data", {U32(1), U32(0), Str("xy")})})}),
         UniText(187, "xy")},
        {"DataWrappedLargeSize",
         Ilst({Atom("\xA9nam", {AtomWithLargeSize(uint64_t{1} << 63, "data", {U32(1), U32(0), Str("xy")})}),
               Item("\251ART", "y")}),
         UniText(165, "y")},
        // A 'data' atom shorter than its own fields: the text would start
        // past the data end, so the property is empty.
        {"DataShorterThanItsFields", Ilst({Atom("\xA9nam", {AtomWithSize(12, "data", {U32(1), U32(0)})})}),
         Join({Begin(187), CharSet("Unicode"), End(187)})},
        {"ItemHeaderOnly", Ilst({Atom("\xA9nam"), Item("\251ART", "y")}), UniText(165, "y")},
        // A 16-byte header with no payload passes the size test: the next
        // item's header is read as its first child.
        {"ItemLargeHeaderOnly", Ilst({AtomWithLargeSize(16, "\xA9nam"), Item("\251ART", "y")}), UniText(165, "y")},
        {"ItemLargeHeaderOnlyBeforeData",
         Ilst({AtomWithLargeSize(16, "\xA9nam"), DataAtom(1, "d"), Item("\251ART", "y")}),
         Join({UniText(187, "d"), UniText(165, "y")})},
        {"UnknownItemsSkipped", Ilst({Item("trkn", "x"), Item("----", "x"), Item("aART", "x"), Item("\xA9nam", "y")}),
         UniText(187, "y")},
        {"CprtIsAnItem", Ilst({Item("cprt", "c")}), UniText(170, "c")},
        {"ElevenExtraTypes",
         Ilst({Item("catg", "1"), Item("cprt", "2"), Item("desc", "3"), Item("keyw", "4"), Item("purd", "5"),
               Item("tven", "6"), Item("tvnn", "7"), Item("tvsh", "8"), Item("\251grp", "9"), Item("\251lyr", "a"),
               Item("\251too", "b")}),
         Join({UniText(227, "1"), UniText(170, "2"), UniText(172, "3"), UniText(207, "4"), UniText(232, "5"),
               UniText(231, "6"), UniText(229, "7"), UniText(230, "8"), UniText(226, "9"), UniText(228, "a"),
               UniText(176, "b")})},
        {"EditRange", Ilst({Item("\251ed1", "1"), Item("\251ed9", "9"), Item("\251ed0", "0")}),
         Join({UniText(175, "1"), UniText(175, "9")})},
        {"HdlrThenIlst", Movie({UserData({Meta({hdlr, ItemList({Item("\xA9nam", "x")})})})}), UniText(187, "x")},
        {"TwoIlstBothWalked",
         Movie({UserData({Meta(
             {ItemList({Item("\xA9nam", "1")}), Atom("free", {Bytes(10, 0)}), ItemList({Item("\xA9nam", "2")})})})}),
         Join({UniText(187, "1"), UniText(187, "2")})},
        {"EmptyIlst", Movie({UserData({Meta({ItemList({})}), TextItem("\xA9nam", {MacEntry("u")})})}),
         MacText(187, "u")},
        {"ItemSizeZeroEndsTheIlst",
         Movie({UserData({Meta({ItemList({Item("\xA9nam", "1"), AtomWithSize(0, "\xA9nam"), Item("\xA9nam", "x")}),
                                ItemList({Item("\xA9nam", "2")})})})}),
         Join({UniText(187, "1"), UniText(187, "2")})},
        {"ChildSizeZeroEndsTheMeta",
         Movie({UserData({Meta({AtomWithSize(0, "free"), ItemList({Item("\xA9nam", "x")})}),
                          TextItem("\xA9nam", {MacEntry("u")})})}),
         MacText(187, "u")},
        {"IlstInsideMoovNotWalked", Movie({Meta({ItemList({Item("\xA9nam", "x")})}), UserData({})}), {}},
        {"MetaAtEachLevel",
         Movie({Atom("trak", {Atom("mdia", {UserData({Meta({ItemList({Item("\xA9nam", "d")})})})}),
                              UserData({Meta({ItemList({Item("\xA9nam", "t")})})})}),
                UserData({Meta({ItemList({Item("\xA9nam", "m")})})})}),
         Join({UniText(187, "d"), UniText(187, "t"), UniText(187, "m")})},
        // A wrapped item or child end ends the walk as a size of 0 does.
        {"WrappedItemEndsTheIlst",
         Movie({UserData(
             {Meta({ItemList({Item("\xA9nam", "1"), AtomWithLargeSize(uint64_t{1} << 63, "\xA9nam", {DataAtom(1, "x")}),
                              Item("\xA9nam", "x")}),
                    ItemList({Item("\xA9nam", "2")})})})}),
         Join({UniText(187, "1"), UniText(187, "2")})},
        {"WrappedChildEndsTheMeta",
         Movie({UserData(
             {Meta({AtomWithLargeSize(~uint64_t{0}, "ilst", {Item("\xA9nam", "x")}), ItemList({Item("\xA9nam", "x")})}),
              TextItem("\xA9nam", {MacEntry("u")})})}),
         MacText(187, "u")},
    };
}

class ItemListWalk : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemListWalk, EmitsItemTextAndEndsAtBadSizes) {
    const ItemCase &c = GetParam();
    ExpectWholeReadGives(c.file, c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemListWalk, ::testing::ValuesIn(ItemCases()),
                         [](const ::testing::TestParamInfo<ItemCase> &i) { return std::string(i.param.name); });

// A 'data' atom running past its item's end: read to its own end, then the
// walk seeks back to the item end and reads the next item there.
TEST(ItemListDirect, DataPastItsItemEnd) {
    const Bytes next = Item("desc", "Yo");  // 26 bytes: 00 00 00 1A 'desc' ...
    const Bytes first = Cat({U32(8 + 18), Type("\xA9nam"), U32(18 + 8), Type("data"), U32(1), U32(0), Str("Hi")});
    const Bytes ilst = Atom("ilst", {first, next});
    Bench b(Cat({ilst, Bytes(8, 0)}));
    b.At(8);
    WalkItemList(static_cast<int64_t>(ilst.size()), b.proc());
    EXPECT_EQ(b.Trace(),
              Join({TextProperty(187, "Unicode", Chars({'H', 'i', 0x1A, 'd', 'e', 's', 'c'})), UniText(172, "Yo")}));
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(ilst.size()));
}

// The last item running past E: the walk seeks to that item's end, leaves
// the loop and seeks back to E.
TEST(ItemListDirect, LastItemPastEnd) {
    const Bytes item = Item("\xA9nam", "abc");
    const int64_t e = 8 + 20;  // inside the item's text
    Bench b(Cat({U32(static_cast<uint32_t>(e)), Type("ilst"), item, Item("\251ART", "x")}));
    b.At(8);
    WalkItemList(e, b.proc());
    EXPECT_EQ(b.Trace(), UniText(187, "abc"));
    EXPECT_EQ(b.Tell(), e);
}

// WalkMeta passes over version and flags, and seeks to E at the end.
TEST(ItemListDirect, MetaEndsAtE) {
    const Bytes meta = Meta({ItemList({Item("\xA9nam", "a")}), Atom("free", {Bytes(4, 0)})});
    Bench b(Cat({meta, Bytes(8, 0)}));
    b.At(8);
    WalkMeta(static_cast<int64_t>(meta.size()), b.proc());
    EXPECT_EQ(b.Trace(), UniText(187, "a"));
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(meta.size()));
}

// A failed seek over a skipped 'meta' child ends the walk, which still
// seeks to E (whose status is dropped).
TEST(ItemListDirect, FailedChildSeekEndsTheMeta) {
    const Bytes meta = Meta({AtomWithSize(0x100000, "free"), ItemList({Item("\xA9nam", "a")})});
    Bench b(Cat({meta, Bytes(8, 0)}));
    b.file().seek_past_end_ok = false;
    b.At(8);
    WalkMeta(static_cast<int64_t>(meta.size()), b.proc());
    EXPECT_TRUE(b.Trace().empty());
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(meta.size()));
}

// An item or a 'meta' child whose end is not beyond its start ends the walk
// before it is skipped or handed on: no seek is made to its end (here the
// final seek to E lies in the buffer: no host seek at all), and nothing
// before it is read again.
TEST(ItemListDirect, WrappedEndsAreCaughtBeforeAnySeek) {
    for (uint64_t size :
         {uint64_t{1} << 63, ~uint64_t{0}, uint64_t{0xFFFFFFFFFFFFFFF8}, uint64_t{0x8000000000000008}}) {
        for (const char *type : {"\xA9nam", "trkn"}) {
            const Bytes ilst = Atom("ilst", {Item("\251ART", "a"), AtomWithLargeSize(size, type, {DataAtom(1, "x")}),
                                             Item("\xA9nam", "b")});
            Bench b(Cat({ilst, Bytes(32, 0)}));
            b.At(8);
            const uint64_t seeks = b.file().count.seek64s;
            WalkItemList(static_cast<int64_t>(ilst.size()), b.proc());
            EXPECT_EQ(b.Trace(), UniText(165, "a")) << type << " " << size;
            EXPECT_EQ(b.Tell(), static_cast<int64_t>(ilst.size()));
            EXPECT_EQ(b.file().count.seek64s, seeks) << type << " " << size;
        }
        for (const char *type : {"ilst", "free"}) {
            const Bytes meta =
                Meta({ItemList({Item("\251ART", "a")}), AtomWithLargeSize(size, type, {Item("\xA9nam", "x")}),
                      ItemList({Item("\xA9nam", "b")})});
            Bench b(Cat({meta, Bytes(32, 0)}));
            b.At(8);
            const uint64_t seeks = b.file().count.seek64s;
            WalkMeta(static_cast<int64_t>(meta.size()), b.proc());
            EXPECT_EQ(b.Trace(), UniText(165, "a")) << type << " " << size;
            EXPECT_EQ(b.Tell(), static_cast<int64_t>(meta.size()));
            // No host seek: the look at the payload's first 8 bytes fills the
            // empty buffer, and the seek back to the first child stays in it.
            EXPECT_EQ(b.file().count.seek64s, seeks) << type << " " << size;
        }
    }
}

// ... and on the 32-bit routines a seek to an end of 2^31 or more leaves a
// negative ReaderTell, which ends the walk too.
TEST(ItemListDirect, NegativePositionEndsTheWalks) {
    const Bytes ilst = Cat({U32(0xF0000000u), Type("ilst"), AtomWithSize(0x80000000u, "trkn"), Item("\xA9nam", "x")});
    Bench b(ilst, false);
    b.file().virtual_size = (int64_t{1} << 32) + 4096;
    b.At(8);
    const uint64_t reads = b.file().count.reads;
    WalkItemList(0xF0000000LL, b.proc());
    EXPECT_TRUE(b.Trace().empty());
    EXPECT_EQ(b.file().count.reads, reads + 1);

    const Bytes meta = Cat(
        {U32(0xF0000000u), Type("meta"), U32(0), AtomWithSize(0x80000000u, "free"), ItemList({Item("\xA9nam", "x")})});
    Bench m(meta, false);
    m.file().virtual_size = (int64_t{1} << 32) + 4096;
    m.At(8);
    const uint64_t meta_reads = m.file().count.reads;
    WalkMeta(0xF0000000LL, m.proc());
    EXPECT_TRUE(m.Trace().empty());
    EXPECT_EQ(m.file().count.reads, meta_reads + 1);
}

// ---- Item-list text ends at the end of the data ---------------------------

// A 'data' atom whose end wraps (its size is positive, start + size is not)
// is read in place, not subject to the forward-progress check: p is not below
// its end, so the property is empty.
TEST(ItemListDirect, DataEndWrapsGivesAnEmptyProperty) {
    const Bytes data = Cat({U32(1), Type("data"), U64((uint64_t{1} << 63) - 1), U32(1), U32(0), Str("ab")});
    const Bytes ilst = Atom("ilst", {Atom("\xA9nam", {data})});
    Bench b(Cat({ilst, Bytes(8, 0)}));
    b.At(8);
    WalkItemList(static_cast<int64_t>(ilst.size()), b.proc());
    EXPECT_EQ(b.Trace(), Join({Begin(187), CharSet("Unicode"), End(187)}));
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(ilst.size()));
}

TEST(ItemListDirect, TextCutByTheEnd) {
    const struct {
        const char *name;
        std::string text;  // the bytes present; the 'data' atom claims more
        Lines chars;
    } cases[] = {
        {"Ascii", "This comment is cut", Ascii("This comment is cut")},
        {"CutCharacterDropped", "ab\xE6\x97", Ascii("ab")},
        {"CutTwoByte", "ab\xC3", Ascii("ab")},
        {"NothingLeft", "", {}},
    };
    for (const auto &c : cases) {
        for (uint64_t claim : {uint64_t{100}, uint64_t{1} << 40, uint64_t{1} << 62}) {
            const Bytes data = Cat({U32(1), Type("data"), U64(claim), U32(1), U32(0), Str(c.text)});
            const Bytes item = Cat({U32(0x1000), Type("\251cmt"), data});
            Bench b(Cat({U32(0x2000), Type("ilst"), item}));
            b.At(8);
            WalkItemList(0x2000, b.proc());
            EXPECT_EQ(b.Trace(), TextProperty(168, "Unicode", c.chars)) << c.name << " " << claim;
            // Past the end the reader asks the host again for every byte: the
            // next item header, read there, costs eight reads.
            EXPECT_LT(b.file().count.reads, 16u) << c.name;
        }
    }
}

}  // namespace
}  // namespace movmeta::test
