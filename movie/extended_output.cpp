/*
 * Turns language codes, short composed strings and integers into what the host's output routines
 * take. The decoders return 0 for no language and PutLanguage sends nothing for 0, so a result can
 * be passed on unchecked. The number formatters write no terminating zero; the returned length
 * must travel with the buffer to EmitComposedText.
 */
#include "movie/extended_output.h"

#include <array>

#include "output/mode.h"
#include "output/routines.h"

namespace movmeta {
namespace {

constexpr uint32_t Code(const char (&s)[4]) {
    return static_cast<uint32_t>(s[0]) << 16 | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]);
}

// Macintosh language codes 0 to 32 and their ISO 639-2/T codes (the Script
// Manager's list; 0 where none applies). Later codes are rare in movies.
constexpr std::array<uint32_t, 33> kMacintoshLanguages{{
    Code("eng"), Code("fra"), Code("deu"), Code("ita"), Code("nld"), Code("swe"), Code("spa"), Code("dan"), Code("por"),
    Code("nor"), Code("heb"), Code("jpn"), Code("ara"), Code("fin"), Code("ell"), Code("isl"), Code("mlt"), Code("tur"),
    Code("hrv"), Code("zho"), Code("urd"), Code("hin"), Code("tha"), Code("kor"), Code("lit"), Code("pol"), Code("hun"),
    Code("est"), Code("lav"), Code("sme"), Code("fao"), Code("fas"), Code("rus"),
}};

constexpr uint32_t kUndetermined = Code("und");
// The lowest code whose top five-bit field is not 0 (1 << 10); below it the first letter could not
// be valid.
constexpr uint16_t kFirstPackedLanguage = 0x400;

}  // namespace

uint32_t PackedIsoLanguage(uint16_t packed) {
    uint32_t code = 0;
    // Top letter first, bit 15 ignored: 0x15C7 holds 5, 14 and 7, which become 'e', 'n', 'g', so
    // 0x656E67.
    for (int shift = 10; shift >= 0; shift -= 5) {
        const uint32_t letter = (packed >> shift & 0x1Fu) + 0x60u;
        if (letter < 'a' || letter > 'z') return 0;  // not a letter: no language
        code = code << 8 | letter;
    }
    return code == kUndetermined ? 0 : code;
}

uint32_t QuickTimeLanguage(uint16_t code) {
    if (code < kMacintoshLanguages.size()) return kMacintoshLanguages[code];
    if (code < kFirstPackedLanguage) return 0;
    return PackedIsoLanguage(code);
}

void PutLanguage(ProcRecord *proc, uint32_t code) {
    if (!Extended(proc) || code == 0) return;
    uint32_t value = code;
    BeginTag(proc, MOVMETA_TAG_LANGUAGE, value, &value);
    EndTag(proc, MOVMETA_TAG_LANGUAGE, value);
}

void EmitComposedText(ProcRecord *proc, uint32_t property_id, const char *text, size_t length) {
    uint32_t id = property_id;
    BeginProperty(proc, &id);
    SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
    for (size_t i = 0; i < length; ++i) {
        // Unsigned first, so that a Latin-1 byte such as 0xE9 is not sign-extended into another
        // character.
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte != 0) PutChar(proc, byte);
    }
    EndProperty(proc, &id);
}

void EmitFourCCText(ProcRecord *proc, uint32_t property_id, uint32_t code) {
    char text[4];
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>(code >> (24 - 8 * i) & 0xFFu);
        // Compared as unsigned, so 0xA9 stays as it is where char is signed. A zero byte becomes
        // '?' here, before EmitComposedText could drop it, which keeps the text at four
        // characters.
        text[i] = static_cast<uint8_t>(c) < 0x20 ? '?' : c;
    }
    EmitComposedText(proc, property_id, text, sizeof text);
}

size_t FormatUnsigned(uint64_t value, char *out) {
    // The largest 64-bit value, 18446744073709551615, fills all 20.
    char digits[20];
    size_t n = 0;
    // Tests after the first digit, so 0 gives "0" and not an empty text.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

size_t FormatSigned(int64_t value, char *out) {
    if (value >= 0) return FormatUnsigned(static_cast<uint64_t>(value), out);
    out[0] = '-';
    // The magnitude as unsigned: also right for the most negative value.
    return 1 + FormatUnsigned(0 - static_cast<uint64_t>(value), out + 1);
}

}  // namespace movmeta
