// The text fields of the extended mode's boxes (3GPP assets, chapter titles,
// XMP packets): UTF-8, or UTF-16 big-endian after FE FF, read through a
// Box so that a text never runs past its box or its limit (UTF-8 in
// runs over the reader's buffer where its bytes are already there).
#include "output/routines.h"
#include "movie/box.h"
#include "movie/extended_output.h"

namespace movmeta {
namespace {

constexpr uint32_t kMaxBmp = 0xFFFF;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

constexpr bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A code point to the host: one unit, or the surrogate pair of a character
// above U+FFFF. 0x0000 and 0xFFFF are not passed on.
inline void PutCodePoint(ProcRecord *proc, bool emit, uint32_t c) {
    if (!emit || c == 0 || c == kMaxBmp) return;
    if (c <= kMaxBmp) {
        PutChar(proc, static_cast<uint16_t>(c));
        return;
    }
    const uint32_t v = c - 0x10000;
    PutChar(proc, static_cast<uint16_t>(0xD800 + (v >> 10)));
    PutChar(proc, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
}

// UTF-16 units after the mark. A high surrogate followed by a low one is a
// pair; any other surrogate is dropped, and a unit that follows a lone high
// surrogate is taken on its own.
void DecodeUtf16(Box &b, TextEnd ends, bool emit) {
    int32_t carried = -1;  // a unit read after a high surrogate that did not pair
    // Each turn takes two bytes (or handles the carried unit): the loop ends
    // at the limit, at the end of the data, or at the terminator.
    while (carried >= 0 || !b.AtEnd()) {
        uint32_t unit;
        if (carried >= 0) {
            unit = static_cast<uint32_t>(carried);
            carried = -1;
        } else {
            unit = b.Unsigned(2);
            if (b.missing) return;  // a unit cut by the end is dropped
        }
        if (unit == 0 && ends == TextEnd::kZeroOrLimit) return;
        if (IsHighSurrogate(unit)) {
            if (b.AtEnd()) return;
            const uint32_t next = b.Unsigned(2);
            if (b.missing) return;
            if (IsLowSurrogate(next)) {
                PutCodePoint(b.proc, emit, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            } else {
                carried = static_cast<int32_t>(next);
            }
            continue;
        }
        if (!IsLowSurrogate(unit)) PutCodePoint(b.proc, emit, unit);
    }
}

// The number of continuation bytes a UTF-8 lead byte announces, or -1 for a
// byte that cannot lead (a continuation byte, C0, C1, F5 to FF).
constexpr int ContinuationBytes(uint32_t lead) {
    if (lead < 0x80) return 0;
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

constexpr uint32_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};  // below: an overlong form

// The bytes of the text already in the reader's buffer, before the box's
// end and the file length, decoded in a run as DecodeUtf8's byte-by-byte
// turns decode them: the same characters passed on, the same bytes taken,
// and no file-object call (no byte of the run needs a refill). Stops before
// a character whose bytes run past the span, and after the terminator;
// returns true when it met the terminator.
bool DecodeBufferedUtf8(Box &b, TextEnd ends, bool emit) {
    BufferedReader *r = b.proc->reader;
    const int64_t to_box_end = b.end - ReaderTell(r);
    if (to_box_end <= 0) return false;
    const uint8_t *const start = r->cursor;
    const uint8_t *const stop = start + BufferedSpan(b.proc, static_cast<uint64_t>(to_box_end));
    const uint8_t *p = start;
    bool ended = false;
    // Each turn takes at least one byte or leaves: the loop ends at stop.
    while (p < stop) {
        const uint32_t lead = *p;
        if (lead < 0x80) {
            ++p;
            if (lead == 0 && ends == TextEnd::kZeroOrLimit) {
                ended = true;
                break;
            }
            PutCodePoint(b.proc, emit, lead);
            continue;
        }
        const int n = ContinuationBytes(lead);
        if (n < 0) {  // a byte that leads nothing: dropped
            ++p;
            continue;
        }
        if (stop - p <= n) break;  // the character's bytes run past the run: the byte loop takes it
        uint32_t c = lead & kLeadBits[n];
        int taken = 1;
        // At most three continuation bytes.
        while (taken <= n && (p[taken] & 0xC0u) == 0x80u) {
            c = c << 6 | (p[taken] & 0x3Fu);
            ++taken;
        }
        p += taken;
        // A broken form is dropped; the byte that broke it, not taken, leads the next.
        if (taken <= n || c < kSmallest[n] || IsSurrogate(c) || c > kMaxCodePoint) continue;
        PutCodePoint(b.proc, emit, c);
    }
    TakeBuffered(r, static_cast<uint64_t>(p - start));
    return ended;
}

// UTF-8 from the first byte on. A malformed sequence is dropped; the byte
// that broke it is read again as the lead of the next one. The bytes in the
// reader's buffer are taken in runs; the others, one at a time.
void DecodeUtf8(Box &b, TextEnd ends, bool emit, uint32_t first) {
    uint32_t lead = first;
    // Each turn consumes at least the lead byte; the loop ends at the limit,
    // at the end of the data, or at the terminator.
    for (bool have = true;; have = false) {
        if (!have) {
            if (b.pending < 0 && !b.missing && DecodeBufferedUtf8(b, ends, emit)) return;
            if (b.AtEnd()) return;
            lead = b.U8();
            if (b.missing) return;
        }
        if (lead == 0 && ends == TextEnd::kZeroOrLimit) return;
        const int n = ContinuationBytes(lead);
        if (n < 0) continue;
        uint32_t c = lead & kLeadBits[n];
        bool broken = false;
        for (int i = 0; i < n; ++i) {
            if (b.AtEnd()) return;  // a character cut by the limit is dropped
            const uint32_t next = b.U8();
            if (b.missing) return;
            if ((next & 0xC0) != 0x80) {
                b.pending = static_cast<int16_t>(next);
                broken = true;
                break;
            }
            c = c << 6 | (next & 0x3F);
        }
        if (broken || c < kSmallest[n] || IsSurrogate(c) || c > kMaxCodePoint) continue;
        PutCodePoint(b.proc, emit, c);
    }
}

// Reads the text, from the mark on; emits characters when emit is set.
void DecodeText(Box &b, TextEnd ends, bool emit) {
    const uint32_t first = b.U8();
    if (b.missing) return;
    if (first == 0xFE && !b.AtEnd()) {
        const uint32_t second = b.U8();
        if (b.missing) return;
        if (second == 0xFF) {
            DecodeUtf16(b, ends, emit);
            return;
        }
        b.pending = static_cast<int16_t>(second);  // FE alone is no UTF-8: dropped
        DecodeUtf8(b, ends, emit, b.U8());
        return;
    }
    DecodeUtf8(b, ends, emit, first);
}

}  // namespace

void PutBoxText(Box &b, uint32_t property_id, uint32_t language, TextEnd ends) {
    if (b.missing || b.AtEnd()) return;  // the text is not there: no property
    uint32_t id = property_id;
    BeginProperty(b.proc, &id);
    PutLanguage(b.proc, language);
    SetCharSet(b.proc, MOVMETA_CHARSET_UNICODE);
    DecodeText(b, ends, true);
    EndProperty(b.proc, &id);
}

}  // namespace movmeta
