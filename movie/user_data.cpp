// The text items of a 'udta' atom: a child whose type the user-data table
// lists ('©nam', '©ART', ...) is an international text list, handed to
// ReadTextList with the type's property id. The walk itself is a table of
// movie/walk_tables.cpp.
#include "movie/property_tables.h"
#include "movie/walks.h"

namespace movmeta {

uint16_t ReadUserDataText(const AtomHeader &child, ProcRecord *proc) {
    const uint32_t id = UserDataTextProperty(child.type);
    if (id != kNoProperty) ReadTextList(id, child.end, proc);
    return kOk;
}

}  // namespace movmeta
