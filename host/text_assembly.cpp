#include "host/text_assembly.h"

#include <array>

#include "movmeta/abi.h"

namespace movmeta::host {

void AppendUtf8(std::string &out, uint32_t cp) {
    // One append per character (bench/: the host's property assembly).
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    char b[4];
    size_t n;
    if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | cp >> 6);
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | cp >> 12);
        b[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | cp >> 18);
        b[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(b, n);
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Macintosh (Mac OS Roman) bytes 0x80 to 0xFF as Unicode code points, after
// Apple's mapping: 0xF0 is the Apple logo (U+F8FF, private use), 0xC6 the
// increment sign U+2206 and 0xDB the euro sign. Bytes below 0x80 are ASCII.
// A table of our own gives the same text on every platform.
constexpr std::array<uint16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(const std::string &bytes) {
    bool beyond = false;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07u;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0u) != 0x80u) return false;
            cp = cp << 6 | (c & 0x3Fu);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        beyond = true;
        i += len;
    }
    return beyond;
}

}  // namespace

uint32_t MacRomanCodePoint(unsigned char byte) { return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80u]; }

namespace {

void AppendMacRoman(std::string &out, const std::string &bytes) {
    for (const char c : bytes) AppendUtf8(out, MacRomanCodePoint(static_cast<unsigned char>(c)));
}

}  // namespace

std::string MacRomanToUtf8(const std::string &bytes) {
    std::string out;
    AppendMacRoman(out, bytes);
    return out;
}

void TextAssembler::Flush() {
    if (!pending_.empty()) {
        // Muxers write UTF-8 under a Macintosh language: bytes that are
        // UTF-8 beyond ASCII are taken as such, unless the guess is off.
        if (utf8_guess_ && IsUtf8BeyondAscii(pending_))
            out_ += pending_;
        else
            AppendMacRoman(out_, pending_);
        pending_.clear();
    }
    if (high_ != 0) {
        AppendUtf8(out_, kReplacement);
        high_ = 0;
    }
}

void TextAssembler::SetCharSet(uint32_t charset) {
    Flush();
    charset_ = charset;
}

void TextAssembler::StartProperty() {
    Flush();
    out_.clear();
}

void TextAssembler::PutOtherChar(uint16_t ch) {
    if (charset_ != MOVMETA_CHARSET_UNICODE) {  // initial character set: Latin-1
        AppendUtf8(out_, ch >= 0xD800 && ch <= 0xDFFF ? kReplacement : ch);
        return;
    }
    PutUnit(ch);
}

void TextAssembler::PutUnit(uint16_t ch) {
    if (high_ == 0 && ch < 0x80) {  // the common case, as the branches below would take it
        out_.push_back(static_cast<char>(ch));
        return;
    }
    if (high_ != 0) {
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            AppendUtf8(out_, 0x10000u + ((high_ - 0xD800u) << 10) + (ch - 0xDC00u));
            high_ = 0;
            return;
        }
        AppendUtf8(out_, kReplacement);
        high_ = 0;
    }
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        high_ = ch;
    } else if (ch >= 0xDC00 && ch <= 0xDFFF) {
        AppendUtf8(out_, kReplacement);
    } else {
        AppendUtf8(out_, ch);
    }
}

void TextAssembler::FinishInto(std::string *text) {
    Flush();
    text->assign(out_);
    out_.clear();
}

void TextAssembler::FinishSwap(std::string *text) {
    Flush();
    text->swap(out_);
    out_.clear();
}

void TextAssembler::Release() {
    std::string().swap(out_);
    std::string().swap(pending_);
    high_ = 0;
}

std::string TextAssembler::Finish() {
    Flush();
    std::string text;
    text.swap(out_);
    return text;
}

}  // namespace movmeta::host
