// The text fields of the extended mode's boxes (3GPP assets, chapter titles,
// XMP packets): UTF-8, or UTF-16 big-endian after FE FF, read through a
// Box so that a text never runs past its box or its limit (UTF-8 in
// runs over the reader's buffer where its bytes are already there).
#include "output/routines.h"
#include "movie/box.h"
#include "movie/extended_output.h"
#include "movie/text_decode.h"

namespace movmeta {
namespace {

// A code point to the host unless it is 0x0000 or 0xFFFF.
inline void PutCharacter(ProcRecord *proc, uint32_t c) {
    if (c != 0 && c != kNonCharacter) PutCodePoint(proc, c);
}

// The units of a box's UTF-16 text: two bytes at a time while one lies
// before the box's end and the end of the data; a unit cut by them is
// dropped and ends the text.
struct BoxUnits {
    Box &b;
    bool Unit(uint32_t *unit, bool) {
        if (b.AtEnd()) return false;
        *unit = static_cast<uint32_t>(b.Unsigned(2));
        return !b.missing;
    }
    bool Run(ProcRecord *, Utf16Policy) { return false; }
};

// UTF-16 units after the mark. A high surrogate followed by a low one is a
// pair; any other surrogate is dropped, and a unit that follows a lone high
// surrogate is taken on its own.
void DecodeUtf16(Box &b, TextEnd ends) {
    BoxUnits units{b};
    movmeta::DecodeUtf16(b.proc, units, Utf16Policy{BadForm::kCarry, ends == TextEnd::kZeroOrLimit});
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
bool DecodeBufferedUtf8(Box &b, TextEnd ends) {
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
            PutCharacter(b.proc, lead);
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
        if (taken <= n || c < kSmallest[n] || IsSurrogate(c) || c > kLastCharacter) continue;
        PutCharacter(b.proc, c);
    }
    TakeBuffered(r, static_cast<uint64_t>(p - start));
    return ended;
}

// UTF-8 from the first byte on. A malformed sequence is dropped; the byte
// that broke it is read again as the lead of the next one. The bytes in the
// reader's buffer are taken in runs; the others, one at a time.
void DecodeUtf8(Box &b, TextEnd ends, uint32_t first) {
    uint32_t lead = first;
    // Each turn consumes at least the lead byte; the loop ends at the limit,
    // at the end of the data, or at the terminator.
    for (bool have = true;; have = false) {
        if (!have) {
            if (b.pending < 0 && !b.missing && DecodeBufferedUtf8(b, ends)) return;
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
        if (broken || c < kSmallest[n] || IsSurrogate(c) || c > kLastCharacter) continue;
        PutCharacter(b.proc, c);
    }
}

// Reads the text, from the mark on, passing its characters to the host.
void DecodeText(Box &b, TextEnd ends) {
    const uint32_t first = b.U8();
    if (b.missing) return;
    if (first == 0xFE && !b.AtEnd()) {
        const uint32_t second = b.U8();
        if (b.missing) return;
        if (second == 0xFF) {
            DecodeUtf16(b, ends);
            return;
        }
        b.pending = static_cast<int16_t>(second);  // FE alone is no UTF-8: dropped
        DecodeUtf8(b, ends, b.U8());
        return;
    }
    DecodeUtf8(b, ends, first);
}

}  // namespace

void PutBoxText(Box &b, uint32_t property_id, uint32_t language, TextEnd ends) {
    if (b.missing || b.AtEnd()) return;  // the text is not there: no property
    uint32_t id = property_id;
    BeginProperty(b.proc, &id);
    PutLanguage(b.proc, language);
    SetCharSet(b.proc, MOVMETA_CHARSET_UNICODE);
    DecodeText(b, ends);
    EndProperty(b.proc, &id);
}

}  // namespace movmeta
