// The value of an item-list 'data' atom, decoded by its type indicator, and
// the item forms of the extended mode built on it: "n of m" pairs, ID3v1
// genre codes, cover images described by kind and size, and values named by
// text of the file (freeform items, keys without a property of their own).
// Only the extended mode's parsers call them, and no value is made from
// bytes past the end of the data: a number or an image needs all of its
// bytes, a text keeps the characters read before the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/records.h"
#include "io/atom_header.h"
#include "movie/walk.h"

namespace movmeta {

// Where a 'data' atom's value lies: from start (after the type and locale
// indicators) to end, the atom's own end. type is the type indicator;
// language the language its locale indicator names (extended_output.h's
// packed letters; 0 for the default locale), given to a text value.
struct ItemValue {
    uint32_t type;
    int64_t start;
    int64_t end;
    uint32_t language = 0;
};

inline uint64_t ValueLength(const ItemValue &v) {
    return v.end > v.start ? static_cast<uint64_t>(v.end) - static_cast<uint64_t>(v.start) : 0;
}

// How a value is read. The type indicators of the item list and of keyed
// metadata name them; type 0 ("implicit") means the item's type decides.
enum class ValueForm : uint8_t { kNone, kUtf8, kUtf16, kSigned, kUnsigned, kFloat, kImage };

// The form a type indicator names, and the byte count it fixes (0: the
// value's length, 1 to 8 bytes for an integer).
struct TypeForm {
    ValueForm form;
    uint8_t width;
};
TypeForm FormOfType(uint32_t type_indicator);

// A value as one property with the given id, the reader at value.start:
// text (UTF-8 or UTF-16, in the value's language), a number (MOVMETA_VALUE_NUMBER when it fits a
// signed 32-bit value, else its decimal digits as text), a real
// (MOVMETA_VALUE_REAL), or an image's kind and size. implicit is the form
// that type 0 takes for this item (kNone: type 0 gives nothing).
void EmitItemValue(ProcRecord *proc, uint32_t property_id, const ItemValue &value, ValueForm implicit);

// 'trkn' and 'disk': a 16-bit number at bytes 2-3 and a count at bytes 4-5,
// as text "3 of 12" ("3" when the count is 0 or missing from a short value).
void EmitNumberOfCount(ProcRecord *proc, uint32_t property_id, const ItemValue &value);

// 'gnre': a 16-bit ID3v1 genre code plus one, as the genre's name. A code
// outside the list gives nothing.
void EmitGenreCode(ProcRecord *proc, uint32_t property_id, const ItemValue &value);

// The name of ID3v1 genre code plus one (1 is "Blues"); null outside the list.
const char *GenreName(uint32_t code_plus_one);

// A cover image: its kind by type indicator and its byte count, as text
// "JPEG image, 225 bytes". The image bytes are not read; an image cut by the
// end of the data gives nothing.
void EmitImageSize(ProcRecord *proc, uint32_t property_id, const ItemValue &value);

// Text that names a value: UTF-8 text of the file, length bytes at offset,
// or, when bytes is not null, those length bytes of well-formed UTF-8
// already in memory (IsWellFormedUtf8), decoded as the file's text would be.
// charged: reading it from the file is paid from the file's name budget.
struct TextSpan {
    int64_t offset;
    uint64_t length;
    const char *bytes;
    bool charged = false;
};

// True when the length bytes are well-formed UTF-8: no overlong form, no
// surrogate, nothing past U+10FFFF, no form cut by the end. Such a name
// gives the same characters whether decoded in memory or from the file.
bool IsWellFormedUtf8(const char *bytes, size_t length);

// One name of the file may name many values (every item of one key, every
// 'data' atom of one freeform item), and would be read again for each of
// them. Such reads are paid from a budget of the file's length plus
// kNameBudgetFloor bytes: each read of a charged span costs its bytes before
// the file length plus kNameReadCharge, the two refills of the default 2 KB
// buffer that a read away from the value may take (to the name and back).
// Charged are the key names read from the 'keys' atom (those longer than
// the key table keeps, or not well-formed) and every reading of a freeform
// item's 'mean' and 'name' after the first; names in memory and a freeform
// item's first value cost nothing. So the names a file gives again, and the
// host reads they take at the default buffer, stay within about the file's
// size; a file whose names are in memory or read about once each gives every
// value as it would without a budget.
constexpr uint64_t kNameReadCharge = 4096;
constexpr uint64_t kNameBudgetFloor = 65536;

// A value named by text of the file, as one text property: the spans joined
// by ':', then '=', then the value as text (numbers in decimal). Used for
// freeform items ("com.apple.iTunes:iTunSMPB= 00000000 ...") and for keys
// without a property of their own ("com.example.key=value"). The reader is
// moved to each span in the file and then to value.start. A name cut by the
// end of the data ends the property there: no value follows. A value whose
// charged names the rest of the name budget cannot pay for gives nothing,
// and none of its bytes is read.
void EmitNamedValue(ProcRecord *proc, uint32_t property_id, const TextSpan *spans, size_t span_count,
                    const ItemValue &value, ValueForm implicit);

}  // namespace movmeta

namespace movmeta {

// The walk over the children of an item ('covr', '----' and the like): its
// rows, each child's end clamped to the item's; whatever goes wrong ends it
// quietly, and it leaves the reader where it stopped (the caller seeks to
// the item's end).
constexpr ContainerWalk ItemChildrenWalk(WalkRows rows) {
    return {rows, nullptr, OnFault::kEndsWalk, OnFault::kEndsWalk, false, nullptr, false, nullptr, false};
}
// Runs it over the item ending at item_end, its parsers sharing *context
// (proc->walk_context while it runs).
void WalkItemChildren(const ContainerWalk &walk, int64_t item_end, ProcRecord *proc, void *context);

// The type and locale indicators of a 'data' atom whose header the reader
// has just read, and where its value lies: after them, up to value_end (the
// atom's end, at most the item's). False when those eight bytes are not all
// there, before value_end and in the data.
bool ReadDataFields(ProcRecord *proc, int64_t value_end, ItemValue *value);

}  // namespace movmeta
