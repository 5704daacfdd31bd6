// The text items of a 'udta' atom: a child whose type the user-data table
// lists ('©nam', '©ART', ...) is an international text list, handed to
// ReadTextList with the type's property id; in the extended mode also the
// '©xyz' location. The walk itself is a table of movie/walk_tables.cpp.
#include "io/reader.h"
#include "movie/property_tables.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {

uint16_t ReadUserDataText(const AtomHeader &child, ProcRecord *proc) {
    const uint32_t id = UserDataTextProperty(child.type);
    if (id != kNoProperty) ReadTextList(id, child.end, proc);
    return kOk;
}

uint16_t extended_mode::ReadLocationItem(int64_t end, ProcRecord *proc) {
    ReadTextList(MOVMETA_PROP_LOCATION, end, proc);
    return ReaderSeek(proc->reader, end, 0);
}

}  // namespace movmeta
