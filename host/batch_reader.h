// Reading the files of a batch with several filter instances at once, one
// FilterSession per thread, and handing the results back in input order.
//
// Worker w reads files w, w + jobs, w + 2 jobs, ... into its one result and
// waits until the result is taken before it reads its next file; the caller
// takes the results in input order on its own thread. So at most `jobs`
// files are held at once, each bounded by the per-file limits, and the
// output is the same, byte for byte, whatever the number of threads.
//
// The filter keeps no state outside its instances, but its global options
// (read buffer, extended mode) are process-wide: they are set before the
// workers start and never while they run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/filter_session.h"

namespace movmeta::host {

// Called on the caller's thread with index and result of each file, in
// order; returns false to stop the run (the output cannot be written).
using TakeResult = std::function<bool(size_t index, const FileResult &result)>;

// Reads files with `jobs` threads (jobs > 1). A thread that cannot be
// started leaves its share to the others; with none started, the files are
// read on the caller's thread.
void ReadBatch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files,
               unsigned jobs, const TakeResult &take);

// Reads one file into result with session; an allocation that fails outside
// the filter's frames fails this file alone.
void ReadOneFile(FilterSession &session, const std::string &path, FileResult *result);

}  // namespace movmeta::host
