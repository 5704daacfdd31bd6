// Bytes of one box read up to a limit: the parsers of the extended mode take
// every field through a BoxBytes, so that a value is made only from bytes
// that lie before the box's end and before the end of the data. The first
// byte that is not there sets `missing`, and every read after it yields 0
// without touching the reader: a caller checks `missing` once per value.
#pragma once

#include <cstdint>

#include "io/reader.h"
#include "movie/bounded_read.h"

namespace movmeta {

struct BoxBytes {
    ProcRecord *proc;
    int64_t end;           // the first offset not to be read
    bool missing = false;  // a read met the end or the end of the data
    int16_t pending = -1;  // a byte handed back by the text decoder, or -1
};

inline BoxBytes BoxUpTo(ProcRecord *proc, int64_t end) { return BoxBytes{proc, end}; }

// True when no further byte can be read from the box.
inline bool BoxAtEnd(const BoxBytes &b) {
    return b.pending < 0 && (ReaderTell(b.proc->reader) >= b.end || AtEndOfData(b.proc));
}

inline uint32_t BoxByte(BoxBytes &b) {
    if (b.missing) return 0;
    if (b.pending >= 0) {
        const auto v = static_cast<uint32_t>(b.pending);
        b.pending = -1;
        return v;
    }
    if (BoxAtEnd(b)) {
        b.missing = true;
        return 0;
    }
    const uint16_t v = ReadByte(b.proc->reader);
    if (v == kEndOfData) {
        b.missing = true;
        return 0;
    }
    return v;
}

// Big-endian unsigned fields of 1 to 8 bytes.
inline uint64_t BoxUnsigned(BoxBytes &b, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | BoxByte(b);
    return v;
}
inline uint16_t BoxU16(BoxBytes &b) { return static_cast<uint16_t>(BoxUnsigned(b, 2)); }
inline uint32_t BoxU32(BoxBytes &b) { return static_cast<uint32_t>(BoxUnsigned(b, 4)); }

// Skips n bytes as reads would (a skip past the end sets missing).
inline void BoxSkip(BoxBytes &b, int n) {
    for (int i = 0; i < n; ++i) BoxByte(b);
}

// How a text field ends: at its first zero character (the strings of the
// 3GPP boxes), or only at the limit (a text of a given length).
enum class TextEnd { kZeroOrLimit, kLimit };

// One text property from the box: BeginTag(id), the language frame (code 0:
// none), SetCharSet(Unicode), the characters, EndTag. UTF-16 big-endian when
// the text starts with FE FF, else UTF-8. Characters above U+FFFF pass as
// their two surrogates; malformed bytes, lone surrogates and 0xFFFF are
// dropped. Nothing at all when no byte of the text is there. The reader ends
// after the text's terminator, or at the limit.
void PutBoxText(BoxBytes &b, uint32_t property_id, uint32_t language, TextEnd ends);

// Skips a text as PutBoxText reads it, emitting nothing.
void SkipBoxText(BoxBytes &b);

}  // namespace movmeta
