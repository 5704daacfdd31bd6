/* The floor of a metadata reader's process: start, load one shared library
 * (the filter, resolved at run time as the movmeta tool does), open the file,
 * read one 2 KB buffer, exit. compare.sh times it next to movmeta. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: movmeta_floor LIBRARY FILE\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL || dlsym(lib, "VwGetRtns") == NULL) {
        fprintf(stderr, "movmeta_floor: %s\n", dlerror());
        return 1;
    }
    int fd = open(argv[2], O_RDONLY);
    if (fd < 0) {
        perror(argv[2]);
        return 1;
    }
    char buf[2048];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    return n < 0;
}
