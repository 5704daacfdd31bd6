#include "filter/extended_mode.h"

#include <cstring>

namespace movmeta {

uint32_t ReadExtendedOption() {
    unsigned char value[16] = {};
    uint32_t size = sizeof value;
    uint32_t on = 0;
    // The first 32-bit word in the processor's byte order (the host stored a
    // uint32_t); a shorter value counts with the bytes it has, zeros after.
    if (UTGetGlobalOption(MOVMETA_OPTION_EXTENDED, value, &size) == 0) std::memcpy(&on, value, sizeof on);
    return on;
}

}  // namespace movmeta
