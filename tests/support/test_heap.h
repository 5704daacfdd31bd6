// The heap the filter links against in tests: the C heap, with counters and
// a switch that makes the n-th allocation from now fail.
#pragma once

#include <cstdint>

namespace movmeta::test {

struct HeapStats {
    uint64_t allocs = 0;
    uint64_t frees = 0;
    int64_t live = 0;          // blocks allocated and not yet released
    uint64_t alloc_calls = 0;  // every allocation asked for, failed ones included
    uint32_t last_size = 0;    // size of the last allocation asked for
    bool last_zero_fill = false;
};

HeapStats HeapCounters();
// The n-th allocation from now (1 = the next) returns null; 0 turns it off.
void HeapFailAt(uint32_t n);

}  // namespace movmeta::test
