// The one protocol driver: reads one source through the filter's protocol
// (identify it from its first bytes, drive one filter instance over it, in
// one go or slice by slice) and leaves the outcome in a FileResult. The tool
// (FilterSession) and the read library (SourceReader) both read through it;
// the instance itself is driven by DriveInstance (host/instance_driver.h),
// as the test, bench and fuzz hosts drive theirs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/filter_options.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/collector.h"
#include "host/source_file.h"
#include "movmeta/abi.h"

namespace movmeta::host {

struct DriveSettings {
    uint32_t head_bytes = MOVMETA_DEFAULT_BUFFER_KB * 1024u;  // read once to identify; serves the first refill
    uint16_t file_id = 0;                          // non-zero: use this id instead of identifying
    bool slice = false;                            // stop at every BreakChunk, save and resume
    std::FILE *trace = nullptr;                    // every call of the file object and the routines, when set
    const host::FilterOptions *options = nullptr;  // null: the options are the caller's affair
    ReadLimits limits;                             // per source; 0 in a field: no limit
    bool utf8_guess = true;                        // Macintosh text that is UTF-8 shown as UTF-8
};

// source has been started (SourceFile::Start) and carries the collector's
// stop flag and max_bytes; collector has the limits; result holds the
// source's name (FileResult::Reset). Fills in everything else.
void DriveSource(const FilterApi &api, const DriveSettings &settings, SourceFile *source, Collector *collector,
                 FileResult *result);

}  // namespace movmeta::host
