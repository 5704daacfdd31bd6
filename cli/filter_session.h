// Reading one file or URL through the filter's protocol for the tool: the
// source is opened, identified and driven by the one protocol driver (in one
// go or slice by slice), and the outcome left in a FileResult. One
// FilterSession serves a whole batch; it keeps its buffers, and its HTTP
// connection, from file to file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/source_reader.h"
#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/collector.h"
#include "movmeta/abi.h"

namespace movmeta::host {

struct ReadSettings {
    uint16_t file_id = 0;         // non-zero: use this id instead of identifying
    bool slice = false;           // stop at every BreakChunk, save and resume
    std::FILE *trace = nullptr;   // trace every call here when set
    uint32_t buffer_bytes = MOVMETA_DEFAULT_BUFFER_KB * 1024u;  // the filter's read buffer (option 112)
    ReadLimits limits;            // per file; 0 in a field: no limit
    bool utf8_guess = true;       // Macintosh text that is UTF-8 shown as UTF-8
    bool keep_folders = false;    // a batch: each file's folder stays open for the next names
};

class FilterSession {
public:
    // With a sink, each property goes to it as it completes and the results
    // keep none; without one, the results hold every property of their file.
    FilterSession(const FilterApi &api, const ReadSettings &settings, PropertySink *sink = nullptr);
    // Reads path, or an http:// or https:// URL; the result is complete
    // whatever happened.
    void Read(const std::string &path, FileResult *result);

private:
    static DriveSettings DriveSettingsOf(const ReadSettings &settings);
    ReadSettings settings_;
    host::SourceReader reader_;
};

}  // namespace movmeta::host
