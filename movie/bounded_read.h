// Reads for the loops that run on a length or a count taken from the file.
// Such a loop stops before a read when the reader stands at or past the file
// length recorded at open, and stops on any EndOfData; these helpers make
// both visible at the loop.
#pragma once

#include <cstdint>

#include "io/reader.h"

namespace movmeta {

// True when the reader stands at or past the file length that VwStreamOpen
// recorded: a read there can only yield EndOfData.
inline bool AtEndOfData(const ProcRecord *proc) { return ReaderTell(proc->reader) >= proc->file_length; }

// ReadU16BE and ReadU32BE with the same arithmetic, that also tell whether
// a byte was missing: *missing is set (never cleared) when one was EndOfData.
inline int32_t ReadU16Checked(BufferedReader *r, bool *missing) {
    const uint16_t hi = ReadByte(r);
    const uint16_t lo = ReadByte(r);
    if (hi == kEndOfData || lo == kEndOfData) *missing = true;
    return ByteValue(hi) * 256 + ByteValue(lo);
}
inline uint32_t ReadU32Checked(BufferedReader *r, bool *missing) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) *missing = true;
        v = (v << 8) + static_cast<uint32_t>(ByteValue(b));
    }
    return v;
}

// ReadUtf8Char (same bytes read, same count, same value), which also sets
// *missing when a byte it read was EndOfData.
uint32_t ReadUtf8CharChecked(BufferedReader *r, uint16_t *count, bool *missing);

// UTF-8 text of a known length, from the reader to the host: decodes with
// ReadUtf8Char while the bytes taken are fewer than length, and passes each
// value to PutChar unless it is 0x0000 or 0xFFFF, a character above U+FFFF
// as its UTF-16 surrogate pair (two calls). Used by the UTF-8 entries
// of a text list and by item-list text. Returns true when the end of the data
// ended it (a character cut by the end is dropped).
bool PutUtf8Text(ProcRecord *proc, uint64_t length);

}  // namespace movmeta
