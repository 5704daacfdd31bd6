// Fuzz target 2: movmeta's property assembly, fed directly. The input is a
// program for the TextAssembler: each step is one op byte and two value
// bytes, big-endian. The op chooses SetCharSet (the three character sets of
// the filter, or the 32-bit value of the next step), PutChar(value) or
// Finish. Every text handed out must be valid UTF-8 (no surrogate code points,
// no overlong forms) and must agree with a reference model of the decoding
// for the Unicode and initial character sets. MacRomanToUtf8 gets the whole
// input and must give one code point per byte, each valid UTF-8. With the
// tool's value formatting present (host/value_format.h), FormatIsoDate gets
// the doubles of the input too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/text_assembly.h"
#include "movmeta/abi.h"
#if defined(MOVMETA_HAVE_VALUE_FORMAT)
#include "host/value_format.h"
#endif

namespace {

[[noreturn]] void Violation(const char *what, const std::string &text) {
    std::fprintf(stderr, "assembly violation: %s (%zu bytes:", what, text.size());
    for (unsigned char c : text) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, ")\n");
    std::abort();
}

// Strict UTF-8 validation; returns the number of code points or -1.
long CountUtf8(const std::string &s) {
    long count = 0;
    size_t i = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    while (i < s.size()) {
        const unsigned c = p[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return -1;
        }
        if (i + len > s.size()) return -1;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return -1;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        const uint32_t min[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        ++count;
        i += len;
    }
    return count;
}

// The reference model of the assembler for the Unicode and initial character
// sets: UTF-16 with pairs joined and lone halves replaced by U+FFFD; the
// initial set as code points (a surrogate value as U+FFFD). Macintosh runs
// are counted only: one code point per byte.
struct Model {
    uint32_t charset = MOVMETA_CHARSET_INITIAL;
    std::u32string out;
    uint16_t high = 0;
    size_t mac_bytes = 0;  // Macintosh bytes: their code points are not modelled
    bool has_mac = false;
    bool utf8_guess = false;  // Macintosh runs that are UTF-8 may hold fewer code points

    void FlushHigh() {
        if (high != 0) out.push_back(0xFFFD);
        high = 0;
    }
    void SetCharSet(uint32_t cs) {
        FlushHigh();
        charset = cs;
    }
    void StartProperty() {
        FlushHigh();
        out.clear();
        has_mac = false;
        mac_bytes = 0;
    }
    void PutChar(uint16_t ch) {
        if (charset == MOVMETA_CHARSET_MACINTOSH) {
            has_mac = true;
            ++mac_bytes;
            return;
        }
        if (charset != MOVMETA_CHARSET_UNICODE) {
            out.push_back(ch >= 0xD800 && ch <= 0xDFFF ? 0xFFFD : ch);
            return;
        }
        if (high != 0) {
            if (ch >= 0xDC00 && ch <= 0xDFFF) {
                out.push_back(0x10000u + ((high - 0xD800u) << 10) + (ch - 0xDC00u));
                high = 0;
                return;
            }
            FlushHigh();
        }
        if (ch >= 0xD800 && ch <= 0xDBFF)
            high = ch;
        else if (ch >= 0xDC00 && ch <= 0xDFFF)
            out.push_back(0xFFFD);
        else
            out.push_back(ch);
    }
    std::string Finish() {
        FlushHigh();
        std::string s;
        for (char32_t cp : out) movmeta::host::AppendUtf8(s, cp);
        out.clear();
        return s;
    }
};

void CheckText(const std::string &got, Model &model) {
    const long n = CountUtf8(got);
    if (n < 0) Violation("assembled text is not valid UTF-8", got);
    const bool had_mac = model.has_mac;
    const size_t mac = model.mac_bytes;
    const std::string want = model.Finish();
    model.has_mac = false;
    model.mac_bytes = 0;
    if (!had_mac) {
        if (got != want) Violation("assembled text differs from the model", got);
    } else if (!model.utf8_guess && static_cast<size_t>(n) != static_cast<size_t>(CountUtf8(want)) + mac) {
        Violation("assembled text has not one code point per Macintosh byte", got);
    } else if (model.utf8_guess && static_cast<size_t>(n) > static_cast<size_t>(CountUtf8(want)) + mac) {
        Violation("assembled text has more code points than Macintosh bytes", got);
    }
}

#if defined(MOVMETA_HAVE_VALUE_FORMAT)
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), to check FormatIsoDate's calendar against.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// FormatIsoDate: empty exactly for what no calendar date can show, else
// "YYYY-MM-DDTHH:MM:SSZ" (a sign and more digits outside 0000..9999) naming
// the day count rounded to the nearest second.
void CheckDate(double days) {
    const std::string iso = movmeta::host::FormatIsoDate(days);
    if (CountUtf8(iso) < 0) Violation("FormatIsoDate gave invalid UTF-8", iso);
    const bool representable = std::isfinite(days) && days <= 1e15 && days >= -1e15;
    if (!representable) {
        if (!iso.empty()) Violation("FormatIsoDate formatted a day count beyond its range", iso);
        return;
    }
    long long y;
    unsigned mo, d, hh, mi, ss;
    char z = 0;
    if (iso.size() < 20 || std::sscanf(iso.c_str(), "%lld-%u-%uT%u:%u:%u%c", &y, &mo, &d, &hh, &mi, &ss, &z) != 7 ||
        z != 'Z')
        Violation("FormatIsoDate: not an ISO 8601 date", iso);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || hh > 23 || mi > 59 || ss > 59)
        Violation("FormatIsoDate: a field out of range", iso);
    if (days >= 0 && days <= 3e6) {                           // exact comparison where seconds are exact in a double
        const int64_t day = DaysFromCivil(y, mo, d) + 24107;  // 1904-01-01 .. 1970-01-01
        const double back = static_cast<double>(day) + (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
        if (std::fabs(back - days) > 0.5 / 86400.0 + 1e-9) Violation("FormatIsoDate names another second", iso);
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using movmeta::host::TextAssembler;

    // MacRomanToUtf8 over the raw input.
    const std::string raw(reinterpret_cast<const char *>(data), size);
    const std::string mac = movmeta::host::MacRomanToUtf8(raw);
    const long mac_count = CountUtf8(mac);
    if (mac_count < 0) Violation("MacRomanToUtf8 gave invalid UTF-8", mac);
    if (static_cast<size_t>(mac_count) != size) Violation("MacRomanToUtf8 gave not one code point per byte", mac);
    for (size_t i = 0; i < size; ++i)
        if (data[i] < 0x80 && mac.find(static_cast<char>(data[i])) == std::string::npos)
            Violation("MacRomanToUtf8 lost an ASCII byte", mac);

    // The assembler program.
    TextAssembler assembler;
    Model model;
    // An input of odd length reads Macintosh text with the UTF-8 guess on.
    model.utf8_guess = size % 2 == 1;
    assembler.SetUtf8Guess(model.utf8_guess);
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const uint8_t op = data[i];
        const uint16_t v = static_cast<uint16_t>(data[i + 1] << 8 | data[i + 2]);
        switch (op & 15) {
        case 0:
            assembler.SetCharSet(MOVMETA_CHARSET_INITIAL);
            model.SetCharSet(MOVMETA_CHARSET_INITIAL);
            break;
        case 1:
            assembler.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
            model.SetCharSet(MOVMETA_CHARSET_MACINTOSH);
            break;
        case 2:
            assembler.SetCharSet(MOVMETA_CHARSET_UNICODE);
            model.SetCharSet(MOVMETA_CHARSET_UNICODE);
            break;
        case 3: {
            // An id the filter never names: taken as the initial set.
            const uint32_t cs = static_cast<uint32_t>(v) << 16 | v;
            assembler.SetCharSet(cs);
            model.SetCharSet(cs);
            break;
        }
        case 4: CheckText(assembler.Finish(), model); break;
        case 6:
            assembler.StartProperty();
            model.StartProperty();
            break;
        default:
            assembler.PutChar(v);
            model.PutChar(v);
            break;
        }
    }
    CheckText(assembler.Finish(), model);
    if (!assembler.Empty()) Violation("assembler not empty after Finish", "");

#if defined(MOVMETA_HAVE_VALUE_FORMAT)
    for (size_t i = 0; i + 8 <= size; i += 8) {
        double d;
        std::memcpy(&d, data + i, 8);
        CheckDate(d);
        // Day counts the filter makes: seconds (32 or 64 bits) / 86400.
        uint64_t seconds;
        std::memcpy(&seconds, data + i, 8);
        CheckDate(static_cast<double>(seconds) / 86400.0);
        CheckDate(static_cast<double>(static_cast<uint32_t>(seconds)) / 86400.0);
    }
#endif
    return 0;
}
