/*
 * Serves block requests from the C heap and tallies them in counters that are never reset, so
 * compare snapshots taken before and after.
 */
#include "tests/support/test_heap.h"

#include <cstdlib>

#include "platform/heap.h"

namespace movmeta {
namespace {
test::HeapStats g_stats;
uint32_t g_fail_countdown = 0;
}  // namespace

void *HeapBlockAlloc(uint32_t size, bool zero_fill) {
    ++g_stats.alloc_calls;
    g_stats.last_size = size;
    g_stats.last_zero_fill = zero_fill;
    // After HeapFailAt(2), the first call leaves 1 and proceeds; the second reaches 0, fails once
    // and disarms.
    if (g_fail_countdown != 0 && --g_fail_countdown == 0) return nullptr;
    // malloc(0) may return null, which would look like failure.
    const size_t n = size == 0 ? 1 : size;
    void *p = zero_fill ? std::calloc(1, n) : std::malloc(n);
    if (p != nullptr) {
        ++g_stats.allocs;
        ++g_stats.live;
    }
    return p;
}

int32_t HeapBlockFree(void *block) {
    if (block == nullptr) return 0;
    ++g_stats.frees;
    --g_stats.live;
    std::free(block);
    return 1;
}

namespace test {
HeapStats HeapCounters() { return g_stats; }
void HeapFailAt(uint32_t n) { g_fail_countdown = n; }
}  // namespace test

}  // namespace movmeta
