/* A host's own halvet, written from the binary interface alone and built as
 * a host builds it: libhalvet.so, without a soname, in a folder of its own.
 * It keeps a few options of at most 8 bytes, the read buffer (option 112)
 * at 1 KB until it is told otherwise, and says on standard error each time
 * it is asked or told one, so that a test sees which halvet the filter uses:
 *
 *   host halvet: UTSetGlobalOption(112, 4 bytes)
 *   host halvet: UTGetGlobalOption(112) answered 2
 *   host halvet: UTGetGlobalOption(113) not set
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "movmeta/abi.h"

#define EXPORT __attribute__((visibility("default")))

enum { kOptions = 8, kValueBytes = 8 };

static struct {
    uint32_t id, size; /* size 0: a free row */
    unsigned char value[kValueBytes];
} options[kOptions] = {{MOVMETA_OPTION_BUFFER_KB, 4, {1, 0, 0, 0}}}; /* a uint32, little-endian */

static int Row(uint32_t id) {
    for (int i = 0; i < kOptions; ++i)
        if (options[i].size != 0 && options[i].id == id) return i;
    return -1;
}

EXPORT int32_t UTSetGlobalOption(uint32_t id, const void *value, uint32_t size) {
    fprintf(stderr, "host halvet: UTSetGlobalOption(%u, %u bytes)\n", (unsigned)id, (unsigned)size);
    int row = Row(id);
    if (size == 0) {
        if (row >= 0) options[row].size = 0;
        return 0;
    }
    if (value == NULL || size > kValueBytes) return 1;
    for (int i = 0; row < 0 && i < kOptions; ++i)
        if (options[i].size == 0) row = i;
    if (row < 0) return 1;
    options[row].id = id;
    options[row].size = size;
    memcpy(options[row].value, value, size);
    return 0;
}

EXPORT int32_t UTGetGlobalOption(uint32_t id, void *value, uint32_t *size) {
    const int row = Row(id);
    if (row < 0 || value == NULL || size == NULL) {
        fprintf(stderr, "host halvet: UTGetGlobalOption(%u) not set\n", (unsigned)id);
        return 1;
    }
    const uint32_t n = *size < options[row].size ? *size : options[row].size;
    memcpy(value, options[row].value, n);
    *size = n;
    uint32_t shown = 0;
    memcpy(&shown, options[row].value, options[row].size < sizeof shown ? options[row].size : sizeof shown);
    fprintf(stderr, "host halvet: UTGetGlobalOption(%u) answered %u\n", (unsigned)id, (unsigned)shown);
    return 0;
}
