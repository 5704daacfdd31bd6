// Counts malloc-family calls and operator new while counting is switched on,
// by interposing glibc's allocator entry points in the benchmark executable.
#include <cstddef>
#include <cstdint>
#include <new>

#include "bench/support/counting_host.h"

extern "C" {
// glibc's allocator under its internal names. The replacements below must call these, since a call
// to malloc would come straight back to them.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {
// Per thread, so allocations of other threads are not counted. The constant initial values need no
// set-up at run time, which matters inside malloc.
thread_local bool t_counting = false;
thread_local uint64_t t_count = 0;
inline void Note() {
    if (t_counting) ++t_count;
}
}  // namespace

extern "C" {
void *malloc(size_t n) {
    Note();
    return __libc_malloc(n);
}
void *calloc(size_t a, size_t b) {
    Note();
    return __libc_calloc(a, b);
}
void *realloc(void *p, size_t n) {
    Note();
    return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}

void *operator new(size_t n) {
    // Goes to __libc_malloc and not to malloc, so one `new` counts once. The array form relies on
    // this count and adds none.
    Note();
    if (void *p = __libc_malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }

namespace movmeta::bench {
// Clears the count first, so windows cannot be nested.
void AllocCountingOn() {
    t_count = 0;
    t_counting = true;
}
uint64_t AllocCountingOff() {
    t_counting = false;
    return t_count;
}
}  // namespace movmeta::bench
