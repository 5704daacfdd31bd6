#include "host/text_assembly.h"

#include "movmeta/abi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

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

constexpr unsigned char kAppleLogoByte = 0xF0;
constexpr uint32_t kAppleLogo = 0xF8FF;
constexpr uint32_t kReplacement = 0xFFFD;

#if defined(_WIN32)
constexpr UINT kMacRomanCodePage = 10000;

// One run of bytes without 0xF0.
void ConvertRun(std::string &out, const char *bytes, size_t n) {
    if (n == 0) return;
    const int units = MultiByteToWideChar(kMacRomanCodePage, 0, bytes, static_cast<int>(n), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(kMacRomanCodePage, 0, bytes, static_cast<int>(n), wide.data(), units);
    for (wchar_t u : wide) AppendUtf8(out, static_cast<uint32_t>(u));
}
#else
class MacConverter {
public:
    MacConverter() : cd_(iconv_open("UTF-8", "MACINTOSH")) {}
    ~MacConverter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    MacConverter(const MacConverter &) = delete;
    MacConverter &operator=(const MacConverter &) = delete;

    void Convert(std::string &out, const char *bytes, size_t n) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {  // no converter: keep ASCII, mark the rest
            for (size_t i = 0; i < n; ++i)
                AppendUtf8(out, static_cast<unsigned char>(bytes[i]) < 0x80 ? static_cast<unsigned char>(bytes[i])
                                                                           : kReplacement);
            return;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(bytes);
        size_t in_left = n;
        char buf[1024];
        while (in_left > 0) {
            char *o = buf;
            size_t o_left = sizeof buf;
            const size_t rc = iconv(cd_, &in, &in_left, &o, &o_left);
            out.append(buf, static_cast<size_t>(o - buf));
            if (rc == static_cast<size_t>(-1) && o_left == sizeof buf) {
                // A byte the converter does not know: replace it and go on.
                AppendUtf8(out, kReplacement);
                ++in;
                --in_left;
            }
        }
    }

private:
    iconv_t cd_;
};

void ConvertRun(std::string &out, const char *bytes, size_t n) {
    thread_local MacConverter converter;
    if (n != 0) converter.Convert(out, bytes, n);
}
#endif

}  // namespace

std::string MacRomanToUtf8(const std::string &bytes) {
    // glibc maps 0xF0 to a private-use code other than Apple's; the logo is
    // mapped here so both platforms give Apple's table.
    std::string out;
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) != kAppleLogoByte) continue;
        ConvertRun(out, bytes.data() + run, i - run);
        AppendUtf8(out, kAppleLogo);
        run = i + 1;
    }
    ConvertRun(out, bytes.data() + run, bytes.size() - run);
    return out;
}

void TextAssembler::Flush() {
    // An item-list form cut short by the end of its text yields nothing.
    utf8_need_ = 0;
    utf8_skip_ = 0;
    utf8_value_ = 0;
    if (!pending_.empty()) {
        out_ += MacRomanToUtf8(pending_);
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
    charset_ = kCharSetItemListUtf8;
}

void TextAssembler::PutOtherChar(uint16_t ch) {
    if (charset_ == kCharSetItemListUtf8) {
        PutItemListByte(static_cast<unsigned char>(ch & 0xFF));
        return;
    }
    if (charset_ != MOVMETA_CHARSET_UNICODE) {  // initial character set: Latin-1
        AppendUtf8(out_, ch >= 0xD800 && ch <= 0xDFFF ? kReplacement : ch);
        return;
    }
    PutUnit(ch);
}

void TextAssembler::PutItemListByte(unsigned char b) {
    if (utf8_skip_ != 0) {
        --utf8_skip_;
        return;
    }
    if (utf8_need_ != 0) {
        utf8_value_ = utf8_value_ << 6 | (b & 0x3Fu);
        if (--utf8_need_ != 0) return;
    } else {
        int k = 0;  // leading one bits of the lead byte
        while (k < 8 && (b & (0x80u >> k)) != 0) ++k;
        if (k == 0) {
            utf8_value_ = b;
        } else if (k == 2 || k == 3) {
            utf8_value_ = b & (k == 2 ? 0x1Fu : 0x0Fu);
            utf8_need_ = static_cast<uint8_t>(k - 1);
            return;
        } else if (k >= 4 && k <= 6) {
            utf8_skip_ = static_cast<uint8_t>(k - 1);
            return;
        } else {
            return;  // a continuation byte without a lead, 0xFE or 0xFF
        }
    }
    const uint32_t v = utf8_value_;
    utf8_value_ = 0;
    if (v != 0 && v != 0xFFFF) PutUnit(static_cast<uint16_t>(v));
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
    utf8_need_ = utf8_skip_ = 0;
    utf8_value_ = 0;
}

std::string TextAssembler::Finish() {
    Flush();
    std::string text;
    text.swap(out_);
    return text;
}

}  // namespace movmeta::host
