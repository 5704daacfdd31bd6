// The text decoders of the filter: one for UTF-16 big-endian and one for
// UTF-8, each taking what a bad form does as a policy, so that a caller
// states in one line how its text is read. Both pass characters to the host
// as UTF-16 units: one PutChar, or for a character above U+FFFF its
// surrogate pair, high half first.
//
// Where a text ends (its length, the item's end, the box's end, the end of
// the data) is the business of the unit source a decoder is given; the
// decoder only asks it for the next unit and stops when it has none.
#pragma once

#include <cstdint>

#include "io/reader.h"
#include "movie/bounded_read.h"
#include "output/routines.h"

namespace movmeta {

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The characters beyond the 16-bit range: U+10000 to U+10FFFF, which UTF-16
// writes as a high and a low surrogate.
constexpr uint32_t kFirstSupplementary = 0x10000;
constexpr uint32_t kLastCharacter = 0x10FFFF;
// The unit no text passes on (and the value a decoder gives for "none").
constexpr uint32_t kNonCharacter = 0xFFFF;

// A decoded character to the host: one unit, or the surrogate pair of a
// character above U+FFFF.
inline void PutCodePoint(ProcRecord *proc, uint32_t c) {
    if (c < kFirstSupplementary) {
        PutChar(proc, static_cast<uint16_t>(c));
        return;
    }
    const uint32_t offset = c - kFirstSupplementary;  // 20 bits
    PutChar(proc, static_cast<uint16_t>(0xD800u | offset >> 10));
    PutChar(proc, static_cast<uint16_t>(0xDC00u | (offset & 0x3FFu)));
}

// What a unit that is no character does: a lone surrogate, 0x0000, 0xFFFF.
enum class BadForm : uint8_t {
    kDrop,   // dropped; a high surrogate takes the unit after it along, dropped with it
    kCarry,  // dropped; the unit after a lone high surrogate is read on its own
    kEnd,    // the text ends there (a high surrogate still takes the unit after it)
};

struct Utf16Policy {
    BadForm bad;
    bool zero_ends;  // 0x0000 terminates the text (else it is a bad unit)
};

// ---- UTF-16 ----------------------------------------------------------------

// One unit of a UTF-16 run in memory, by the policy: true when it ends the
// text. p points at the unit; *step is the bytes it takes (4 for a high
// surrogate with the unit after it). Needs 4 bytes at p for a high surrogate.
inline bool PutUtf16Unit(ProcRecord *proc, const uint8_t *p, Utf16Policy policy, uint32_t *step) {
    const uint32_t unit = static_cast<uint32_t>(p[0]) << 8 | p[1];
    *step = 2;
    if (IsHighSurrogate(unit)) {
        const uint32_t next = static_cast<uint32_t>(p[2]) << 8 | p[3];
        if (IsLowSurrogate(next)) {
            *step = 4;
            PutChar(proc, static_cast<uint16_t>(unit));
            PutChar(proc, static_cast<uint16_t>(next));
            return false;
        }
        if (policy.bad != BadForm::kCarry) *step = 4;
        return policy.bad == BadForm::kEnd;
    }
    if (unit == 0 && policy.zero_ends) return true;
    if (IsLowSurrogate(unit) || unit == 0 || unit == kNonCharacter) return policy.bad == BadForm::kEnd;
    PutChar(proc, static_cast<uint16_t>(unit));
    return false;
}

// The UTF-16 text from the source's next unit on. Units: a source with
// bool Unit(uint32_t *unit, bool second), false when the text has no further
// unit (second: the unit after a high surrogate), and
// bool Run(ProcRecord *, Utf16Policy), which may pass a run of units already
// in the reader's buffer as the unit-by-unit turns would (true: the run ended
// the text).
template <typename Units>
void DecodeUtf16(ProcRecord *proc, Units &in, Utf16Policy policy) {
    int32_t carried = -1;  // a unit read after a high surrogate, to be read on its own
    // Each turn takes a unit from the source or the carried one: the source
    // ends the loop.
    for (;;) {
        uint32_t unit;
        if (carried >= 0) {
            unit = static_cast<uint32_t>(carried);
            carried = -1;
        } else {
            if (in.Run(proc, policy)) return;
            if (!in.Unit(&unit, false)) return;
        }
        if (IsHighSurrogate(unit)) {
            uint32_t next;
            if (!in.Unit(&next, true)) return;  // a high surrogate cut by the end is dropped
            if (IsLowSurrogate(next)) {
                PutChar(proc, static_cast<uint16_t>(unit));
                PutChar(proc, static_cast<uint16_t>(next));
            } else if (policy.bad == BadForm::kEnd) {
                return;
            } else if (policy.bad == BadForm::kCarry) {
                carried = static_cast<int32_t>(next);
            }
            continue;
        }
        if (unit == 0 && policy.zero_ends) return;
        if (IsLowSurrogate(unit) || unit == 0 || unit == kNonCharacter) {
            if (policy.bad == BadForm::kEnd) return;
            continue;
        }
        PutChar(proc, static_cast<uint16_t>(unit));
    }
}

// The units of a text read straight from the reader, counted from the text's
// start: a unit begins only before length, none is read past room (one that
// room cuts ends the text, as does the end of the data). Each unit is two
// ReadByte calls after an end-of-data check; the units already buffered are
// taken in runs.
struct CountedUnits {
    ProcRecord *proc;
    uint64_t count;   // the bytes of the text taken
    uint64_t length;  // the text's length
    uint64_t room;    // the bytes of the text before the item's end
    bool ended = false;  // the text ended early: at room, or at the end of the data

    bool Unit(uint32_t *unit, bool second) {
        if (!second && count >= length) return false;
        if (count + 2 > room || AtEndOfData(proc)) {
            ended = true;
            return false;
        }
        bool missing = false;
        *unit = static_cast<uint16_t>(ReadU16Checked(proc->reader, &missing));
        if (missing) {  // a unit cut by the end is dropped
            ended = true;
            return false;
        }
        count += 2;
        return true;
    }

    // The units that lie whole in the buffer before length and room, a high
    // surrogate only with the unit after it.
    bool Run(ProcRecord *, Utf16Policy policy) {
        const uint64_t stop = length < room ? length : room;
        if (count >= stop) return false;
        BufferedReader *r = proc->reader;
        const uint8_t *const start = r->cursor;
        const uint8_t *const end = start + BufferedSpan(proc, stop - count);
        const uint8_t *p = start;
        bool over = false;
        while (end - p >= 2 && !over) {
            if (IsHighSurrogate(static_cast<uint32_t>(p[0]) << 8 | p[1]) && end - p < 4) break;
            uint32_t step;
            over = PutUtf16Unit(proc, p, policy, &step);
            p += step;
        }
        const auto taken = static_cast<uint64_t>(p - start);
        TakeBuffered(r, taken);
        count += taken;
        return over;
    }
};

// A UTF-16 text read from the reader under a policy; true when it ended
// early (room, the end of the data).
inline bool PutCountedUtf16(CountedUnits units, Utf16Policy policy) {
    DecodeUtf16(units.proc, units, policy);
    return units.ended;
}

}  // namespace movmeta
