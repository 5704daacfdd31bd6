/* Files per second of the read library in one thread, every file of a list
 * (one path a line) read by one reader, each figure the best of several
 * passes (the first warms the page cache), all in one run so that they can
 * be set side by side:
 *   syscalls      the system calls a host cannot avoid per file (open,
 *                 size, one read of 2 KB, close);
 *   syscalls-lib  the system calls the library makes per file of at most
 *                 8 KB (every file of the benchmark's batch): the name is
 *                 examined first (stat), so that no FIFO or device is ever
 *                 opened, then open, fstat, one pread of the head and the
 *                 bytes after it, close;
 *   memory        movmeta_read_callbacks over the files held in memory: the
 *                 library's own work, the system calls left out;
 *   read          movmeta_read_path;
 *   read+json     movmeta_read_path and movmeta_result_json.
 * Prints one line per figure: "<what> <files> files <s> s <files/s> files/s
 * (<per file> us a file, ...)".
 * Usage: read_bench LIST [PASSES] */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <movmeta/read.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct Memory {
    unsigned char *bytes;
    int64_t size;
};

static int64_t MemoryReadAt(void *user, int64_t offset, void *buf, size_t count) {
    const struct Memory *m = user;
    if (offset >= m->size) return 0;
    const int64_t left = m->size - offset;
    const size_t n = (int64_t)count < left ? count : (size_t)left;
    memcpy(buf, m->bytes + offset, n);
    return (int64_t)n;
}

/* The whole file in memory; size -1 when it cannot be read. */
static struct Memory Load(const char *path) {
    struct Memory m = {NULL, -1};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return m;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m.bytes = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
        if (m.bytes != NULL && pread(fd, m.bytes, (size_t)st.st_size, 0) == st.st_size) m.size = st.st_size;
    }
    close(fd);
    return m;
}

static void Report(const char *what, size_t count, double best, const char *note) {
    printf("%s %zu files %.4f s %.0f files/s (%.2f us a file%s%s)\n", what, count, best, (double)count / best,
           best / (double)count * 1e6, note[0] != 0 ? ", " : "", note);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: read_bench LIST [PASSES]\n");
        return 2;
    }
    const int passes = argc > 2 ? atoi(argv[2]) : 5;
    FILE *list = fopen(argv[1], "r");
    if (list == NULL) {
        perror(argv[1]);
        return 2;
    }
    size_t count = 0, cap = 1024;
    char **paths = malloc(cap * sizeof *paths);
    char line[4096];
    while (fgets(line, sizeof line, list) != NULL) {
        line[strcspn(line, "\n")] = 0;
        if (line[0] == 0) continue;
        if (count == cap) paths = realloc(paths, (cap *= 2) * sizeof *paths);
        paths[count++] = strdup(line);
    }
    fclose(list);
    char why[512];
    movmeta_reader *r = movmeta_reader_open(NULL, why, sizeof why);
    if (r == NULL) {
        fprintf(stderr, "read_bench: %s\n", why);
        return 2;
    }
    struct Memory *files = calloc(count, sizeof *files);
    for (size_t i = 0; i < count; ++i) files[i] = Load(paths[i]);
    /* The passes take turns, so that a change in the machine's load touches
     * every figure alike; each figure is its best pass. */
    enum { kSyscalls, kSyscallsLib, kMemory, kRead, kReadJson, kFigures };
    double best[kFigures];
    size_t props[kFigures] = {0}, errors[kFigures] = {0};
    for (int f = 0; f < kFigures; ++f) best[f] = 1e30;
    char buf[8192];
    for (int p = 0; p < passes; ++p) {
        for (int f = 0; f < kFigures; ++f) {
            props[f] = errors[f] = 0;
            const double t0 = Now();
            for (size_t i = 0; i < count; ++i) {
                if (f == kSyscalls) {
                    const int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
                    struct stat st;
                    if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, buf, 2048, 0) < 0) perror(paths[i]);
                    if (fd >= 0) close(fd);
                } else if (f == kSyscallsLib) {
                    struct stat st;
                    if (stat(paths[i], &st) != 0) perror(paths[i]);
                    const int fd = open(paths[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                    if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, buf, sizeof buf, 0) < 0) perror(paths[i]);
                    if (fd >= 0) close(fd);
                } else {
                    const movmeta_result *res =
                        f == kMemory ? movmeta_read_callbacks(r, paths[i], files[i].size, MemoryReadAt, &files[i])
                                     : movmeta_read_path(r, paths[i]);
                    props[f] += movmeta_result_count(res);
                    errors[f] += movmeta_result_status(res) != MOVMETA_STATUS_OK;
                    if (f == kReadJson && strlen(movmeta_result_json(res, -1)) == 0) ++errors[f];
                }
            }
            const double t = Now() - t0;
            if (t < best[f]) best[f] = t;
        }
    }
    Report("syscalls", count, best[kSyscalls], "open, fstat, pread 2 KB, close");
    Report("syscalls-lib", count, best[kSyscallsLib], "stat, open, fstat, pread 8 KB, close");
    const char *names[kFigures] = {"", "", "memory", "read", "read+json"};
    for (int f = kMemory; f < kFigures; ++f) {
        char note[128];
        snprintf(note, sizeof note, "%zu properties, %zu errors%s", props[f], errors[f],
                 f == kReadJson ? ", JSON made" : "");
        Report(names[f], count, best[f], note);
    }
    movmeta_reader_close(r);
    return 0;
}
