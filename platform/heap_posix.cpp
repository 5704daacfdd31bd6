// Process heap on systems without a Windows heap: the C allocator.
#include <cstdlib>

#include "platform/heap.h"

namespace movmeta {

void *HeapBlockAlloc(uint32_t size, bool zero_fill) {
    // malloc(0) may answer null; a zero-byte buffer is still a valid block.
    const size_t n = size == 0 ? 1 : size;
    return zero_fill ? std::calloc(1, n) : std::malloc(n);
}

int32_t HeapBlockFree(void *block) {
    if (block == nullptr) return 0;
    std::free(block);
    return 1;
}

}  // namespace movmeta
