/* Preloaded into movmeta by the tests (LD_PRELOAD) to give it the read
 * faults of a failing disk or of a file changed under it. Each setting names
 * one file, by the path it was opened under, and an offset:
 *   MOVMETA_SHIM_EIO=PATH:N     a pread of PATH whose bytes reach offset N
 *                               fails with EIO;
 *   MOVMETA_SHIM_SHRINK=PATH:N  before the first pread of PATH past offset
 *                               0, PATH is cut to N bytes, as another
 *                               program would cut it.
 * Every other call goes to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*PreadFn)(int, void *, size_t, off_t);

/* Set by the one pread that cuts the file; several threads may read at once. */
static atomic_int shrunk;

/* Splits "PATH:N" into path and *offset; 0 when the setting is absent. */
static int Setting(const char *name, char *path, size_t path_size, long long *offset) {
    const char *value = getenv(name);
    if (value == NULL) return 0;
    const char *colon = strrchr(value, ':');
    if (colon == NULL || (size_t)(colon - value) >= path_size) return 0;
    memcpy(path, value, (size_t)(colon - value));
    path[colon - value] = '\0';
    *offset = strtoll(colon + 1, NULL, 10);
    return 1;
}

/* True when fd is open on path. The calling thread's own table first: a
 * worker of -j opens its files in a table of its own, which /proc/self (the
 * process's first thread) does not show. */
static int FdIs(int fd, const char *path) {
    char link[64], target[PATH_MAX], real[PATH_MAX];
    snprintf(link, sizeof link, "/proc/thread-self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        n = readlink(link, target, sizeof target - 1);
    }
    if (n <= 0) return 0;
    target[n] = '\0';
    return realpath(path, real) != NULL && strcmp(real, target) == 0;
}

static ssize_t Faulted(const char *name, int fd, void *buf, size_t count, off_t offset) {
    char path[PATH_MAX];
    long long at = 0;
    if (count > 0 && Setting("MOVMETA_SHIM_EIO", path, sizeof path, &at) && offset <= at &&
        at < offset + (off_t)count && FdIs(fd, path)) {
        errno = EIO;
        return -1;
    }
    int not_yet = 0;
    if (!atomic_load(&shrunk) && offset > 0 && Setting("MOVMETA_SHIM_SHRINK", path, sizeof path, &at) &&
        FdIs(fd, path) && atomic_compare_exchange_strong(&shrunk, &not_yet, 1)) {
        if (truncate(path, (off_t)at) != 0) return -1;
    }
    PreadFn next = (PreadFn)dlsym(RTLD_NEXT, name);
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset) { return Faulted("pread", fd, buf, count, offset); }
ssize_t pread64(int fd, void *buf, size_t count, off_t offset) { return Faulted("pread64", fd, buf, count, offset); }
