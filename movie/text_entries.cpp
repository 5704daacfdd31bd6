// The international text list of a '©xxx' user-data item, the 'cprt'
// notice, and the UTF-8 decoder both use. The end of the data ends every
// loop, and an entry is Macintosh text when its language is below 0x400 or
// exactly 0x7FFF.
//
// A text list reads no byte past its item's end E: the bytes after E belong
// to the atoms that follow. An entry header is read only when its four
// bytes lie before E, and an entry's text ends at E as well as at its length:
// a cut entry keeps the characters that lie whole before E and is the list's
// last. A UTF-16 unit, a surrogate pair or a UTF-8 form that E cuts is
// dropped; of a cut pair the high half is read, of a cut UTF-8 form its lead
// byte, and nothing after them. With fewer than two bytes before E no mark
// is looked for: the text is UTF-8. No seek is added; the user-data walk
// seeks to E after the item as before.
#include "io/reader.h"
#include "movmeta/properties.h"
#include "movie/bounded_read.h"
#include "movie/extended_output.h"
#include "movie/text_decode.h"
#include "movie/walks.h"
#include "output/routines.h"

namespace movmeta {
namespace {

constexpr uint32_t kCopyrightProperty = MOVMETA_PROP_COPYRIGHT;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint64_t kEntryHeaderBytes = 4;  // text length and language
constexpr uint64_t kMarkBytes = 2;
// No limit of the item's end: item-list text, bounded by its length alone.
constexpr uint64_t kNoLimit = ~uint64_t{0};

// In the QuickTime file format Macintosh language codes lie below 0x400, and
// 0x7FFF is the unspecified Macintosh language. Every other code, a packed
// ISO 639-2/T code included, marks Unicode text.
constexpr uint16_t kFirstIsoLanguage = 0x400;
constexpr uint16_t kUnspecifiedMacLanguage = 0x7FFF;
constexpr bool IsMacintoshLanguage(uint16_t language) {
    return language < kFirstIsoLanguage || language == kUnspecifiedMacLanguage;
}

// How each text reads a bad UTF-16 form: the lists and the items drop it
// (a list's high surrogate takes the unit after it along, an item's lets it
// be read on its own); the first one ends a copyright notice.
constexpr Utf16Policy kListUtf16{BadForm::kDrop, false};
constexpr Utf16Policy kNoticeUtf16{BadForm::kEnd, false};

uint16_t Low16(int32_t v) { return static_cast<uint16_t>(v); }

// The bytes from the reader's position to end; 0 at or past it. Positions
// are signed; the difference, below 2^64, is taken unsigned so that it cannot
// overflow.
uint64_t RoomBefore(const BufferedReader *r, int64_t end) {
    const int64_t at = ReaderTell(r);
    return at < end ? static_cast<uint64_t>(end) - static_cast<uint64_t>(at) : 0;
}

constexpr uint64_t Smaller(uint64_t a, uint64_t b) { return a < b ? a : b; }

// The two- and three-byte UTF-8 forms as ReadUtf8CharChecked decodes them:
// the payload bits, continuation bytes taken as they come.
constexpr uint32_t DecodeTwo(uint32_t lead, uint32_t second) {
    return static_cast<uint16_t>((lead & 0x1F) << 6 | (second & 0x3F));
}
constexpr uint32_t DecodeThree(uint32_t lead, uint32_t second, uint32_t third) {
    return static_cast<uint16_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F));
}

// Macintosh text of a text-list entry: exactly length bytes, each passed on,
// zero bytes too. True when the end of the data ended it. The bytes already
// buffered are passed on in a run; the others one read at a time.
bool PutMacintoshText(ProcRecord *proc, uint16_t length) {
    BufferedReader *r = proc->reader;
    for (uint32_t taken = 0; taken < length;) {
        const uint64_t span = BufferedSpan(proc, length - taken);
        if (span != 0) {
            const uint8_t *const end = r->cursor + span;
            for (const uint8_t *p = r->cursor; p < end; ++p) PutChar(proc, *p);
            TakeBuffered(r, span);
            taken += static_cast<uint32_t>(span);
            continue;
        }
        if (AtEndOfData(proc)) return true;
        const uint16_t byte = ReadByte(r);
        if (byte == kEndOfData) return true;
        PutChar(proc, byte);
        ++taken;
    }
    return false;
}

bool PutUtf8TextBefore(ProcRecord *proc, uint64_t length, uint64_t limit);

// Unicode text of a text-list entry: UTF-16 after the mark FE FF, else UTF-8
// from the two bytes examined for the mark on. room: the entry's bytes
// before the item's end. True when the text ended early (the end of the
// data, the item's end).
bool PutUnicodeEntry(ProcRecord *proc, uint16_t length, uint64_t room) {
    BufferedReader *r = proc->reader;
    if (AtEndOfData(proc)) return true;
    if (room < kMarkBytes) return PutUtf8TextBefore(proc, length, room);  // no mark fits before E
    bool missing = false;
    const uint16_t mark = Low16(ReadU16Checked(r, &missing));
    if (missing) return true;
    // UTF-16 after the mark: units while fewer than length bytes are taken,
    // the mark counting 2; a unit begun before length is read whole, and so
    // is the unit after a high surrogate (a pair counts 4 bytes). No unit is
    // read past room.
    if (mark == kByteOrderMark) return PutCountedUtf16({proc, kMarkBytes, length, room}, kListUtf16);
    ReaderSeek(r, -2, 1);  // status not examined: the two bytes are text
    return PutUtf8TextBefore(proc, length, room);
}

// The notice of a 'cprt' atom up to E: UTF-16 after FE FF, else UTF-8. A
// surrogate pair is passed on as it stands; the first 0x0000, 0xFFFF, lone
// surrogate or malformed UTF-8 ends the notice (a high surrogate takes the
// unit after it along), as does the end of the data.
void PutCopyrightNotice(ProcRecord *proc, int64_t end) {
    BufferedReader *r = proc->reader;
    // The mark is the first read of the notice's loop: at the end of the data
    // it is not read, and the property stays empty.
    if (AtEndOfData(proc)) return;
    bool missing = false;
    const uint16_t mark = Low16(ReadU16Checked(r, &missing));
    if (missing) return;

    if (mark == kByteOrderMark) {
        // Ends at E, at the end of the data, or at the first unit not passed on.
        PutCountedUtf16({proc, 0, RoomBefore(r, end), kNoLimit}, kNoticeUtf16);
        return;
    }

    ReaderSeek(r, -2, 1);  // status not examined: the two bytes are text
    // Ends at E, at the end of the data, or at the first 0x0000 or 0xFFFF.
    for (int64_t position = ReaderTell(r); position < end;) {
        if (AtEndOfData(proc)) return;
        uint16_t taken = 0;
        const uint32_t ch = ReadUtf8CharChecked(r, &taken, &missing);
        if (missing) return;  // a character cut by the end is dropped
        position = AddWrapping(position, taken);
        if (ch == 0x0000 || ch == kNonCharacter) return;
        PutCodePoint(proc, ch);
    }
}

// A byte of the form 10xxxxxx.
constexpr bool IsContinuation(uint32_t b) { return (b & 0xC0u) == 0x80u; }

// Leading one bits of a byte, 0 to 8.
int LeadingOnes(uint8_t b) {
    const uint32_t inverted = ~(static_cast<uint32_t>(b) << 24);  // ones become zeros; the low 24 bits are ones
    return __builtin_clz(inverted);  // inverted is never 0; at most 8 leading zeros
}

}  // namespace

namespace {

// ReadUtf8CharChecked, reading no more than avail bytes (at least 1): a form
// longer than that is cut, by the item's end. Of a cut form only the lead
// byte is read; it counts 1, gives 0xFFFF and sets *cut.
uint32_t ReadUtf8CharWithin(BufferedReader *r, uint64_t avail, uint16_t *count, bool *missing, bool *cut) {
    auto next = [&]() -> uint32_t {
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) *missing = true;
        return b & 0xFFu;  // the low eight bits, as they come
    };
    *count = 1;
    const uint32_t lead = next();
    const int k = LeadingOnes(static_cast<uint8_t>(lead));
    if (k >= 2 && k <= 6 && static_cast<uint64_t>(k) > avail) {
        *cut = true;
        return kNonCharacter;
    }
    switch (k) {
    case 0:
        return static_cast<uint16_t>(lead);
    case 2: {
        *count = 2;
        const uint32_t second = next();
        return DecodeTwo(lead, second);
    }
    case 3: {
        *count = 3;
        const uint32_t second = next();
        const uint32_t third = next();
        return DecodeThree(lead, second, third);
    }
    case 4: {
        // U+10000 to U+10FFFF. Continuation bytes are checked here, unlike
        // in the shorter forms: a value this wide that is not a character
        // (past U+10FFFF, an overlong form, stray bytes) is dropped whole.
        *count = 4;
        const uint32_t second = next();
        const uint32_t third = next();
        const uint32_t fourth = next();
        if (!IsContinuation(second) || !IsContinuation(third) || !IsContinuation(fourth)) return kNonCharacter;
        const uint32_t ch = (lead & 0x07) << 18 | (second & 0x3F) << 12 | (third & 0x3F) << 6 | (fourth & 0x3F);
        return ch >= kFirstSupplementary && ch <= kLastCharacter ? ch : kNonCharacter;
    }
    case 5:
    case 6:  // not UTF-8 at all: consumed, not decoded
        *count = static_cast<uint16_t>(k);
        ReaderSeek(r, k - 1, 1);  // status not examined
        return kNonCharacter;
    default:  // 1, 7, 8: a continuation byte, 0xFE, 0xFF
        return kNonCharacter;
    }
}

}  // namespace

uint32_t ReadUtf8CharChecked(BufferedReader *r, uint16_t *count, bool *missing) {
    if (r == nullptr || count == nullptr) return kNonCharacter;
    bool cut = false;
    return ReadUtf8CharWithin(r, kNoLimit, count, missing, &cut);
}

uint32_t ReadUtf8Char(BufferedReader *r, uint16_t *count) {
    bool missing = false;
    return ReadUtf8CharChecked(r, count, &missing);
}

namespace {

// The characters of a UTF-8 text that lie whole in the buffer, within the
// left bytes of the text: ASCII and the two- and three-byte forms, decoded
// as ReadUtf8CharChecked decodes them and passed on as PutUtf8Text passes
// them (bench/: the byte loop of the text readers). Stops before the first
// character that needs the decoder: a four-byte form, a byte that begins no
// form, a form the run cuts. Returns the bytes taken.
uint64_t PutBufferedUtf8(ProcRecord *proc, uint64_t left) {
    BufferedReader *r = proc->reader;
    const uint8_t *const start = r->cursor;
    const uint8_t *const end = start + BufferedSpan(proc, left);
    const uint8_t *p = start;
    while (p < end) {
        const uint32_t lead = *p;
        uint32_t ch;
        if (lead < 0x80) {
            ch = lead;
            p += 1;
        } else if ((lead & 0xE0u) == 0xC0u && end - p >= 2) {
            ch = DecodeTwo(lead, p[1]);
            p += 2;
        } else if ((lead & 0xF0u) == 0xE0u && end - p >= 3) {
            ch = DecodeThree(lead, p[1], p[2]);
            p += 3;
        } else {
            break;
        }
        if (ch != 0x0000 && ch != kNonCharacter) PutChar(proc, static_cast<uint16_t>(ch));
    }
    const auto taken = static_cast<uint64_t>(p - start);
    TakeBuffered(r, taken);
    return taken;
}

}  // namespace

namespace {

// PutUtf8Text reading no byte past limit bytes from its start (the item's
// end): the text ends there as well as at its length, and a form that the
// limit cuts is dropped (PutUtf8Text itself has no limit). A character
// begun before length is read whole when it ends within the limit. True
// when the text ended early: at the end of the data, or at the limit.
bool PutUtf8TextBefore(ProcRecord *proc, uint64_t length, uint64_t limit) {
    BufferedReader *r = proc->reader;
    const uint64_t stop = Smaller(length, limit);
    for (uint64_t count = 0; count < stop;) {
        const uint64_t run = PutBufferedUtf8(proc, stop - count);
        if (run != 0) {
            count += run;
            continue;
        }
        if (AtEndOfData(proc)) return true;
        uint16_t taken = 0;
        bool missing = false;
        bool cut = false;
        const uint32_t ch = ReadUtf8CharWithin(r, limit - count, &taken, &missing, &cut);
        if (missing || cut) return true;  // a character cut by the end of the data or by the limit is dropped
        count += taken;
        if (ch != 0x0000 && ch != kNonCharacter) PutCodePoint(proc, ch);
    }
    return length > limit;
}

}  // namespace

bool PutUtf8Text(ProcRecord *proc, uint64_t length) { return PutUtf8TextBefore(proc, length, kNoLimit); }

void ReadTextList(uint32_t property_id, int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return;
    uint32_t id = property_id;  // one variable for every property of the call
    // Entries follow one another up to E, with no count in front; the end of
    // the data ends the list too, before an entry header or inside an entry.
    // A header that E cuts is not read, and gives no property.
    while (RoomBefore(r, end) >= kEntryHeaderBytes) {
        if (AtEndOfData(proc)) return;  // no entry header: no property
        bool missing = false;
        // The text loops below run on this length. Each ends after length
        // bytes, or before a read at or past the file length, or at a read
        // that met EndOfData; either end of the data also ends the whole
        // list.
        const uint16_t length = Low16(ReadU16Checked(r, &missing));
        const uint16_t language = Low16(ReadU16Checked(r, &missing));
        if (missing) return;  // a header cut by the end: no property
        const uint64_t room = RoomBefore(r, end);  // the text's bytes before E
        BeginProperty(proc, &id);
        PutLanguage(proc, QuickTimeLanguage(language));  // extended mode only
        bool ended;
        if (IsMacintoshLanguage(language)) {
            SetCharSet(proc, MOVMETA_CHARSET_MACINTOSH);
            const auto before_end = static_cast<uint16_t>(Smaller(length, room));
            ended = PutMacintoshText(proc, before_end) || before_end < length;
        } else {
            SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
            ended = PutUnicodeEntry(proc, length, room);
        }
        EndProperty(proc, &id);
        if (ended) return;  // the end of the data, or E inside the entry, ends the whole list
    }
}

uint16_t ReadCopyright(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    ReaderSeek(r, 6, 1);  // version, flags, language; status not examined
    uint32_t id = kCopyrightProperty;
    BeginProperty(proc, &id);
    SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
    PutCopyrightNotice(proc, end);
    EndProperty(proc, &id);
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
