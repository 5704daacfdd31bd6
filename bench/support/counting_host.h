// A lean host for the benchmark: output routines that only count, and the
// whole host protocol over one file object through the instance driver.
#pragma once

#include <cstdint>

#include "movmeta/abi.h"

namespace movmeta::bench {

struct OutputCounters {
    uint64_t chars = 0;       // PutChar calls
    uint64_t properties = 0;  // property frames
    uint64_t values = 0;      // formatted values (PutFieldValue)
    uint64_t other = 0;       // every other output call (special chars, charsets, field refs, ...)
    uint64_t chunk_breaks = 0;
    uint64_t errors = 0;
    uint32_t last_error = 0;
};

// Counters of allocations made while the filter reads (open to close):
// through the filter's heap and through malloc/new in this process.
struct AllocWindow {
    uint64_t heap_blocks = 0;  // HeapBlockAlloc
    uint64_t mallocs = 0;      // malloc, calloc, realloc, operator new
};

// Drives VwAllocProc .. VwFreeProc over file through the instance driver.
// Returns the status of the last VwStreamRead (MOVMETA_ERR_NO_READER when no
// instance or read buffer was had); counters are added to *out and *allocs.
uint16_t ReadThroughFilter(HostIo *file, uint16_t file_id, OutputCounters *out, AllocWindow *allocs);

// Counting switch of the malloc interposer (alloc_counter.cpp); the bench
// bench library holds it.
void AllocCountingOn();
uint64_t AllocCountingOff();  // returns the allocations counted since On

}  // namespace movmeta::bench
