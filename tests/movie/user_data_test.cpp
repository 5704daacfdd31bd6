// The user-data walk, its type-to-property table (ids, shared ids 170, 175,
// 207), what it skips, how a list ends, and forward progress.
#include <gtest/gtest.h>

#include "movie/property_tables.h"
#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

struct TypeId {
    const char *type;  // four characters, the sign as \xA9
    uint32_t id;
};

// The user-data text table, written out here independently of the code's table.
const TypeId kUserDataTable[] = {
    {"\251alb", 163}, {"\251arg", 164}, {"\251ART", 165}, {"\251aut", 166}, {"\251chp", 167}, {"\251cmt", 168},
    {"\251com", 169}, {"\251cpy", 170}, {"\251day", 171}, {"\251des", 172}, {"\251dir", 173}, {"\251dis", 174},
    {"\251ed1", 175}, {"\251ed2", 175}, {"\251ed3", 175}, {"\251ed4", 175}, {"\251ed5", 175}, {"\251ed6", 175},
    {"\251ed7", 175}, {"\251ed8", 175}, {"\251ed9", 175}, {"\251enc", 176}, {"\251fmt", 177}, {"\251gen", 178},
    {"\251hst", 179}, {"\251inf", 180}, {"\251irc", 181}, {"\251lab", 182}, {"\251lal", 183}, {"\251mak", 184},
    {"\251mal", 185}, {"\251mod", 186}, {"\251nam", 187}, {"\251ope", 188}, {"\251phg", 189}, {"\251prd", 190},
    {"\251prf", 191}, {"\251prl", 192}, {"\251PRD", 193}, {"\251req", 194}, {"\251snm", 195}, {"\251src", 196},
    {"\251swf", 197}, {"\251swr", 198}, {"\251trk", 199}, {"\251wrn", 200}, {"\251wrt", 201}, {"\251url", 202},
    {"\251ark", 207}, {"\251cok", 207}, {"\251nak", 207}, {"\251prk", 207}, {"\251snk", 207}, {"\251swk", 207},
};
static_assert(sizeof kUserDataTable / sizeof kUserDataTable[0] == 54, "54 user-data text types");

// Types that yield nothing in user data.
const char *const kNotUserDataText[] = {
    "\251ed0", "\251xyz", "\251too", "\251grp", "\251lyr", "\251key", "\251pdk", "\251edA",
    "desc",    "keyw",    "catg",    "name",    "auth",    "titl",    "ed1 ",    "\250nam",
};

uint32_t Code(const char *t) { return FourCC(*reinterpret_cast<const char(*)[5]>(t)); }

TEST(UserDataTable, EveryListedType) {
    for (const TypeId &t : kUserDataTable) EXPECT_EQ(UserDataTextProperty(Code(t.type)), t.id) << t.type;
    for (const char *t : kNotUserDataText) EXPECT_EQ(UserDataTextProperty(Code(t)), kNoProperty) << t;
}

// Each type of the table, read through the whole protocol in one 'udta':
// one property each, with the table's id, in file order.
TEST(UserDataWalk, EveryTextTypeYieldsItsId) {
    Bytes children;
    Lines expected;
    for (const TypeId &t : kUserDataTable) {
        const Bytes item = TextItem(t.type, {MacEntry("v")});
        children.insert(children.end(), item.begin(), item.end());
        const Lines p = MacText(t.id, "v");
        expected.insert(expected.end(), p.begin(), p.end());
    }
    MemoryFile file(Movie({Atom("udta", {children})}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, expected);
}

struct UdtaCase {
    const char *name;
    Bytes file;
    Lines content;
};
void PrintTo(const UdtaCase &c, std::ostream *os) { *os << c.name; }

Bytes Nam(const std::string &s) { return TextItem("\xA9nam", {MacEntry(s)}); }

std::vector<UdtaCase> UdtaCases() {
    return {
        {"Empty", Movie({UserData({})}), {}},
        {"SharedId170", Movie({UserData({TextItem("\251cpy", {MacEntry("a")}), Copyright(Str("b"))}), Atom("free")}),
         Join({MacText(170, "a"), UniText(170, "b")})},
        {"SharedId175", Movie({UserData({TextItem("\251ed1", {MacEntry("a")}), TextItem("\251ed5", {MacEntry("b")})})}),
         Join({MacText(175, "a"), MacText(175, "b")})},
        {"SharedId207",
         Movie({UserData({TextItem("\251ark", {MacEntry("1")}), TextItem("\251cok", {MacEntry("2")}),
                          TextItem("\251nak", {MacEntry("3")}), TextItem("\251prk", {MacEntry("4")}),
                          TextItem("\251snk", {MacEntry("5")}), TextItem("\251swk", {MacEntry("6")})})}),
         Join({MacText(207, "1"), MacText(207, "2"), MacText(207, "3"), MacText(207, "4"), MacText(207, "5"),
               MacText(207, "6")})},
        {"UnknownTypesSkipped",
         Movie({UserData({TextItem("\251xyz", {MacEntry("x")}), TextItem("\251ed0", {MacEntry("x")}),
                          Atom("name", {Str("x")}), Atom("ilst", {Item("\xA9nam", "x")}), Nam("y")})}),
         MacText(187, "y")},
        {"TwoEntriesTwoProperties", Movie({UserData({TextItem("\xA9nam", {MacEntry("a"), MacEntry("b")})})}),
         Join({MacText(187, "a"), MacText(187, "b")})},
        {"ZeroWordClosesTheList", Movie({UserData({Nam("a"), U32(0), Nam("b")}), UserData({Nam("c")})}),
         Join({MacText(187, "a"), MacText(187, "c")})},
        {"SizeZeroInTheMiddle",
         Movie({UserData({Nam("a"), AtomWithSize(0, "\xA9nam"), Nam("b")}), Nam("-"), UserData({Nam("c")})}),
         Join({MacText(187, "a"), MacText(187, "c")})},
        {"LargeSizeZeroEndsTheList", Movie({UserData({AtomWithLargeSize(0, "free"), Nam("b")}), UserData({Nam("c")})}),
         MacText(187, "c")},
        {"LargeSize30", Movie({UserData({AtomWithLargeSize(30, "\xA9nam", {MacEntry("ten bytes!")}), Nam("b")})}),
         Join({MacText(187, "ten bytes!"), MacText(187, "b")})},
        // A large size of 30 with 12 bytes of entries: the reader is given
        // the child's end at start + 30, so a second entry inside is read.
        {"LargeSizeGivesTheEnd",
         Movie({UserData({AtomWithLargeSize(16 + 6 + 8, "\xA9nam", {MacEntry("ab"), MacEntry("cdef")}), Nam("z")})}),
         Join({MacText(187, "ab"), MacText(187, "cdef"), MacText(187, "z")})},
        // Sizes 2 to 7 end inside the child's own header: a text item gives
        // nothing, a 'cprt' an empty 170, and the walk reads on at start +
        // size, where the type read as a size skips past E.
        {"TextItemSizeInsideHeader", Movie({UserData({AtomWithSize(4, "\xA9nam"), Nam("x")}), UserData({Nam("b")})}),
         MacText(187, "b")},
        {"CprtSizeInsideHeader", Movie({UserData({AtomWithSize(4, "cprt"), Nam("x")}), UserData({Nam("b")})}),
         Join({Begin(170), CharSet("Unicode"), End(170), MacText(187, "b")})},
        // Size 4: the next header is the child's type read as a size (13),
        // then a '©nam' item holding one 5-byte entry.
        {"SizeFourReadsOnInsideTheHeader",
         Movie({UserData({U32(4), U32(13), Bytes{0xA9, 'n', 'a', 'm'}, MacEntry("s")}), UserData({Nam("b")})}),
         Join({MacText(187, "s"), MacText(187, "b")})},
        {"MetaHandedOn", Movie({UserData({Meta({ItemList({Item("\xA9nam", "i")})}), Nam("u")})}),
         Join({UniText(187, "i"), MacText(187, "u")})},
        {"SameAtEachLevel",
         Movie({Atom("trak", {Atom("mdia", {UserData({Nam("d")})}), UserData({Nam("t")})}), UserData({Nam("m")})}),
         Join({MacText(187, "d"), MacText(187, "t"), MacText(187, "m")})},
        // A wrapped child end ends the list as a size of 0 does; the
        // container walk goes on after the 'udta'.
        {"WrappedLargeSizeEndsTheList",
         Movie({UserData({Nam("a"), AtomWithLargeSize(uint64_t{1} << 63, "\251ART", {MacEntry("x")}), Nam("b")}),
                UserData({Nam("c")})}),
         Join({MacText(187, "a"), MacText(187, "c")})},
        {"WrappedToJustBelowEndsTheList",
         Movie({UserData({Nam("a"), AtomWithLargeSize(~uint64_t{0}, "free"), Nam("b")}), UserData({Nam("c")})}),
         Join({MacText(187, "a"), MacText(187, "c")})},
    };
}

class UserDataWalk : public ::testing::TestWithParam<UdtaCase> {};

TEST_P(UserDataWalk, EmitsChildrenAndEndsTheList) {
    const UdtaCase &c = GetParam();
    ExpectWholeReadGives(c.file, c.content);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDataWalk, ::testing::ValuesIn(UdtaCases()),
                         [](const ::testing::TestParamInfo<UdtaCase> &i) { return std::string(i.param.name); });

// Called directly: an empty 'udta' reads no header and seeks to E.
TEST(UserDataDirect, EmptyStatusZeroAtE) {
    Bench b(Cat({Atom("udta"), Nam("x")}));
    b.At(8);
    EXPECT_EQ(WalkUserData(8, b.proc()), 0);
    EXPECT_EQ(b.Tell(), 8);
    EXPECT_TRUE(b.Trace().empty());
}

// A zero word closing the list: the four bytes after it are read as its
// type, even past E; the final seek brings the reader back to E.
TEST(UserDataDirect, ZeroWordThenBackToE) {
    const Bytes udta = UserData({Nam("a"), U32(0)});
    Bench b(Cat({udta, Str("MORE"), Nam("x")}));
    b.At(8);
    EXPECT_EQ(WalkUserData(static_cast<int64_t>(udta.size()), b.proc()), 0);
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(udta.size()));
    EXPECT_EQ(b.Trace(), MacText(187, "a"));
}

// A child running past E: its reader reads to the child's own end, the walk
// seeks to that end, leaves the loop and seeks back to E.
TEST(UserDataDirect, ChildPastEndThenBackToE) {
    const Bytes item = TextItem("\xA9nam", {MacEntry("ab"), MacEntry("cd")});
    const Bytes udta_head = Cat({U32(8 + 8 + 6), Type("udta")});  // E inside the item's first entry
    Bench b(Cat({udta_head, item, Nam("x")}));
    b.At(8);
    EXPECT_EQ(WalkUserData(8 + 8 + 6, b.proc()), 0);
    EXPECT_EQ(b.Tell(), 8 + 8 + 6);
    EXPECT_EQ(b.Trace(), Join({MacText(187, "ab"), MacText(187, "cd")}));
}

// The walk's own seek after a child the host refuses: SeekFailed at once,
// no further child and no seek to E; the driver reports ErrIo.
TEST(UserDataDirect, RefusedSeekIsSeekFailed) {
    const Bytes udta = UserData({Nam("a"), AtomWithSize(0x10000, "free"), Nam("b")});
    Bench b(Cat({udta}));
    b.file().seek_past_end_ok = false;
    b.At(8);
    EXPECT_EQ(WalkUserData(static_cast<int64_t>(udta.size()), b.proc()), kSeekFailed);
    EXPECT_EQ(b.Trace(), MacText(187, "a"));

    MemoryFile file(Movie({udta, UserData({Nam("c")})}));
    file.seek_past_end_ok = false;
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, Join({MacText(187, "a"), Lines{"ReportError(31)"}}));
}

// The list ends at a wrapped child before it is handed on; nothing is read
// twice and the walk seeks to E.
TEST(UserDataDirect, WrappedChildEndsTheListBeforeHandingOn) {
    for (const char *type : {"\xA9nam", "cprt", "meta", "free"}) {
        const Bytes udta = UserData({Nam("a"), AtomWithLargeSize(uint64_t{1} << 63, type, {MacEntry("x")})});
        Bench b(Cat({udta, Nam("after")}));
        b.At(8);
        EXPECT_EQ(WalkUserData(static_cast<int64_t>(udta.size()), b.proc()), 0) << type;
        EXPECT_EQ(b.Tell(), static_cast<int64_t>(udta.size())) << type;
        EXPECT_EQ(b.Trace(), MacText(187, "a")) << type;
    }
}

// Forward progress on the 32-bit routines: a child whose end lies at 2^31 or
// more leaves ReaderTell negative after the walk's seek, which ends the list;
// the walk then seeks to E.
TEST(UserDataDirect, NegativePositionEndsTheList) {
    const Bytes first = AtomWithSize(0x80000000u, "free");
    const Bytes udta = Cat({U32(0xF0000000u), Type("udta"), first, Nam("x")});
    Bench b(Cat({udta}), false);
    b.file().virtual_size = (int64_t{1} << 32) + 4096;
    b.At(8);
    const uint64_t reads = b.file().count.reads;
    EXPECT_EQ(WalkUserData(0xF0000000LL, b.proc()), kOk);
    EXPECT_TRUE(b.Trace().empty());
    EXPECT_EQ(b.file().count.reads, reads + 1);  // the first buffer only
}

// A child end of 2^32 or more, which the 32-bit routines reach only as its
// low 32 bits: here 60, inside the child itself, where its text holds a
// whole '\xA9ART' item. The walk takes its own child end as the next
// child's position, so on either routines the list ends after the '\xA9nam'
// item, and its bytes reach the host once.
TEST(UserDataWalk, ChildEndPast4GiBEndsTheListOnEitherRoutines) {
    const Bytes inner = TextItem("\251ART", {MacEntry("In")});
    ASSERT_EQ(inner.size(), 14u);
    const Bytes nam = AtomWithLargeSize((uint64_t{1} << 32) + 20, "\xA9nam", {TextEntry(0, inner)});
    const Bytes file =
        Cat({Atom("ftyp", {Type("isom"), U32(0), Type("isom"), Type("mp41")}), Atom("moov", {UserData({nam})})});
    ASSERT_EQ(file.size(), 74u);
    Lines inner_chars;
    for (const uint8_t c : inner) inner_chars.push_back(HexChar(c));
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "64-bit routines" : "32-bit routines");
        MemoryFile f(file, wide);
        MovieRun run;
        ReadAll(run, f);
        EXPECT_EQ(run.content, TextProperty(187, "Macintosh", inner_chars));
        ASSERT_EQ(run.result.read_statuses.size(), 1u);
        EXPECT_EQ(run.result.read_statuses[0], 0);
        EXPECT_TRUE(run.host.faults.empty());
    }
}

}  // namespace
}  // namespace movmeta::test
