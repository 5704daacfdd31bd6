// Reads paths, URLs and callers' byte sources into FileResults through one
// filter, with the settings of one ReadSettings record: the one read path of
// the movmeta tool (Read) and of the read-a-file API (ReadPath, ReadUrl,
// ReadCallbacks):
//
//   movmeta::host::ReadSettings settings;
//   settings.limits = limits;
//   movmeta::host::SourceReader reader(filter.api(), settings, &writer);
//   reader.Read(name, &result);  // a path, an http:// or https:// URL, or "-"
//
// With a sink, each property goes to it as it completes and the results keep
// none; without one, the results hold every property.
// A result's name and message show a URL's password masked (url_mask.h).
// One SourceReader per thread; it keeps its buffers, its HTTP connection and
// its block cache from source to source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/collector.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/http_source.h"
#include "host/platform.h"
#include "host/protocol_driver.h"
#include "host/read_settings.h"
#include "host/source_file.h"

namespace movmeta::host {

// The name that reads standard input in Read, and the name its result shows.
inline constexpr const char kStdinName[] = "-";

class SourceReader {
public:
    // settings.keep_folders (the tool's batches): the folder of each path
    // read stays open for the paths after it (NativeFile::KeepFolders).
    SourceReader(const host::FilterApi &api, const ReadSettings &settings, host::PropertySink *sink = nullptr);

    // Reads path, an http:// or https:// URL, or standard input for
    // kStdinName (with a trace, after the line that names it); the result
    // is complete whatever happened. A file named "-" is read as "./-".
    void Read(const std::string &path, host::FileResult *result);
    void ReadPath(const std::string &path, host::FileResult *result);
    void ReadUrl(const std::string &url, host::FileResult *result);
    // Standard input, spooled whole within the byte limit (host/spool.h).
    void ReadStdin(host::FileResult *result);
    void ReadCallbacks(const std::string &name, int64_t size, host::ReadAtFn read_at, void *user,
                       host::FileResult *result);

    // The HTTP source (null before the first URL): its request counters.
    const HttpSource *http() const { return http_.get(); }

private:
    // Drives the filter over the started source: the file's size, the
    // filter's outcome, a file cut after its movie told apart (truncation.h).
    void Drive(host::FileResult *result);
    const host::FilterApi &api_;
    ReadSettings settings_;
    host::SourceFile io_;
    host::NativeFile file_;
    host::Collector collector_;
    std::unique_ptr<HttpSource> http_;
};

}  // namespace movmeta::host
