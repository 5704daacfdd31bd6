// Process heap on Windows: HeapAlloc/HeapFree on the process's default heap
// (GetProcessHeap), HEAP_ZERO_MEMORY when a zero-filled block is asked for.
#include <windows.h>

#include "platform/heap.h"

namespace movmeta {

void *HeapBlockAlloc(uint32_t size, bool zero_fill) {
    // HeapAlloc gives a valid block for 0 bytes too.
    return HeapAlloc(GetProcessHeap(), zero_fill ? HEAP_ZERO_MEMORY : 0, size);
}

int32_t HeapBlockFree(void *block) {
    if (block == nullptr) return 0;
    return HeapFree(GetProcessHeap(), 0, block) ? 1 : 0;
}

}  // namespace movmeta
