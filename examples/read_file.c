/* The properties of movie files through the read-a-file library:
 *   read_file [--filter PATH] FILE-OR-URL...
 * Prints "name: value" per property ("name[lang]" when a language is known),
 * or the error; exits 1 when some file had an error. */
#include <stdio.h>
#include <string.h>

#include <movmeta/read.h>

int main(int argc, char **argv) {
    movmeta_reader_options options;
    movmeta_reader_options_init(&options);
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--filter") == 0) {
        options.filter_path = argv[2];
        first = 3;
    }
    char why[512];
    movmeta_reader *reader = movmeta_reader_open(&options, why, sizeof why);
    if (reader == NULL) {
        fprintf(stderr, "read_file: %s\n", why);
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        const movmeta_result *r = movmeta_read_source(reader, argv[i]);
        for (size_t k = 0; k < movmeta_result_count(r); ++k) {
            movmeta_property p;
            movmeta_result_property(r, k, &p);
            printf(p.language ? "%s[%s]: %s\n" : "%s%.0s: %s\n", p.name, p.language ? p.language : "", p.value);
        }
        if (movmeta_result_status(r) != MOVMETA_STATUS_OK) {
            fprintf(stderr, "read_file: %s: %s\n", argv[i], movmeta_result_message(r));
            status = 1;
        }
    }
    movmeta_reader_close(reader);
    return status;
}
