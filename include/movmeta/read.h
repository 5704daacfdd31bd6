/*
 * movmeta/read.h: the properties of a movie file in one call.
 *
 * This library (libmovmeta_read.so / movmeta_read.dll, or the static
 * libmovmeta_read.a) is a complete host of the movmeta filter: it loads the
 * filter, identifies each file from its first bytes, drives the filter's
 * protocol with the 64-bit file routines over a file object that refuses
 * positions past the end, and hands back every property in UTF-8 and the
 * file's document (the tool's --json document), typed: values by path
 * ("tags.title", "video.codec"), tracks and chapters, every node in order.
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
 *   movmeta_value v;
 *   if (movmeta_result_get(res, "tags.title", &v) == 1) printf("title: %s\n", v.text);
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

/* The version this header belongs to, the project's: MOVMETA_VERSION_MAJOR,
 * MOVMETA_VERSION_MINOR, MOVMETA_VERSION_PATCH, MOVMETA_VERSION ("1.0.0")
 * and MOVMETA_VERSION_NUMBER (major * 1000000 + minor * 1000 + patch). The
 * build writes movmeta/version.h from its CMakeLists.txt and installs it
 * beside this header; in a build folder it lies in generated/. */
#include "movmeta/version.h"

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
    /* The filter library to load. NULL (the default): the first of
     *   1. the file the environment variable MOVMETA_FILTER_LIBRARY names,
     *      when it is set and not empty (it alone: a missing file is an
     *      error, not passed over);
     *   2. libmovmeta.so (movmeta.dll) beside this library: in the folder
     *      that holds libmovmeta_read.so.1 or movmeta_read.dll, or, for the
     *      static library, the program linking it;
     *   3. beside the program, then in its prefix's library folder: the
     *      program's folder followed by the path from the installed bin to
     *      lib (../lib), as the movmeta tool looks.
     * No absolute path is compiled in: an installed prefix may be moved.
     * movmeta_read_default_filter() gives the file this search finds. */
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
 * for people of at most error_size bytes (NUL included) there: the program
 * was built against a read.h of another major version than the library's
 * (the message names both versions), the filter was not found, could not be
 * loaded, is not a movmeta filter, options is not a record of this library
 * (struct_size), or a member is outside its range ("http_retries: 4294967295
 * is outside its range, 0 to 100").
 *
 * movmeta_reader_open is a macro: it passes the version of the read.h the
 * program is compiled with (MOVMETA_VERSION_NUMBER) to
 * movmeta_reader_open_version, which refuses another major version. The
 * function movmeta_reader_open itself (called by programs built before the
 * check, and by bindings that load the library by name) stands for a
 * caller of version 1.0.0.
 */
MOVMETA_READ_API movmeta_reader *movmeta_reader_open_version(uint32_t header_version,
                                                             const movmeta_reader_options *options, char *error,
                                                             size_t error_size);
MOVMETA_READ_API movmeta_reader *movmeta_reader_open(const movmeta_reader_options *options, char *error,
                                                     size_t error_size);
#define movmeta_reader_open(options, error, error_size) \
    movmeta_reader_open_version(MOVMETA_VERSION_NUMBER, (options), (error), (error_size))

/* Frees the reader and every result it gave. NULL does nothing, and so does
 * a reader that is reading (a call from its own read_at, or from another
 * thread while it reads): close it once the read has returned. */
MOVMETA_READ_API void movmeta_reader_close(movmeta_reader *reader);

/* The path of the filter library the reader loaded. */
MOVMETA_READ_API const char *movmeta_reader_filter_path(const movmeta_reader *reader);

/* The filter a reader loads when filter_path is NULL: the file the search
 * described at filter_path finds (MOVMETA_FILTER_LIBRARY's value, when it
 * is set, whether or not the file exists), "" when no place holds one. The
 * string is the calling thread's, valid until its next call. */
MOVMETA_READ_API const char *movmeta_read_default_filter(void);

/* The version of this library, "major.minor.patch" ("1.0.0"): the movmeta
 * project's, which the tool's --version shows too. A program compares it
 * with MOVMETA_VERSION, the version of the header it was built with. */
MOVMETA_READ_API const char *movmeta_version(void);

/* The same (its name before movmeta_version). */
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

/* ---- The document ---------------------------------------------------------- */

/*
 * Each result has its document: the file's facts at the top ("file",
 * "status", "format", "size", "duration", ...), its metadata by name under
 * "tags", one object per track under "tracks", its "chapters" and
 * "covers" (docs/properties.md lists every name; docs/document.schema.json
 * is its schema). In this interface the document always ends with the
 * "properties" list, the properties above as `movmeta --json --properties`
 * writes them; the tool leaves it out unless asked, and so does
 * movmeta_read_documents without MOVMETA_DOCUMENT_PROPERTIES. Like the
 * property accessors, the functions below give nothing (0, NULL) for the
 * result of a reader that is reading.
 */

/*
 * The result's document as the JSON that `movmeta --json --properties FILE`
 * prints for the same file and options (without its final newline), UTF-8:
 * indented by indent spaces per level, all on one line when indent is
 * negative (as `movmeta --jsonl --properties`). The string belongs to the
 * result; the next call of this function on the same result replaces it.
 * indent is at most MOVMETA_READ_MAX_JSON_INDENT: a larger one gives NULL.
 */
MOVMETA_READ_API const char *movmeta_result_json(const movmeta_result *result, int indent);

/* What a node of the document is. */
typedef enum movmeta_node_kind {
    MOVMETA_NODE_OBJECT = 0,  /* an object: its members follow, each with its key, then its END */
    MOVMETA_NODE_ARRAY = 1,   /* an array: its elements follow (no keys), then its END */
    MOVMETA_NODE_END = 2,     /* the end of the object or array opened before */
    MOVMETA_NODE_TEXT = 3,    /* a text (dates too: ISO 8601 UTC, "2024-05-01T10:34:56Z") */
    MOVMETA_NODE_INTEGER = 4, /* a whole number */
    MOVMETA_NODE_REAL = 5,    /* a real number (seconds for durations) */
    MOVMETA_NODE_BOOL = 6,    /* true or false */
    MOVMETA_NODE_NULL = 7     /* null */
} movmeta_node_kind;

/* One value of the document. Its strings belong to what gave it (the
 * result, or the movmeta_documents). */
typedef struct movmeta_value {
    movmeta_node_kind kind;
    const char *text; /* TEXT: the text, UTF-8 (bytes that were not are U+FFFD, as in the JSON); else "" */
    size_t size;      /* TEXT: the text's length in bytes; OBJECT, ARRAY: the number of members; else 0 */
    int64_t integer;  /* INTEGER: the number; BOOL: 1 for true, 0 for false; else 0 */
    double real;      /* REAL: the number; INTEGER: the number as a double; else 0 */
    /* The nodes from this one to its END, both included (1 for a scalar and
     * for END): the node after it is at index + span. */
    size_t span;
} movmeta_value;

/* One node of the document, in document order (a pre-order walk). */
typedef struct movmeta_node {
    uint32_t depth;  /* 0 for the document's own object and its END */
    const char *key; /* a member's name; "" for an array's element, the root and END */
    size_t key_size; /* its length in bytes */
    movmeta_value value;
} movmeta_node;

/* sizeof(movmeta_node) and sizeof(movmeta_document_field_row) in this library,
 * for a binding that lays the records out itself. */
MOVMETA_READ_API size_t movmeta_node_size(void);
MOVMETA_READ_API size_t movmeta_document_field_row_size(void);

/*
 * Looks a value up by its path: "duration", "tags.title",
 * "tags.com.apple.iTunes:ASIN" (after "tags." the rest is the tag's name,
 * dots and all), "tracks.0.codec", "chapters.2.title", "video.codec" and
 * "audio.channels" (the first video or audio track), and "title" for
 * "tags.title" when the top holds no member of that name. Names are
 * matched without regard to ASCII case. 1 and *value filled when the
 * document holds the value (a null too); 0 when it does not, or for a NULL
 * argument (*value untouched).
 */
MOVMETA_READ_API int movmeta_result_get(const movmeta_result *result, const char *path, movmeta_value *value);

/* The number of tracks (the elements of "tracks"), 0 when there are none. */
MOVMETA_READ_API size_t movmeta_result_track_count(const movmeta_result *result);
/* The member named path of track index (0 to count - 1): "codec", "width",
 * "tags.title", as movmeta_result_get("tracks.<index>.<path>"); 0 for an
 * index out of range or a member the track lacks (*value untouched). */
MOVMETA_READ_API int movmeta_result_track_get(const movmeta_result *result, size_t index, const char *path,
                                              movmeta_value *value);
/* The same for the chapters ("start", "end", "title"). */
MOVMETA_READ_API size_t movmeta_result_chapter_count(const movmeta_result *result);
MOVMETA_READ_API int movmeta_result_chapter_get(const movmeta_result *result, size_t index, const char *path,
                                                movmeta_value *value);

/* The number of nodes of the document, its root's END included. */
MOVMETA_READ_API size_t movmeta_result_node_count(const movmeta_result *result);
/* Fills *node with node index (0 to count - 1): 1. 0 for an index out of
 * range (*node untouched). */
MOVMETA_READ_API int movmeta_result_node(const movmeta_result *result, size_t index, movmeta_node *node);
/* Every node at once: node_count of them (*node_count, when not NULL). The
 * array belongs to the result, valid until the reader's next read. NULL
 * (and a count of 0) for NULL, or the result of a reader that is reading. */
MOVMETA_READ_API const movmeta_node *movmeta_result_nodes(const movmeta_result *result, size_t *node_count);

/*
 * The documents of many sources, typed, in one call: what a binding makes
 * its own objects of. movmeta_read_documents reads count sources, each as
 * movmeta_read_source (sources as for movmeta_read_jsonl: "a.mp4\0b.mov\0"),
 * and returns their documents one after another as one array of nodes:
 * each document a root OBJECT of depth 0, its members, and its END. With
 * MOVMETA_DOCUMENT_PROPERTIES in flags each ends with its "properties"
 * list; without, each is the tool's `--json` document. The returned
 * documents belong to the caller, whatever the reader does next: free them
 * with movmeta_documents_free, from any thread. NULL for a NULL reader, a
 * NULL sources with count above 0, an unknown flag or no memory. A reader
 * already reading gives the refusal's document for each source. The last
 * source's result is the reader's result, as after movmeta_read_source.
 */
#define MOVMETA_DOCUMENT_PROPERTIES 1u
typedef struct movmeta_documents movmeta_documents;
MOVMETA_READ_API movmeta_documents *movmeta_read_documents(movmeta_reader *reader, const char *sources, size_t count,
                                                           uint32_t flags);
/* Their nodes: *node_count (when not NULL) of them, in one array that
 * belongs to documents. */
MOVMETA_READ_API const movmeta_node *movmeta_documents_nodes(const movmeta_documents *documents, size_t *node_count);
/* Frees them; NULL does nothing. */
MOVMETA_READ_API void movmeta_documents_free(movmeta_documents *documents);

/* ---- The catalogue of the document's names -------------------------------- */

/*
 * One name of the document: what it is, its type and unit. The same table
 * that docs/properties.md and `movmeta --list-fields` show, so that a
 * binding types its tables from it. Tags have no row each (their names come
 * from the file): the rows "tags" of the file and of a track stand for them.
 */
typedef struct movmeta_document_field_row {
    /* Its name within its scope: "duration", "error.kind" (a member of the
     * file's "error"), "codec" (of a track: "tracks.0.codec"), "title" (of
     * a chapter). */
    const char *name;
    const char *scope; /* where it lies: "file", "track", "chapter" or "cover" */
    /* Its values: "text", "integer", "real", "date" (a text in ISO 8601
     * UTC), "texts" (an array of texts), "array" (of objects) or "object". */
    const char *type;
    const char *unit; /* "s", "bytes", "bit/s", "Hz", ...; "" for none */
    const char *what; /* for people */
} movmeta_document_field_row;

/* The number of names in the catalogue. */
MOVMETA_READ_API size_t movmeta_document_field_count(void);
/* Fills *field with row index (0 to count - 1): 1. 0 for an index out of
 * range (*field untouched). Its strings are the library's, valid for good. */
MOVMETA_READ_API int movmeta_document_field(size_t index, movmeta_document_field_row *field);

#ifdef __cplusplus
}
#endif

#endif /* MOVMETA_READ_H */
