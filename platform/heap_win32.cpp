// Process heap on Windows: HeapAlloc/HeapFree on the process's default heap.
#include <windows.h>

#include "platform/heap.h"

namespace movmeta {

void *HeapBlockAlloc(uint32_t size, bool zero_fill) {
    return HeapAlloc(GetProcessHeap(), zero_fill ? HEAP_ZERO_MEMORY : 0, size);
}

int32_t HeapBlockFree(void *block) {
    return HeapFree(GetProcessHeap(), 0, block) ? 1 : 0;
}

}  // namespace movmeta
