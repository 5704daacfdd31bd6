// The user data of the extended mode: the 3GPP asset boxes, '©xyz', the
// 'chpl' chapter list and XMP packets. Each case is read through the whole
// protocol in both modes: the extended mode gives the listed properties, the
// base mode exactly what it gave before (here: nothing from these boxes).
// Then every box cut short, by its size and by the end of the data, gives no
// value made from missing bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

constexpr uint16_t kEng = 0x15C7;
constexpr uint16_t kFra = 0x1A41;
constexpr uint16_t kDeu = 0x10B5;

Bytes FullBox(const std::string &type, std::initializer_list<Bytes> payload) {
    return Atom(type, {U32(0), Cat(payload)});
}
// A full box with a language and a zero-terminated text.
Bytes LangBox(const std::string &type, uint16_t language, const Bytes &text) {
    return FullBox(type, {U16(language), text, U8(0)});
}
Bytes Utf16(const std::u16string &s) {
    Bytes out = {0xFE, 0xFF};
    for (char16_t u : s) {
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u));
    }
    return out;
}
Bytes Chapter(uint64_t start, const std::string &title) {
    return Cat({U64(start), U8(static_cast<uint32_t>(title.size())), Str(title)});
}
Bytes XmpUuid(const std::string &packet) {
    return Atom("uuid",
                {Bytes{0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8, 0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC},
                 Str(packet)});
}

std::string Text(uint32_t id, const std::string &text, const std::string &language = "") {
    return std::to_string(id) + (language.empty() ? "" : "[" + language + "]") + " text \"" + text + "\"";
}
std::string Number(uint32_t id, int32_t n) { return std::to_string(id) + " number " + std::to_string(n); }
std::string Real(uint32_t id, double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%u real %.17g", id, v);
    return b;
}

using Described = std::vector<std::string>;

Described Read(const Bytes &bytes, bool extended, RecordingHost *keep = nullptr) {
    MemoryFile file(bytes);
    RecordingHost host;
    ReadOptions options;
    options.extended = extended;
    ReadWholeFile(file, host, options);
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();
    EXPECT_EQ(host.end_breaks, 1);
    Described out;
    for (const Property &p : host.properties)
        if (!IsFileTypeProperty(p.id)) out.push_back(DescribeProperty(p));
    if (keep != nullptr)
        for (const Property &p : host.properties)
            if (!IsFileTypeProperty(p.id)) keep->properties.push_back(p);
    return out;
}

struct BoxCase {
    const char *name;
    Bytes box;  // one child of the movie's 'udta'
    Described extended;
};
void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }

std::vector<BoxCase> BoxCases() {
    return {
        {"Title", LangBox("titl", kFra, Str("Le titre")), {Text(187, "Le titre", "fra")}},
        {"Author",
         LangBox("auth", kEng,
                 Str("\xC3\x89"
                     "crivain")),
         {Text(166, "Écrivain", "eng")}},
        {"Performer", LangBox("perf", kDeu, Str("P")), {Text(191, "P", "deu")}},
        {"Description", LangBox("dscp", kEng, Str("D")), {Text(172, "D", "eng")}},
        {"Genre", LangBox("gnre", kEng, Str("Jazz")), {Text(178, "Jazz", "eng")}},
        // 'und' and a language of no letters give no language frame.
        {"Undetermined", LangBox("titl", 0x55C4, Str("u")), {Text(187, "u")}},
        {"NoLetters", LangBox("titl", 0, Str("z")), {Text(187, "z")}},
        {"PadBitIgnored", LangBox("titl", 0x8000 | kFra, Str("p")), {Text(187, "p", "fra")}},
        {"Utf16", LangBox("titl", kDeu, Cat({Utf16(u"T\u00FCr"), U8(0)})), {Text(187, "Tür", "deu")}},
        {"Utf16Pair", LangBox("titl", kEng, Cat({Utf16(u"a\U0001F3AC"), U8(0)})), {Text(187, "a🎬", "eng")}},
        // A lone high surrogate is dropped and the unit after it read alone.
        {"Utf16LoneSurrogates",
         LangBox("titl", kEng,
                 Cat({Utf16(u"\xD800"
                            "b\xDC00"
                            "c"),
                      U8(0)})),
         {Text(187, "bc", "eng")}},
        {"Utf8FourBytes", LangBox("titl", kEng, Str("x\xF0\x9F\x8E\xAC")), {Text(187, "x🎬", "eng")}},
        // Malformed UTF-8: a stray continuation byte, a lead without its
        // continuation (the byte after is read again), an overlong form, FE.
        {"Utf8Malformed",
         LangBox("titl", kEng,
                 Str("\x80"
                     "a\xC3"
                     "b\xC0\xAF"
                     "c\xFE"
                     "d")),
         {Text(187, "abcd", "eng")}},
        {"EmptyText", LangBox("titl", kEng, {}), {Text(187, "", "eng")}},
        {"NoTerminator", FullBox("titl", {U16(kEng), Str("open")}), {Text(187, "open", "eng")}},
        {"TextAfterTerminatorIgnored",
         FullBox("titl", {U16(kEng), Str("a"), U8(0), Str("b")}),
         {Text(187, "a", "eng")}},
        {"NoTextAfterLanguage", FullBox("titl", {U16(kEng)}), {}},
        {"AlbumWithTrack",
         FullBox("albm", {U16(kFra), Str("The album"), U8(0), U8(7)}),
         {Text(163, "The album", "fra"), Number(1311, 7)}},
        {"AlbumWithoutTrack", LangBox("albm", kFra, Str("A")), {Text(163, "A", "fra")}},
        {"Year", FullBox("yrrc", {U16(2021)}), {Number(1310, 2021)}},
        {"YearCut", FullBox("yrrc", {U8(7)}), {}},
        {"Keywords",
         FullBox("kywd",
                 {U16(kFra), U8(3), U8(6), Str("alpha"), U8(0), U8(4), Str("beta"), U8(6), Str("gamma"), U8(0)}),
         {Text(207, "alpha", "fra"), Text(207, "beta", "fra"), Text(207, "gamma", "fra")}},
        {"KeywordsUtf16", FullBox("kywd", {U16(kDeu), U8(1), U8(8), Utf16(u"un"), U16(0)}), {Text(207, "un", "deu")}},
        // The count promises more keywords than the box holds: the box's end
        // ends the list; a keyword running past the box is read to its end.
        {"KeywordCountPastTheBox",
         FullBox("kywd", {U16(kEng), U8(255), U8(2), Str("a"), U8(0), U8(50), Str("bc")}),
         {Text(207, "a", "eng"), Text(207, "bc", "eng")}},
        {"KeywordCountZero", FullBox("kywd", {U16(kEng), U8(0), U8(2), Str("a"), U8(0)}), {}},
        {"Location",
         FullBox("loci", {U16(kEng), Str("Terrace"), U8(0), U8(1), U32(0xFFB7051Fu), U32(0x0028C51Eu), U32(0xFFFCB334u),
                          Str("Earth"), U8(0), Str("Underground"), U8(0)}),
         {Text(1301, "Terrace", "eng"), Text(1302, "real"), Real(1303, -0x48FAE1 / 65536.0),
          Real(1304, 0x28C51E / 65536.0), Real(1305, -0x34CCC / 65536.0), Text(1306, "Earth", "eng"),
          Text(1307, "Underground", "eng")}},
        {"LocationRoles",
         FullBox("loci", {U16(kEng), U8(0), U8(9), U32(0x10000), U32(0), U32(0), U8(0), U8(0)}),
         {Text(1301, "", "eng"), Text(1302, "9"), Real(1303, 1.0), Real(1304, 0.0), Real(1305, 0.0),
          Text(1306, "", "eng"), Text(1307, "", "eng")}},
        {"Rating",
         FullBox("rtng", {Str("MPAAPG13"), U16(kEng), Str("General"), U8(0)}),
         {Text(1312, "MPAA"), Text(1313, "PG13"), Text(1314, "General", "eng")}},
        {"RatingCodeBelowSpace",
         FullBox("rtng", {Str("G"), U8(0), Str("la"), Str("PG13")}),
         {Text(1312, "G?la"), Text(1313, "PG13")}},
        {"Classification",
         FullBox("clsf", {Str("PTA "), U16(12), U16(kEng), Utf16(u"Sport"), U16(0)}),
         {Text(1315, "PTA "), Number(1316, 12), Text(1317, "Sport", "eng")}},
        {"LocationText",
         TextItem("\xA9xyz", {TextEntry(kEng, "+48.8577+002.2950/")}),
         {Text(1300, "+48.8577+002.2950/", "eng")}},
        {"ChaptersVersion1",
         Atom("chpl", {U8(1), U8(0), U16(0), U32(0), U8(3), Chapter(0, "Opening"), Chapter(2500000, "Mid \xC3\xA9"),
                       Chapter(6000000, "")}),
         {Real(1320, 0), Text(167, "Opening"), Real(1320, 0.25), Text(167, "Mid é"), Real(1320, 0.6), Text(167, "")}},
        {"ChaptersVersion0",
         Atom("chpl", {U32(0), U8(1), Chapter(10000000, "One")}),
         {Real(1320, 1), Text(167, "One")}},
        // A count of 255 over two chapters: the box's end ends the list; a
        // title length past the box gives the title up to the box's end.
        {"ChapterCountPastTheBox",
         Atom("chpl", {U32(0x01000000), U32(0), U8(255), Chapter(0, "a"), U64(5), U8(40), Str("bc")}),
         {Real(1320, 0), Text(167, "a"), Real(1320, 5e-7), Text(167, "bc")}},
        {"ChapterStartCut",
         Atom("chpl", {U32(0x01000000), U32(0), U8(2), Chapter(0, "a"), U32(1)}),
         {Real(1320, 0), Text(167, "a")}},
        {"XmpInUserData",
         Atom("XMP_", {Str("<x:xmpmeta>\xE2\x9C\x93</x:xmpmeta>")}),
         {Text(1330, "<x:xmpmeta>✓</x:xmpmeta>")}},
        {"XmpUuidInUserData", XmpUuid("<x/>"), {Text(1330, "<x/>")}},
        {"OtherUuid", Atom("uuid", {Bytes(16, 0xBE), Str("<x/>")}), {}},
        {"UuidCut", Atom("uuid", {Bytes{0xBE, 0x7A}}), {}},
    };
}

class UserDataBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(UserDataBoxes, ExtendedModeReadsTheBoxBaseModeSkipsIt) {
    const BoxCase &c = GetParam();
    const Bytes nam = TextItem("\xA9nam", {MacEntry("after")});
    const Bytes file = Movie({UserData({c.box, nam})});
    Described extended = c.extended;
    const Described after = {Text(187, "after", "eng")};  // Macintosh language 0 is English
    // A chapter list comes when the movie's walk ends, after everything else
    // (a chapter track would take its place: chapter_track_test.cpp).
    if (std::string(c.box.begin() + 4, c.box.begin() + 8) == "chpl")
        extended.insert(extended.begin(), after.begin(), after.end());
    else
        extended.push_back(after.front());
    EXPECT_EQ(Read(file, true), extended);
    EXPECT_EQ(Read(file, false), Described{Text(187, "after")});
}

// Every property of a cut read is one the whole box gives, in the same order
// (a text may lose its end, never gain a character): nothing comes from
// bytes that are missing.
void ExpectPrefixOf(const std::vector<Property> &cut, const std::vector<Property> &whole, const std::string &what) {
    ASSERT_LE(cut.size(), whole.size()) << what;
    for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].id, whole[i].id) << what << " property " << i;
        EXPECT_EQ(cut[i].kind, whole[i].kind) << what << " property " << i;
        if (cut[i].kind != Property::kText || i + 1 < cut.size()) {
            EXPECT_EQ(DescribeProperty(cut[i]), DescribeProperty(whole[i])) << what << " property " << i;
        } else {
            const auto &a = cut[i].chars, &b = whole[i].chars;
            EXPECT_TRUE(a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin())) << what;
        }
    }
}

TEST_P(UserDataBoxes, CutBoxGivesNoValueFromMissingBytes) {
    const BoxCase &c = GetParam();
    RecordingHost whole;
    Read(Movie({UserData({c.box})}), true, &whole);
    for (size_t keep = 8; keep < c.box.size(); ++keep) {
        // The box's size says keep bytes: the rest of it is outside.
        Bytes shrunk(c.box.begin(), c.box.begin() + static_cast<std::ptrdiff_t>(keep));
        shrunk[2] = static_cast<uint8_t>(keep >> 8);
        shrunk[3] = static_cast<uint8_t>(keep);
        RecordingHost by_size;
        Read(Movie({UserData({shrunk})}), true, &by_size);
        ExpectPrefixOf(by_size.properties, whole.properties, "size " + std::to_string(keep));

        // The file ends inside the box.
        Bytes cut = Movie({UserData({c.box})});
        cut.resize(cut.size() - (c.box.size() - keep));
        RecordingHost by_end;
        Read(cut, true, &by_end);
        ExpectPrefixOf(by_end.properties, whole.properties, "end " + std::to_string(keep));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDataBoxes, ::testing::ValuesIn(BoxCases()),
                         [](const ::testing::TestParamInfo<BoxCase> &i) { return std::string(i.param.name); });

// The host calls of a text with a language: the language frame comes first
// inside the property, before the character set and the characters.
TEST(UserDataBoxCalls, LanguageFrameOpensTheProperty) {
    ExtendedOption extended;
    Bench b(LangBox("titl", kFra, Str("Ab")));
    b.At(8);
    EXPECT_EQ(ReadTitleAsset(static_cast<int64_t>(b.file().data.size()), b.proc()), kOk);
    EXPECT_EQ(b.Trace(), Join({Begin(187),
                               {"BeginTag(Language,6713953,&)", "EndTag(Language,6713953)"},
                               CharSet("Unicode"),
                               Ascii("Ab"),
                               End(187)}));
}

// A surrogate pair reaches the host as two PutChar calls.
TEST(UserDataBoxCalls, CharacterAboveFfffIsTwoUnits) {
    ExtendedOption extended;
    Bench b(FullBox("titl", {U16(0x55C4), Str("\xF0\x9F\x8E\xAC")}));
    b.At(8);
    ReadTitleAsset(static_cast<int64_t>(b.file().data.size()), b.proc());
    EXPECT_EQ(b.Trace(), Join({Begin(187), CharSet("Unicode"), Chars({0xD83C, 0xDFAC}), End(187)}));
}

// A box's UTF-8 text decoded the same wherever the reader's buffer ends in
// it: its bytes taken in a run from one buffer, or byte by byte across a
// refill. Malformed forms are dropped in both (the byte that broke a form
// leads the next), a character cut by the box's end is dropped, a zero ends
// a 3GPP string but not an XMP packet.
TEST(BoxTextBuffered, SameWhereverTheBufferEnds) {
    ExtendedOption extended;
    BufferOption kb(1);
    struct Case {
        const char *name;
        Bytes box;
        uint16_t (*parser)(int64_t, ProcRecord *);
        Lines trace;
    };
    const Lines fra = {"BeginTag(Language,6713953,&)", "EndTag(Language,6713953)"};
    const Bytes mixed = Str("Ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC z");
    const std::vector<uint32_t> mixed_chars = {0x41, 0x62, 0xE9, 0x20AC, 0xD83C, 0xDFAC, 0x20, 0x7A};
    const std::vector<Case> cases = {
        {"Forms", LangBox("titl", kFra, mixed), &ReadTitleAsset,
         Join({Begin(187), fra, CharSet("Unicode"), Chars(mixed_chars), End(187)})},
        {"Malformed",
         LangBox("titl", kFra,
                 Str("a\xC3(b\x80"
                     "c\xFF"
                     "d\xE0\x80\x80"
                     "e\xED\xA0\x80"
                     "f\xEF\xBF\xBF"
                     "g\xF4\x90\x80\x80h\xE2\x82")),
         &ReadTitleAsset, Join({Begin(187), fra, CharSet("Unicode"), Ascii("a(bcdefg"), Chars({0x68}), End(187)})},
        {"ZeroEndsTheString", LangBox("titl", kFra, Cat({Str("ab"), U8(0), Str("cd")})), &ReadTitleAsset,
         Join({Begin(187), fra, CharSet("Unicode"), Ascii("ab"), End(187)})},
        {"CutByTheBoxEnd", FullBox("titl", {U16(kFra), Str("xy\xE2\x82")}), &ReadTitleAsset,
         Join({Begin(187), fra, CharSet("Unicode"), Ascii("xy"), End(187)})},
        {"XmpGoesOnAfterAZero", Atom("XMP_", {Cat({Str("<a>"), U8(0), Str("\xC3\xA9</a>")})}), &ReadXmpPacket,
         Join({Begin(1330), CharSet("Unicode"), Chars({0x3C, 0x61, 0x3E, 0xE9, 0x3C, 0x2F, 0x61, 0x3E}), End(1330)})},
    };
    for (const Case &c : cases) {
        for (uint32_t first = 1; first <= c.box.size() + 1; ++first) {
            SCOPED_TRACE(std::string(c.name) + ", first refill of " + std::to_string(first) + " bytes");
            Bench b(Cat({c.box, Bytes(3000, 0x41)}));
            b.At(static_cast<int64_t>(c.box.size()) + 2000);  // outside the buffer: it is dropped
            b.At(8);
            ReaderLimitNextRefill(b.reader(), first);
            EXPECT_EQ(c.parser(static_cast<int64_t>(c.box.size()), b.proc()), kOk);
            EXPECT_EQ(b.Trace(), c.trace);
            EXPECT_EQ(b.Tell(), static_cast<int64_t>(c.box.size()));
        }
    }
}

// Each parser leaves the reader at the box's end, whatever it read; in the
// base mode it reads nothing and only seeks there.
TEST(UserDataBoxCalls, EveryParserEndsAtTheBoxEnd) {
    using Parser = uint16_t (*)(int64_t, ProcRecord *);
    const Parser parsers[] = {
        &ReadTitleAsset,          &ReadAuthorAsset,  &ReadPerformerAsset, &ReadDescriptionAsset, &ReadGenreAsset,
        &ReadAlbumAsset,          &ReadYearAsset,    &ReadKeywordsAsset,  &ReadLocationAsset,    &ReadRatingAsset,
        &ReadClassificationAsset, &ReadLocationItem, &ReadChapterList,    &ReadXmpPacket,        &ReadXmpUuid};
    const Bytes box = Atom("zzzz", {Bytes(40, 0x41)});
    for (bool on : {false, true}) {
        for (const Parser parser : parsers) {
            ExtendedOption *mode = on ? new ExtendedOption : nullptr;
            Bench b(Cat({box, Bytes(8, 0)}));
            delete mode;
            b.At(8);
            EXPECT_EQ(parser(static_cast<int64_t>(box.size()), b.proc()), kOk);
            EXPECT_EQ(b.Tell(), static_cast<int64_t>(box.size()));
            if (!on) {
                EXPECT_TRUE(b.Trace().empty());
            }
        }
    }
}

// The rows hold in every 'udta': the media's, the track's and the movie's,
// in file order (a chapter list when the movie's walk ends).
TEST(UserDataBoxLevels, EveryUserDataReadsThem) {
    const Bytes file = Movie({Atom("trak", {Atom("mdia", {UserData({LangBox("titl", kFra, Str("media"))})}),
                                            UserData({Atom("chpl", {U32(0), U8(1), Chapter(0, "track")})})}),
                              UserData({Atom("XMP_", {Str("<movie/>")})})});
    EXPECT_EQ(Read(file, true),
              (Described{Text(187, "media", "fra"), Text(1330, "<movie/>"), Real(1320, 0), Text(167, "track")}));
    EXPECT_EQ(Read(file, false), Described{});
}

// An XMP 'uuid' at the top level is read in the extended mode only; in the
// base mode the top level skips it with one seek as before.
TEST(TopLevelXmp, ReadInTheExtendedModeOnly) {
    const Bytes file = Cat(
        {FileType("isom"), XmpUuid("<x:xmpmeta/>"), Atom("moov", {UserData({TextItem("\xA9nam", {MacEntry("t")})})})});
    EXPECT_EQ(Read(file, true), (Described{Text(1330, "<x:xmpmeta/>"), Text(187, "t", "eng")}));
    EXPECT_EQ(Read(file, false), Described{Text(187, "t")});
}

// A top-level XMP box that claims more than the file holds: the packet's
// bytes that are there, then the failed seek past the end as for any atom.
TEST(TopLevelXmp, CutPacketKeepsWhatIsThere) {
    Bytes file = Cat({FileType("isom"), XmpUuid("<x:xmpmeta/>")});
    file.resize(file.size() - 3);
    EXPECT_EQ(Read(file, true), Described{Text(1330, "<x:xmpmet")});
}

}  // namespace
}  // namespace movmeta::test
