// The buffered reader over the host's file object: single bytes, big-endian
// integers, position and seeking. Reading past the end of the data never
// fails; it yields kEndOfData bytes, counted as -1 in the big-endian reads.
#pragma once

#include <cstdint>

#include "record/records.h"

namespace movmeta {

// Creates a reader over the host's file object with the buffer size that the
// host's option 112 names (2 KB when unanswered). Null when the heap cannot
// supply the record or its buffer; nothing stays allocated then.
BufferedReader *ReaderCreate(HostIo *file);

// Releases the buffer, then the record; hands back the file object. Returns
// the heap's result of releasing the record.
int32_t ReaderDestroy(BufferedReader *r, HostIo **file_out);

// Called by ReadByte alone when the buffer is used up: fetches the next
// buffer from the host and returns its first byte, already consumed, or
// kEndOfData.
uint16_t ReaderRefill(BufferedReader *r);

// Makes the next refill ask the host for at most bytes (0: the whole
// buffer, as every refill does unless told otherwise). A walk that skipped a
// child to a far offset, and wants only the header after it, reads that
// header without the payload behind it.
inline void ReaderLimitNextRefill(BufferedReader *r, uint32_t bytes) { r->refill_limit = bytes; }

// True when no byte is buffered at the position: the next read is a refill.
inline bool ReaderBufferEmpty(const BufferedReader *r) { return r->remaining <= 0 && r->valid == 0; }

// The next byte 0..255, or kEndOfData. A decrement and a test; only the
// refill is a call.
inline uint16_t ReadByte(BufferedReader *r) {
    if (--r->remaining < 0) return ReaderRefill(r);
    return *r->cursor++;
}

// A byte as the big-endian reads count it: 0..255, or -1 when missing.
inline int32_t ByteValue(uint16_t b) { return b == kEndOfData ? -1 : static_cast<int32_t>(b); }

// high * 256 + low; two data bytes give 0..65535.
inline int32_t ReadU16BE(BufferedReader *r) {
    const int32_t hi = ByteValue(ReadByte(r));
    const int32_t lo = ByteValue(ReadByte(r));
    return hi * 256 + lo;
}

// b0 * 2^24 + b1 * 2^16 + b2 * 2^8 + b3 modulo 2^32; four missing bytes give
// 0xFEFEFEFF.
inline uint32_t ReadU32BE(BufferedReader *r) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) + static_cast<uint32_t>(ByteValue(ReadByte(r)));
    return v;
}

// The file offset of the next byte to be handed out.
inline int64_t ReaderTell(const BufferedReader *r) {
    return r->buffer_pos + static_cast<int64_t>(r->valid) - r->remaining;
}

// Whence 0 from the start, 1 from the current position, 2 from the end; any
// other whence acts as 0. kOk or kSeekFailed. A target inside the buffered
// range is served without host input or output.
uint16_t ReaderSeek(BufferedReader *r, int64_t offset, uint16_t whence);

// Wrapping signed 64-bit addition: file offsets computed from sizes in the
// file may overflow, and wrap as the file format's arithmetic does.
inline int64_t AddWrapping(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace movmeta
