// Text assembly: Macintosh bytes, UTF-16 units, the initial character set.
#include <gtest/gtest.h>

#include "host/text_assembly.h"
#include "movmeta/abi.h"

#include <vector>

namespace movmeta::host {
namespace {

std::string Assemble(uint32_t charset, std::initializer_list<uint16_t> chars, bool start = true) {
    TextAssembler t;
    if (start) t.StartProperty();
    if (charset != 0) t.SetCharSet(charset);
    for (uint16_t c : chars) t.PutChar(c);
    return t.Finish();
}

bool ValidUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (n == 3) {
            const unsigned cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        }
        i += n;
    }
    return true;
}

TEST(TextAssembly, MacintoshThroughTheTable) {
    // é ü € ﬁ π " " as libquicktime writes them.
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_MACINTOSH, {0x8E, 0x9F, 0xDB, 0xDE, 0xB9, 0xD2, 0xD3}), "éü€ﬁπ“”");
}

TEST(TextAssembly, MacintoshAppleLogoIsApplesMapping) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_MACINTOSH, {'A', 0xF0, 'B'}),
              "A\xEF\xA3\xBF"
              "B");  // U+F8FF
    EXPECT_EQ(MacRomanToUtf8("\xF0\xF0"), "\xEF\xA3\xBF\xEF\xA3\xBF");
}

// Every byte above ASCII against Apple's Mac OS Roman mapping, the same on
// every platform: one table, no system converter.
TEST(TextAssembly, EveryMacintoshByteThroughTheTable) {
    constexpr uint16_t kApple[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
        0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
        0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
        0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
        0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
        0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
        0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
        0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
        0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    };
    std::string all, want;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        SCOPED_TRACE(b);
        std::string one;
        AppendUtf8(one, kApple[b - 0x80]);
        EXPECT_EQ(MacRomanCodePoint(static_cast<unsigned char>(b)), kApple[b - 0x80]);
        EXPECT_EQ(MacRomanToUtf8(std::string(1, static_cast<char>(b))), one);
        all.push_back(static_cast<char>(b));
        want += one;
    }
    // All 128 in one run, amid ASCII, as a property brings them.
    EXPECT_EQ(MacRomanToUtf8("<" + all + ">"), "<" + want + ">");
    for (unsigned b = 0; b < 0x80; ++b) EXPECT_EQ(MacRomanCodePoint(static_cast<unsigned char>(b)), b);
}

// Muxers write UTF-8 under language 0: a Macintosh run that is well-formed
// UTF-8 beyond ASCII is taken as UTF-8; anything else, or with the guess
// off, goes through Mac OS Roman.
TEST(TextAssembly, MacintoshTextThatIsUtf8) {
    struct Case {
        const char *name;
        std::vector<uint16_t> bytes;
        const char *guessed;  // with the guess (the default)
        const char *roman;    // without it
    };
    const std::vector<Case> cases = {
        {"two-byte forms", {'J', 0xC3, 0xBC, 'r', 'g', 'e', 'n'}, "J\xC3\xBCrgen", "J\xE2\x88\x9A\xC2\xBArgen"},
        {"a three-byte form", {0xE2, 0x82, 0xAC}, "\xE2\x82\xAC", "\xE2\x80\x9A\xC3\x87\xC2\xA8"},
        {"a four-byte form", {0xF0, 0x9F, 0x8E, 0xAC}, "\xF0\x9F\x8E\xAC", "\xEF\xA3\xBF\xC3\xBC\xC3\xA9\xC2\xA8"},
        {"ASCII alone is the same either way", {'a', 'b'}, "ab", "ab"},
        {"a lone lead byte is Roman", {'a', 0xC3}, "a\xE2\x88\x9A", "a\xE2\x88\x9A"},
        {"a lone continuation byte is Roman", {0x8E}, "\xC3\xA9", "\xC3\xA9"},
        {"an overlong form is Roman", {0xC0, 0xAF}, "\xC2\xBF\xC3\x98", "\xC2\xBF\xC3\x98"},
        {"a surrogate is Roman", {0xED, 0xA0, 0x80}, "\xC3\x8C\xE2\x80\xA0\xC3\x84", "\xC3\x8C\xE2\x80\xA0\xC3\x84"},
        {"beyond U+10FFFF is Roman",
         {0xF4, 0x90, 0x80, 0x80},
         "\xC3\x99\xC3\xAA\xC3\x84\xC3\x84",
         "\xC3\x99\xC3\xAA\xC3\x84\xC3\x84"},
        {"a Roman byte amid UTF-8 makes it all Roman",
         {0xC3, 0xBC, 0x8E},
         "\xE2\x88\x9A\xC2\xBA\xC3\xA9",
         "\xE2\x88\x9A\xC2\xBA\xC3\xA9"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const bool guess : {true, false}) {
            TextAssembler t;
            t.StartProperty();
            t.SetUtf8Guess(guess);
            t.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
            for (uint16_t b : k.bytes) t.PutChar(b);
            EXPECT_EQ(t.Finish(), guess ? k.guessed : k.roman) << guess;
        }
    }
}

TEST(TextAssembly, Utf16UnitsAndSurrogatePairs) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0x48, 0x69, 0x20AC}), "Hi€");
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // Unpaired halves become U+FFFD, so the text stays valid UTF-8.
    const std::string lone = Assemble(MOVMETA_CHARSET_UNICODE, {0xD83D, 'A', 0xDE00, 0xD800});
    EXPECT_EQ(lone,
              "\xEF\xBF\xBD"
              "A\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The filter passes a character above U+FFFF as its surrogate pair under
// CharSetUnicode, amid units of the fast path: one four-byte character.
TEST(TextAssembly, FilterSurrogatePairsJoinIntoOneCharacter) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {'T', 0xD83C, 0xDFAC, '!'}), "T\xF0\x9F\x8E\xAC!");
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0xD800, 0xDC00, 0xDBFF, 0xDFFF}),
              "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");  // U+10000, U+10FFFF
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0xD83D, 0xDE80, 0xD83D, 0xDE80}), "\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80");
    // A high half left at the end of the property is no character.
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {'a', 0xD83D}), "a\xEF\xBF\xBD");
}

TEST(TextAssembly, CharSetNamedInsideThePropertyGoverns) {
    TextAssembler t;
    t.StartProperty();
    t.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
    t.PutChar(0x8E);
    t.SetCharSet(MOVMETA_CHARSET_UNICODE);  // flushes the Macintosh run
    t.PutChar(0x00E9);
    EXPECT_EQ(t.Finish(), "éé");
    // The next property keeps the character set named last.
    t.StartProperty();
    t.PutChar(0xD83C);
    t.PutChar(0xDFAC);
    EXPECT_EQ(t.Finish(), "\xF0\x9F\x8E\xAC");
}

TEST(TextAssembly, InitialCharSetIsLatin1AndStaysValid) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_INITIAL, {0xE9, 'a'}), "éa");
    EXPECT_TRUE(ValidUtf8(Assemble(MOVMETA_CHARSET_INITIAL, {0xD800})));
    // A fresh assembler is in the initial character set.
    EXPECT_EQ(Assemble(0, {0xE9}, false), "é");
    EXPECT_EQ(Assemble(0, {0xE9}), "é");
}

}  // namespace
}  // namespace movmeta::host
