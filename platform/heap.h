// The process heap the filter takes its three blocks from: the instance
// record (zero-filled), the reader record and the reader's buffer. On Windows
// this is HeapAlloc/HeapFree on GetProcessHeap(); elsewhere the C heap.
#pragma once

#include <cstdint>

namespace movmeta {

// A block of size bytes, zero-filled when asked; null when the heap cannot
// supply it. A size of 0 still yields a block.
void *HeapBlockAlloc(uint32_t size, bool zero_fill);

// Releases a block from HeapBlockAlloc; non-zero when it was released.
int32_t HeapBlockFree(void *block);

}  // namespace movmeta
