// Assembles the characters of one property into UTF-8, decoding each run
// under the character set the filter named last: Macintosh bytes through a
// table of Mac OS Roman (or as UTF-8 when they are UTF-8, below), UTF-16 code
// units, and the initial character set taken
// as Latin-1 code points. The result is always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "host/output_sink.h"
#include "movmeta/abi.h"

namespace movmeta::host {

// Macintosh (Mac OS Roman) bytes to UTF-8 through a table of the 128 bytes
// above ASCII, the same on every platform. Byte 0xF0 is the Apple logo,
// U+F8FF.
std::string MacRomanToUtf8(const std::string &bytes);
// The code point of one Macintosh byte.
uint32_t MacRomanCodePoint(unsigned char byte);

// Appends code point cp as UTF-8.
void AppendUtf8(std::string &out, uint32_t cp);

// The bytes of a text, with room after them that the PutChar routine may
// fill directly (CharWindow): the string's size is the room, used counts the
// bytes that are the text. Room grows geometrically and stays, so filling it
// costs once, not at every window.
struct GrowingText {
    std::string bytes;
    size_t used = 0;
    // At least n bytes of room after the text; may allocate (and throw).
    char *Room(size_t n) {
        if (bytes.size() - used < n) Grow(n);
        return &bytes[used];
    }
    void Push(char c) {
        *Room(1) = c;
        ++used;
    }
    void Append(const char *p, size_t n);
    void Grow(size_t n);
};

class TextAssembler {
public:
    // Empties the assembler for a new property. The character set named
    // last stays: the filter names it as the state of the stream.
    void StartProperty();
    void SetCharSet(uint32_t charset);
    // A run of Macintosh bytes that is well-formed UTF-8 with characters
    // beyond ASCII is taken as UTF-8 (on by default); off, every Macintosh
    // byte goes through the table.
    void SetUtf8Guess(bool on) { utf8_guess_ = on; }
    // One character under the character set named last. The common cases,
    // a Unicode unit below 0x80 with no high surrogate waiting and a
    // Macintosh byte, are taken here without a call: a property's text
    // arrives one call per character.
    void PutChar(uint16_t ch) {
        if (charset_ == MOVMETA_CHARSET_UNICODE && high_ == 0 && ch < 0x80) {
            out_.Push(static_cast<char>(ch));
        } else if (charset_ == MOVMETA_CHARSET_MACINTOSH) {
            pending_.Push(static_cast<char>(ch & 0xFF));
        } else {
            PutOtherChar(ch);
        }
    }
    // Opens *w on the buffer the next characters go to, for at most chars of
    // them, when the character set lets the PutChar routine assemble them
    // itself (Unicode with no high surrogate waiting, Macintosh); else
    // leaves it closed. May allocate room (and throw), the window closed then.
    void OpenWindow(CharWindow *w, uint64_t chars);
    // Takes in what the PutChar routine stored through *w and closes it;
    // returns the characters it took (0 when it was not open here). Every
    // other call but SetUtf8Guess needs the window closed first.
    uint64_t CloseWindow(CharWindow *w) {
        if (window_text_ == nullptr) return 0;
        window_text_->used = static_cast<size_t>(w->cursor - window_text_->bytes.data());
        const uint64_t taken = window_chars_ - w->chars;
        *w = CharWindow{};
        window_text_ = nullptr;
        return taken;
    }
    // The text so far, decoded; the assembler is then empty, with its
    // character set kept.
    std::string Finish();
    // As Finish, into *text (replacing what it held), keeping the buffers of
    // both for the next property: no allocation once they are large enough.
    void FinishInto(std::string *text);
    // As Finish, into *text. A long text exchanges buffers with *text (no
    // copy of it, and both buffers are kept for the properties after it); a
    // short one is copied, keeping this buffer and its room.
    void FinishSwap(std::string *text);
    // Empties the assembler and gives its buffers back to the system (after
    // an allocation failed); it allocates nothing.
    void Release();
    bool Empty() const { return out_.used == 0 && pending_.used == 0 && high_ == 0; }
    uint32_t CharSet() const { return charset_; }

private:
    void Flush();
    void PutOtherChar(uint16_t ch);  // the initial set, other Unicode units
    void PutUnit(uint16_t unit);     // one UTF-16 code unit
    uint32_t charset_ = 0x80101u;
    bool utf8_guess_ = true;
    GrowingText out_;                     // decoded UTF-8
    GrowingText pending_;                 // Macintosh bytes not yet decoded
    uint16_t high_ = 0;                   // a high surrogate waiting for its low half
    GrowingText *window_text_ = nullptr;  // the buffer an open window fills
    uint64_t window_chars_ = 0;           // the characters it was opened for
};

}  // namespace movmeta::host
