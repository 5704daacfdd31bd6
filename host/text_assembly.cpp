#include "host/text_assembly.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "movmeta/abi.h"

namespace movmeta::host {

namespace {

// Writes code point cp as UTF-8 at b (room for 4 bytes); returns its length.
size_t EncodeUtf8(char *b, uint32_t cp) {
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | cp >> 6);
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | cp >> 12);
        b[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    b[0] = static_cast<char>(0xF0 | cp >> 18);
    b[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void AppendUtf8(GrowingText &out, uint32_t cp) { out.used += EncodeUtf8(out.Room(4), cp); }

// Room asked for when a window opens: a window that fills takes one call
// of the sink, and the room after it grows geometrically.
constexpr size_t kWindowRoom = 4096;

// A text at least this long is handed over by exchanging buffers; a
// shorter one is copied, which keeps the assembler's room in place.
constexpr size_t kSwapFrom = 64 * 1024;

}  // namespace

void AppendUtf8(std::string &out, uint32_t cp) {
    char b[4];
    out.append(b, EncodeUtf8(b, cp));
}

void GrowingText::Grow(size_t n) {
    // The capacity the string has is used first: after an exchange of
    // buffers it may be large with no size.
    const size_t wanted = std::max({used + n, 2 * bytes.size(), bytes.capacity(), size_t{256}});
    bytes.resize(wanted);
}

void GrowingText::Append(const char *p, size_t n) {
    if (n == 0) return;
    std::memcpy(Room(n), p, n);
    used += n;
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
bool IsUtf8BeyondAscii(const char *bytes, size_t n) {
    bool beyond = false;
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
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        beyond = true;
        i += len;
    }
    return beyond;
}

}  // namespace

uint32_t MacRomanCodePoint(unsigned char byte) { return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80u]; }

namespace {

// Decodes a block at a time, so that the room asked for (three bytes of
// UTF-8 at most for each byte) stays small beside a long text.
void AppendMacRoman(GrowingText &out, const char *bytes, size_t n) {
    constexpr size_t kBlock = 4096;
    for (size_t at = 0; at < n;) {
        const size_t block = std::min(kBlock, n - at);
        char *const start = out.Room(3 * block);
        char *o = start;
        for (size_t i = at; i < at + block; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80)
                *o++ = static_cast<char>(b);
            else
                o += EncodeUtf8(o, kMacRomanHigh[b - 0x80u]);
        }
        out.used += static_cast<size_t>(o - start);
        at += block;
    }
}

}  // namespace

std::string MacRomanToUtf8(const std::string &bytes) {
    std::string out;
    for (const char c : bytes) AppendUtf8(out, MacRomanCodePoint(static_cast<unsigned char>(c)));
    return out;
}

void TextAssembler::Flush() {
    if (pending_.used != 0) {
        // Muxers write UTF-8 under a Macintosh language: bytes that are
        // UTF-8 beyond ASCII are taken as such, unless the guess is off.
        const char *bytes = pending_.bytes.data();
        if (utf8_guess_ && IsUtf8BeyondAscii(bytes, pending_.used))
            out_.Append(bytes, pending_.used);
        else
            AppendMacRoman(out_, bytes, pending_.used);
        pending_.used = 0;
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
    out_.used = 0;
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
        out_.Push(static_cast<char>(ch));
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
    text->clear();  // then an append: cheaper than assign, which allows for overlap
    text->append(out_.bytes.data(), out_.used);
    out_.used = 0;
}

void TextAssembler::FinishSwap(std::string *text) {
    Flush();
    if (out_.used < kSwapFrom) {
        FinishInto(text);
        return;
    }
    out_.bytes.resize(out_.used);
    text->swap(out_.bytes);
    out_.bytes.clear();  // its capacity is the room of the next texts
    out_.used = 0;
}

void TextAssembler::Release() {
    std::string().swap(out_.bytes);
    std::string().swap(pending_.bytes);
    out_.used = pending_.used = 0;
    high_ = 0;
}

std::string TextAssembler::Finish() {
    Flush();
    std::string text(out_.bytes.data(), out_.used);
    out_.used = 0;
    return text;
}

void TextAssembler::OpenWindow(CharWindow *w, uint64_t chars) {
    GrowingText *t = nullptr;
    if (charset_ == MOVMETA_CHARSET_MACINTOSH)
        t = &pending_;
    else if (charset_ == MOVMETA_CHARSET_UNICODE && high_ == 0)
        t = &out_;
    if (t == nullptr || chars == 0) return;
    char *room = t->Room(kWindowRoom);
    w->cursor = room;
    w->end = t->bytes.data() + t->bytes.size();
    w->chars = chars;
    w->bytes = t == &pending_;
    window_text_ = t;
    window_chars_ = chars;
}

}  // namespace movmeta::host
