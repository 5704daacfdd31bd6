// Text assembly: Macintosh bytes, UTF-16 units, item-list UTF-8 bytes.
#include <gtest/gtest.h>

#include "host/text_assembly.h"
#include "movmeta/abi.h"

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

TEST(TextAssembly, MacintoshThroughTheSystemConverter) {
    // é ü € ﬁ π " " as libquicktime writes them.
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_MACINTOSH, {0x8E, 0x9F, 0xDB, 0xDE, 0xB9, 0xD2, 0xD3}), "éü€ﬁπ“”");
}

TEST(TextAssembly, MacintoshAppleLogoIsApplesMapping) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_MACINTOSH, {'A', 0xF0, 'B'}), "A\xEF\xA3\xBF" "B");  // U+F8FF
    EXPECT_EQ(MacRomanToUtf8("\xF0\xF0"), "\xEF\xA3\xBF\xEF\xA3\xBF");
}

TEST(TextAssembly, MacintoshUtf8BytesBecomeMojibakeAsTheRulesSay) {
    // ExifTool's UTF-8 under language 0: "ü" (C3 BC) reads as "√º".
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_MACINTOSH, {'J', 0xC3, 0xBC}), "J√º");
}

TEST(TextAssembly, Utf16UnitsAndSurrogatePairs) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0x48, 0x69, 0x20AC}), "Hi€");
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_UNICODE, {0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    // Unpaired halves become U+FFFD, so the text stays valid UTF-8.
    const std::string lone = Assemble(MOVMETA_CHARSET_UNICODE, {0xD83D, 'A', 0xDE00, 0xD800});
    EXPECT_EQ(lone, "\xEF\xBF\xBD" "A\xEF\xBF\xBD\xEF\xBF\xBD");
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

TEST(TextAssembly, ItemListBytesAreUtf8) {
    // No character set named inside the property: item-list text.
    EXPECT_EQ(Assemble(0, {0xC3, 0x9C, 'n', 0xC3, 0xAF}), "Ünï");
    EXPECT_EQ(Assemble(0, {0xE8, 0xAA, 0xAC, 0xE6, 0x98, 0x8E}), "説明");
}

TEST(TextAssembly, ItemListDropsFourByteFormsAndStrayBytes) {
    // "Fast start 🚀 title": the emoji's four bytes go, as in text lists.
    EXPECT_EQ(Assemble(0, {'a', 0xF0, 0x9F, 0x9A, 0x80, 'b'}), "ab");
    EXPECT_EQ(Assemble(0, {'a', 0x80, 0xFE, 0xFF, 'b'}), "ab");
    // Continuation bytes are taken as they come, as ReadUtf8Char takes them.
    EXPECT_EQ(Assemble(0, {0xC3, 0x41}), "\xC3\x81");  // U+00C1
    // A form cut short by the end of the text yields nothing.
    EXPECT_EQ(Assemble(0, {'x', 0xE2, 0x82}), "x");
    // Surrogates encoded in three bytes pair up like UTF-16 units.
    EXPECT_EQ(Assemble(0, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), "\xF0\x9F\x98\x80");
    EXPECT_TRUE(ValidUtf8(Assemble(0, {0xED, 0xA0, 0x80, 'z'})));
}

TEST(TextAssembly, CharSetNamedInsideThePropertyGoverns) {
    TextAssembler t;
    t.StartProperty();
    t.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
    t.PutChar(0x8E);
    t.SetCharSet(MOVMETA_CHARSET_UNICODE);  // flushes the Macintosh run
    t.PutChar(0x00E9);
    EXPECT_EQ(t.Finish(), "éé");
    // The next property starts as item-list text again.
    t.StartProperty();
    t.PutChar(0xC3);
    t.PutChar(0xA9);
    EXPECT_EQ(t.Finish(), "é");
}

TEST(TextAssembly, InitialCharSetIsLatin1AndStaysValid) {
    EXPECT_EQ(Assemble(MOVMETA_CHARSET_INITIAL, {0xE9, 'a'}), "éa");
    EXPECT_TRUE(ValidUtf8(Assemble(MOVMETA_CHARSET_INITIAL, {0xD800})));
    // A fresh assembler without StartProperty keeps the old behaviour.
    EXPECT_EQ(Assemble(0, {0xE9}, false), "é");
}

}  // namespace
}  // namespace movmeta::host
