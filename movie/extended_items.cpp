#include "movie/extended_items.h"

#include <array>

#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/bounded_read.h"
#include "movie/property_tables.h"

namespace movmeta {
namespace {

constexpr int64_t kFullBoxFields = 4;  // 'mean' and 'name' begin with version and flags

// Every 'data' child of 'covr' is one image.
void ReadImages(const AtomHeader &item, uint32_t property_id, ProcRecord *proc) {
    AtomHeader h{};
    while (NextChild(proc, item.end, &h)) {  // each child moves the reader beyond its start
        ItemValue value{};
        if (h.type == atom::kData && ReadDataFields(proc, h, item.end, &value))
            EmitImageSize(proc, property_id, value);
        if (!SkipChild(proc, h)) return;
    }
}

// A 'mean' or 'name' held on the stack: as long as the key table keeps.
using KeptName = std::array<char, kKeyNameBytes>;

// The text of a 'mean' or 'name' child whose header the reader has just
// read: after its version and flags, up to its end or the item's end. A
// short one of well-formed UTF-8 is read into kept as it is passed, so that
// the values after it need no read of it (as '----' names are: a domain
// and a word).
TextSpan ChildText(ProcRecord *proc, const AtomHeader &child, int64_t item_end, KeptName *kept) {
    BufferedReader *r = proc->reader;
    const int64_t start = ReaderTell(r) + kFullBoxFields;
    const int64_t end = child.end < item_end ? child.end : item_end;
    TextSpan span{start, end > start ? static_cast<uint64_t>(end - start) : 0, nullptr};
    if (span.length > kept->size() || ReaderSeek(r, start, 0) != kOk) return span;
    for (uint64_t i = 0; i < span.length; ++i) {  // at most kKeyNameBytes turns
        if (AtEndOfData(proc)) return span;
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) return span;  // a cut name is read from the file, as it was
        (*kept)[i] = static_cast<char>(b);
    }
    if (IsWellFormedUtf8(kept->data(), span.length)) span.bytes = kept->data();
    return span;
}

// A freeform item: 'mean' (the domain) and 'name', then each 'data' atom as
// a property "mean:name=value" ("name=value" without a 'mean'). A 'data'
// atom before the 'name' gives nothing. A 'mean' or 'name' not kept in
// memory is read once free of charge; reading it again for a later 'data'
// atom is paid from the name budget (movie/item_values.h).
void ReadFreeform(const AtomHeader &item, uint32_t property_id, ProcRecord *proc) {
    KeptName kept[2];
    TextSpan spans[2] = {};
    bool have_mean = false;
    bool have_name = false;
    AtomHeader h{};
    while (NextChild(proc, item.end, &h)) {  // each child moves the reader beyond its start
        if (h.type == atom::kMean) {
            spans[0] = ChildText(proc, h, item.end, &kept[0]);
            have_mean = true;
        } else if (h.type == atom::kName) {
            spans[1] = ChildText(proc, h, item.end, &kept[1]);
            have_name = true;
        } else if (ItemValue value{}; h.type == atom::kData && have_name && ReadDataFields(proc, h, item.end, &value)) {
            if (have_mean)
                EmitNamedValue(proc, property_id, spans, 2, value, ValueForm::kUtf8);
            else
                EmitNamedValue(proc, property_id, &spans[1], 1, value, ValueForm::kUtf8);
            spans[0].charged = true;
            spans[1].charged = true;
        }
        if (!SkipChild(proc, h)) return;
    }
}

}  // namespace

void ReadExtendedItem(const AtomHeader &item, ProcRecord *proc) {
    const ExtendedItemType *row = FindExtendedItemType(item.type);
    if (row == nullptr) return;
    if (row->decoder == ItemDecoder::kImages) {
        ReadImages(item, row->property, proc);
        return;
    }
    if (row->decoder == ItemDecoder::kFreeform) {
        ReadFreeform(item, row->property, proc);
        return;
    }
    ItemValue value{};
    if (!FindDataAtom(proc, item.end, &value)) return;
    switch (row->decoder) {
    case ItemDecoder::kText: EmitItemValue(proc, row->property, value, ValueForm::kUtf8); break;
    case ItemDecoder::kInteger: EmitItemValue(proc, row->property, value, ValueForm::kUnsigned); break;
    case ItemDecoder::kNumberOfCount: EmitNumberOfCount(proc, row->property, value); break;
    case ItemDecoder::kGenreCode: EmitGenreCode(proc, row->property, value); break;
    default: break;
    }
}

void ReadOtherTypedBaseItem(uint32_t property_id, const ItemValue &value, ProcRecord *proc) {
    EmitItemValue(proc, property_id, value, ValueForm::kUtf8);
}

}  // namespace movmeta
