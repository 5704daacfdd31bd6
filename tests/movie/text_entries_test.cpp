// The text list decoders with their drop and end rules, the 'cprt' notice,
// ReadUtf8Char, the end of the data, and the Macintosh/Unicode boundary of
// the language code.
#include <gtest/gtest.h>

#include <algorithm>

#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

constexpr uint32_t kId = 187;

Lines Mac(const std::vector<uint32_t> &chars) { return TextProperty(kId, "Macintosh", Chars(chars)); }
Lines Uni(const std::vector<uint32_t> &chars) { return TextProperty(kId, "Unicode", Chars(chars)); }

struct ListCase {
    const char *name;
    Bytes entries;  // the item's payload
    Lines trace;
    int64_t stop;  // where the reader stands after, from the payload start; -1: the payload's end
};
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

std::vector<ListCase> ListCases() {
    return {
        {"MacintoshHello", Bytes{0x00, 0x05, 0x00, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F},
         Mac({0x48, 0x65, 0x6C, 0x6C, 0x6F}), -1},
        {"MacintoshZeroBytePassed", TextEntry(0, Bytes{0x41, 0x00, 0x42}), Mac({0x41, 0x00, 0x42}), -1},
        {"MacintoshHighBytesAsBytes", TextEntry(0, Bytes{0x8E, 0xDB, 0xF0, 0xFF}), Mac({0x8E, 0xDB, 0xF0, 0xFF}), -1},
        {"MacintoshEmpty", TextEntry(0, Bytes{}), Mac({}), -1},
        // Below 0x400, or exactly 0x7FFF, is Macintosh text.
        {"Language03FFIsMacintosh", TextEntry(0x03FF, "Hi"), Mac({'H', 'i'}), -1},
        {"Language7FFFIsMacintosh", TextEntry(0x7FFF, "Hi"), Mac({'H', 'i'}), -1},
        {"Language0400IsUnicode", TextEntry(0x0400, "Hi"), Uni({'H', 'i'}), -1},
        {"Language07FFIsUnicode", TextEntry(0x07FF, "Hi"), Uni({'H', 'i'}), -1},
        {"Language0800IsUnicode", TextEntry(0x0800, "Hi"), Uni({'H', 'i'}), -1},
        {"Language7FFEIsUnicode", TextEntry(0x7FFE, "Hi"), Uni({'H', 'i'}), -1},
        {"ArabicUtf8IsUnicode", TextEntry(0x0641, Bytes{0xD8, 0xB9, 0xD8, 0xB1}), Uni({0x0639, 0x0631}), -1},
        {"LanguageFFFFIsUnicode", TextEntry(0xFFFF, "Hi"), Uni({'H', 'i'}), -1},
        // UTF-16 after the mark.
        {"Utf16", Bytes{0x00, 0x06, 0x15, 0xC7, 0xFE, 0xFF, 0x00, 0x48, 0x00, 0x69}, Uni({0x48, 0x69}), -1},
        {"Utf16NextEntryRightAfter",
         Cat({Bytes{0x00, 0x06, 0x15, 0xC7, 0xFE, 0xFF, 0x00, 0x48, 0x00, 0x69}, MacEntry("z")}),
         Join({Uni({0x48, 0x69}), Mac({'z'})}), -1},
        // A surrogate pair is passed on as two units; it counts 4 bytes.
        {"Utf16PairPassedCountsFour",
         Cat({TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x42}), MacEntry("z")}),
         Join({Uni({0x41, 0xD83D, 0xDE00, 0x42}), Mac({'z'})}), -1},
        // A pair begun inside the length is read whole, as a UTF-8 character is.
        {"Utf16PairOverTheLength",
         Cat({TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0xDB, 0xFF}), Bytes{0xDF, 0xFF}, MacEntry("z")}),
         Join({Uni({0xDBFF, 0xDFFF}), Mac({'z'})}), -1},
        {"Utf16TwoHighsBothDropped",
         TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x42}), Uni({0x42}), -1},
        {"Utf16DropsZeroFFFFAndLoneLow",
         TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41, 0xFF, 0xFF, 0xDC, 0x00, 0x00, 0x42, 0x20, 0xAC}),
         Uni({0x41, 0x42, 0x20AC}), -1},
        // A high surrogate takes the unit after it along, whatever it is.
        {"Utf16HighTakesAnyUnit", TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x41, 0x00, 0x42}), Uni({0x42}),
         -1},
        // An odd length: the last unit is read whole and the count passes it.
        {"Utf16OddLength", Cat({TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00}), Bytes{0x42}, MacEntry("z")}),
         Join({Uni({0x41, 0x42}), Mac({'z'})}), -1},
        // UTF-8: the two bytes examined for the mark are read again.
        {"Utf8", Bytes{0x00, 0x02, 0x15, 0xC7, 0x48, 0x69}, Uni({0x48, 0x69}), -1},
        {"Utf8MultiByte", TextEntry(0x55C4, Bytes{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x41}), Uni({0xE9, 0x20AC, 0x41}), -1},
        {"Utf8FourBytePairCountsFour",
         Cat({TextEntry(0x15C7, Bytes{0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}), MacEntry("z")}),
         Join({Uni({0x41, 0xD83D, 0xDE00, 0x42}), Mac({'z'})}), -1},
        {"Utf8FourByteLimits", TextEntry(0x15C7, Bytes{0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}),
         Uni({0xD800, 0xDC00, 0xDBFF, 0xDFFF}), -1},
        // Four bytes that are no character are dropped whole, counting 4.
        {"Utf8FourByteNotACharacterDropped",
         TextEntry(0x15C7, Bytes{0x41, 0xF4, 0x90, 0x80, 0x80, 0xF0, 0x8F, 0xBF, 0xBF, 0xF0, 0x9F, 0x41, 0x80, 0x42}),
         Uni({0x41, 0x42}), -1},
        {"Utf8DropsZeroAndMalformed", TextEntry(0x15C7, Bytes{0x41, 0x00, 0x80, 0xFE, 0xFF, 0x42}), Uni({0x41, 0x42}),
         -1},
        {"Utf8SurrogateValuePassed", TextEntry(0x15C7, Bytes{0xED, 0xA0, 0x80}), Uni({0xD800}), -1},
        // A character running over the text length is read whole; the count
        // passes the length and the next entry starts after it.
        {"Utf8CharacterOverTheLength", Cat({TextEntry(0x15C7, Bytes{0x41, 0xC3}), Bytes{0xA9}, MacEntry("z")}),
         Join({Uni({0x41, 0xE9}), Mac({'z'})}), -1},
        // A Unicode entry of length 0 or 1 still has its mark examined; a
        // mark found there is consumed.
        {"UnicodeLengthZeroConsumesTheMark", Cat({TextEntry(0x15C7, Bytes{}), Bytes{0xFE, 0xFF}, MacEntry("z")}),
         Join({Uni({}), Mac({'z'})}), -1},
        {"UnicodeLengthZeroUtf8", Cat({TextEntry(0x15C7, Bytes{}), MacEntry("z")}), Join({Uni({}), Mac({'z'})}), -1},
        {"TwoLanguagesTwoProperties", Cat({MacEntry("Hello"), TextEntry(0x15C7, "Hallo")}),
         Join({Mac({'H', 'e', 'l', 'l', 'o'}), Uni({'H', 'a', 'l', 'l', 'o'})}), -1},
    };
}

class TextList : public ::testing::TestWithParam<ListCase> {};

TEST_P(TextList, DecodesEachEntryByLanguage) {
    const ListCase &c = GetParam();
    const Bytes item = Atom("\xA9nam", {c.entries});
    Bench b(Cat({item, Bytes(16, 0xEE)}));
    b.At(8);
    ReadTextList(kId, static_cast<int64_t>(item.size()), b.proc());
    EXPECT_EQ(b.Trace(), c.trace);
    EXPECT_EQ(b.Tell(), c.stop < 0 ? static_cast<int64_t>(item.size()) : 8 + c.stop);
    EXPECT_TRUE(b.host().faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextList, ::testing::ValuesIn(ListCases()),
                         [](const ::testing::TestParamInfo<ListCase> &i) { return std::string(i.param.name); });

// The same entries with the reader's buffer ending at every place inside
// them: a text is decoded the same whether its bytes come from one buffer
// or run over into the next refill.
TEST(TextListBuffered, SameWhereverTheBufferEnds) {
    BufferOption kb(1);
    for (const ListCase &c : ListCases()) {
        const Bytes item = Atom("\xA9nam", {c.entries});
        for (uint32_t first = 1; first <= c.entries.size() + 4; ++first) {
            SCOPED_TRACE(std::string(c.name) + ", first refill of " + std::to_string(first) + " bytes");
            Bench b(Cat({item, Bytes(3000, 0xEE)}));
            b.At(static_cast<int64_t>(item.size()) + 2000);  // outside the buffer: it is dropped
            b.At(8);
            ReaderLimitNextRefill(b.reader(), first);
            const uint64_t reads = b.file().count.reads;
            ReadTextList(kId, static_cast<int64_t>(item.size()), b.proc());
            EXPECT_EQ(b.Trace(), c.trace);
            EXPECT_EQ(b.Tell(), c.stop < 0 ? static_cast<int64_t>(item.size()) : 8 + c.stop);
            if (first < c.entries.size()) {
                EXPECT_GE(b.file().count.reads - reads, 2u);
            }
        }
    }
}

// Bytes the reader holds past the file length recorded at open (the file
// grew since) are not read as text: each loop stops before a read there,
// as it would before a refill; a character begun before it is read whole.
TEST(TextListBuffered, BytesPastTheRecordedLengthEndTheText) {
    struct GrownCase {
        const char *name;
        Bytes entries;
        size_t kept;  // bytes of the entries inside the recorded length
        Lines trace;
    };
    const std::vector<GrownCase> cases = {
        {"Macintosh", Cat({MacEntry("abcdef"), MacEntry("z")}), 4 + 3, Mac({'a', 'b', 'c'})},
        {"Utf8CharacterBegunBefore", TextEntry(0x15C7, Bytes{0x61, 0x62, 0xC3, 0xA9, 0x63}), 4 + 3,
         Uni({0x61, 0x62, 0xE9})},
        {"Utf8AtACharacter", TextEntry(0x15C7, Bytes{0x61, 0xE2, 0x82, 0xAC, 0x63}), 4 + 4, Uni({0x61, 0x20AC})},
        {"Utf16UnitBegunBefore", TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43}), 4 + 5,
         Uni({0x41, 0x42})},
        {"Utf16PairBegunBefore", TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x43}),
         4 + 7, Uni({0x41, 0xD83D, 0xDE00})},
    };
    for (const GrownCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes item = Atom("\xA9nam", {c.entries});
        const Bytes file = Cat({item, Bytes(16, 0xEE)});
        Bench b(Bytes(file.begin(), file.begin() + static_cast<long>(8 + c.kept)));
        b.file().data = file;  // grown after the open measured its length
        b.At(8);
        ReadTextList(kId, static_cast<int64_t>(item.size()), b.proc());
        EXPECT_EQ(b.Trace(), c.trace);
    }
}

// The language of each entry reaches the host in the extended mode as the
// property's first frame: a Macintosh code through the Script Manager's
// list, a packed code as its letters; unknown, unspecified and 'und' codes
// give no frame. The base mode never gives one.
TEST(TextListLanguage, FramePerEntryInTheExtendedModeOnly) {
    struct Case {
        uint16_t code;
        const char *language;  // "" for no frame
    };
    const Case cases[] = {{0, "eng"},   {1, "fra"},   {32, "rus"},     {33, ""},        {0x3FF, ""},
                          {0x7FFF, ""}, {0x55C4, ""}, {0x15C7, "eng"}, {0x1A41, "fra"}, {0x10B5, "deu"}};
    for (const Case &c : cases) {
        const Bytes file = Movie({UserData({TextItem("\xA9nam", {TextEntry(c.code, "x"), TextEntry(c.code, "y")})})});
        for (bool extended : {false, true}) {
            MemoryFile f(file);
            RecordingHost host;
            ReadOptions options;
            options.extended = extended;
            ReadWholeFile(f, host, options);
            EXPECT_TRUE(host.faults.empty()) << c.code;
            std::vector<Property> texts;
            for (const Property &p : host.properties)
                if (!IsFileTypeProperty(p.id)) texts.push_back(p);
            ASSERT_EQ(texts.size(), 2u) << c.code;
            for (const Property &p : texts)
                EXPECT_EQ(LanguageLetters(p.language), extended ? c.language : "") << c.code << " " << extended;
        }
    }
}

// The frame's calls: right after the property's BeginTag, before SetCharSet.
TEST(TextListLanguage, FrameBeforeTheCharacterSet) {
    ExtendedOption extended;
    const Bytes entry = TextEntry(0x1A41, "A");
    Bench b(Cat({entry, U32(0)}));
    ReadTextList(kId, static_cast<int64_t>(entry.size()), b.proc());
    EXPECT_EQ(b.Trace(), Join({Begin(kId),
                               {"BeginTag(Language,6713953,&)", "EndTag(Language,6713953)"},
                               CharSet("Unicode"),
                               Chars({0x41}),
                               End(kId)}));
}

TEST(TextListDirect, EndAtOrBeforeThePositionGivesNothing) {
    const Bytes item = Atom("\xA9nam", {MacEntry("x")});
    for (int64_t end : {int64_t{8}, int64_t{4}, int64_t{0}, int64_t{-5}}) {
        Bench b(Cat({item, Bytes(8, 0)}));
        b.At(8);
        ReadTextList(kId, end, b.proc());
        EXPECT_TRUE(b.Trace().empty()) << end;
        EXPECT_EQ(b.Tell(), 8) << end;
    }
}

// ---- The item's end E cuts an entry ------------------------------------------

// An entry and the characters it gives, each with the entry's byte count
// from its header on at which the character's bytes end.
struct Piece {
    size_t end;
    std::vector<uint32_t> chars;
};
struct CutEntry {
    const char *name;
    Bytes entry;
    const char *charset;
    std::vector<Piece> pieces;
};

std::vector<CutEntry> CutEntries() {
    return {
        {"Macintosh",
         TextEntry(0, Bytes{'a', 0x00, 0xA9, 'd'}),
         "Macintosh",
         {{5, {'a'}}, {6, {0x00}}, {7, {0xA9}}, {8, {'d'}}}},
        // The mark, a unit, a surrogate pair, a unit.
        {"Utf16",
         TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x42}),
         "Unicode",
         {{8, {0x41}}, {12, {0xD83D, 0xDE00}}, {14, {0x42}}}},
        // One-, two-, three- and four-byte forms.
        {"Utf8",
         TextEntry(0x15C7, Bytes{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x42}),
         "Unicode",
         {{5, {0x41}}, {7, {0xE9}}, {10, {0x20AC}}, {14, {0xD83D, 0xDE00}}, {15, {0x42}}}},
    };
}

// E at every byte of an entry, the next item starting right there: a cut
// entry keeps the characters that lie whole before E, no byte past E is read
// (the reader stops at or before E), and the next item is read whole. A
// header that E cuts gives no property.
TEST(TextListEnd, CutAtEveryPositionOfAnEntry) {
    const Bytes next = TextItem("\251ART", {MacEntry("next")});
    for (const CutEntry &e : CutEntries()) {
        for (size_t cut = 0; cut <= e.entry.size(); ++cut) {
            SCOPED_TRACE(std::string(e.name) + " cut after " + std::to_string(cut) + " bytes");
            const Bytes head(e.entry.begin(), e.entry.begin() + static_cast<long>(cut));
            const Bytes item = Cat({U32(static_cast<uint32_t>(8 + cut)), Type("\xA9nam"), head});
            Lines cut_property;
            if (cut >= 4) {
                std::vector<uint32_t> kept;
                for (const Piece &p : e.pieces)
                    if (p.end <= cut) kept.insert(kept.end(), p.chars.begin(), p.chars.end());
                cut_property = TextProperty(kId, e.charset, Chars(kept));
            }

            Bench b(Cat({item, next}));
            b.At(8);
            ReadTextList(kId, static_cast<int64_t>(item.size()), b.proc());
            EXPECT_EQ(b.Trace(), cut_property);
            EXPECT_LE(b.Tell(), static_cast<int64_t>(item.size()));

            ExpectWholeReadGives(Movie({UserData({item, next})}), Join({cut_property, MacText(165, "next")}));
        }
    }
}

// Items holding only an entry header that claims 65,535 bytes: each gives an
// empty property and costs its own bytes, instead of reading on into the
// items after it.
TEST(TextListEnd, HeaderOnlyEntriesCostTheirOwnBytes) {
    constexpr size_t kItems = 1000;
    Bytes items;
    for (size_t i = 0; i < kItems; ++i) {
        const Bytes item = TextItem("\xA9nam", {U16(0xFFFF), U16(0)});
        items.insert(items.end(), item.begin(), item.end());
    }
    const Bytes file = Movie({Atom("udta", {items})});
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    Lines empty_properties;
    for (size_t i = 0; i < kItems; ++i) {
        const Lines p = TextProperty(kId, "Macintosh", {});
        empty_properties.insert(empty_properties.end(), p.begin(), p.end());
    }
    EXPECT_EQ(run.content, empty_properties);
    EXPECT_LE(f.count.bytes_read, file.size());
    EXPECT_TRUE(run.host.faults.empty());
}

// The same id variable serves every entry; its address is handed to BeginTag.
TEST(TextListDirect, OneIdVariableAndItsAddress) {
    Bench b(Cat({Atom("\xA9nam", {MacEntry("a"), MacEntry("b")}), Bytes(8, 0)}));
    b.At(8);
    ReadTextList(175, 8 + 10, b.proc());
    EXPECT_EQ(b.Trace(),
              Join({TextProperty(175, "Macintosh", Ascii("a")), TextProperty(175, "Macintosh", Ascii("b"))}));
    EXPECT_TRUE(b.host().faults.empty());  // the host checks *addr == id at BeginTag
}

// ---- The end of the data ends every loop ----------------------------------

struct CutCase {
    const char *name;
    Bytes entries;    // the item's payload; the file ends with the last byte
    int64_t claimed;  // extra bytes the item claims beyond the file
    Lines trace;
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

std::vector<CutCase> CutCases() {
    return {
        // No entry header at the end: no property, the list ends.
        {"EndAfterAnEntry", MacEntry("ab"), 1000, Mac({'a', 'b'})},
        {"HeaderCutAfterTwoBytes", Cat({MacEntry("ab"), Bytes{0x00, 0x05}}), 1000, Mac({'a', 'b'})},
        {"HeaderCutAfterThreeBytes", Cat({MacEntry("ab"), Bytes{0x00, 0x05, 0x00}}), 1000, Mac({'a', 'b'})},
        {"MacintoshTextCut", Bytes{0x00, 0x10, 0x00, 0x00, 'a', 'b', 'c'}, 0, Mac({'a', 'b', 'c'})},
        {"MarkAtTheEnd", Bytes{0x00, 0x10, 0x15, 0xC7}, 0, Uni({})},
        {"MarkCut", Bytes{0x00, 0x10, 0x15, 0xC7, 0xFE}, 0, Uni({})},
        {"Utf16UnitCut", Bytes{0x00, 0x10, 0x15, 0xC7, 0xFE, 0xFF, 0x00, 0x41, 0x00}, 0, Uni({0x41})},
        {"Utf16LowSurrogateAtTheEnd", Bytes{0x00, 0x10, 0x15, 0xC7, 0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D}, 0,
         Uni({0x41})},
        {"Utf16LowSurrogateCut", Bytes{0x00, 0x10, 0x15, 0xC7, 0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE}, 0,
         Uni({0x41})},
        {"Utf8CharacterCut", Bytes{0x00, 0x10, 0x15, 0xC7, 0x41, 0x42, 0xE2, 0x82}, 0, Uni({0x41, 0x42})},
        {"Utf8TwoByteCut", Bytes{0x00, 0x10, 0x15, 0xC7, 0x41, 0x42, 0xC3}, 0, Uni({0x41, 0x42})},
        {"Utf8FourByteFormPastTheEnd", Bytes{0x00, 0x10, 0x15, 0xC7, 0x41, 0x42, 0xF0, 0x9F}, 0, Uni({0x41, 0x42})},
        // The end-of-data rule holds even here: the two-byte read for a mark
        // meets the end, so a one-byte UTF-8 text that is the file's last
        // byte stays empty.
        {"OneByteUtf8AtTheEnd", Bytes{0x00, 0x01, 0x15, 0xC7, 0x41}, 0, Uni({})},
    };
}

class TextListCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TextListCut, EndsAtTheEndOfTheData) {
    const CutCase &c = GetParam();
    const Bytes item = Atom("\xA9nam", {c.entries});
    Bench b(item);
    b.At(8);
    const int64_t end = static_cast<int64_t>(item.size()) + c.claimed + 0x7FFF0000;
    ReadTextList(kId, end, b.proc());
    EXPECT_EQ(b.Trace(), c.trace);
    EXPECT_LT(b.file().count.reads, 10u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextListCut, ::testing::ValuesIn(CutCases()),
                         [](const ::testing::TestParamInfo<CutCase> &i) { return std::string(i.param.name); });

// An EndOfData inside an entry ends the whole list, also where the file goes
// on: here the host's read fails once, in the middle of the first entry.
TEST(TextListDirect, EndOfDataInsideAnEntryEndsTheList) {
    BufferOption kb(1);
    const Bytes first = TextEntry(0, Bytes(1100, 'a'));
    const Bytes item = Atom("\xA9nam", {first, MacEntry("second")});
    Bench b(Cat({item, Bytes(64, 0)}));
    b.At(8);
    b.file().fail_read_at = b.file().count.reads + 2;  // the refill at offset 1024
    ReadTextList(kId, static_cast<int64_t>(item.size()), b.proc());
    const Lines trace = b.Trace();
    ASSERT_GE(trace.size(), 3u);
    // The first buffer holds offsets 8 to 1031: the text from 12 on, up to
    // the failed read at 1032.
    EXPECT_EQ(trace.size(), 2u + (1032 - 12) + 1u);
    EXPECT_EQ(trace.back(), "EndTag(Property,187)");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "BeginTag(Property,187,&)"), 1);
}

// A huge list of empty entries claimed past the end of a short file ends.
TEST(TextListDirect, HugeClaimEndsAtTheEndOfTheData) {
    const Bytes item = Cat({U32(1), Type("\xA9nam"), U64(uint64_t{1} << 62), MacEntry("a")});
    Bench b(item);
    b.At(16);
    ReadTextList(kId, int64_t{1} << 62, b.proc());
    EXPECT_EQ(b.Trace(), Mac({'a'}));
    EXPECT_LT(b.file().count.reads, 5u);
}

// ---- 'cprt' -----------------------------------------------------------------

struct NoticeCase {
    const char *name;
    Bytes notice;
    std::vector<uint32_t> chars;
};
void PrintTo(const NoticeCase &c, std::ostream *os) { *os << c.name; }

std::vector<NoticeCase> NoticeCases() {
    return {
        {"Utf16EndsAtZero", Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x43}, {0x41, 0x42}},
        {"Utf16PairPassed",
         Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x42},
         {0x41, 0xD83D, 0xDE00, 0x42}},
        {"Utf16EndsAtLoneHighSurrogate", Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0x00, 0x42, 0x00, 0x43}, {0x41}},
        {"Utf16EndsAtTwoHighSurrogates", Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}, {0x41}},
        {"Utf16EndsAtLowSurrogate", Bytes{0xFE, 0xFF, 0x00, 0x41, 0xDE, 0x00, 0x00, 0x42}, {0x41}},
        {"Utf16EndsAtFFFF", Bytes{0xFE, 0xFF, 0x00, 0x41, 0xFF, 0xFF, 0x00, 0x42}, {0x41}},
        {"Utf16RunsToE", Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}, {0x41, 0x42}},
        {"Utf8", Bytes{0x41, 0x42, 0x00}, {0x41, 0x42}},
        {"Utf8RunsToE", Bytes{0x41, 0xC2, 0xA9, 0x42}, {0x41, 0xA9, 0x42}},
        {"Utf8EndsAtMalformed", Bytes{0x41, 0x80, 0x42}, {0x41}},
        {"Utf8FourByteFormPair", Bytes{0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}, {0x41, 0xD83D, 0xDE00, 0x42}},
        {"Utf8EndsAtMalformedFourByteForm", Bytes{0x41, 0xF0, 0x9F, 0x98, 0x41, 0x42}, {0x41}},
        {"Utf8EndsAtFiveByteForm", Bytes{0x41, 0xF8, 0x88, 0x80, 0x80, 0x80, 0x42}, {0x41}},
        {"Empty", Bytes{}, {}},
        {"OnlyZero", Bytes{0x00}, {}},
        {"OnlyTheMark", Bytes{0xFE, 0xFF}, {}},
    };
}

class CopyrightNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(CopyrightNotice, Property170FromTheNotice) {
    const NoticeCase &c = GetParam();
    const Bytes cprt = Copyright(c.notice);
    Bench b(Cat({cprt, Bytes{0x00, 0x44, 0x00, 0x45}, Bytes(16, 0)}));
    b.At(8);
    EXPECT_EQ(ReadCopyright(static_cast<int64_t>(cprt.size()), b.proc()), 0);
    EXPECT_EQ(b.Trace(), TextProperty(170, "Unicode", Chars(c.chars)));
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(cprt.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyrightNotice, ::testing::ValuesIn(NoticeCases()),
                         [](const ::testing::TestParamInfo<NoticeCase> &i) { return std::string(i.param.name); });

// Too short for a notice (the mark is read past E): an empty 170, then the
// seek to E.
TEST(CopyrightDirect, TooShortIsEmpty) {
    for (uint32_t size : {8u, 10u, 14u}) {
        Bench b(Cat({AtomWithSize(size, "cprt"), Bytes{0, 0, 0, 0, 0, 0, 0x41, 0x42, 0, 0}}));
        b.At(8);
        EXPECT_EQ(ReadCopyright(size, b.proc()), 0) << size;
        EXPECT_EQ(b.Trace(), TextProperty(170, "Unicode", {})) << size;
        EXPECT_EQ(b.Tell(), size);
    }
}

// Its final seek's status is returned.
TEST(CopyrightDirect, FailedFinalSeek) {
    const Bytes cprt = Copyright(Str("a"));
    Bench b(Cat({cprt, Bytes(4, 0)}));
    b.file().seek_past_end_ok = false;
    b.At(8);
    EXPECT_EQ(ReadCopyright(0x100000, b.proc()), kSeekFailed);
}

// The end of the data in the notice.
TEST(CopyrightDirect, EndOfData) {
    const struct {
        const char *name;
        Bytes notice;
        std::vector<uint32_t> chars;
    } cases[] = {
        {"MarkAtTheEnd", Bytes{}, {}},  // not read: the property stays empty
        {"MarkCut", Bytes{0xFE}, {}},
        {"Utf16UnitCut", Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00}, {0x41}},
        {"Utf16HighAtTheEnd", Bytes{0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x00}, {0x41}},
        {"Utf8Cut", Bytes{0x41, 0x42, 0xE2, 0x82}, {0x41, 0x42}},
        {"Utf8ToTheEnd", Bytes{0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}},
    };
    for (const auto &c : cases) {
        const Bytes cprt = Copyright(c.notice);
        Bench b(cprt);
        b.At(8);
        ReadCopyright(int64_t{1} << 40, b.proc());
        EXPECT_EQ(b.Trace(), TextProperty(170, "Unicode", Chars(c.chars))) << c.name;
        EXPECT_LT(b.file().count.reads, 6u) << c.name;
    }
}

// ---- ReadUtf8Char -------------------------------------------------------------

struct Utf8Case {
    Bytes bytes;
    uint32_t value;
    uint16_t count;
};

TEST(ReadUtf8Char, ValueAndCountForEachLeadByte) {
    const Utf8Case cases[] = {
        {{0x41}, 0x41, 1},
        {{0x00}, 0x00, 1},
        {{0x7F}, 0x7F, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xEF, 0xBF, 0xBD}, 0xFFFD, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF0, 0x90, 0x80, 0x80}, 0x10000, 4},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
        {{0xF4, 0x90, 0x80, 0x80}, 0xFFFF, 4},  // past U+10FFFF
        {{0xF0, 0x8F, 0xBF, 0xBF}, 0xFFFF, 4},  // overlong
        {{0xF0, 0x9F, 0x98, 0xC0}, 0xFFFF, 4},  // not a continuation byte
        {{0xF0, 0x9F, 0x5A, 0x80}, 0xFFFF, 4},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 0xFFFF, 5},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 0xFFFF, 6},
        {{0x80}, 0xFFFF, 1},
        {{0xBF}, 0xFFFF, 1},
        {{0xFE}, 0xFFFF, 1},
        {{0xFF}, 0xFFFF, 1},
        {{0xC3, 0x41}, 0xC1, 2},    // the second byte is not tested for 10xxxxxx
        {{0xC0, 0x80}, 0x0000, 2},  // overlong forms are accepted
        {{0xED, 0xA0, 0x80}, 0xD800, 3},
    };
    for (const Utf8Case &c : cases) {
        Bench b(Cat({c.bytes, Bytes{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}));
        uint16_t count = 99;
        EXPECT_EQ(ReadUtf8Char(b.reader(), &count), c.value) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(count, c.count) << std::hex << int(c.bytes[0]);
        EXPECT_EQ(b.Tell(), c.count) << std::hex << int(c.bytes[0]);  // consumed exactly count bytes
    }
}

TEST(ReadUtf8Char, NullReaderOrCount) {
    uint16_t count = 77;
    EXPECT_EQ(ReadUtf8Char(nullptr, &count), 0xFFFF);
    EXPECT_EQ(count, 77);
    Bench b(Bytes{0x41});
    EXPECT_EQ(ReadUtf8Char(b.reader(), nullptr), 0xFFFF);
    EXPECT_EQ(b.Tell(), 0);  // nothing read
}

// At the end of the data: missing bytes count as 0xFF in the low eight bits
// in ReadUtf8Char itself; the text loops drop such a character (see the
// end-of-data tests above).
TEST(ReadUtf8Char, AtTheEndOfTheData) {
    Bench b(Bytes{0xC3});
    uint16_t count = 0;
    EXPECT_EQ(ReadUtf8Char(b.reader(), &count), (0x03 << 6) | 0x3F);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadUtf8Char(b.reader(), &count), 0xFFFF);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace movmeta::test
