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

// The bytes of a text that can be taken straight from the reader's buffer:
// buffered after the cursor, before the file length, and at most left. Read
// one by one with ReadByte they would give the same bytes, with no refill
// (no call to the file object) and no EndOfData, and no end-of-data check
// before any of them would stop the loop; so a text loop may take them in a
// run. 0 when the next byte needs the slow path.
inline uint64_t BufferedSpan(const ProcRecord *proc, uint64_t left) {
    const BufferedReader *r = proc->reader;
    if (r->remaining <= 0) return 0;
    const int64_t before_end = proc->file_length - ReaderTell(r);
    if (before_end <= 0) return 0;
    uint64_t span = static_cast<uint64_t>(r->remaining);
    if (static_cast<uint64_t>(before_end) < span) span = static_cast<uint64_t>(before_end);
    return left < span ? left : span;
}

// Moves the cursor over n bytes of a BufferedSpan, as n ReadByte calls would.
inline void TakeBuffered(BufferedReader *r, uint64_t n) {
    r->cursor += n;
    r->remaining -= static_cast<int32_t>(n);
}

}  // namespace movmeta
