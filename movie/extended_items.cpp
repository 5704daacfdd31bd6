#include "movie/extended_items.h"

#include <array>

#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/bounded_read.h"
#include "movie/property_tables.h"
#include "movie/walk.h"

namespace movmeta {
namespace {

constexpr int64_t kFullBoxFields = 4;  // 'mean' and 'name' begin with version and flags

// Every 'data' child of an item is one value of it, in file order (several
// artists, every image of 'covr'), each a property of the item's id decoded
// as the item's type says; the walk's context is the item's property and
// decoder.
struct ItemValues {
    uint32_t property;
    ItemDecoder decoder;
};

uint16_t ReadValue(int64_t end, ProcRecord *proc) {
    const auto *item = static_cast<const ItemValues *>(proc->walk_context);
    ItemValue value{};
    if (!ReadDataFields(proc, end, &value)) return kOk;
    switch (item->decoder) {
    case ItemDecoder::kText: EmitItemValue(proc, item->property, value, ValueForm::kUtf8); break;
    case ItemDecoder::kInteger: EmitItemValue(proc, item->property, value, ValueForm::kUnsigned); break;
    case ItemDecoder::kNumberOfCount: EmitNumberOfCount(proc, item->property, value); break;
    case ItemDecoder::kGenreCode: EmitGenreCode(proc, item->property, value); break;
    case ItemDecoder::kImages: EmitImageSize(proc, item->property, value); break;
    default: break;
    }
    return kOk;
}

// The rows of these walks take part in whichever mode they run in: only the
// extended mode's item parser runs them.
constexpr WalkRow kValueRows[] = {
    {atom::kData, &ReadValue, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
};
constexpr ContainerWalk kValuesWalk = ItemChildrenWalk(RowsOf(kValueRows));

void ReadValues(const AtomHeader &item, uint32_t property_id, ItemDecoder decoder, ProcRecord *proc) {
    ItemValues values{property_id, decoder};
    WalkItemChildren(kValuesWalk, item.end, proc, &values);
}

// A 'mean' or 'name' held on the stack: as long as the key table keeps.
using KeptName = std::array<char, kKeyNameBytes>;

// The text of a 'mean' or 'name' child whose header the reader has just
// read: after its version and flags, up to end (its end, at most the
// item's). A short one of well-formed UTF-8 is read into kept as it is
// passed, so that the values after it need no read of it (as '----' names
// are: a domain and a word).
TextSpan ChildText(ProcRecord *proc, int64_t end, KeptName *kept) {
    BufferedReader *r = proc->reader;
    const int64_t start = ReaderTell(r) + kFullBoxFields;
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

// A freeform item as its walk reads it: 'mean' (the domain) and 'name', then
// each 'data' atom as a property "mean:name=value" ("name=value" without a
// 'mean'). A 'data' atom before the 'name' gives nothing. A 'mean' or 'name'
// not kept in memory is read once free of charge; reading it again for a
// later 'data' atom is paid from the name budget (movie/item_values.h).
struct Freeform {
    uint32_t property;
    KeptName kept[2];
    TextSpan spans[2];  // 'mean', 'name'
    bool have_mean;
    bool have_name;
};

uint16_t ReadMean(int64_t end, ProcRecord *proc) {
    auto *f = static_cast<Freeform *>(proc->walk_context);
    f->spans[0] = ChildText(proc, end, &f->kept[0]);
    f->have_mean = true;
    return kOk;
}

uint16_t ReadName(int64_t end, ProcRecord *proc) {
    auto *f = static_cast<Freeform *>(proc->walk_context);
    f->spans[1] = ChildText(proc, end, &f->kept[1]);
    f->have_name = true;
    return kOk;
}

uint16_t ReadFreeformValue(int64_t end, ProcRecord *proc) {
    auto *f = static_cast<Freeform *>(proc->walk_context);
    ItemValue value{};
    if (!f->have_name || !ReadDataFields(proc, end, &value)) return kOk;
    if (f->have_mean)
        EmitNamedValue(proc, f->property, f->spans, 2, value, ValueForm::kUtf8);
    else
        EmitNamedValue(proc, f->property, &f->spans[1], 1, value, ValueForm::kUtf8);
    f->spans[0].charged = true;
    f->spans[1].charged = true;
    return kOk;
}

constexpr WalkRow kFreeformRows[] = {
    {atom::kMean, &ReadMean, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
    {atom::kName, &ReadName, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
    {atom::kData, &ReadFreeformValue, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
};
constexpr ContainerWalk kFreeformWalk = ItemChildrenWalk(RowsOf(kFreeformRows));

void ReadFreeform(const AtomHeader &item, uint32_t property_id, ProcRecord *proc) {
    Freeform f{property_id, {}, {}, false, false};
    WalkItemChildren(kFreeformWalk, item.end, proc, &f);
}

}  // namespace

void ReadExtendedItem(const AtomHeader &item, ProcRecord *proc) {
    const ExtendedItemType *row = FindExtendedItemType(item.type);
    if (row == nullptr) return;
    if (row->decoder == ItemDecoder::kFreeform)
        ReadFreeform(item, row->property, proc);
    else
        ReadValues(item, row->property, row->decoder, proc);
}

void ReadBaseItemValues(const AtomHeader &item, uint32_t property_id, ProcRecord *proc) {
    ReadValues(item, property_id, ItemDecoder::kText, proc);
}

}  // namespace movmeta
