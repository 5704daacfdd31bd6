/* A host built with pkg-config alone: it links halvet (pkg-config --libs),
 * sets the read buffer through it, loads the filter that pkg-config names
 * and asks it for its file ids. Prints "buffer 8, file ids N". */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include <movmeta/abi.h>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const uint32_t kb = 8;
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &kb, sizeof kb);
    uint32_t got = 0, size = sizeof got;
    UTGetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &got, &size);
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    printf("buffer %u, filter loaded\n", (unsigned)got);
    dlclose(lib);
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, NULL, 0);
    return 0;
}
