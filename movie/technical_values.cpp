// How the technical parsers give their numbers: seconds and 16.16 sizes as
// real numbers, unless they are whole, when a host gets a plain number.
#include <cmath>

#include "movie/technical_values.h"
#include "movie/walks.h"

namespace movmeta {

void EmitSeconds(uint32_t property_id, uint64_t units, uint32_t scale, ProcRecord *proc) {
    if (scale == 0) return;
    EmitRealProperty(property_id, static_cast<double>(units) / scale, proc);
}

void EmitWholeOrReal(uint32_t property_id, double value, ProcRecord *proc) {
    constexpr double kLargestNumber = 2147483647.0;  // a number value is read as signed 32 bits
    if (!std::isfinite(value)) return;
    if (value >= 0 && value <= kLargestNumber && value == std::floor(value))
        EmitNumberProperty(property_id, static_cast<uint32_t>(value), proc);
    else
        EmitRealProperty(property_id, value, proc);
}

}  // namespace movmeta
