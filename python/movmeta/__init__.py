"""movmeta: the metadata of QuickTime, MPEG-4 and MPEG-7 files.

    import movmeta
    doc = movmeta.read("movie.mp4")            # a path
    doc = movmeta.read("https://host/a.mp4")   # a URL (range requests)
    with open("movie.mov", "rb") as f:
        doc = movmeta.read(f)                  # a binary file object
    for doc in movmeta.read_many(paths, jobs=8):
        ...

Each document is a dict equal to json.loads of the JSON document that
`movmeta --json FILE` prints (docs/properties.md lists its names): the
file's facts at the top ("file", "status", "format", "warnings", "size",
"duration", "bit_rate", "major_brand", "creation_date", ...), its metadata
by name in "tags" ("title", "artist", "com.apple.iTunes:ASIN"), one dict
per track in "tracks" ("type", "codec", "width", "channels", ...), and
"chapters" and "covers"; for a file that failed, "error" ("kind", "code",
"message"). Numbers are int or float as the document types them (a whole
number of seconds is a float here where json.loads would give an int),
dates are ISO 8601 texts. With properties=True each document also holds
"properties", the filter's property list (`movmeta --json --properties`).
The dicts are made from the read library's typed documents, not from JSON
text. A file that cannot be read gives status "error" ("limit" when a limit
of the options stopped it), and so does a file object whose read or seek
raises an Exception. An argument of the wrong type raises TypeError (a
text-mode file object, a path that is an int, jobs="4"), one out of its
range ValueError; a file object's exception that is not an Exception
(KeyboardInterrupt, SystemExit) is raised too: the read ends at once.

The package needs nothing but the standard library: it calls the read
library through ctypes, and makes the dicts in C (movmeta._nodes) when it
was built with Python's headers.
"""

from __future__ import annotations

import collections
import concurrent.futures
import ctypes
import io
import itertools
import os
import threading
import weakref
from typing import IO, Any, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _lib
from ._lib import lib, version as __version__  # the read library's, CMakeLists.txt's

__all__ = ["Reader", "read", "read_many", "MovmetaError", "has_http", "document_fields", "Field", "Source",
           "Document"]

Source = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]]
"""What read takes: a path, an http:// or https:// URL, or a binary file
object with read and seek."""
Document = Dict[str, Any]
"""A document: the dict of `movmeta --json FILE`'s object."""


class MovmetaError(Exception):
    """The library could not make a reader: the filter is missing or broken."""


def has_http() -> bool:
    """True when this build reads http:// and https:// URLs."""
    return bool(lib.movmeta_read_has_http())


class Field(NamedTuple):
    """One name of the document, from the read library's catalogue: its name
    within its scope ("duration", "error.kind"; "codec" of a track), scope
    ("file", "track", "chapter", "cover"), type ("text", "integer", "real",
    "date": an ISO 8601 text, "texts": a list of texts, "array": of objects,
    "object"), unit ("s", "bytes", "bit/s", ...; "" for none) and what it is,
    for people. Tags have no row each: their names come from the file."""

    name: str
    scope: str
    type: str
    unit: str
    what: str


_fields: Optional[Tuple[Field, ...]] = None


def document_fields() -> Tuple[Field, ...]:
    """The catalogue of the document's names, in its order: a tuple of
    Field, the library's own (movmeta_document_field of movmeta/read.h), so
    that typed tables (movmeta.dask) take their types from one place."""
    global _fields
    if _fields is None:
        row = _lib.movmeta_document_field_row()
        text = lambda p: p.decode("utf-8")
        rows = []
        for i in range(lib.movmeta_document_field_count()):
            lib.movmeta_document_field(i, ctypes.byref(row))
            rows.append(Field(text(row.name), text(row.scope), text(row.type), text(row.unit), text(row.what)))
        _fields = tuple(rows)
    return _fields


def _not_a_source(raw):
    # The source itself is not quoted: a URL may carry a password.
    return "not a path or URL: " + ("an empty name" if not raw else "the name holds a NUL byte")


def _is_url(text):
    head = text[:8].lower()
    if isinstance(head, bytes):
        return head.startswith(b"http://") or head.startswith(b"https://")
    return head.startswith("http://") or head.startswith("https://")


def _check_flag(name, value, none=False):
    """A yes-or-no argument: a bool (or None where that keeps a default)."""
    if not (isinstance(value, bool) or (none and value is None)):
        takes = "True, False or None" if none else "True or False"
        raise TypeError(f"{name} must be {takes}, not {type(value).__name__}")


def _check_count(name, value, low, high):
    """A whole-number argument from low to high: TypeError when it is no
    int (a bool, a float, a text), ValueError when outside its range."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be a whole number from {low} to {high}, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be a whole number from {low} to {high}, not {value!r}")


def _packed(source):
    """The bytes of a path or URL for the library."""
    raw = os.fsencode(os.fspath(source))
    if not raw or b"\0" in raw:
        raise ValueError(_not_a_source(raw))
    return raw


class Reader:
    """One reader of the library: a loaded filter, its options, one HTTP
    connection. A Reader belongs to one thread at a time; read() and
    read_many() keep one per thread and options themselves.

    extended     the filter's extended mode (the tool's default) or the base mode
    filter       the filter library to load (default: the one beside the package)
    buffer_bytes the filter's read buffer
    timeout      seconds one HTTP request may take
    retries      more tries of an HTTP request that failed on the way
    block_bytes  bytes per HTTP range request; blocks: how many are kept
    max_redirects  redirects followed, to the same scheme only
    max_bytes, max_properties, max_chars  limits per file (0: none); a read
                 that reaches one has "status": "limit"
    utf8_guess   Macintosh text that is UTF-8 shown as UTF-8 (the default);
                 False decodes it as Mac OS Roman (the tool's --no-utf8-guess)

    An option left out (None) keeps the library's default, as
    movmeta_reader_options_init sets it (movmeta/read.h, the README): the
    same as the tool's. Each takes the range of its member of the read
    library's options: buffer_bytes, retries, block_bytes, blocks and
    max_redirects from 0 to lib.MOVMETA_READ_MAX_*, timeout up to
    lib.MOVMETA_READ_MAX_HTTP_TIMEOUT_MS / 1000; a value outside it raises
    ValueError, one of another type (a text, a float for a count, a bool)
    TypeError. Raises MovmetaError when the filter cannot be loaded.
    """

    def __init__(self, extended: Optional[bool] = None, filter: Union[str, bytes, "os.PathLike[str]", None] = None,
                 buffer_bytes: Optional[int] = None, timeout: Optional[float] = None, retries: Optional[int] = None,
                 block_bytes: Optional[int] = None, blocks: Optional[int] = None, max_redirects: Optional[int] = None,
                 max_bytes: Optional[int] = None, max_properties: Optional[int] = None,
                 max_chars: Optional[int] = None, utf8_guess: Optional[bool] = None) -> None:
        _check_flag("extended", extended, none=True)
        _check_flag("utf8_guess", utf8_guess, none=True)
        if filter is not None and not isinstance(filter, (str, bytes, os.PathLike)):
            raise TypeError(f"filter must be a path, not {type(filter).__name__}")
        # The ranges of read.h, which the library checks too.
        counts = (("buffer_bytes", "buffer_bytes", buffer_bytes, lib.MOVMETA_READ_MAX_BUFFER_BYTES),
                  ("retries", "http_retries", retries, lib.MOVMETA_READ_MAX_HTTP_RETRIES),
                  ("block_bytes", "http_block_bytes", block_bytes, lib.MOVMETA_READ_MAX_HTTP_BLOCK_BYTES),
                  ("blocks", "http_blocks", blocks, lib.MOVMETA_READ_MAX_HTTP_BLOCKS),
                  ("max_redirects", "http_max_redirects", max_redirects, lib.MOVMETA_READ_MAX_HTTP_REDIRECTS))
        for name, _, value, top in counts:
            if value is not None:
                _check_count(name, value, 0, top)
        limits = {"max_bytes": max_bytes, "max_properties": max_properties, "max_chars": max_chars}
        for name, value in limits.items():
            if value is not None:
                _check_count(name, value, 0, (1 << 64) - 1)
        longest = lib.MOVMETA_READ_MAX_HTTP_TIMEOUT_MS // 1000
        if timeout is not None:
            if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
                raise TypeError(f"timeout must be a number of seconds, not {type(timeout).__name__}")
            if not 0 < timeout <= longest:
                raise ValueError(f"timeout must be a number of seconds above 0, at most {longest}, not {timeout!r}")
        options = _lib.movmeta_reader_options()
        lib.movmeta_reader_options_init(options)
        if extended is not None:
            options.extended = 1 if extended else 0
        if utf8_guess is not None:
            options.utf8_guess = 1 if utf8_guess else 0
        if filter is not None:
            options.filter_path = os.fsencode(filter)  # the record keeps the bytes alive
        if timeout is not None:
            options.http_timeout_ms = max(1, int(timeout * 1000))
        for _, member, value, _ in counts:
            if value is not None:
                setattr(options, member, value)
        for name, value in limits.items():
            if value is not None:
                setattr(options, name, value)
        self._options = options  # what the reader was opened with
        error = ctypes.create_string_buffer(1024)
        reader = lib.movmeta_reader_open(options, error, len(error))
        if not reader:
            raise MovmetaError(error.value.decode("utf-8", "replace"))
        self._reader = reader
        self._close = weakref.finalize(self, lib.movmeta_reader_close, reader)
        self._close.atexit = False  # a thread may still read at exit: the process frees it
        self._stream = None
        # What stopped the file object's read: an exception that is not an
        # Exception (KeyboardInterrupt, SystemExit, GeneratorExit), raised to
        # the caller once the library returns.
        self._stream_error = None
        self._stop = None  # read_many's _Stop while one of its tasks reads
        self._callback = _lib.movmeta_read_at_fn(self._read_at)
        self._count = ctypes.c_size_t()  # the node count of a result, handed to the library by address
        self._count_at = ctypes.byref(self._count)

    @property
    def filter_path(self) -> str:
        """The path of the filter this reader loaded."""
        return lib.movmeta_reader_filter_path(self._reader).decode("utf-8", "replace")

    def read(self, source: Source, properties: bool = False) -> Document:
        """The document of one source: a path (str, bytes or os.PathLike), an
        http:// or https:// URL, or a binary file object with read and seek;
        with properties, its "properties" list too."""
        _check_flag("properties", properties)
        if isinstance(source, (str, bytes, os.PathLike)):
            text = os.fspath(source)
            raw = _packed(text)
            if _is_url(text):
                result = lib.movmeta_read_url(self._reader, raw)
            else:
                result = lib.movmeta_read_path(self._reader, raw)
        elif isinstance(source, io.TextIOBase):
            raise TypeError("movmeta.read: a file object in text mode; open the file in binary mode ('rb')")
        elif callable(getattr(source, "read", None)) and callable(getattr(source, "seek", None)):
            result = self._read_stream(source)
        else:
            raise TypeError(f"movmeta.read: a path, a URL or a binary file object, not {type(source).__name__}")
        nodes = lib.movmeta_result_nodes(result, self._count_at)
        return _documents(nodes, self._count.value, properties)[0]

    def read_paths(self, sources: Iterable[Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]],
                   properties: bool = False) -> List[Document]:
        """The documents of a list of paths and URLs (str, bytes or
        os.PathLike), read in one call of the library."""
        _check_flag("properties", properties)
        return self._read_paths_nodes(sources, properties).documents()

    def _read_paths_nodes(self, sources, properties):
        # The typed documents of the sources, which belong to the caller
        # (the reader's next read leaves them alone).
        packed = [_packed(source) for source in sources]
        return _Nodes(self._reader, packed, lib.MOVMETA_DOCUMENT_PROPERTIES if properties else 0)

    def _read_stream(self, stream):
        name = getattr(stream, "name", None)
        name = os.fsencode(name) if isinstance(name, (str, bytes)) else b""
        try:
            start = stream.tell() if callable(getattr(stream, "tell", None)) else 0
            size = stream.seek(0, os.SEEK_END)
        except (OSError, ValueError) as e:
            raise ValueError(f"the file object cannot seek: {e}") from e
        if size is None:  # a file object whose seek answers nothing
            size = stream.tell()
        # A read from inside the stream's own read (the library refuses it)
        # leaves the stream of the read under way in place.
        outer, outer_error = self._stream, self._stream_error
        self._stream, self._stream_error = stream, None
        try:
            result = lib.movmeta_read_callbacks(self._reader, name, size, self._callback, None)
        finally:
            self._stream = outer
            stopped, self._stream_error = self._stream_error, outer_error
            if stopped is None:  # an object that stopped the read is not called again
                try:
                    stream.seek(start)
                except (OSError, ValueError):
                    pass
        if stopped is not None:
            try:
                raise stopped  # the object's own exception, with its traceback
            finally:
                stopped = None
        return result

    def _read_at(self, _user, offset, buf, count):
        # Everything in one try: an exception that left the callback would
        # be printed by ctypes and taken for the end of the file.
        try:
            if self._stream_error is not None:
                return -1  # the read was stopped: the file ends, its object is left alone
            if self._stop is not None and self._stop.is_set():
                self._stream_error = _Stopped()  # another task of read_many was interrupted
                return -1
            self._stream.seek(offset)
            data = self._stream.read(count)
            if not isinstance(data, (bytes, bytearray, memoryview)):
                lib.movmeta_read_error_message(self._reader, b"the file object's read gave no bytes")
                return -1
            if type(data) is not bytes:
                data = bytes(data)
            n = min(len(data), count)
            ctypes.memmove(buf, data, n)
            return n
        except BaseException as e:
            return self._read_failed(e)

    def _read_failed(self, e):
        # An Exception of the caller's object is a read error of the file.
        # Any other (KeyboardInterrupt, SystemExit, GeneratorExit) asks the
        # program to stop: it is kept for the caller, and every later read
        # of this file fails at once, so the library ends the file.
        if isinstance(e, Exception):
            lib.movmeta_read_error_message(self._reader, f"{type(e).__name__}: {e}".encode("utf-8", "replace"))
        elif self._stream_error is None:
            self._stream_error = e
        return -1


class _Stopped(Exception):
    """A task of read_many that was stopped by another one's interrupt."""


class _Stop(threading.Event):
    """What the tasks of one read_many share: once set, they start no
    further file and the reads of their file objects fail; error is the
    exception that stopped them (None when the caller did)."""

    error = None


_OBJECT, _ARRAY, _END, _TEXT = lib.MOVMETA_NODE_OBJECT, lib.MOVMETA_NODE_ARRAY, lib.MOVMETA_NODE_END, lib.MOVMETA_NODE_TEXT
_INTEGER, _REAL, _BOOL = lib.MOVMETA_NODE_INTEGER, lib.MOVMETA_NODE_REAL, lib.MOVMETA_NODE_BOOL


def _documents_in_python(address, count, properties):
    """The dicts of count nodes of the library (movmeta_node) at address,
    made in Python: each root object a document; without properties, its
    "properties" member left out."""
    nodes = ctypes.cast(address, ctypes.POINTER(_lib.movmeta_node))
    docs, open_ = [], []
    unpack = ctypes.string_at
    i = 0
    while i < count:  # each turn takes at least one node
        node = nodes[i]
        value = node.value
        kind = value.kind
        i += 1
        if kind == _END:
            done = open_.pop()
            if not open_:
                docs.append(done)
            continue
        key = unpack(node.key, node.key_size).decode("utf-8") if open_ and type(open_[-1]) is dict else None
        if kind == _ARRAY and not properties and node.depth == 1 and key == "properties":
            i += value.span - 1
            continue
        if kind == _OBJECT:
            made = {}
        elif kind == _ARRAY:
            made = []
        elif kind == _TEXT:
            made = unpack(value.text, value.size).decode("utf-8") if value.size else ""
        elif kind == _INTEGER:
            made = value.integer
        elif kind == _REAL:
            made = value.real
        elif kind == _BOOL:
            made = bool(value.integer)
        else:
            made = None
        if open_:
            if key is None:
                open_[-1].append(made)
            else:
                open_[-1][key] = made
        if kind == _OBJECT or kind == _ARRAY:
            open_.append(made)
    return docs


_NODE_SIZE = ctypes.sizeof(_lib.movmeta_node)

try:
    # The same dicts, made in C with the strings a batch repeats made once:
    # the part of read_many that holds the interpreter's lock.
    from . import _nodes as _nodes_module
except ImportError:  # built without Python's headers
    _nodes_module = None


def _documents(address, count, properties):
    """The dicts of count nodes of the library (movmeta_node) at address (an
    int; None for none)."""
    if _nodes_module is None:
        return _documents_in_python(address, count, properties)
    return _nodes_module.documents(address or 0, count, _NODE_SIZE, properties)


class _Nodes:
    """The typed documents of a batch of paths and URLs (movmeta_documents),
    read by a task of read_many and made into dicts in the caller's thread;
    freed with this object."""

    __slots__ = ("_handle", "_properties")

    def __init__(self, reader, packed, flags):
        self._properties = bool(flags)
        self._handle = None
        if not packed:
            return
        handle = lib.movmeta_read_documents(reader, b"\0".join(packed) + b"\0", len(packed), flags)
        if not handle:
            raise MemoryError("movmeta: the read library could not hand over the documents")
        self._handle = handle

    def __del__(self, _free=lib.movmeta_documents_free):
        if self._handle:
            _free(self._handle)

    def nodes(self):
        """(address, count) of the nodes, which stay while this object does."""
        if not self._handle:
            return 0, 0
        count = ctypes.c_size_t()
        nodes = lib.movmeta_documents_nodes(self._handle, ctypes.byref(count))
        return nodes or 0, count.value

    def documents(self):
        address, count = self.nodes()
        return _documents(address, count, self._properties) if count else []


_local = threading.local()


def _reader_for(options):
    """This thread's Reader for these options."""
    readers = getattr(_local, "readers", None)
    if readers is None:
        readers = _local.readers = {}
    key = tuple(sorted(options.items()))
    reader = readers.get(key)
    if reader is None:
        reader = readers[key] = Reader(**options)
    return reader


def read(source: Source, extended: Optional[bool] = None, properties: bool = False, **options: Any) -> Document:
    """The document of one source as a dict (see the module's help): a path
    (str, bytes or os.PathLike), an http:// or https:// URL, or a binary
    file object with read and seek; with properties, its "properties" list
    too. Options as for Reader. A source that cannot be read gives a
    document of "status" "error"; an argument of the wrong type raises
    TypeError (a text-mode file object among them), a value out of range
    ValueError."""
    return _reader_for(dict(options, extended=extended)).read(source, properties)


def _is_name(source):
    return isinstance(source, (str, bytes, os.PathLike))


def _read_chunk(sources, options, properties, stop=None):
    """What a task of read_many gives: the typed documents of a chunk of
    paths and URLs (_Nodes), left to the caller's thread to make into dicts,
    or the dicts of a chunk with file objects among them. A task that finds stop set raises
    _Stopped; one whose file object raised an exception that is not an
    Exception sets it, so that the other tasks stop too."""
    reader = _reader_for(options)
    if all(_is_name(s) for s in sources):
        if stop is not None and stop.is_set():
            raise _Stopped()
        return reader._read_paths_nodes(sources, properties)
    kept, reader._stop = reader._stop, stop
    try:
        docs = []
        for source in sources:
            if stop is not None and stop.is_set():
                raise _Stopped()
            docs.append(reader.read(source, properties))
        return docs
    except BaseException as e:
        if stop is not None and not isinstance(e, Exception) and not stop.is_set():
            stop.error = e
            stop.set()
        raise
    finally:
        reader._stop = kept


def read_many(sources: Iterable[Source], jobs: Optional[int] = None, extended: Optional[bool] = None,
              chunk: int = 64, properties: bool = False, **options: Any) -> Iterator[Document]:
    """The documents of many sources (an iterable of what read takes), in
    their order, read in jobs threads (default: the number of processors),
    chunk sources per task; with properties, each with its "properties"
    list. At most a few chunks per thread are read ahead, so sources may be
    an endless iterator. The arguments are checked at the call (TypeError,
    ValueError as for read), the sources as they are reached. An exception
    that is not an Exception (KeyboardInterrupt, SystemExit) raised by a
    file object stops every thread: no further file is started, and the
    exception reaches the caller in place of the documents not yet given."""
    return _read_many(_read_batches(sources, jobs, extended, chunk, properties, **options))


def _read_batches(sources, jobs=None, extended=None, chunk=64, properties=False, **options):
    """What read_many reads, task by task, unmade: each task's typed
    documents (_Nodes) or dicts (a chunk with file objects), in order. The
    arguments are checked at the call, as read_many checks them."""
    if isinstance(sources, (str, bytes, os.PathLike)):
        raise TypeError("movmeta.read_many takes an iterable of sources; movmeta.read reads one")
    if jobs is None:
        jobs = os.cpu_count() or 1
    for name, value in (("jobs", jobs), ("chunk", chunk)):
        if not isinstance(value, int) or isinstance(value, bool):
            raise TypeError(f"{name} must be a whole number of at least 1, not {type(value).__name__}")
        if value < 1:
            raise ValueError(f"{name} must be a whole number of at least 1, not {value!r}")
    _check_flag("properties", properties)
    options = dict(options, extended=extended)
    _reader_for(options)  # bad options raise here, before any thread starts
    return _batches(iter(sources), jobs, chunk, properties, options)


def _read_many(batches):
    try:
        for done in batches:
            yield from _parsed(done)
    finally:
        batches.close()  # its threads stopped, also when the caller leaves early


def _batches(it, jobs, chunk, properties, options):
    # A task reads a chunk of paths in one call of the library, which runs
    # without the interpreter lock: one task per file, or one call per file,
    # would cost more in the pool and in handing the lock from thread to
    # thread than the reading itself (a small file takes about 12 us). The
    # dicts of the documents need the lock whatever thread makes them, so they
    # are made here, in the caller's thread, while the pool's threads read
    # the next chunks: even one job then reads and makes dicts at once.
    first = list(itertools.islice(it, chunk))
    second = list(itertools.islice(it, chunk)) if first else []
    if not second:
        # One chunk: nothing to overlap, and a pool would cost more to start
        # and stop (about half a millisecond) than a chunk takes to read.
        if first:
            yield _read_chunk(first, options, properties)
        return
    parts = itertools.chain((first, second), iter(lambda: list(itertools.islice(it, chunk)), []))
    window = collections.deque()
    stop = _Stop()
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs, thread_name_prefix="movmeta")
    try:
        while True:
            part = next(parts, None)
            if part is not None:
                window.append(pool.submit(_read_chunk, part, options, properties, stop))
            if window and (len(window) >= 2 * jobs or part is None):
                yield _chunk_result(window.popleft(), stop)
            if part is None and not window:
                break
    finally:
        # Done, or left early: by an exception (a task's, or one raised in
        # this thread while it waited) or by a caller that closed the
        # generator. The tasks not yet begun are dropped and those at work
        # start no further file, so that the pool ends soon.
        stop.set()
        pool.shutdown(wait=True, cancel_futures=True)


def _chunk_result(future, stop):
    """What a task of read_many gave; the exception that stopped it in place
    of the _Stopped of a task stopped by another."""
    try:
        return future.result()
    except _Stopped:
        if stop.error is None:
            raise
        error = stop.error
    try:
        raise error
    finally:
        error = None


def _parsed(done):
    """The documents of what a task of read_many gave."""
    return done.documents() if isinstance(done, _Nodes) else done
