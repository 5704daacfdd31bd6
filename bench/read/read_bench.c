/* Files per second of the read library in one thread: every file of a list
 * (one path a line) read by one reader, then the same with the JSON document
 * of each made too, and the system calls a host cannot avoid per file (open,
 * size, one read of 2 KB, close) alone. Prints one line per run: "<what> <files> files <s> s
 * <files/s> files/s". Several passes; the best is printed (the first warms
 * the page cache).
 * Usage: read_bench LIST [PASSES] */
#define _POSIX_C_SOURCE 200809L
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
    double best_io = 1e30;
    for (int p = 0; p < passes; ++p) {
        const double t0 = Now();
        char buf[2048];
        for (size_t i = 0; i < count; ++i) {
            const int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, buf, sizeof buf, 0) < 0) perror(paths[i]);
            if (fd >= 0) close(fd);
        }
        const double t = Now() - t0;
        if (t < best_io) best_io = t;
    }
    printf("syscalls %zu files %.4f s %.0f files/s (open, fstat, pread 2 KB, close)\n", count, best_io,
           (double)count / best_io);
    for (int json = 0; json < 2; ++json) {
        double best = 1e30;
        size_t props = 0, errors = 0, bytes = 0;
        for (int p = 0; p < passes; ++p) {
            props = errors = bytes = 0;
            const double t0 = Now();
            for (size_t i = 0; i < count; ++i) {
                const movmeta_result *res = movmeta_read_path(r, paths[i]);
                props += movmeta_result_count(res);
                errors += movmeta_result_status(res) != MOVMETA_STATUS_OK;
                if (json) bytes += strlen(movmeta_result_json(res, -1));
            }
            const double t = Now() - t0;
            if (t < best) best = t;
        }
        printf("%s %zu files %.4f s %.0f files/s (%zu properties, %zu errors%s)\n",
               json ? "read+json" : "read", count, best, (double)count / best, props, errors,
               json ? ", JSON made" : "");
        (void)bytes;
    }
    movmeta_reader_close(r);
    return 0;
}
