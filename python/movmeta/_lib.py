"""The C interface of libmovmeta_read (movmeta/read.h), through ctypes of the
standard library. The ranges of the options and the members of the records
are read.h's own (tests/python/test_read.py checks that they agree); at
import, the library loaded must be of this package's version and lay out the
options record, the nodes and the catalogue's rows as the records below do,
else the import fails. The libraries are the package's own, beside this
file, under the names the build wrote into _libraries.py."""

import ctypes
import os

from ._version import version as _PACKAGE_VERSION

_HERE = os.path.dirname(os.path.abspath(__file__))

# The ranges of read.h.
MOVMETA_READ_MAX_BUFFER_BYTES = 67108864
MOVMETA_READ_MAX_HTTP_TIMEOUT_MS = 86400000
MOVMETA_READ_MAX_HTTP_RETRIES = 100
MOVMETA_READ_MAX_HTTP_BLOCK_BYTES = 16777216
MOVMETA_READ_MAX_HTTP_BLOCKS = 64
MOVMETA_READ_MAX_HTTP_REDIRECTS = 20
MOVMETA_READ_MAX_JSON_INDENT = 16
MOVMETA_DOCUMENT_PROPERTIES = 1
# enum movmeta_node_kind
(MOVMETA_NODE_OBJECT, MOVMETA_NODE_ARRAY, MOVMETA_NODE_END, MOVMETA_NODE_TEXT, MOVMETA_NODE_INTEGER,
 MOVMETA_NODE_REAL, MOVMETA_NODE_BOOL, MOVMETA_NODE_NULL) = range(8)


class movmeta_reader_options(ctypes.Structure):
    _fields_ = [
        ("struct_size", ctypes.c_uint32),
        ("filter_path", ctypes.c_char_p),
        ("extended", ctypes.c_int32),
        ("buffer_bytes", ctypes.c_uint32),
        ("http_timeout_ms", ctypes.c_uint32),
        ("http_retries", ctypes.c_uint32),
        ("http_block_bytes", ctypes.c_uint32),
        ("http_blocks", ctypes.c_uint32),
        ("http_max_redirects", ctypes.c_uint32),
        ("max_bytes", ctypes.c_uint64),
        ("max_properties", ctypes.c_uint64),
        ("max_chars", ctypes.c_uint64),
        ("utf8_guess", ctypes.c_int32),
    ]


class movmeta_value(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),  # movmeta_node_kind
        ("text", ctypes.c_void_p),  # not NUL-terminated: size bytes
        ("size", ctypes.c_size_t),
        ("integer", ctypes.c_int64),
        ("real", ctypes.c_double),
        ("span", ctypes.c_size_t),
    ]


class movmeta_node(ctypes.Structure):
    _fields_ = [
        ("depth", ctypes.c_uint32),
        ("key", ctypes.c_void_p),  # not NUL-terminated: key_size bytes
        ("key_size", ctypes.c_size_t),
        ("value", movmeta_value),
    ]


class movmeta_document_field_row(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("scope", ctypes.c_char_p),
        ("type", ctypes.c_char_p),
        ("unit", ctypes.c_char_p),
        ("what", ctypes.c_char_p),
    ]


RECORDS = (movmeta_reader_options, movmeta_value, movmeta_node, movmeta_document_field_row)

# int64_t (*movmeta_read_at_fn)(void *user, int64_t offset, void *buf, size_t count)
movmeta_read_at_fn = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_int64, ctypes.c_void_p,
                                      ctypes.c_size_t)

_p, _size, _size_p = ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)
_text, _int = ctypes.c_char_p, ctypes.c_int
# name: (result, arguments). Readers, results and document sets are opaque
# pointers (c_void_p: an int, or None for NULL), and so are the node arrays
# (movmeta._nodes takes their address).
_FUNCTIONS = {
    "movmeta_reader_options_init": (None, [ctypes.POINTER(movmeta_reader_options)]),
    "movmeta_read_version": (_text, []),
    "movmeta_reader_options_size": (_size, []),
    "movmeta_reader_open": (_p, [ctypes.POINTER(movmeta_reader_options), ctypes.c_char_p, _size]),
    "movmeta_reader_close": (None, [_p]),
    "movmeta_reader_filter_path": (_text, [_p]),
    "movmeta_read_path": (_p, [_p, _text]),
    "movmeta_read_url": (_p, [_p, _text]),
    "movmeta_read_has_http": (_int, []),
    "movmeta_read_callbacks": (_p, [_p, _text, ctypes.c_int64, movmeta_read_at_fn, _p]),
    "movmeta_read_error_message": (None, [_p, _text]),
    "movmeta_result_status": (_int, [_p]),
    "movmeta_result_json": (_text, [_p, _int]),
    "movmeta_node_size": (_size, []),
    "movmeta_document_field_row_size": (_size, []),
    "movmeta_result_get": (_int, [_p, _text, ctypes.POINTER(movmeta_value)]),
    "movmeta_result_nodes": (_p, [_p, _size_p]),
    "movmeta_read_documents": (_p, [_p, _text, _size, ctypes.c_uint32]),
    "movmeta_documents_nodes": (_p, [_p, _size_p]),
    "movmeta_documents_free": (None, [_p]),
    "movmeta_document_field_count": (_size, []),
    "movmeta_document_field": (_int, [_size, ctypes.POINTER(movmeta_document_field_row)]),
}


class Library:
    """The functions of read.h (ctypes functions, called without the
    interpreter's lock) and its constants, by their C names."""

    def __init__(self, dll):
        for name, (result, arguments) in _FUNCTIONS.items():
            function = getattr(dll, name)
            function.restype, function.argtypes = result, arguments
            setattr(self, name, function)
        for name, value in globals().items():
            if name.startswith(("MOVMETA_READ_MAX_", "MOVMETA_NODE_", "MOVMETA_DOCUMENT_")):
                setattr(self, name, value)


def _missing(what):
    return ImportError(
        f"movmeta: {what} in {_HERE}: the package's native libraries were not built. Install the package from "
        "the root of movmeta's source tree with `pip install --no-build-isolation .` (it builds them with "
        "CMake, a C++ compiler and nlohmann-json), or build the project (`cmake --build build`) and put "
        "build/python on PYTHONPATH.")


def _load():
    try:
        from . import _libraries  # written by the build: the file names of the libraries it copied here
    except ImportError:
        raise _missing("no _libraries.py") from None
    read_library = os.path.join(_HERE, _libraries.read_library)
    for path in (os.path.join(_HERE, _libraries.halvet), read_library, os.path.join(_HERE, _libraries.filter)):
        if not os.path.exists(path):
            raise _missing(f"no {os.path.basename(path)}")
    try:
        # The filter beside this package imports halvet as libhalvet.so,
        # which its run path ($ORIGIN) finds here: the loader takes this
        # copy, loaded first, as the same file, so that it is the one the
        # filter gets, wherever the package was installed.
        ctypes.CDLL(os.path.join(_HERE, _libraries.halvet), mode=ctypes.RTLD_GLOBAL)
        dll = ctypes.CDLL(read_library)
    except OSError as e:
        raise ImportError(f"movmeta: the package's read library cannot be loaded ({e}): reinstall the package "
                          "for this machine (`pip install --no-build-isolation .` from movmeta's source tree)") from None
    return read_library, dll


def _check(where, dll):
    """The library's version, once it has been found to be this package's,
    with records of the sizes of this module's: a library of another version
    would take the options record in another layout."""
    try:
        library = Library(dll)
    except AttributeError as e:  # a library from before the version functions
        raise ImportError(f"movmeta: {where} is older than this package ({_PACKAGE_VERSION}): {e}") from None
    version = library.movmeta_read_version().decode("ascii")
    if version != _PACKAGE_VERSION:
        raise ImportError(f"movmeta: {where} is version {version}, this package is {_PACKAGE_VERSION}")
    size = library.movmeta_reader_options_size()
    if size != ctypes.sizeof(movmeta_reader_options):
        raise ImportError(f"movmeta: {where} has an options record of {size} bytes, this package's has "
                          f"{ctypes.sizeof(movmeta_reader_options)}: the package's copy of read.h is not the library's")
    for record, size in ((movmeta_node, library.movmeta_node_size()),
                         (movmeta_document_field_row, library.movmeta_document_field_row_size())):
        if size != ctypes.sizeof(record):
            raise ImportError(f"movmeta: {where} has a {record.__name__} of {size} bytes, this package's has "
                              f"{ctypes.sizeof(record)}: the package's copy of read.h is not the library's")
    return library, version


lib, version = _check(*_load())
