// Shared pieces of the interface tests: one filter instance over a memory file
// with the recording host installed, driven one entry point at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "movmeta/abi.h"
#include "record/records.h"
#include "tests/support/memory_file.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_heap.h"
#include "tests/support/filter_options.h"

namespace movmeta::test {

// VwAllocProc, VwLocalUp, the recording host installed, VwStreamOpen; the
// destructor closes and frees in the host's order.
struct Instance {
    MemoryFile &file;
    RecordingHost host;
    ProcRecord *proc = nullptr;
    BufferedReader *reader = nullptr;
    unsigned char open_info[40];
    uint16_t open_status = 0;

    explicit Instance(MemoryFile &f, uint16_t file_id = MOVMETA_FILE_MPEG4, bool open = true) : file(f) {
        std::memset(open_info, 0xCC, sizeof open_info);
        proc = VwAllocProc();
        VwLocalUp(file.Io(), &reader, proc);
        host.Install(proc);
        if (open) open_status = VwStreamOpen(reader, file_id, nullptr, open_info, proc);
        host.trace.clear();
        file.log.clear();
    }
    ~Instance() {
        VwStreamClose(nullptr, proc);
        if (reader != nullptr) VwLocalDown(reader, nullptr);
        VwFreeProc(proc);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // One VwStreamRead; the trace holds that call's routine calls only.
    uint16_t Read() {
        host.trace.clear();
        return VwStreamRead(nullptr, proc);
    }
    SaveData Save() const {
        SaveData s;
        VwGetData(&s, proc);
        return s;
    }
};

using Trace = std::vector<std::string>;

}  // namespace movmeta::test
