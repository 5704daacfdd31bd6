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

#include <array>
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

// What a form that is no character does: a lone surrogate, a malformed
// UTF-8 sequence, 0x0000, 0xFFFF.
enum class BadForm : uint8_t {
    kDrop,   // dropped; a high surrogate takes the unit after it along, dropped with it
    kCarry,  // dropped; the unit after a lone high surrogate is read on its own (UTF-16)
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

// The units that lie whole in memory from start to stop, passed on as
// DecodeUtf16's turns over the same bytes would: a high surrogate only with
// the unit after it. True when the text ended; *taken: the bytes taken.
inline bool PutTextRun(ProcRecord *proc, const uint8_t *start, const uint8_t *stop, Utf16Policy policy,
                       uint64_t *taken) {
    const uint8_t *p = start;
    bool over = false;
    // Each turn takes at least one unit or leaves: the loop ends at stop.
    while (stop - p >= 2 && !over) {
        if (IsHighSurrogate(static_cast<uint32_t>(p[0]) << 8 | p[1]) && stop - p < 4) break;
        uint32_t step;
        over = PutUtf16Unit(proc, p, policy, &step);
        p += step;
    }
    *taken = static_cast<uint64_t>(p - start);
    return over;
}

// The text's bytes already in the reader's buffer, at most left of them and
// none at or past the file length, through the run of the policy's encoding
// (the PutTextRun of UTF-16 above, of UTF-8 below); the cursor moves over
// those it took, and *count grows by them. Read one by one they would give
// the same bytes with no call to the file object. True when the run ended
// the text.
template <typename Policy>
bool TakeBufferedRun(ProcRecord *proc, uint64_t left, Policy policy, uint64_t *count) {
    BufferedReader *r = proc->reader;
    const uint8_t *const start = r->cursor;
    uint64_t taken = 0;
    const bool over = PutTextRun(proc, start, start + BufferedSpan(proc, left), policy, &taken);
    TakeBuffered(r, taken);
    *count += taken;
    return over;
}

// The units of a text read straight from the reader, counted from the text's
// start: a unit begins only before length, none is read past room (one that
// room cuts ends the text, as does the end of the data). Each unit is two
// ReadByte calls after an end-of-data check; the units already buffered are
// taken in runs.
struct CountedUnits {
    ProcRecord *proc;
    uint64_t count;      // the bytes of the text taken
    uint64_t length;     // the text's length
    uint64_t room;       // the bytes of the text before the item's end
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

    // The units that lie whole in the buffer before length and room.
    bool Run(ProcRecord *, Utf16Policy policy) {
        const uint64_t stop = length < room ? length : room;
        return count < stop && TakeBufferedRun(proc, stop - count, policy, &count);
    }
};

// A UTF-16 text read from the reader under a policy; true when it ended
// early (room, the end of the data).
inline bool PutCountedUtf16(CountedUnits units, Utf16Policy policy) {
    DecodeUtf16(units.proc, units, policy);
    return units.ended;
}

// ---- UTF-8 -----------------------------------------------------------------

// Which byte sequences are characters.
enum class Utf8Form : uint8_t {
    // Only well-formed UTF-8: no overlong form, no surrogate, nothing past
    // U+10FFFF. A byte that breaks a form is not taken; it leads the next.
    kStrict,
    // A lead byte's leading one bits say how many bytes its form takes, and
    // they are taken whatever they are: two- and three-byte forms are decoded
    // unchecked, a four-byte one must be U+10000 to U+10FFFF of continuation
    // bytes, five- and six-byte forms are passed over whole.
    kLax,
};

struct Utf8Policy {
    Utf8Form form;
    BadForm bad;     // kDrop or kEnd
    bool zero_ends;  // a 0x00 byte terminates the text (else it is a bad form)
};

constexpr bool IsContinuation(uint32_t b) { return (b & 0xC0u) == 0x80u; }

// Leading one bits of a byte, 0 to 8.
constexpr int LeadingOnes(uint32_t b) {
    int n = 0;
    while (n < 8 && (b << n & 0x80u) != 0) ++n;  // at most eight turns
    return n;
}

// The bytes of the form each lead byte begins, in either form; 0 for a byte
// that begins none (it is a bad form of one byte).
struct FormBytesTable {
    std::array<uint8_t, 256> strict{};
    std::array<uint8_t, 256> lax{};
};
constexpr FormBytesTable MakeFormBytes() {
    FormBytesTable t{};
    for (uint32_t b = 0; b < 256; ++b) {
        const int k = LeadingOnes(b);
        t.lax[b] = static_cast<uint8_t>(b < 0x80 ? 1 : k >= 2 && k <= 6 ? k : 0);
        t.strict[b] = static_cast<uint8_t>(b < 0x80                 ? 1
                                           : b >= 0xC2 && b <= 0xDF ? 2
                                           : b >= 0xE0 && b <= 0xEF ? 3
                                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                                    : 0);
    }
    return t;
}
constexpr FormBytesTable kFormBytes = MakeFormBytes();
static_assert(kFormBytes.lax[0xC0] == 2 && kFormBytes.strict[0xC0] == 0 && kFormBytes.lax[0xFC] == 6 &&
                  kFormBytes.strict[0xF4] == 4 && kFormBytes.strict[0xF5] == 0 && kFormBytes.lax[0xFE] == 0,
              "the forms of the lead bytes");

inline int FormBytes(uint32_t lead, Utf8Form form) {
    return (form == Utf8Form::kLax ? kFormBytes.lax : kFormBytes.strict)[lead & 0xFFu];
}

// The payload bits of a lead byte of a k-byte form.
constexpr uint32_t LeadBits(uint32_t lead, int k) { return lead & (0x7Fu >> k); }

// Whether the value c of a k-byte form (broken: a byte in it was no
// continuation byte) is a character of the form.
inline bool IsCharacterOfForm(uint32_t c, int k, bool broken, Utf8Form form) {
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};  // below: an overlong form
    if (form == Utf8Form::kLax) return k < 4 || (!broken && c >= kFirstSupplementary && c <= kLastCharacter);
    return !broken && c >= kSmallest[k] && !IsSurrogate(c) && c <= kLastCharacter;
}

enum class Utf8Step : uint8_t { kCharacter, kBad, kEnd };

// One form from a byte source (see DecodeUtf8); *c its value when it is a
// character of the policy's form. kEnd: the source had no byte, the form did
// not fit before the source's limit, or the text's terminator.
template <typename Bytes>
Utf8Step DecodeUtf8Form(Bytes &in, Utf8Policy policy, uint32_t *c) {
    uint32_t lead;
    if (!in.Lead(&lead)) return Utf8Step::kEnd;
    if (lead == 0 && policy.zero_ends) return Utf8Step::kEnd;
    const int k = FormBytes(lead, policy.form);
    if (k == 0) return Utf8Step::kBad;
    if (k == 1) {
        *c = lead;
        return Utf8Step::kCharacter;
    }
    *c = LeadBits(lead, k);
    if (!in.Fits(k)) return Utf8Step::kEnd;  // a form cut by the limit: only its lead byte read
    if (k > 4) {                             // kLax alone: not UTF-8 at all, passed over
        in.Pass(k - 1);
        return Utf8Step::kBad;
    }
    bool broken = false;
    for (int i = 1; i < k; ++i) {  // at most three continuation bytes
        uint32_t b;
        if (!in.More(&b)) return Utf8Step::kEnd;  // a form cut by the end is dropped
        if (!IsContinuation(b)) {
            broken = true;
            if (policy.form == Utf8Form::kStrict) {
                in.HandBack(b);
                return Utf8Step::kBad;
            }
        }
        *c = *c << 6 | (b & 0x3Fu);
    }
    return IsCharacterOfForm(*c, k, broken, policy.form) ? Utf8Step::kCharacter : Utf8Step::kBad;
}

// The lax forms in memory from start to stop: ASCII and the two- and
// three-byte forms (decoded unchecked), each passed on unless it is 0x0000
// or 0xFFFF. Stops before any other form, and before one that runs past
// stop: DecodeUtf8Form takes it. The bulk of the text lists' and items'
// text; true when a bad form ended the text (BadForm::kEnd).
inline bool PutLaxRun(ProcRecord *proc, const uint8_t *start, const uint8_t *stop, bool end_on_bad, uint64_t *taken) {
    const uint8_t *p = start;
    bool over = false;
    // Each turn takes a form or leaves: the loop ends at stop.
    while (p < stop) {
        const uint32_t lead = *p;
        uint32_t c;
        if (lead < 0x80) {
            c = lead;
            p += 1;
        } else if ((lead & 0xE0u) == 0xC0u && stop - p >= 2) {
            c = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if ((lead & 0xF0u) == 0xE0u && stop - p >= 3) {
            c = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            break;
        }
        if (c != 0 && c != kNonCharacter) {
            PutChar(proc, static_cast<uint16_t>(c));
        } else if (end_on_bad) {
            over = true;
            break;
        }
    }
    *taken = static_cast<uint64_t>(p - start);
    return over;
}

// The strict forms in memory from start to stop, decoded and passed on as
// DecodeUtf8Form's turns over the same bytes would. Stops before a form that
// runs past stop; true when the text ended. *taken: the bytes taken.
inline bool PutStrictRun(ProcRecord *proc, const uint8_t *start, const uint8_t *stop, Utf8Policy policy,
                         uint64_t *taken) {
    const uint8_t *p = start;
    bool over = false;
    // Each turn takes at least one byte or leaves: the loop ends at stop.
    while (p < stop) {
        const uint32_t lead = *p;
        uint32_t c = lead;
        bool good = true;
        if (lead < 0x80) {
            ++p;
            if (lead == 0 && policy.zero_ends) {
                over = true;
                break;
            }
        } else {
            const int k = FormBytes(lead, Utf8Form::kStrict);
            if (k == 0) {
                ++p;
                good = false;
            } else {
                if (stop - p < k) break;  // the byte-by-byte turns take it
                c = LeadBits(lead, k);
                int t = 1;
                // At most three continuation bytes; the byte that breaks the
                // form is not taken, it leads the next.
                while (t < k && IsContinuation(p[t])) c = c << 6 | (p[t++] & 0x3Fu);
                good = IsCharacterOfForm(c, k, t < k, Utf8Form::kStrict);
                p += t;
            }
        }
        if (good && c != 0 && c != kNonCharacter) {
            PutCodePoint(proc, c);
        } else if (policy.bad == BadForm::kEnd) {
            over = true;
            break;
        }
    }
    *taken = static_cast<uint64_t>(p - start);
    return over;
}

// The forms that lie whole in memory from start to stop under the policy.
inline bool PutTextRun(ProcRecord *proc, const uint8_t *start, const uint8_t *stop, Utf8Policy policy,
                       uint64_t *taken) {
    if (policy.form == Utf8Form::kLax) return PutLaxRun(proc, start, stop, policy.bad == BadForm::kEnd, taken);
    return PutStrictRun(proc, start, stop, policy, taken);
}

// A UTF-8 text from a byte source, by the policy. Bytes: a source with
// bool Lead(uint32_t *) (false: the text has no further byte),
// bool Fits(int k) (false: a k-byte form is cut by the limit),
// bool More(uint32_t *) (a form's next byte; false: the end cut it),
// void HandBack(uint32_t), void Pass(int n), bool Lost() (a byte read was
// missing: the text ends), and bool Run(ProcRecord *, Utf8Policy), which
// may pass the forms already buffered (TakeBufferedRun; true: the text ended).
template <typename Bytes>
void DecodeUtf8(ProcRecord *proc, Bytes &in, Utf8Policy policy) {
    // Each turn takes at least a lead byte: the source ends the loop.
    for (;;) {
        if (in.Run(proc, policy)) return;
        uint32_t c = 0;
        const Utf8Step step = DecodeUtf8Form(in, policy, &c);
        if (step == Utf8Step::kEnd || in.Lost()) return;
        if (step == Utf8Step::kCharacter && c != 0 && c != kNonCharacter)
            PutCodePoint(proc, c);
        else if (policy.bad == BadForm::kEnd)
            return;
    }
}

// The bytes of a UTF-8 text read straight from the reader, counted from the
// text's start: a form begins only before length (after an end-of-data
// check, when proc is set), and one that runs past limit is cut (its lead
// byte read, the text ended). Each byte is one ReadByte, whatever it
// yields: a missing one ends the text after its form.
struct CountedBytes {
    ProcRecord *proc;  // null: no end-of-data check and no runs
    BufferedReader *r;
    uint64_t count;   // the bytes of the text taken
    uint64_t length;  // the text's length (at most limit)
    uint64_t limit;   // the bytes of the text before the item's end
    bool missing = false;
    bool ended = false;  // the text ended early: at limit, or at the end of the data

    uint32_t Take() {
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) missing = true;
        ++count;
        return b & 0xFFu;  // the low eight bits, as they come
    }
    bool Lead(uint32_t *b) {
        if (count >= length) return false;
        if (proc != nullptr && AtEndOfData(proc)) {
            ended = true;
            return false;
        }
        *b = Take();
        return true;
    }
    bool Fits(int k) {
        if (static_cast<uint64_t>(k - 1) <= limit - count) return true;
        ended = true;
        return false;
    }
    bool More(uint32_t *b) {
        *b = Take();
        return true;
    }
    void HandBack(uint32_t) {}
    void Pass(int n) {
        ReaderSeek(r, n, 1);  // status not examined
        count += static_cast<uint64_t>(n);
    }
    bool Lost() {
        if (missing) ended = true;
        return missing;
    }
    bool Run(ProcRecord *, Utf8Policy policy) {
        return proc != nullptr && count < length && TakeBufferedRun(proc, length - count, policy, &count);
    }
};

// A UTF-8 text read from the reader under a policy; true when it ended
// early (limit, the end of the data).
inline bool PutCountedUtf8(CountedBytes bytes, Utf8Policy policy) {
    DecodeUtf8(bytes.proc, bytes, policy);
    return bytes.ended;
}

// UTF-8 text of a known length, from the reader to the host: the lax forms,
// 0x0000, 0xFFFF and the forms that are no character dropped. Used by
// item-list text and names; the UTF-8 entries of a text list read the same
// way, ending at the item's end too. Returns true when the end of the data
// ended it (a character cut by the end is dropped).
bool PutUtf8Text(ProcRecord *proc, uint64_t length);

}  // namespace movmeta
