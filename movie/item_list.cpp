// A 'meta' atom and its item lists 'ilst'. Each item's type names its
// property; its first child, a 'data' atom with type indicator 1, holds the
// text. The text is UTF-8 and decoded as such under SetCharSet(Unicode), the
// end of the data ends it, and a child or item that would not move the walk
// forward ends the walk as a size of 0 does. Neither walk has a status.
#include "filter/output.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/property_tables.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

constexpr uint32_t kItemListAtom = FourCC("ilst");
constexpr uint32_t kHandlerAtom = FourCC("hdlr");
constexpr uint32_t kDataAtom = FourCC("data");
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
    if (type_indicator != kTextTypeIndicator) return;
    EmitItemText(proc, property_id, data.end);
}

}  // namespace

uint16_t EnterMeta(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    const int64_t payload = ReaderTell(r);
    // A 'meta' is a full box, its children after 4 bytes of version and
    // flags, except where a writer made it a plain container (old FAAC-era
    // files, QuickTime's keyed metadata): then its first child, an 'hdlr',
    // starts right at the payload, and the 4 bytes after the payload's first
    // word are that type. A full box would need an 'hdlr' of 0x68646C72
    // bytes to show the same. The look needs 8 bytes of the 'meta' and of
    // the data; without them the 'meta' is taken as a full box.
    constexpr int64_t kLook = 8;
    if (end - payload >= kLook && proc->file_length - payload >= kLook) {
        ReadU32BE(r);  // version and flags, or the first child's size
        const uint32_t type = ReadU32BE(r);
        return ReaderSeek(r, type == kHandlerAtom ? payload : payload + 4, 0);
    }
    return ReaderSeek(r, 4, 1);  // version and flags
}

void WalkMeta(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return;
    if (EnterMeta(end, proc) == kOk) {
        while (ReaderTell(r) < end && !AtEndOfData(proc)) {  // or the end of the data
            const AtomHeader h = ReadAtomHeader(proc);
            if (h.status != kOk || h.size == 0) break;  // the end, no failure
            // A child that does not end beyond its start (a wrapped large
            // size) ends the walk as a size of 0 does ...
            if (!EndsAfterStart(h)) break;
            if (h.type == kItemListAtom) {
                WalkItemList(h.end > end ? end : h.end, proc);  // it seeks to that end, at most the meta's end
            } else if (ReaderSeek(r, h.end, 0) != kOk) {
                break;
            }
            // ... and so does a reader left no further than the child's start.
            if (ReaderTell(r) <= h.start) break;
        }
    }
    ReaderSeek(r, end, 0);  // status dropped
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
        if (id != kNoProperty && static_cast<int64_t>(item.size) > kHeaderOnlyItemSize) ReadItemValue(proc, id);
        // Whatever was read of it, the walk goes on at the item's own end.
        if (ReaderSeek(r, item.end, 0) != kOk) break;
        // ... and so does a reader left no further than the item's start.
        if (ReaderTell(r) <= item.start) break;
    }
    ReaderSeek(r, end, 0);  // status dropped
}

}  // namespace movmeta
