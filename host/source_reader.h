// Reads paths, URLs and callers' byte sources into FileResults through one
// filter: the engine of the read-a-file API, and what a host that already
// loaded the filter (the movmeta tool) calls for URLs:
//
//   movmeta::host::DriveSettings drive;
//   drive.head_bytes = settings.buffer_bytes;
//   drive.limits = settings.limits;
//   movmeta::host::SourceReader urls(filter.api(), drive, movmeta::host::HttpOptions{}, &writer);
//   if (movmeta::host::IsHttpUrl(name.c_str())) urls.ReadUrl(name, &result);
//
// The tool's FilterSession reads through one.
// With a sink, each property goes to it as it completes and the results keep
// none (as FilterSession); without one, the results hold every property.
// A result's name and message show a URL's password masked (url_mask.h).
// One SourceReader per thread; it keeps its buffers, its HTTP connection and
// its block cache from source to source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/http_source.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/collector.h"
#include "host/platform.h"
#include "host/protocol_driver.h"
#include "host/source_file.h"

namespace movmeta::host {

class SourceReader {
public:
    SourceReader(const host::FilterApi &api, const host::DriveSettings &drive, const HttpOptions &http,
                 host::PropertySink *sink = nullptr);

    void ReadPath(const std::string &path, host::FileResult *result);
    // The tool's batches: the folder of each path read stays open for the
    // paths after it (NativeFile::KeepFolders). The read library keeps none.
    void KeepFoldersOpen() { file_.KeepFolders(); }
    void ReadUrl(const std::string &url, host::FileResult *result);
    void ReadCallbacks(const std::string &name, int64_t size, host::ReadAtFn read_at, void *user,
                       host::FileResult *result);

    // The HTTP source (null before the first URL): its request counters.
    const HttpSource *http() const { return http_.get(); }

private:
    const host::FilterApi &api_;
    host::DriveSettings drive_;
    HttpOptions http_options_;
    host::SourceFile io_;
    host::NativeFile file_;
    host::Collector collector_;
    std::unique_ptr<HttpSource> http_;
};

}  // namespace movmeta::host
