// Keyed metadata, in the extended mode: a 'meta' atom whose handler is
// 'mdta' holds a 'keys' table and an 'ilst' whose items are typed by a key
// index (1 for the first key). Each item's value comes out under the
// property its key names (a keyed title is the title, 187), or, for a key
// that names none, under "other_key" as "key name=value".
#pragma once

#include <cstdint>

#include "record/records.h"
#include "io/atom_header.h"

namespace movmeta {

// Forgets the keys of the 'meta' walked before; called as a 'meta' walk
// begins and ends.
void ForgetKeys(ProcRecord *proc);

// True while the items of an 'ilst' are typed by key indexes (only the
// extended mode's parsers make a 'meta' keyed).
inline bool ItemsAreKeyed(const ProcRecord *proc) { return proc->key_table.keyed != 0; }

namespace extended_mode {

// A 'meta' child 'hdlr': handler type 'mdta' makes the 'meta' keyed. Reads
// eight bytes after the version and flags; seeks to end. The base mode has
// no row for it.
uint16_t ReadMetaHandler(int64_t end, ProcRecord *proc);

// A 'meta' child 'keys': version and flags, an entry count, then entries of
// a 32-bit size (its 8-byte header included), a namespace and the key name.
// Keeps the first kStoredKeys keys, each with the property it names; seeks
// to end. The base mode has no row for it.
uint16_t ReadKeys(int64_t end, ProcRecord *proc);

}  // namespace extended_mode

// The property a key names: namespace 'mdta' with a name of the table
// (after a "com.apple.quicktime." prefix, if any), or namespace 'udta' with
// a four-character item type of the item list. 0 for any other key.
uint32_t KeyProperty(uint32_t key_namespace, const char *name, uint32_t length);

// One item of a keyed 'ilst', its header read: each of its 'data' atoms, in
// file order, under the key its type names. An index beyond the stored keys moves their window
// forward to it. Items of index 0, of an index beyond the keys, or of a key
// before the window give nothing. The caller seeks to the item's end. The
// extended mode's item parser alone calls it.
void ReadKeyedItem(const AtomHeader &item, ProcRecord *proc);

}  // namespace movmeta
