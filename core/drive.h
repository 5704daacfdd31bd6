// Reading one source through the filter's protocol: identify it from its
// first bytes, drive one filter instance over it in one go, and leave the
// outcome in a FileResult. The tool's FilterSession does the same for files
// (with slicing and tracing); this one serves any byte source.
#pragma once

#include <cstdint>

#include "core/filter_options.h"
#include "core/source_io.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/output_routines.h"

namespace movmeta::core {

struct DriveSettings {
    uint32_t head_bytes = 2048;              // read once to identify; serves the first refill
    const FilterOptions *options = nullptr;  // null: the options are the caller's affair
    host::ReadLimits limits;                 // per source; 0 in a field: no limit
};

// source has been started (SourceIo::Start) and carries the collector's
// stop flag and max_bytes; collector has the limits; result holds the
// source's name (FileResult::Reset). Fills in everything else.
void DriveSource(const host::FilterApi &api, const DriveSettings &settings, SourceIo *source,
                 host::Collector *collector, host::FileResult *result);

}  // namespace movmeta::core
