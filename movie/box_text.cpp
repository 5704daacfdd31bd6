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

// The bytes of a box's UTF-8 text: one at a time while one lies before the
// box's end and the end of the data (a form cut by them is dropped and ends
// the text), those already buffered in runs.
struct BoxBytes {
    Box &b;
    bool Lead(uint32_t *byte) {
        if (b.AtEnd()) return false;
        *byte = b.U8();
        return !b.missing;
    }
    bool Fits(int) { return true; }
    bool More(uint32_t *byte) { return Lead(byte); }
    void HandBack(uint32_t byte) { b.pending = static_cast<int16_t>(byte); }
    void Pass(int) {}
    bool Lost() { return false; }
    bool Run(ProcRecord *proc, Utf8Policy policy) {
        if (b.pending >= 0 || b.missing) return false;
        uint64_t taken = 0;
        const uint64_t left = b.Left();
        return left != 0 && TakeBufferedRun(proc, left, policy, &taken);
    }
};

// UTF-8 from the reader's position on, strictly: a malformed sequence is
// dropped, and the byte that broke it is read again as the lead of the next.
void DecodeUtf8(Box &b, TextEnd ends) {
    BoxBytes bytes{b};
    movmeta::DecodeUtf8(b.proc, bytes, Utf8Policy{Utf8Form::kStrict, BadForm::kDrop, ends == TextEnd::kZeroOrLimit});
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
    } else {
        b.pending = static_cast<int16_t>(first);  // the first byte leads the text
    }
    DecodeUtf8(b, ends);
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
