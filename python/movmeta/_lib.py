"""The C interface of libmovmeta_read (movmeta/read.h), through cffi in ABI mode.
The ranges of the options are read.h's own lines (tests/python/test_read.py
checks that they agree)."""

import ctypes
import os

from cffi import FFI

ffi = FFI()
ffi.cdef(
    """
#define MOVMETA_READ_MAX_BUFFER_BYTES 67108864
#define MOVMETA_READ_MAX_HTTP_TIMEOUT_MS 86400000
#define MOVMETA_READ_MAX_HTTP_RETRIES 100
#define MOVMETA_READ_MAX_HTTP_BLOCK_BYTES 16777216
#define MOVMETA_READ_MAX_HTTP_BLOCKS 64
#define MOVMETA_READ_MAX_HTTP_REDIRECTS 20
#define MOVMETA_READ_MAX_JSON_INDENT 16
typedef struct movmeta_reader movmeta_reader;
typedef struct movmeta_result movmeta_result;
typedef struct movmeta_reader_options {
    uint32_t struct_size;
    const char *filter_path;
    int32_t extended;
    uint32_t buffer_bytes;
    uint32_t http_timeout_ms;
    uint32_t http_retries;
    uint32_t http_block_bytes;
    uint32_t http_blocks;
    uint32_t http_max_redirects;
    uint64_t max_bytes;
    uint64_t max_properties;
    uint64_t max_chars;
    int32_t utf8_guess;
} movmeta_reader_options;
void movmeta_reader_options_init(movmeta_reader_options *options);
movmeta_reader *movmeta_reader_open(const movmeta_reader_options *options, char *error, size_t error_size);
void movmeta_reader_close(movmeta_reader *reader);
const char *movmeta_reader_filter_path(const movmeta_reader *reader);
const movmeta_result *movmeta_read_path(movmeta_reader *reader, const char *path);
const movmeta_result *movmeta_read_url(movmeta_reader *reader, const char *url);
int movmeta_read_has_http(void);
const char *movmeta_read_jsonl(movmeta_reader *reader, const char *sources, size_t count, size_t *length);
typedef int64_t (*movmeta_read_at_fn)(void *user, int64_t offset, void *buf, size_t count);
const movmeta_result *movmeta_read_callbacks(movmeta_reader *reader, const char *name, int64_t size,
                                             movmeta_read_at_fn read_at, void *user);
void movmeta_read_error_message(movmeta_reader *reader, const char *message);
int movmeta_result_status(const movmeta_result *result);
const char *movmeta_result_json(const movmeta_result *result, int indent);
"""
)

_HERE = os.path.dirname(os.path.abspath(__file__))


def _load():
    # The filter beside this package imports libhalvet.so by name: loading
    # the package's copy first makes it the one the filter gets, wherever
    # the package was installed.
    halvet = os.path.join(_HERE, "libhalvet.so")
    if os.path.exists(halvet):
        ctypes.CDLL(halvet, mode=ctypes.RTLD_GLOBAL)
    return ffi.dlopen(os.path.join(_HERE, "libmovmeta_read.so"))


lib = _load()
