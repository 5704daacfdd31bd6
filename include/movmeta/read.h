/*
 * movmeta/read.h: the properties of a movie file in one call.
 *
 * This library (libmovmeta_read.so / movmeta_read.dll, or the static
 * libmovmeta_read.a) is a complete host of the movmeta filter: it loads the
 * filter, identifies each file from its first bytes, drives the filter's
 * protocol with the 64-bit file routines over a file object that refuses
 * positions past the end, and hands back every property in UTF-8.
 *
 *   movmeta_reader_options o;
 *   movmeta_reader_options_init(&o);
 *   char why[256];
 *   movmeta_reader *r = movmeta_reader_open(&o, why, sizeof why);
 *   if (r == NULL) { fprintf(stderr, "%s\n", why); return 1; }
 *   const movmeta_result *res = movmeta_read_source(r, "movie.mp4");
 *   for (size_t i = 0; i < movmeta_result_count(res); ++i) {
 *       movmeta_property p;
 *       movmeta_result_property(res, i, &p);
 *       printf("%s: %s\n", p.name, p.value);
 *   }
 *   movmeta_reader_close(r);
 *
 * Threads: a reader and its results belong to one thread at a time. Any
 * number of readers may work at once in as many threads; the library keeps
 * no state of its own between readers. The filter's options (buffer size,
 * extended mode) are process-wide in its option library: readers that ask
 * for different values take turns while they open a file, readers that ask
 * for the same values never wait for each other. A program that uses readers
 * leaves options 112 and 113 to them: it does not set them itself
 * (UTSetGlobalOption), as the readers keep track of what they set.
 *
 * A reader reads one source at a time. A read call of a reader that is
 * already reading (from its own read_at, or from another thread) reads
 * nothing and gives a result of its own: status MOVMETA_STATUS_ERROR, kind
 * MOVMETA_ERROR_UNREADABLE, the message "the reader is already reading ...";
 * the read under way goes on unharmed. Such a result belongs to the calling
 * thread, valid until that thread's next refused call. Meanwhile the
 * reader's own result is being replaced: movmeta_result_property gives
 * none of it (0) and movmeta_result_json gives the refusal's document. A
 * result stays valid until the reader's next read only: a thread that reads
 * a result while another starts a read with the same reader may meet the
 * other's file. A read_at may read with any other reader, whatever its
 * options.
 *
 * Strings: every string passed in or handed back is UTF-8 and NUL-terminated.
 * Strings handed back belong to the reader or result they came from.
 */
#ifndef MOVMETA_READ_H
#define MOVMETA_READ_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(MOVMETA_READ_SHARED)
#if defined(MOVMETA_READ_BUILDING)
#define MOVMETA_READ_API __declspec(dllexport)
#else
#define MOVMETA_READ_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MOVMETA_READ_API __attribute__((visibility("default")))
#else
#define MOVMETA_READ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Opening a reader ---------------------------------------------------- */

typedef struct movmeta_reader movmeta_reader;
typedef struct movmeta_result movmeta_result;

/*
 * The range of each option of movmeta_reader_options. movmeta_reader_open
 * refuses a value outside its range (NULL, and a message that names the
 * option and its range), so that no value can make a reader crash, spin or
 * take gigabytes: 0 is each HTTP member's default (or no retry, no
 * redirect), and the largest value is the one below. The movmeta tool and
 * the Python package take the same ranges. (Plain integers: bindings that
 * read these lines, such as cffi, take no suffixes.)
 */
#define MOVMETA_READ_MAX_BUFFER_BYTES 67108864     /* buffer_bytes: 64 MiB (--buffer-kb 65536) */
#define MOVMETA_READ_MAX_HTTP_TIMEOUT_MS 86400000  /* http_timeout_ms: one day */
#define MOVMETA_READ_MAX_HTTP_RETRIES 100          /* http_retries */
#define MOVMETA_READ_MAX_HTTP_BLOCK_BYTES 16777216 /* http_block_bytes: 16 MiB */
#define MOVMETA_READ_MAX_HTTP_BLOCKS 64            /* http_blocks: with the largest blocks, 1 GiB of cache */
#define MOVMETA_READ_MAX_HTTP_REDIRECTS 20         /* http_max_redirects */
#define MOVMETA_READ_MAX_JSON_INDENT 16            /* movmeta_result_json's indent */

/*
 * The default of each option, as movmeta_reader_options_init sets it. The
 * movmeta tool's defaults are the same, so that its documents and the
 * library's agree.
 */
#define MOVMETA_READ_DEFAULT_HTTP_TIMEOUT_MS 10000 /* one request, connecting included */
#define MOVMETA_READ_DEFAULT_HTTP_RETRIES 2
#define MOVMETA_READ_DEFAULT_HTTP_BLOCK_BYTES 65536
#define MOVMETA_READ_DEFAULT_HTTP_BLOCKS 4
#define MOVMETA_READ_DEFAULT_HTTP_REDIRECTS 5
#define MOVMETA_READ_DEFAULT_MAX_BYTES 268435456    /* bytes read from a source: 256 MiB */
#define MOVMETA_READ_DEFAULT_MAX_PROPERTIES 1000000 /* properties taken from a source */
#define MOVMETA_READ_DEFAULT_MAX_CHARS 16777216     /* characters of text taken: 16 MiB */

/*
 * How a reader works. Always fill it with movmeta_reader_options_init first,
 * then change the members you need: members added later keep their defaults.
 */
typedef struct movmeta_reader_options {
    /* sizeof(movmeta_reader_options), set by movmeta_reader_options_init. */
    uint32_t struct_size;
    /* The filter library to load. NULL (the default): the filter next to this
     * library (the folder that holds libmovmeta_read.so or movmeta_read.dll,
     * or the program linking the static library), else the installed one
     * (movmeta_read_default_filter()). */
    const char *filter_path;
    /* 1 (the default): the filter's extended mode (global option 113), as the
     * movmeta tool reads: technical properties, more items, languages and
     * real values. 0: the base mode only. No other value. */
    int32_t extended;
    /* The filter's read buffer in bytes (global option 112, in whole
     * kilobytes: rounded up to a multiple of 1024), 0 to
     * MOVMETA_READ_MAX_BUFFER_BYTES. 0 (the default): the filter's own, 2 KB
     * (MOVMETA_DEFAULT_BUFFER_KB of movmeta/abi.h). */
    uint32_t buffer_bytes;
    /* HTTP: the longest one request may take, connecting included, in
     * milliseconds, 0 to MOVMETA_READ_MAX_HTTP_TIMEOUT_MS. 0: the default,
     * MOVMETA_READ_DEFAULT_HTTP_TIMEOUT_MS. */
    uint32_t http_timeout_ms;
    /* HTTP: how many times a request that failed on the way (timeout, dropped
     * connection, short body, a 5xx answer) is sent again, 0 to
     * MOVMETA_READ_MAX_HTTP_RETRIES. Default MOVMETA_READ_DEFAULT_HTTP_RETRIES. */
    uint32_t http_retries;
    /* HTTP: the bytes one range request asks for (the cache's block size),
     * rounded up to a multiple of 4096, 0 to MOVMETA_READ_MAX_HTTP_BLOCK_BYTES.
     * 0: the default, MOVMETA_READ_DEFAULT_HTTP_BLOCK_BYTES. */
    uint32_t http_block_bytes;
    /* HTTP: how many blocks the reader keeps, 0 to
     * MOVMETA_READ_MAX_HTTP_BLOCKS. 0: the default, MOVMETA_READ_DEFAULT_HTTP_BLOCKS. */
    uint32_t http_blocks;
    /* HTTP: how many redirects are followed (to the same scheme only: an
     * http:// URL never goes to https:// or back), 0 to
     * MOVMETA_READ_MAX_HTTP_REDIRECTS. Default
     * MOVMETA_READ_DEFAULT_HTTP_REDIRECTS; 0 refuses any redirect. */
    uint32_t http_max_redirects;
    /* Limits per file, against hostile files, with the movmeta tool's
     * defaults (MOVMETA_READ_DEFAULT_MAX_*): max_bytes, bytes read from the
     * source; max_properties, properties taken; max_chars, characters of one
     * property. 0: no limit; any other value is a limit. A
     * read that reaches one ends with status MOVMETA_STATUS_LIMIT, the
     * properties before it kept; its message is the tool's ("stopped after 3
     * properties (--max-properties)"). */
    uint64_t max_bytes;
    uint64_t max_properties;
    uint64_t max_chars;
    /* 1 (the default): Macintosh text whose bytes are well-formed UTF-8 with
     * characters beyond ASCII (muxers write UTF-8 under a Macintosh
     * language) is taken as UTF-8, as the movmeta tool shows it. 0: all
     * Macintosh text is decoded as Mac OS Roman (the tool's --no-utf8-guess).
     * No other value. */
    int32_t utf8_guess;
} movmeta_reader_options;

/* Fills *options with the defaults described above. */
MOVMETA_READ_API void movmeta_reader_options_init(movmeta_reader_options *options);

/*
 * Loads the filter and makes a reader. options may be NULL (the defaults).
 * On failure it returns NULL and, when error is not NULL, writes a message
 * for people of at most error_size bytes (NUL included) there: the filter
 * was not found, could not be loaded, is not a movmeta filter, options is
 * not a record of this library (struct_size), or a member is outside its
 * range ("http_retries: 4294967295 is outside its range, 0 to 100").
 */
MOVMETA_READ_API movmeta_reader *movmeta_reader_open(const movmeta_reader_options *options, char *error,
                                                     size_t error_size);

/* Frees the reader and every result it gave. NULL does nothing, and so does
 * a reader that is reading (a call from its own read_at, or from another
 * thread while it reads): close it once the read has returned. */
MOVMETA_READ_API void movmeta_reader_close(movmeta_reader *reader);

/* The path of the filter library the reader loaded. */
MOVMETA_READ_API const char *movmeta_reader_filter_path(const movmeta_reader *reader);

/* Where a reader looks for the filter when filter_path is NULL and none lies
 * next to this library: the installed library folder, compiled in. */
MOVMETA_READ_API const char *movmeta_read_default_filter(void);

/* The version of this library, "major.minor.patch" ("1.0.0"): the movmeta
 * project's, which the tool's --version shows too. */
MOVMETA_READ_API const char *movmeta_read_version(void);

/* The same version as one number that grows with each version: major *
 * 1000000 + minor * 1000 + patch (1000000 for 1.0.0). */
MOVMETA_READ_API uint32_t movmeta_read_version_number(void);

/* sizeof(movmeta_reader_options) in this library: a binding that lays out
 * the record itself (rather than compiling this header) checks its own size
 * against it before it makes a reader. */
MOVMETA_READ_API size_t movmeta_reader_options_size(void);

/* ---- Reading ------------------------------------------------------------- */

/*
 * Each read function returns the result of one source. The result belongs to
 * the reader: it stays valid until the reader's next read or its close. A
 * read never fails to give a result (NULL only for a NULL reader or a NULL
 * source): what went wrong is its status (a reader already reading: see
 * Threads above).
 */

/* Reads the file at path. */
MOVMETA_READ_API const movmeta_result *movmeta_read_path(movmeta_reader *reader, const char *path);

/* Reads an http:// or https:// URL with range requests (HTTP/1.1, one
 * connection per reader, kept open from request to request). */
MOVMETA_READ_API const movmeta_result *movmeta_read_url(movmeta_reader *reader, const char *url);

/* movmeta_read_url for a source that starts with http:// or https:// (any
 * case), movmeta_read_path for anything else. */
MOVMETA_READ_API const movmeta_result *movmeta_read_source(movmeta_reader *reader, const char *source);

/* 1 when this build reads URLs (it was built with libcurl), 0 when
 * movmeta_read_url always answers "unreadable". */
MOVMETA_READ_API int movmeta_read_has_http(void);

/*
 * A byte source of the caller's: read_at stores at most count bytes of the
 * source, from offset on, at buf, and returns how many it stored (fewer only
 * at the end of the source), or -1 when the bytes cannot be read (a message
 * may be left with movmeta_read_error_message). The library asks only for
 * offsets from 0 to size and never for bytes past size. The first -1, or 0
 * before size, ends the source: the result is an error with that reason
 * ("read error at offset N: ...", "the file shrank while it was read"), and
 * read_at is not called again for it.
 */
typedef int64_t (*movmeta_read_at_fn)(void *user, int64_t offset, void *buf, size_t count);

/* Reads a byte source of size bytes. name is what the result's "file"
 * member holds (NULL: ""). */
MOVMETA_READ_API const movmeta_result *movmeta_read_callbacks(movmeta_reader *reader, const char *name, int64_t size,
                                                              movmeta_read_at_fn read_at, void *user);

/* From inside read_at: the reason of the failure about to be returned (-1),
 * copied; it becomes the result's message ("read error: <message>"). */
MOVMETA_READ_API void movmeta_read_error_message(movmeta_reader *reader, const char *message);

/*
 * Reads count sources, each as movmeta_read_source, and returns their JSON
 * documents (as movmeta_result_json with indent -1) one per line, in the
 * order given, joined by newlines, without a newline at the end ("" for
 * count 0); *length, when not NULL, receives the string's length. sources
 * holds the count sources one after another, each ended by its NUL:
 * "a.mp4\0b.mov\0". One call for many files: an interpreter that releases
 * its lock around each call crosses it once per batch. The string belongs to
 * the reader, valid until its next read; the last source's result is the
 * reader's result, as after movmeta_read_source. NULL for a NULL reader, or
 * a NULL sources with count above 0. A reader already reading gives the
 * refusal's document for each source, in a string of the calling thread's
 * (valid until its next refused call).
 */
MOVMETA_READ_API const char *movmeta_read_jsonl(movmeta_reader *reader, const char *sources, size_t count,
                                                size_t *length);

/* ---- Results --------------------------------------------------------------- */

/* How a read ended. */
typedef enum movmeta_status {
    MOVMETA_STATUS_OK = 0,    /* "ok": every property of the file was read */
    MOVMETA_STATUS_ERROR = 1, /* "error": see the error kind; properties read before it are kept */
    MOVMETA_STATUS_LIMIT = 2  /* "limit": a limit of the options stopped the read; properties before it kept */
} movmeta_status;

/* What went wrong; the names are those of the JSON document's error.kind. */
typedef enum movmeta_error_kind {
    MOVMETA_ERROR_NONE = 0,        /* "none": status ok */
    MOVMETA_ERROR_MISSING = 1,     /* "missing": no such file (HTTP 404 and 410 too) */
    MOVMETA_ERROR_UNREADABLE = 2,  /* "unreadable": cannot be opened or read, or a read failed on the
                                      way (every other HTTP failure) */
    MOVMETA_ERROR_NOT_A_MOVIE = 3, /* "not-a-movie": no QuickTime, MPEG-4 or MPEG-7 layout */
    MOVMETA_ERROR_UNSUPPORTED = 4, /* "unsupported": the filter does not read this file id */
    MOVMETA_ERROR_FILTER = 5,      /* "filter": the filter reported an error (see the code) */
    MOVMETA_ERROR_LIMIT = 6,       /* "limit": status MOVMETA_STATUS_LIMIT */
    MOVMETA_ERROR_NO_MEMORY = 7    /* "out-of-memory": an allocation failed while the file was read */
} movmeta_error_kind;

MOVMETA_READ_API movmeta_status movmeta_result_status(const movmeta_result *result);
MOVMETA_READ_API movmeta_error_kind movmeta_result_error_kind(const movmeta_result *result);
/* MOVMETA_ERROR_FILTER: the filter's status (abi.h: 9 bad file, 31 I/O, ...); else 0. */
MOVMETA_READ_API uint32_t movmeta_result_error_code(const movmeta_result *result);
/* What went wrong, for people; "" when the status is ok. */
MOVMETA_READ_API const char *movmeta_result_message(const movmeta_result *result);
/* The path, URL or name the read was given, a URL's password shown as ***
 * (http://user:***@host/...), as in the JSON document and the message. */
MOVMETA_READ_API const char *movmeta_result_source(const movmeta_result *result);
/* The filter's format name ("MPEG-4 File"); "" before identification. */
MOVMETA_READ_API const char *movmeta_result_format(const movmeta_result *result);
/* The file id (1705, 1724, 1725); 0 before identification. */
MOVMETA_READ_API uint32_t movmeta_result_file_id(const movmeta_result *result);
/* The number of properties, in the order the filter emitted them. */
MOVMETA_READ_API size_t movmeta_result_count(const movmeta_result *result);

/* The kind of a property's value. */
typedef enum movmeta_value_kind {
    MOVMETA_KIND_TEXT = 0,   /* a text */
    MOVMETA_KIND_NUMBER = 1, /* an unsigned 32-bit integer: number */
    MOVMETA_KIND_DATE = 2,   /* a date: days since 1904-01-01 00:00 UTC */
    MOVMETA_KIND_REAL = 3    /* extended mode: a real number: real (seconds for durations) */
} movmeta_value_kind;

/* One property. Its strings belong to the result. */
typedef struct movmeta_property {
    uint32_t id;      /* the filter's property id (movmeta/properties.h) */
    const char *name; /* its name: "title", "creation_date", "property_<id>" for an unknown id */
    movmeta_value_kind kind;
    /* The value as text: the text itself; the number in decimal; the date in
     * ISO 8601 UTC ("2024-05-01T12:00:00Z", "" for a day count with no date);
     * the real in its shortest decimal form ("" for NaN and infinities). */
    const char *value;
    /* Its language (extended mode), three lower-case letters ("fra"); NULL
     * when the filter gave none. */
    const char *language;
    uint32_t number; /* MOVMETA_KIND_NUMBER */
    double days;     /* MOVMETA_KIND_DATE */
    double real;     /* MOVMETA_KIND_REAL */
} movmeta_property;

/* Fills *property with property index (0 to count - 1): 1. 0 for an index
 * out of range (*property untouched). */
MOVMETA_READ_API int movmeta_result_property(const movmeta_result *result, size_t index, movmeta_property *property);

/*
 * The result as the JSON document that `movmeta --json FILE` prints for the
 * same file and options (without its final newline), UTF-8: indented by
 * indent spaces per level, all on one line when indent is negative (as
 * `movmeta --jsonl`). The string belongs to the result; the next call of
 * this function on the same result replaces it. indent is at most
 * MOVMETA_READ_MAX_JSON_INDENT: a larger one gives NULL.
 */
MOVMETA_READ_API const char *movmeta_result_json(const movmeta_result *result, int indent);

#ifdef __cplusplus
}
#endif

#endif /* MOVMETA_READ_H */
