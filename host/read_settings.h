// What a read of a source is given: the one record that the tool fills from
// its flags and the read library from its options record, and that the
// source reader hands to the protocol driver (host/protocol_driver.h). The
// instance driver below takes only the knobs of one instance, which the
// protocol driver derives from these and from the source (InstanceSettings).
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/file_result.h"
#include "host/filter_options.h"
#include "host/http_source.h"
#include "movmeta/abi.h"

namespace movmeta::host {

struct ReadSettings {
    uint32_t head_bytes =
        MOVMETA_DEFAULT_BUFFER_KB * 1024u;  // read once to identify; serves the first refill (the filter's buffer)
    uint16_t file_id = 0;                   // non-zero: use this id instead of identifying
    bool slice = false;                     // stop at every BreakChunk, save and resume
    std::FILE *trace = nullptr;             // every call of the file object and the routines, when set
    FilterOptions options;                  // options 112 and 113, held for each instance (OptionsHold)
    ReadLimits limits;                      // per source; 0 in a field: no limit
    bool utf8_guess = true;                 // Macintosh text that is UTF-8 shown as UTF-8
    bool keep_folders = false;              // a batch: each file's folder stays open for the next names
    bool strict = false;                    // a file cut after its whole 'moov' stays an error (truncation.h)
    HttpOptions http;                       // URLs
};

}  // namespace movmeta::host
