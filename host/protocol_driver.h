// The one protocol driver: reads one source through the filter's protocol
// (identify it from its first bytes, drive one filter instance over it, in
// one go or slice by slice) and leaves the outcome in a FileResult. The tool
// and the read library both read through it, by way of SourceReader;
// the instance itself is driven by DriveInstance (host/instance_driver.h),
// as the test, bench and fuzz hosts drive theirs.
#pragma once

#include "host/collector.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/read_settings.h"
#include "host/source_file.h"
#include "movmeta/abi.h"

namespace movmeta::host {

// source has been started (SourceFile::Start) and carries the collector's
// stop flag and max_bytes; collector has the limits; result holds the
// source's name (FileResult::Reset). Fills in everything else.
void DriveSource(const FilterApi &api, const ReadSettings &settings, SourceFile *source, Collector *collector,
                 FileResult *result);

}  // namespace movmeta::host
