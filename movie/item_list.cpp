// A 'meta' atom and its item lists 'ilst'. Each item's type names its
// property; its first child, a 'data' atom with type indicator 1, holds the
// text. The text is UTF-8 and decoded as such under SetCharSet(Unicode), the
// end of the data ends it, and a child or item that would not move the walk
// forward ends the walk as a size of 0 does. Neither walk has a status.
#include "filter/output.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "filter/extended_mode.h"
#include "movie/bounded_read.h"
#include "movie/extended_items.h"
#include "movie/keyed_metadata.h"
#include "movie/property_tables.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

constexpr uint32_t kItemListAtom = FourCC("ilst");
constexpr uint32_t kDataAtom = FourCC("data");
constexpr uint32_t kHandlerAtom = FourCC("hdlr");
constexpr uint32_t kKeysAtom = FourCC("keys");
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

// The item's first child, read in place right after the item header: only
// a 'data' atom of positive size with type indicator 1 gives the property.
void ReadItemValue(ProcRecord *proc, uint32_t property_id) {
    BufferedReader *r = proc->reader;
    const AtomHeader data = ReadAtomHeader(proc);
    if (data.status != kOk || data.type != kDataAtom || static_cast<int64_t>(data.size) <= 0) return;
    const uint32_t type_indicator = ReadU32BE(r);
    ReaderSeek(r, 4, 1);  // the locale indicator; status dropped
    if (type_indicator != kTextTypeIndicator) {
        // The extended mode reads the other text types and numbers too.
        ReadOtherTypedBaseItem(property_id, {type_indicator, ReaderTell(r), data.end}, proc);
        return;
    }
    EmitItemText(proc, property_id, data.end);
}

// The version and flags of a full-box 'meta'. In the extended mode a 'meta'
// whose four bytes at its start + 12 read 'hdlr' is taken as a plain
// container (QuickTime's keyed 'meta' is one): its first child starts right
// after its header.
uint16_t SkipMetaFields(ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (Extended(proc)) {
        const int64_t children = ReaderTell(r);
        bool missing = false;
        ReadU32Checked(r, &missing);
        const uint32_t type = ReadU32Checked(r, &missing);
        if (!missing && type == kHandlerAtom) return ReaderSeek(r, children, 0);
        return ReaderSeek(r, children + 4, 0);
    }
    return ReaderSeek(r, 4, 1);
}

}  // namespace

void WalkMeta(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return;
    ForgetKeys(proc);
    if (SkipMetaFields(proc) == kOk) {  // version and flags
        while (ReaderTell(r) < end && !AtEndOfData(proc)) {  // or the end of the data
            const AtomHeader h = ReadAtomHeader(proc);
            if (h.status != kOk || h.size == 0) break;  // the end, no failure
            // A child that does not end beyond its start (a wrapped large
            // size) ends the walk as a size of 0 does ...
            if (!EndsAfterStart(h)) break;
            if (h.type == kItemListAtom) {
                WalkItemList(h.end > end ? end : h.end, proc);  // it seeks to that end, at most the meta's end
            } else if (Extended(proc) && h.type == kHandlerAtom) {
                if (ReadMetaHandler(h.end, proc) != kOk) break;
            } else if (Extended(proc) && h.type == kKeysAtom) {
                if (ReadKeys(h.end, proc) != kOk) break;
            } else if (ReaderSeek(r, h.end, 0) != kOk) {
                break;
            }
            // ... and so does a reader left no further than the child's start.
            if (ReaderTell(r) <= h.start) break;
        }
    }
    ForgetKeys(proc);
    ReaderSeek(r, end, 0);  // status dropped
}

uint16_t WalkMetaOutsideUserData(int64_t end, ProcRecord *proc) {
    if (proc->reader == nullptr) return kErrNoReader;
    WalkMeta(end, proc);
    return ReaderSeek(proc->reader, end, 0);
}

void WalkItemList(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return;
    while (ReaderTell(r) < end && !AtEndOfData(proc)) {  // or the end of the data
        const AtomHeader item = ReadAtomHeader(proc);
        if (item.status != kOk || item.size == 0) break;  // the end, no failure
        // An item that does not end beyond its start (a wrapped large size)
        // ends the walk as a size of 0 does ...
        if (!EndsAfterStart(item)) break;
        const uint32_t id = ItemListProperty(item.type);
        if (ItemsAreKeyed(proc) && item.type >= 1 && item.type <= proc->key_table.declared)
            ReadKeyedItem(item, proc);  // the type is a key index, no item type
        else if (id != kNoProperty && static_cast<int64_t>(item.size) > kHeaderOnlyItemSize)
            ReadItemValue(proc, id);
        else if (id == kNoProperty)
            ReadExtendedItem(item, proc);  // nothing in the base mode
        // Whatever was read of it, the walk goes on at the item's own end.
        if (ReaderSeek(r, item.end, 0) != kOk) break;
        // ... and so does a reader left no further than the item's start.
        if (ReaderTell(r) <= item.start) break;
    }
    ReaderSeek(r, end, 0);  // status dropped
}

}  // namespace movmeta
