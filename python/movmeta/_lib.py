"""The C interface of libmovmeta_read (movmeta/read.h), through cffi in ABI mode.
The ranges of the options and the members of the records are read.h's own
(tests/python/test_read.py checks that they agree); at import, the library
loaded must be of this package's version and lay out the options record,
the nodes and the catalogue's rows as the cdef below does, else the import
fails."""

import ctypes
import os

from cffi import FFI

from ._version import version as _PACKAGE_VERSION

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
const char *movmeta_read_version(void);
size_t movmeta_reader_options_size(void);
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
typedef enum movmeta_node_kind {
    MOVMETA_NODE_OBJECT = 0, MOVMETA_NODE_ARRAY = 1, MOVMETA_NODE_END = 2, MOVMETA_NODE_TEXT = 3,
    MOVMETA_NODE_INTEGER = 4, MOVMETA_NODE_REAL = 5, MOVMETA_NODE_BOOL = 6, MOVMETA_NODE_NULL = 7
} movmeta_node_kind;
typedef struct movmeta_value {
    movmeta_node_kind kind;
    const char *text;
    size_t size;
    int64_t integer;
    double real;
    size_t span;
} movmeta_value;
typedef struct movmeta_node {
    uint32_t depth;
    const char *key;
    size_t key_size;
    movmeta_value value;
} movmeta_node;
size_t movmeta_node_size(void);
size_t movmeta_document_field_row_size(void);
int movmeta_result_get(const movmeta_result *result, const char *path, movmeta_value *value);
const movmeta_node *movmeta_result_nodes(const movmeta_result *result, size_t *node_count);
#define MOVMETA_DOCUMENT_PROPERTIES 1
typedef struct movmeta_documents movmeta_documents;
movmeta_documents *movmeta_read_documents(movmeta_reader *reader, const char *sources, size_t count, uint32_t flags);
const movmeta_node *movmeta_documents_nodes(const movmeta_documents *documents, size_t *node_count);
void movmeta_documents_free(movmeta_documents *documents);
typedef struct movmeta_document_field_row {
    const char *name;
    const char *scope;
    const char *type;
    const char *unit;
    const char *what;
} movmeta_document_field_row;
size_t movmeta_document_field_count(void);
int movmeta_document_field(size_t index, movmeta_document_field_row *field);
"""
)

_HERE = os.path.dirname(os.path.abspath(__file__))


def _load():
    # The filter beside this package imports libhalvet.so.1 by name: loading
    # the package's copy first makes it the one the filter gets, wherever
    # the package was installed.
    halvet = os.path.join(_HERE, "libhalvet.so.1")
    if os.path.exists(halvet):
        ctypes.CDLL(halvet, mode=ctypes.RTLD_GLOBAL)
    return ffi.dlopen(os.path.join(_HERE, "libmovmeta_read.so.1"))


def _check(lib):
    """The library's version, once it has been found to be this package's,
    with an options record of the cdef's size: a library of another version
    would take the options record in another layout."""
    where = os.path.join(_HERE, "libmovmeta_read.so")
    try:
        version = ffi.string(lib.movmeta_read_version()).decode("ascii")
        size = lib.movmeta_reader_options_size()
    except AttributeError as e:  # a library from before the version functions
        raise ImportError(f"movmeta: {where} is older than this package ({_PACKAGE_VERSION}): {e}") from None
    if version != _PACKAGE_VERSION:
        raise ImportError(f"movmeta: {where} is version {version}, this package is {_PACKAGE_VERSION}")
    if size != ffi.sizeof("movmeta_reader_options"):
        raise ImportError(f"movmeta: {where} has an options record of {size} bytes, this package's has "
                          f"{ffi.sizeof('movmeta_reader_options')}: the package's copy of read.h is not the library's")
    for record, size in (("movmeta_node", lib.movmeta_node_size()),
                         ("movmeta_document_field_row", lib.movmeta_document_field_row_size())):
        if size != ffi.sizeof(record):
            raise ImportError(f"movmeta: {where} has a {record} of {size} bytes, this package's has "
                              f"{ffi.sizeof(record)}: the package's copy of read.h is not the library's")
    return version


lib = _load()
version = _check(lib)
