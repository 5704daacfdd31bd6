// Assembles the characters of one property into UTF-8, decoding each run
// under the character set the filter named last: Macintosh bytes through the
// system's converter, UTF-16 code units, and the initial character set taken
// as Latin-1 code points.
#pragma once

#include <cstdint>
#include <string>

namespace movmeta::host {

// Macintosh (Mac OS Roman) bytes to UTF-8 through the system converter:
// iconv's MACINTOSH here, code page 10000 on Windows. Byte 0xF0 is the Apple
// logo, U+F8FF, on both.
std::string MacRomanToUtf8(const std::string &bytes);

// Appends code point cp as UTF-8.
void AppendUtf8(std::string &out, uint32_t cp);

class TextAssembler {
public:
    void SetCharSet(uint32_t charset);
    void PutChar(uint16_t ch);
    // The text so far, decoded; the assembler is then empty, with its
    // character set kept.
    std::string Finish();
    bool Empty() const { return out_.empty() && pending_.empty() && high_ == 0; }

private:
    void Flush();
    uint32_t charset_ = 0x80101u;
    std::string out_;      // decoded UTF-8
    std::string pending_;  // Macintosh bytes not yet decoded
    uint16_t high_ = 0;    // a high surrogate waiting for its low half
};

}  // namespace movmeta::host
