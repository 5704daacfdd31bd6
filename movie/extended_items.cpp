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

// Every 'data' child of 'covr' is one image; the walk's context is the
// item's property.
uint16_t ReadImage(int64_t end, ProcRecord *proc) {
    const auto *property = static_cast<const uint32_t *>(proc->walk_context);
    ItemValue value{};
    if (ReadDataFields(proc, end, &value)) EmitImageSize(proc, *property, value);
    return kOk;
}

// The rows of these walks take part in whichever mode they run in: only the
// extended mode's item parser runs them.
constexpr WalkRow kImageRows[] = {
    {atom::kData, &ReadImage, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
};
constexpr ContainerWalk kImagesWalk = ItemChildrenWalk(RowsOf(kImageRows));

void ReadImages(const AtomHeader &item, uint32_t property_id, ProcRecord *proc) {
    WalkItemChildren(kImagesWalk, item.end, proc, &property_id);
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
