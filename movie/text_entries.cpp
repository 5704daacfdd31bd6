// The international text list of a '©xxx' user-data item, the 'cprt'
// notice, and the UTF-8 text of items (each through the decoders of
// movie/text_decode.h, with its policy). The end of the data ends every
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
// UTF-8 is read in the lax forms everywhere here: the lists and the items
// drop a bad form, the first one ends a copyright notice.
constexpr Utf8Policy kListUtf8{Utf8Form::kLax, BadForm::kDrop, false};
constexpr Utf8Policy kNoticeUtf8{Utf8Form::kLax, BadForm::kEnd, false};

uint16_t Low16(int32_t v) { return static_cast<uint16_t>(v); }

// The bytes from the reader's position to end; 0 at or past it. Positions
// are signed; the difference, below 2^64, is taken unsigned so that it cannot
// overflow.
uint64_t RoomBefore(const BufferedReader *r, int64_t end) {
    const int64_t at = ReaderTell(r);
    return at < end ? static_cast<uint64_t>(end) - static_cast<uint64_t>(at) : 0;
}

constexpr uint64_t Smaller(uint64_t a, uint64_t b) { return a < b ? a : b; }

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

// UTF-8 text reading no byte past limit bytes from its start (the item's
// end): the text ends there as well as at its length, and a form that the
// limit cuts is dropped (PutUtf8Text has no limit). A character begun
// before length is read whole when it ends within the limit. True when the
// text ended early: at the end of the data, or at the limit.
bool PutUtf8TextBefore(ProcRecord *proc, uint64_t length, uint64_t limit) {
    const uint64_t stop = Smaller(length, limit);
    return PutCountedUtf8({proc, proc->reader, 0, stop, limit}, kListUtf8) || length > limit;
}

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
    // Ends at E, at the end of the data, or at the first 0x0000, 0xFFFF or
    // form that is no character.
    PutCountedUtf8({proc, r, 0, RoomBefore(r, end), kNoLimit}, kNoticeUtf8);
}

}  // namespace

uint32_t ReadUtf8Char(BufferedReader *r, uint16_t *count) {
    if (r == nullptr || count == nullptr) return kNonCharacter;
    CountedBytes bytes{nullptr, r, 0, kNoLimit, kNoLimit};
    uint32_t c = kNonCharacter;
    const bool decoded = DecodeUtf8Form(bytes, kListUtf8, &c) == Utf8Step::kCharacter;
    *count = static_cast<uint16_t>(bytes.count);
    return decoded ? c : kNonCharacter;
}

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
        if (missing) return;                       // a header cut by the end: no property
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
