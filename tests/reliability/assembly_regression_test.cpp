// Regression inputs found by fuzz/assembly_fuzz.cpp, each as the host calls
// that the fuzz input made.
#include <gtest/gtest.h>

#include <string>

#include "host/text_assembly.h"
#include "movmeta/abi.h"

namespace movmeta::test {
namespace {

bool ValidUtf8NoSurrogates(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3Fu);
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

// crash-914fcf30: under the initial character set a surrogate value was
// written as the three-byte form of the surrogate (ED A0 80), which is not
// UTF-8. It becomes U+FFFD.
TEST(ReliabilityAssembly, SurrogateUnderInitialCharSetIsReplaced) {
    host::TextAssembler a;
    a.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
    a.PutChar(0x8E);
    a.SetCharSet(MOVMETA_CHARSET_UNICODE);
    a.PutChar(0x263A);
    a.SetCharSet(MOVMETA_CHARSET_INITIAL);
    a.PutChar(0xE9);
    a.PutChar(0xD800);
    a.PutChar(0x100);
    const std::string text = a.Finish();
    EXPECT_TRUE(ValidUtf8NoSurrogates(text));
    EXPECT_EQ(text, "\xC3\xA9\xE2\x98\xBA\xC3\xA9\xEF\xBF\xBD\xC4\x80");
}

TEST(ReliabilityAssembly, EverySixteenBitValueUnderEveryCharSetIsValidUtf8) {
    for (uint32_t cs : {MOVMETA_CHARSET_INITIAL, MOVMETA_CHARSET_MACINTOSH, MOVMETA_CHARSET_UNICODE, 0x12341234u}) {
        host::TextAssembler a;
        a.SetCharSet(cs);
        for (uint32_t v = 0; v <= 0xFFFF; ++v) a.PutChar(static_cast<uint16_t>(v));
        EXPECT_TRUE(ValidUtf8NoSurrogates(a.Finish())) << std::hex << cs;
    }
}

}  // namespace
}  // namespace movmeta::test
