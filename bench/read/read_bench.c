/* Files per second of the read library in one thread, every file of a list
 * (one path a line) read by one reader, each figure the best of several
 * passes (the first warms the page cache), all in one run so that they can
 * be set side by side:
 *   syscalls      the system calls a host cannot avoid per file (open,
 *                 size, one read of 2 KB, close);
 *   syscalls-lib  the system calls the library makes per file: the name is
 *                 examined first (stat), so that no FIFO or device is ever
 *                 opened, then open, fstat, as many preads of 2 KB as the
 *                 library's read of the same file in memory made, close;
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
    int reads;  /* read_at calls of the last read */
};

static int64_t MemoryReadAt(void *user, int64_t offset, void *buf, size_t count) {
    struct Memory *m = user;
    ++m->reads;
    if (offset >= m->size) return 0;
    const int64_t left = m->size - offset;
    const size_t n = (int64_t)count < left ? count : (size_t)left;
    memcpy(buf, m->bytes + offset, n);
    return (int64_t)n;
}

/* The whole file in memory; size -1 when it cannot be read. */
static struct Memory Load(const char *path) {
    struct Memory m = {NULL, -1, 0};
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
    /* How many reads the library makes of each file: one read of it in
     * memory counts them. */
    int *reads = calloc(count, sizeof *reads);
    size_t total_reads = 0;
    for (size_t i = 0; i < count; ++i) {
        files[i] = Load(paths[i]);
        movmeta_read_callbacks(r, paths[i], files[i].size, MemoryReadAt, &files[i]);
        reads[i] = files[i].reads;
        total_reads += (size_t)reads[i];
    }
    char buf[2048];
    double best_io = 1e30, best_lib_io = 1e30;
    for (int p = 0; p < passes; ++p) {
        double t0 = Now();
        for (size_t i = 0; i < count; ++i) {
            const int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, buf, sizeof buf, 0) < 0) perror(paths[i]);
            if (fd >= 0) close(fd);
        }
        double t = Now() - t0;
        if (t < best_io) best_io = t;
        t0 = Now();
        for (size_t i = 0; i < count; ++i) {
            struct stat st;
            if (stat(paths[i], &st) != 0) perror(paths[i]);
            const int fd = open(paths[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd < 0 || fstat(fd, &st) != 0) perror(paths[i]);
            for (int k = 0; k < reads[i]; ++k)
                if (pread(fd, buf, sizeof buf, (off_t)k * 2048) < 0) perror(paths[i]);
            if (fd >= 0) close(fd);
        }
        t = Now() - t0;
        if (t < best_lib_io) best_lib_io = t;
    }
    Report("syscalls", count, best_io, "open, fstat, pread 2 KB, close");
    char lib_note[128];
    snprintf(lib_note, sizeof lib_note, "stat, open, fstat, %.2f preads of 2 KB, close", (double)total_reads / (double)count);
    Report("syscalls-lib", count, best_lib_io, lib_note);
    for (int mode = 0; mode < 3; ++mode) {
        double best = 1e30;
        size_t props = 0, errors = 0, bytes = 0;
        for (int p = 0; p < passes; ++p) {
            props = errors = bytes = 0;
            const double t0 = Now();
            for (size_t i = 0; i < count; ++i) {
                const movmeta_result *res =
                    mode == 0 ? movmeta_read_callbacks(r, paths[i], files[i].size, MemoryReadAt, &files[i])
                              : movmeta_read_path(r, paths[i]);
                props += movmeta_result_count(res);
                errors += movmeta_result_status(res) != MOVMETA_STATUS_OK;
                if (mode == 2) bytes += strlen(movmeta_result_json(res, -1));
            }
            const double t = Now() - t0;
            if (t < best) best = t;
        }
        char note[128];
        snprintf(note, sizeof note, "%zu properties, %zu errors%s", props, errors, mode == 2 ? ", JSON made" : "");
        Report(mode == 0 ? "memory" : mode == 1 ? "read" : "read+json", count, best, note);
        (void)bytes;
    }
    movmeta_reader_close(r);
    return 0;
}
