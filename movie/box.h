// One box's bytes, read in file order up to a limit: a parser gets a Box for
// the box it reads and takes every field through it, so that no value is
// made of bytes past the box's end or missing from the data. The first field
// that is not there sets `missing`; every read after it yields 0 without
// touching the reader, so a caller checks `missing` once per value.
//
// Two kinds of read, as the fields are laid out:
// - a fixed field (U16, U32, U64, Sized, Skip) is read whole or not at all:
//   only when all its bytes lie before the end, and then all of them, a
//   byte missing from the data setting `missing`;
// - the bytes of a run (U8, Unsigned, SkipBytes, and the texts read
//   through a Box) are taken one at a time while one lies before the end and
//   before the file length.
// The Box adds only these checks: each byte it takes is one ReadByte, each
// skip of a field one relative seek, as the parser would make them itself.
#pragma once

#include <cstdint>

#include "io/reader.h"
#include "movie/bounded_read.h"

namespace movmeta {

struct Box {
    ProcRecord *proc;
    int64_t end;           // the first offset not to be read
    bool missing = false;  // a read met the end or the end of the data
    int16_t pending = -1;  // a byte handed back by a text decoder, or -1

    // ---- Fixed fields: whole or none -------------------------------------

    // True when bytes more bytes lie before the end (and none was missing).
    bool Has(int64_t bytes) {
        if (!missing && ReaderTell(proc->reader) > end - bytes) missing = true;
        return !missing;
    }
    uint32_t U16() { return Has(2) ? static_cast<uint32_t>(ReadU16Checked(proc->reader, &missing)) : 0; }
    uint32_t U32() { return Has(4) ? ReadU32Checked(proc->reader, &missing) : 0; }
    uint64_t U64() {
        if (!Has(8)) return 0;
        const uint64_t high = ReadU32Checked(proc->reader, &missing);
        return high << 32 | ReadU32Checked(proc->reader, &missing);
    }
    // A 32-bit word for version 0, a 64-bit one for version 1.
    uint64_t Sized(uint32_t version) { return version == 1 ? U64() : U32(); }
    // Passes over a fixed field with one seek.
    void Skip(int64_t bytes) {
        if (Has(bytes) && ReaderSeek(proc->reader, bytes, 1) != kOk) missing = true;
    }

    // ---- Runs of bytes: as far as they go ---------------------------------

    // True when no further byte can be taken.
    bool AtEnd() const { return pending < 0 && (ReaderTell(proc->reader) >= end || AtEndOfData(proc)); }

    uint32_t U8() {
        if (missing) return 0;
        if (pending >= 0) {
            const auto v = static_cast<uint32_t>(pending);
            pending = -1;
            return v;
        }
        if (AtEnd()) {
            missing = true;
            return 0;
        }
        const uint16_t v = ReadByte(proc->reader);
        if (v == kEndOfData) {
            missing = true;
            return 0;
        }
        return v;
    }
    // A big-endian number of 1 to 8 bytes taken one at a time.
    uint64_t Unsigned(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | U8();
        return v;
    }
    // Takes n bytes as U8 would (a skip past the end sets missing).
    void SkipBytes(int n) {
        for (int i = 0; i < n; ++i) U8();
    }

    // The bytes from the reader's position to the end; 0 at or past it.
    uint64_t Left() const {
        const int64_t at = ReaderTell(proc->reader);
        return at < end ? static_cast<uint64_t>(end) - static_cast<uint64_t>(at) : 0;
    }

    // The part of this box from the reader's position to sub_end (clamped to
    // this box's end): a field of the box with a length of its own.
    Box Sub(int64_t sub_end) const { return Box{proc, sub_end < end ? sub_end : end}; }
};

// The box from the reader's position to end.
inline Box BoxUpTo(ProcRecord *proc, int64_t end) { return Box{proc, end}; }

// How a text field ends: at its first zero character (the strings of the
// 3GPP boxes), or only at the limit (a text of a given length).
enum class TextEnd { kZeroOrLimit, kLimit };

// One text property from the box: BeginTag(id), the language frame (code 0:
// none), SetCharSet(Unicode), the characters, EndTag. UTF-16 big-endian when
// the text starts with FE FF, else UTF-8. Characters above U+FFFF pass as
// their two surrogates; malformed bytes, lone surrogates and 0xFFFF are
// dropped. Nothing at all when no byte of the text is there. The reader ends
// after the text's terminator, or at the limit.
void PutBoxText(Box &b, uint32_t property_id, uint32_t language, TextEnd ends);

}  // namespace movmeta
