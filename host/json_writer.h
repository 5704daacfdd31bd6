// A JSON writer that lays out a document exactly as nlohmann's dump() does
// (same separators and indentation, numbers in the same notation) and
// escapes well-formed UTF-8 as its serializer does with ensure_ascii off; a
// string that is not well-formed UTF-8 is handed to nlohmann's dump itself. It
// exists for speed (docs/performance-log.md: building and dumping the DOM took
// two thirds of a batch run), and it writes a document piece by piece, so
// that a file's properties can be written as they arrive.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/value_format.h"

namespace movmeta::host {

// Length of the well-formed UTF-8 sequence at s[i] (Unicode Table 3-7), 0
// when the bytes there are not one; s holds size bytes.
inline size_t Utf8Sequence(const char *s, size_t size, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t left = size - i;
    const auto cont = [&](size_t k, unsigned char lo, unsigned char hi) { return b(k) >= lo && b(k) <= hi; };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}
inline size_t Utf8Sequence(const std::string &s, size_t i) { return Utf8Sequence(s.data(), s.size(), i); }

inline bool IsWellFormedUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (s.size() - i >= 8) {  // eight ASCII bytes (no high bit) at a time: a path, a name
            uint64_t w;
            std::memcpy(&w, s.data() + i, sizeof w);
            if ((w & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t n = Utf8Sequence(s.data(), s.size(), i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The bytes in base64 (RFC 4648, with padding): a name that is not UTF-8,
// kept beside its shown form so that it can be opened again.
inline std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18 & 0x3F];
        out += kDigits[v >> 12 & 0x3F];
        out += left > 1 ? kDigits[v >> 6 & 0x3F] : '=';
        out += left > 2 ? kDigits[v & 0x3F] : '=';
    }
    return out;
}

// The length of the run of bytes at p (n of them) that are printable ASCII
// (0x20 to 0x7F) other than a and b: the bytes a writer copies as they are,
// up to the first it must look at. Eight bytes are tested at a time.
inline size_t PlainAsciiRun(const char *p, size_t n, unsigned char a, unsigned char b) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    // High bit set in some byte when a byte of v is 0 (the lowest such
    // byte is always flagged; a borrow may flag bytes above it too).
    const auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    size_t i = 0;
    while (n - i >= 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        // A byte of 0x80 or more, below 0x20, or equal to a or b.
        const uint64_t flagged = (w | ((w - kOnes * 0x20) & ~w)) & kHighs;
        if ((flagged | zero_byte(w ^ (kOnes * a)) | zero_byte(w ^ (kOnes * b))) != 0) break;
        i += 8;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c >= 0x80 || c == a || c == b) break;
    }
    return i;
}

// The room FormatJsonDoubleInto needs: a sign, 17 digits, a point and
// "e-308", or a sign, "0.000" and 17 digits.
constexpr size_t kJsonDoubleRoom = 32;

// A finite double in the notation of nlohmann's dump: the shortest digits
// that read back the same (std::to_chars), placed as printf's "%g" would
// place them with 15 digits (the library's rule): fixed notation while the
// point lies from 3 zeros before the digits to 15 places after their start,
// whole numbers with ".0" ("3.0", "-0.0"), else one digit, the others after
// a point, and an exponent of at least two digits ("1e+16", "5e-324").
// Writes into buf (kJsonDoubleRoom bytes) and returns the length.
inline size_t FormatJsonDoubleInto(double v, char *buf) {
    constexpr int kMinPoint = -4;  // the point at -3 (0.000ddd) is the last fixed form before the exponent
    constexpr int kMaxPoint = 15;  // std::numeric_limits<double>::digits10
    // The shortest digits in scientific form: [-]d[.ddd]e(+|-)xx[x].
    char sci[kJsonDoubleRoom];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char *p = sci;
    size_t out = 0;
    if (*p == '-') buf[out++] = *p++;
    char digits[20];
    int k = 0;  // the number of digits (at most 17)
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    int exponent = 0;  // the power of ten of the first digit
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    const int n = exponent + 1;  // where the point lies, counted from the first digit
    const auto put = [&](const char *s, int count) {
        std::memcpy(buf + out, s, static_cast<size_t>(count));
        out += static_cast<size_t>(count);
    };
    const auto zeros = [&](int count) {
        std::memset(buf + out, '0', static_cast<size_t>(count));
        out += static_cast<size_t>(count);
    };
    if (k <= n && n <= kMaxPoint) {  // digits[000].0
        put(digits, k);
        zeros(n - k);
        put(".0", 2);
    } else if (0 < n && n <= kMaxPoint) {  // dig.its
        put(digits, n);
        buf[out++] = '.';
        put(digits + n, k - n);
    } else if (kMinPoint < n && n <= 0) {  // 0.[000]digits
        put("0.", 2);
        zeros(-n);
        put(digits, k);
    } else {  // d[.igits]e+xx
        put(digits, 1);
        if (k > 1) {
            buf[out++] = '.';
            put(digits + 1, k - 1);
        }
        buf[out++] = 'e';
        buf[out++] = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e < 10) buf[out++] = '0';
        const std::to_chars_result x = std::to_chars(buf + out, buf + kJsonDoubleRoom, e);
        out = static_cast<size_t>(x.ptr - buf);
    }
    return out;
}

class JsonWriter {
public:
    // level: the nesting the document starts at (1 inside an array).
    JsonWriter(std::string &out, int indent, int level = 0) : out_(out), indent_(indent), level_(level) {}
    void Reset(int indent, int level) {
        indent_ = indent;
        level_ = level;
        first_ = true;
    }

    void String(const std::string &s) { String(std::string_view(s)); }
    void String(const char *s) { String(std::string_view(s)); }
    void String(std::string_view s) {
        const size_t mark = out_.size();
        out_ += '"';
        size_t run = 0;  // start of the bytes that stand as they are, not yet appended
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {  // a well-formed sequence stands as it is
                const size_t n = Utf8Sequence(s.data(), s.size(), i);
                if (n == 0) {  // not well-formed: nlohmann's own replacement rules
                    out_.resize(mark);
                    out_ += nlohmann::ordered_json(std::string(s))
                                .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
                    return;
                }
                i += n;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {  // and the plain bytes after it
                ++i;
                i += PlainAsciiRun(s.data() + i, s.size() - i, '"', '\\');
                continue;
            }
            out_.append(s.data() + run, i - run);
            switch (c) {
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out_.append(u, sizeof u);
            }
            }
            run = ++i;
        }
        out_.append(s.data() + run, s.size() - run);
        out_ += '"';
    }
    // A string known to need no escape (the names of the property table,
    // checked when the table is made): copied between its quotes.
    void PlainString(std::string_view s) { Quoted(s, {}); }
    void Number(uint64_t v) {
        char digits[20];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
        out_.append(digits, static_cast<size_t>(r.ptr - digits));
    }
    void Integer(int64_t v) {
        char digits[21];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
        out_.append(digits, static_cast<size_t>(r.ptr - digits));
    }
    void Bool(bool v) { out_ += v ? "true" : "false"; }
    // A double as nlohmann's dump writes it (FormatJsonDoubleInto: "1.0"
    // for a whole number), null where JSON has no number.
    void Double(double v) {
        if (!std::isfinite(v)) {
            Null();
            return;
        }
        char digits[kJsonDoubleRoom];
        out_.append(digits, FormatJsonDoubleInto(v, digits));
    }
    // The shortest form that reads back the same; null where JSON has no
    // number (NaN, infinities).
    void Real(double v) {
        char digits[kRealRoom];
        const size_t n = FormatRealInto(v, digits);
        if (n == 0)
            Null();
        else
            out_.append(digits, n);
    }
    void Null() { out_ += "null"; }
    // The size of the output so far.
    size_t written() const { return out_.size(); }

    void Open(char c) {
        out_ += c;
        ++level_;
        first_ = true;
    }
    void Close(char c) {
        --level_;
        NewLine();
        out_ += c;
        first_ = false;
    }
    // A key of the writer's own (plain ASCII, nothing to escape).
    void Key(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        NewLine();
        Quoted(key, indent_ >= 0 ? std::string_view(": ") : std::string_view(":"));
    }
    // A key of any bytes (a tag's name from the file): escaped as a string.
    void AnyKey(std::string_view key) {
        if (PlainAsciiRun(key.data(), key.size(), '"', '\\') == key.size()) {
            Key(key);
            return;
        }
        if (!first_) out_ += ',';
        first_ = false;
        NewLine();
        String(key);
        out_ += indent_ >= 0 ? ": " : ":";
    }
    // An empty object or array ("{}", "[]"), after its key or Element().
    void Empty(char open, char close) {
        out_ += open;
        out_ += close;
        first_ = false;
    }
    // An element of an array: the separator and the line before it.
    void Element() {
        if (!first_) out_ += ',';
        first_ = false;
        NewLine();
    }

private:
    // s between quotes, then tail, in one append where they are short (a
    // key, a name, a date): the document grows once, not four times.
    void Quoted(std::string_view s, std::string_view tail) {
        char bytes[128];
        const size_t n = s.size() + tail.size() + 2;
        if (n > sizeof bytes) {
            out_ += '"';
            out_.append(s);
            out_ += '"';
            out_.append(tail);
            return;
        }
        bytes[0] = '"';
        if (!s.empty()) std::memcpy(bytes + 1, s.data(), s.size());  // an empty view may have no data
        bytes[s.size() + 1] = '"';
        if (!tail.empty()) std::memcpy(bytes + s.size() + 2, tail.data(), tail.size());
        out_.append(bytes, n);
    }
    void NewLine() {
        if (indent_ < 0) return;
        out_ += '\n';
        out_.append(static_cast<size_t>(level_ * indent_), ' ');
    }
    std::string &out_;
    int indent_;
    int level_ = 0;
    bool first_ = true;
};

}  // namespace movmeta::host
