// The item-list items of the extended mode: the types of kExtendedItemTypes,
// and the base types with every one of their 'data' atoms, also those that
// hold a value of another type than UTF-8 text (UTF-16, the text types of
// real writers, numbers).
#pragma once

#include <cstdint>

#include "record/records.h"
#include "io/atom_header.h"
#include "movie/item_values.h"

namespace movmeta {

// An item of an extended type, its header read and the reader after it:
// each of its 'data' atoms, in file order, as one property (a freeform
// item's as "mean:name=value"). Types of no row give nothing. The caller
// seeks to the item's end. The extended mode's item parser alone calls it.
void ReadExtendedItem(const AtomHeader &item, ProcRecord *proc);

// A base item, its header read and the reader after it: each of its 'data'
// atoms, in file order, as one property of the base id, when its type is
// one of text or a number (type 0 counts as UTF-8 text). The extended mode's
// item parser alone calls it; the base mode reads only a first child that is
// a 'data' atom of UTF-8 text.
void ReadBaseItemValues(const AtomHeader &item, uint32_t property_id, ProcRecord *proc);

}  // namespace movmeta
