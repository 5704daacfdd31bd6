// The extended mode: whether the filter emits, beyond the base properties,
// those of movmeta/properties.h from MOVMETA_PROP_EXTENDED_FIRST up, and the
// languages of texts. A host chooses it through its option library; the
// filter reads the option once per file, at open, and keeps the answer in the
// instance, so a host that changes the option while reading does not change
// the file being read.
#pragma once

#include <cstdint>

#include "record/records.h"
#include "output/mode.h"

namespace movmeta {

// Option MOVMETA_OPTION_EXTENDED as a 32-bit value; 0 when it is not set.
uint32_t ReadExtendedOption();

}  // namespace movmeta
