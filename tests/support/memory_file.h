// A host file object over bytes in memory, with the 64-bit routines or only
// the 32-bit ones, counters for every host call, and injectable faults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "movmeta/abi.h"

namespace movmeta::test {

struct IoCounters {
    uint64_t reads = 0, seeks = 0, tells = 0, get_infos = 0, seek64s = 0, tell64s = 0;
    uint64_t bytes_read = 0;
    uint64_t Total() const { return reads + seeks + tells + get_infos + seek64s + tell64s; }
};

// The file object is a HostIo, so the filter's HostIo* is this object.
struct MemoryFile : HostIo {
    std::vector<uint8_t> data;
    int64_t pos = 0;
    bool wide = true;                   // answer get-info 24 with 0
    bool seek_past_end_ok = true;       // accept seeks beyond the data
    uint64_t fail_seek_at = 0;          // the n-th seek or seek64 (1-based) fails; 0: none
    uint64_t fail_read_at = 0;          // the n-th read fails; 0: none
    bool fail_all_seeks_after = false;  // once a seek failed, refuse every later one
    int64_t virtual_size = -1;          // a size beyond data: bytes past data read as zeros (sparse)
    uint64_t fail_tell_at = 0;          // the n-th tell or tell64 (1-based) fails and stores nothing; 0: none
    // Refuses a seek or seek64 when it answers true (whence, offset as passed).
    std::function<bool(uint16_t whence, int64_t offset)> refuse_seek;
    bool log_calls = true;  // append every host call to log
    // Every host call with its arguments, in order: "get_info(24)", "tell64",
    // "tell", "seek64(0,16)", "seek(2,0)", "read(2048)" (offsets as passed).
    std::vector<std::string> log;
    // When set, every host call goes here instead of log, as "file " and the
    // line above, so that one trace holds file and output calls in order.
    std::vector<std::string> *log_sink = nullptr;
    IoCounters count;

    explicit MemoryFile(std::vector<uint8_t> bytes = {}, bool wide_routines = true);
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    HostIo *Io() { return this; }
    int64_t Size() const { return virtual_size >= 0 ? virtual_size : static_cast<int64_t>(data.size()); }
};

}  // namespace movmeta::test
