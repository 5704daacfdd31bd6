// The way into a 'meta' atom, and the items of its item lists 'ilst'. Each
// item's type names its property; in the base mode its first child, a 'data'
// atom with type indicator 1, holds the text (the extended mode reads each
// of its 'data' atoms). The text is UTF-8 and decoded as such under
// SetCharSet(Unicode), and the end of the data ends it. The walks themselves
// are tables of movie/walk_tables.cpp.
#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/text_decode.h"
#include "movie/extended_items.h"
#include "movie/keyed_metadata.h"
#include "movie/property_tables.h"
#include "movie/walks.h"
#include "output/routines.h"

namespace movmeta {
namespace {

constexpr uint32_t kTextTypeIndicator = 1;
constexpr int64_t kHeaderOnlyItemSize = 8;

// The text of an item's 'data' atom, from the reader up to the data end.
void EmitItemText(ProcRecord *proc, uint32_t property_id, int64_t data_end) {
    uint32_t id = property_id;
    const int64_t p = ReaderTell(proc->reader);
    BeginProperty(proc, &id);
    SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
    // The length comes from the 'data' atom's size alone. The loop on it ends
    // after that many bytes, or before a read at or past the file length, or
    // at a read that met EndOfData. p < data end, so the difference fits
    // unsigned.
    if (p < data_end) PutUtf8Text(proc, static_cast<uint64_t>(data_end) - static_cast<uint64_t>(p));
    EndProperty(proc, &id);
}

// The base mode's value of an item: its first child, read in place right
// after the item header; only a 'data' atom of positive size with type
// indicator 1 gives the property. (The extended mode reads every 'data'
// child, of the other types too: ReadBaseItemValues.)
void ReadItemValue(ProcRecord *proc, uint32_t property_id) {
    BufferedReader *r = proc->reader;
    const AtomHeader data = ReadAtomHeader(r);
    if (data.status != kOk || data.type != atom::kData || static_cast<int64_t>(data.size) <= 0) return;
    const uint32_t type_indicator = ReadU32BE(r);
    ReaderSeek(r, 4, 1);  // the locale indicator; status dropped
    if (type_indicator != kTextTypeIndicator) return;
    EmitItemText(proc, property_id, data.end);
}

// The bytes from one offset to a later one, 0 when it is not later; exact
// for any two offsets, where the signed difference could overflow.
uint64_t BytesBetween(int64_t from, int64_t to) {
    return from < to ? static_cast<uint64_t>(to) - static_cast<uint64_t>(from) : 0;
}

}  // namespace

uint16_t EnterMeta(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    ForgetKeys(proc);  // the keys of a 'meta' walked before hold for none of these items
    const int64_t payload = ReaderTell(r);
    // A 'meta' is a full box, its children after 4 bytes of version and
    // flags, except where a writer made it a plain container (old FAAC-era
    // files, QuickTime's keyed metadata): then its first child, an 'hdlr',
    // starts right at the payload, and the 4 bytes after the payload's first
    // word are that type. A full box would need an 'hdlr' of 0x68646C72
    // bytes to show the same. The look needs 8 bytes of the 'meta' and of
    // the data; without them the 'meta' is taken as a full box.
    constexpr uint64_t kLook = 8;
    if (BytesBetween(payload, end) >= kLook && BytesBetween(payload, proc->file_length) >= kLook) {
        ReadU32BE(r);  // version and flags, or the first child's size
        const uint32_t type = ReadU32BE(r);
        return ReaderSeek(r, type == atom::kHandler ? payload : payload + 4, 0);
    }
    return ReaderSeek(r, 4, 1);  // version and flags
}

uint16_t base_mode::ReadItem(const AtomHeader &item, ProcRecord *proc) {
    const uint32_t id = ItemListProperty(item.type);
    if (id != kNoProperty && static_cast<int64_t>(item.size) > kHeaderOnlyItemSize) ReadItemValue(proc, id);
    return kOk;
}

uint16_t extended_mode::ReadItem(const AtomHeader &item, ProcRecord *proc) {
    // In a keyed 'meta' an item's type is a key index.
    if (ItemsAreKeyed(proc) && item.type >= 1 && item.type <= proc->key_table.declared) {
        ReadKeyedItem(item, proc);
        return kOk;
    }
    const uint32_t id = ItemListProperty(item.type);
    if (id == kNoProperty)
        ReadExtendedItem(item, proc);
    else if (static_cast<int64_t>(item.size) > kHeaderOnlyItemSize)
        ReadBaseItemValues(item, id, proc);
    return kOk;
}

}  // namespace movmeta
