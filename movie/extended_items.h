// The item-list items of the extended mode: the types of kExtendedItemTypes,
// and the base types whose 'data' atom holds a value of another type than
// UTF-8 text (UTF-16, the text types of real writers, numbers).
#pragma once

#include <cstdint>

#include "record/records.h"
#include "io/atom_header.h"
#include "movie/item_values.h"

namespace movmeta {

// An item of an extended type, its header read and the reader after it.
// Types of no row give nothing. The caller seeks to the item's end. The
// extended mode's item parser alone calls it.
void ReadExtendedItem(const AtomHeader &item, ProcRecord *proc);

// A base item whose 'data' atom's type indicator is not 1, the reader at
// value.start: its value under the base id, when the type is one of text or
// a number (type 0 counts as UTF-8 text). The extended mode's item parser
// alone calls it.
void ReadOtherTypedBaseItem(uint32_t property_id, const ItemValue &value, ProcRecord *proc);

}  // namespace movmeta
