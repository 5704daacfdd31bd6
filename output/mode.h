// Which of the two modes an instance reads the open file in. The base mode
// emits exactly the properties and host calls it always has; the extended
// mode adds the properties of movmeta/properties.h from
// MOVMETA_PROP_EXTENDED_FIRST up and the languages of texts. The driver sets
// the mode once per file, at open (filter/extended_mode.h); the walks and
// parsers only ask it.
#pragma once

#include "record/records.h"

namespace movmeta {

inline bool Extended(const ProcRecord *proc) { return proc->extended != 0; }

}  // namespace movmeta
