"""movmeta.read and read_many: the same documents as the tool, from paths
and file objects, in threads; errors as exceptions or statuses; the dicts
made from the library's typed nodes, in C and in Python alike."""

import ctypes
import io
import os
import re
import shutil
import subprocess
import sys
import threading

import pytest

import movmeta
from movmeta import _lib
from movmeta._lib import lib
from conftest import CORPUS, TOOL, corpus_movies, tool_json

MOVIES = corpus_movies()


@pytest.mark.parametrize("movie", MOVIES, ids=os.path.basename)
def test_read_is_the_tools_document(movie):
    assert same(movmeta.read(movie), tool_json(movie))
    assert same(movmeta.read(movie, extended=False), tool_json(movie, "--no-extended"))
    # The properties list on request, as the tool's --properties adds it.
    with_list = movmeta.read(movie, properties=True)
    assert with_list == tool_json(movie, "--properties") and "properties" in with_list
    assert {k: v for k, v in with_list.items() if k != "properties"} == movmeta.read(movie)


@pytest.mark.parametrize("movie", MOVIES, ids=os.path.basename)
def test_file_objects_read_as_the_path(movie):
    expected = movmeta.read(movie)
    with open(movie, "rb") as f:
        f.seek(5)
        assert movmeta.read(f) == expected  # its name is the path
        assert f.tell() == 5  # left where it stood
    data = open(movie, "rb").read()
    doc = movmeta.read(io.BytesIO(data))
    assert doc == dict(expected, file="")


class ChunkyFile(io.RawIOBase):
    """A binary file object that gives at most 100 bytes a read and fails
    from offset fail_at on, like a remote file of fsspec would."""

    def __init__(self, data, fail_at=None):
        self.data, self.pos, self.fail_at, self.name = data, 0, fail_at, "chunky"

    def seekable(self):
        return True

    def seek(self, offset, whence=0):
        self.pos = offset if whence == 0 else len(self.data) + offset if whence == 2 else self.pos + offset
        return self.pos

    def read(self, n=-1):
        if self.fail_at is not None and self.pos + n > self.fail_at:
            raise OSError("connection reset by peer")
        n = 100 if n < 0 else min(n, 100)
        out = self.data[self.pos:self.pos + n]
        self.pos += len(out)
        return out


def test_short_reads_and_failures_of_a_file_object():
    movie = os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov")
    data = open(movie, "rb").read()
    assert movmeta.read(ChunkyFile(data)) == dict(movmeta.read(movie), file="chunky")

    doc = movmeta.read(ChunkyFile(data, fail_at=len(data) - 16))
    assert doc["status"] == "error"
    assert doc["error"]["kind"] == "unreadable" and "code" not in doc["error"]
    assert "read error at offset" in doc["error"]["message"]
    assert "OSError: connection reset by peer" in doc["error"]["message"]

    doc = movmeta.read(ChunkyFile(data, fail_at=0))
    assert doc["error"]["kind"] == "unreadable"
    assert "connection reset by peer" in doc["error"]["message"]


class Interrupting(ChunkyFile):
    """A ChunkyFile whose method ("read" or "seek") raises error on its
    at-th call; any call it takes after that is counted in late."""

    def __init__(self, data, method=None, error=None, at=0, started=None):
        super().__init__(data)
        self.method, self.error, self.at, self.started = method, error, at, started
        self.calls = {"read": 0, "seek": 0}
        self.raised = False
        self.late = 0

    def call(self, method):
        if self.started is not None and not any(self.calls.values()):
            self.started.append(self)
        self.late += self.raised
        self.calls[method] += 1
        if method == self.method and self.calls[method] == self.at:
            self.raised = True
            raise self.error

    def seek(self, offset, whence=0):
        self.call("seek")
        return super().seek(offset, whence)

    def read(self, n=-1):
        self.call("read")
        return super().read(n)


def innermost(error):
    tb = error.__traceback__
    while tb.tb_next is not None:
        tb = tb.tb_next
    return tb.tb_frame.f_code.co_name


STOPPING = [KeyboardInterrupt, lambda: SystemExit(3), GeneratorExit]


def calls_of_a_whole_read(data):
    whole = Interrupting(data)
    movmeta.read(whole)
    return whole.calls


@pytest.mark.parametrize("make_error", STOPPING, ids=["KeyboardInterrupt", "SystemExit", "GeneratorExit"])
def test_an_interrupt_in_a_file_object_reaches_the_caller(make_error):
    movie = os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov")
    data = open(movie, "rb").read()
    calls = calls_of_a_whole_read(data)
    assert calls["read"] > 5 and calls["seek"] > 5
    # The first two seeks are tell's and the size's, before the library
    # reads, and the last puts the object back: the library's are between.
    for method, at in [("read", 1), ("read", 5), ("read", calls["read"]), ("seek", 3), ("seek", calls["seek"] - 1)]:
        error = make_error()
        f = Interrupting(data, method, error, at)
        with pytest.raises(type(error)) as raised:
            movmeta.read(f)
        assert raised.value is error, (method, at)
        assert innermost(raised.value) == "call"  # the traceback runs down to the raise
        assert f.late == 0, (method, at)  # the read stopped at once
        # The thread's reader reads on as before.
        assert movmeta.read(ChunkyFile(data)) == dict(movmeta.read(movie), file="chunky")


@pytest.mark.parametrize("make_error", STOPPING[:2], ids=["KeyboardInterrupt", "SystemExit"])
@pytest.mark.parametrize("jobs, chunk", [(1, 64), (1, 2), (4, 2), (4, 5)])
def test_an_interrupt_stops_read_many(make_error, jobs, chunk):
    movie = os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov")
    data = open(movie, "rb").read()
    calls = calls_of_a_whole_read(data)
    count = 40 if chunk == 64 else 400
    for stopper, method, at in [(0, "read", 1), (11, "read", calls["read"]), (23, "seek", 3)]:
        error, started = make_error(), []
        sources = [Interrupting(data, started=started) for _ in range(count)]
        sources[stopper] = Interrupting(data, method, error, at, started)
        sources[stopper + 1] = movie  # paths among them
        docs = []
        with pytest.raises(type(error)) as raised:
            for doc in movmeta.read_many(sources, jobs=jobs, chunk=chunk):
                docs.append(doc)
        assert raised.value is error and innermost(raised.value) == "call"
        assert sources[stopper].late == 0
        assert len(docs) <= stopper
        # No file is begun once a task is stopped. With one job, the files
        # after the one that raised are left alone. With more, those that
        # other tasks had begun end, and at most the chunks in flight (twice
        # the jobs, past the one of the interrupt) were begun.
        if jobs == 1:
            assert sources[stopper] is started[-1]
        else:
            assert len(started) <= (stopper // chunk + 1 + 2 * jobs) * chunk < count


@pytest.mark.parametrize(
    "options, flags",
    [
        ({"max_properties": 3}, ["--max-properties", "3"]),
        ({"max_chars": 5}, ["--max-chars", "5"]),
        ({"max_bytes": 1000}, ["--max-bytes", "1000"]),
        ({"max_bytes": 0, "max_properties": 0, "max_chars": 0}, ["--max-bytes", "0", "--max-properties", "0",
                                                                  "--max-chars", "0"]),
    ],
)
def test_limits_give_the_tools_document(options, flags):
    for movie in MOVIES:
        assert movmeta.read(movie, **options) == tool_json(movie, *flags), movie
    assert movmeta.read(os.path.join(CORPUS, "exiftool_userdata.mov"), **options)["status"] == (
        "ok" if options.get("max_bytes") == 0 else "limit")


def test_the_utf8_guess_is_the_tools():
    # Macintosh text that is UTF-8 is shown as UTF-8 unless the guess is off,
    # in the library as in the tool.
    movie = os.path.join(CORPUS, "exiftool_userdata.mov")
    guessed, plain = movmeta.read(movie, properties=True), movmeta.read(movie, utf8_guess=False, properties=True)
    assert plain == tool_json(movie, "--no-utf8-guess", "--properties") and guessed == tool_json(movie, "--properties")
    texts = lambda doc: [p.get("text") for p in doc["properties"]]
    assert "Jürgen Straße" in texts(guessed) and "Jürgen Straße" not in texts(plain)


@pytest.mark.parametrize(
    "name, kind",
    [("no_such_movie.mp4", "missing"), ("README.md", "not-a-movie"), ("layout_truncated.mp4", "filter")],
)
def test_bad_files_give_a_status(name, kind):
    path = os.path.join(CORPUS, name)
    doc = movmeta.read(path)
    assert doc["status"] == "error" and doc["error"]["kind"] == kind
    assert doc == tool_json(path)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: movmeta.read(42), TypeError),
        (lambda: movmeta.read(""), ValueError),
        (lambda: movmeta.read("a\0b"), ValueError),
        (lambda: movmeta.read(MOVIES[0], filter="/nonexistent/libmovmeta.so"), movmeta.MovmetaError),
        (lambda: movmeta.read(MOVIES[0], timeout=0), ValueError),
        (lambda: movmeta.read(MOVIES[0], buffer_bytes=-1), ValueError),
        (lambda: movmeta.read(MOVIES[0], colour="blue"), TypeError),
        (lambda: list(movmeta.read_many(MOVIES, jobs=0)), ValueError),
        (lambda: list(movmeta.read_many(MOVIES, chunk=0)), ValueError),
        (lambda: list(movmeta.read_many(["a", b"b\0c"], jobs=1)), ValueError),
        (lambda: list(movmeta.read_many([MOVIES[0], 3.5], jobs=2)), TypeError),
        (lambda: list(movmeta.read_many([MOVIES[0]] * 3 + [b"b\0c"], jobs=1, chunk=2)), ValueError),
        (lambda: list(movmeta.read_many([MOVIES[0]] * 5 + [3.5], jobs=3, chunk=2)), TypeError),
        # Arguments of the wrong type: TypeError, before anything is read.
        (lambda: movmeta.read(open(MOVIES[0], encoding="latin-1")), TypeError),
        (lambda: movmeta.read(open(MOVIES[0], encoding="utf-8")), TypeError),
        (lambda: movmeta.read(io.StringIO("not bytes at all")), TypeError),
        (lambda: movmeta.read(MOVIES[0], properties="yes"), TypeError),
        (lambda: movmeta.read(MOVIES[0], extended="no"), TypeError),
        (lambda: movmeta.read(MOVIES[0], utf8_guess=1), TypeError),
        (lambda: movmeta.read(MOVIES[0], timeout="5"), TypeError),
        (lambda: movmeta.read(MOVIES[0], buffer_bytes="4096"), TypeError),
        (lambda: movmeta.read(MOVIES[0], max_bytes=1.0), TypeError),
        (lambda: movmeta.read(MOVIES[0], filter=3), TypeError),
        (lambda: movmeta.Reader().read(MOVIES[0], properties=1), TypeError),
        (lambda: movmeta.Reader().read_paths([MOVIES[0], 7]), TypeError),
        (lambda: movmeta.read_many(MOVIES, jobs="4"), TypeError),
        (lambda: movmeta.read_many(MOVIES, jobs=4.0), TypeError),
        (lambda: movmeta.read_many(MOVIES, chunk=True), TypeError),
        (lambda: movmeta.read_many(MOVIES, properties="yes"), TypeError),
        (lambda: movmeta.read_many(MOVIES[0]), TypeError),
        (lambda: movmeta.read_many(MOVIES, jobs=-2), ValueError),
        (lambda: movmeta.read_many(42), TypeError),
    ],
)
def test_bad_arguments_raise(call, error):
    # read_many checks its arguments at the call, not at the first document.
    with pytest.raises(error) as raised:
        call()
    assert type(raised.value) is error


SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")


def read_h():
    with open(os.path.join(SOURCE_DIR, "include", "movmeta", "read.h"), encoding="utf-8") as f:
        return f.read()


def read_h_ranges():
    """The MOVMETA_READ_MAX_* lines of the read library's header."""
    return {m[1]: int(m[2]) for m in re.finditer(r"^#define (MOVMETA_READ_MAX_\w+) (\d+)\b", read_h(), re.M)}


def read_h_options(record="movmeta_reader_options"):
    """The members of a record of the header (movmeta_reader_options), in order: (name, type)."""
    body = re.search(r"typedef struct %s \{(.*?)\} %s;" % (record, record), read_h(), re.S)[1]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    members = []
    for declaration in body.split(";")[:-1]:
        m = re.fullmatch(r"\s*([\w\s]+?[\s*]+)(\w+)\s*", declaration)
        assert m, declaration
        members.append((m[2], " ".join(m[1].split()).replace(" *", "*")))
    return members


# The ctypes type of each C type of read.h's records (a text that is not
# NUL-terminated, with a size beside it, is an address).
CTYPES = {"uint32_t": (ctypes.c_uint32,), "int32_t": (ctypes.c_int32,), "uint64_t": (ctypes.c_uint64,),
          "int64_t": (ctypes.c_int64,), "size_t": (ctypes.c_size_t,), "double": (ctypes.c_double,),
          "const char*": (ctypes.c_char_p, ctypes.c_void_p), "movmeta_node_kind": (ctypes.c_int,),
          "movmeta_value": (_lib.movmeta_value,)}


def test_the_ranges_and_the_records_are_the_headers():
    # _lib.py types read.h again for ctypes: its ranges, its options record,
    # the nodes and the catalogue's rows must be the header's, member for
    # member, in the same order and types, and the node kinds of the same
    # values.
    ranges = read_h_ranges()
    assert len(ranges) == 7, ranges
    assert {name: getattr(lib, name) for name in ranges} == ranges
    for record, count in (("movmeta_reader_options", 13), ("movmeta_value", 6), ("movmeta_node", 4),
                          ("movmeta_document_field_row", 5)):
        members = read_h_options(record)
        assert len(members) == count, members
        fields = getattr(_lib, record)._fields_
        assert [name for name, _ in fields] == [name for name, _ in members], record
        for (name, made), (_, ctype) in zip(fields, members):
            assert made in CTYPES[ctype], (record, name, ctype)
    kinds = {m[1]: int(m[2]) for m in re.finditer(r"^\s+(MOVMETA_NODE_\w+) = (\d+)", read_h(), re.M)}
    assert len(kinds) == 8 and {name: getattr(lib, name) for name in kinds} == kinds
    assert lib.MOVMETA_DOCUMENT_PROPERTIES == int(re.search(r"define MOVMETA_DOCUMENT_PROPERTIES (\d+)u", read_h())[1])


def test_the_version_is_the_projects():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        project = re.search(r"^project\(movmeta VERSION (\d+\.\d+\.\d+)\b", f.read(), re.M)[1]
    assert movmeta.__version__ == project
    assert lib.movmeta_read_version().decode() == project
    tool = subprocess.run([TOOL, "--version"], capture_output=True, check=True, text=True)
    assert tool.stdout == f"movmeta {project}\n"


@pytest.mark.parametrize(
    "change, message",
    [
        (("_lib.py", '("utf8_guess", ctypes.c_int32),\n', '("utf8_guess", ctypes.c_int32), ("added", ctypes.c_uint64),\n'),
         r"has an options record of \d+ bytes, this package's has \d+: the package's copy of read.h is not"),
        (("_version.py", 'version = "', 'version = "0.'), r"libmovmeta_read\.so\S* is version \S+, this package is 0\."),
        (("_lib.py", '("span", ctypes.c_size_t),\n', '("span", ctypes.c_size_t), ("added", ctypes.c_size_t),\n'),
         r"has a movmeta_node of \d+ bytes, this package's has \d+: the package's copy of read.h is not"),
    ],
    ids=["options record", "version", "node"],
)
def test_a_package_and_a_library_that_differ_do_not_import(tmp_path, change, message):
    # A copy of the package whose records or version no longer match the
    # library beside it: the import fails with the reason, before any record
    # is handed to the library in the wrong layout.
    package = tmp_path / "movmeta"
    shutil.copytree(os.path.dirname(movmeta.__file__), package)
    name, old, new = change
    text = (package / name).read_text()
    assert old in text
    (package / name).write_text(text.replace(old, new, 1))
    run = subprocess.run([sys.executable, "-c", "import movmeta"], capture_output=True, text=True, check=False,
                         env=dict(os.environ, PYTHONPATH=str(tmp_path)))
    assert run.returncode != 0
    assert re.search(r"^ImportError: movmeta: .*" + message, run.stderr, re.M), run.stderr


@pytest.mark.parametrize("removed", ["libraries", "read library", "halvet", "filter", "_libraries.py"])
def test_a_package_without_its_libraries_says_how_to_build_them(tmp_path, removed):
    # What `pip install ./python` once gave: the modules without the native
    # parts. The import fails with what is missing and what to run, not
    # with the loader's error.
    package = tmp_path / "movmeta"
    shutil.copytree(os.path.dirname(movmeta.__file__), package)
    names = {}
    exec((package / "_libraries.py").read_text(), names)
    gone = {"libraries": [names["read_library"], names["halvet"], names["filter"]],
            "read library": [names["read_library"]], "halvet": [names["halvet"]], "filter": [names["filter"]],
            "_libraries.py": ["_libraries.py"]}[removed]
    for name in gone:
        (package / name).unlink()
    run = subprocess.run([sys.executable, "-c", "import movmeta"], capture_output=True, text=True, check=False,
                         env=dict(os.environ, PYTHONPATH=str(tmp_path)))
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: movmeta: no ") and "not built" in last, run.stderr
    assert "pip install --no-build-isolation ." in last and "OSError" not in run.stderr, run.stderr


def options_of(record):
    """The members of a movmeta_reader_options, by name."""
    return {name: getattr(record, name) for name, _ in record._fields_}


@pytest.mark.parametrize(
    "given, changed",
    [
        ({}, {}),
        ({"extended": False}, {"extended": 0}),
        ({"utf8_guess": False}, {"utf8_guess": 0}),
        ({"buffer_bytes": 4096}, {"buffer_bytes": 4096}),
        ({"timeout": 2.5}, {"http_timeout_ms": 2500}),
        ({"retries": 0}, {"http_retries": 0}),
        ({"block_bytes": 4096, "blocks": 1}, {"http_block_bytes": 4096, "http_blocks": 1}),
        ({"max_redirects": 0}, {"http_max_redirects": 0}),
        ({"max_bytes": 0, "max_properties": 7, "max_chars": 9}, {"max_bytes": 0, "max_properties": 7, "max_chars": 9}),
    ],
)
def test_options_left_out_are_the_librarys_defaults(given, changed):
    # The package holds no copy of a default: a Reader opens with the record
    # movmeta_reader_options_init fills, changed only where it was given.
    defaults = _lib.movmeta_reader_options()
    lib.movmeta_reader_options_init(defaults)
    assert options_of(movmeta.Reader(**given)._options) == dict(options_of(defaults), **changed)


@pytest.mark.parametrize(
    "option, largest",
    [
        ("buffer_bytes", "MOVMETA_READ_MAX_BUFFER_BYTES"),
        ("retries", "MOVMETA_READ_MAX_HTTP_RETRIES"),
        ("block_bytes", "MOVMETA_READ_MAX_HTTP_BLOCK_BYTES"),
        ("blocks", "MOVMETA_READ_MAX_HTTP_BLOCKS"),
        ("max_redirects", "MOVMETA_READ_MAX_HTTP_REDIRECTS"),
    ],
)
def test_options_outside_their_ranges_raise(option, largest):
    # Once block_bytes=2**32-1 divided by zero, blocks=2**32-1 aborted and
    # retries=2**32-1 retried for ever: the wrapper took any 32-bit value.
    # A value of another type than int is a TypeError.
    top = getattr(lib, largest)
    movmeta.Reader(**{option: top})
    for value in (top + 1, 2**32 - 1, -1):
        with pytest.raises(ValueError, match=f"^{option} must be a whole number from 0 to {top}, not "):
            movmeta.Reader(**{option: value})
    for value in (1.5, True, "1"):
        with pytest.raises(TypeError, match=f"^{option} must be a whole number from 0 to {top}, not "):
            movmeta.Reader(**{option: value})
    longest = lib.MOVMETA_READ_MAX_HTTP_TIMEOUT_MS / 1000
    movmeta.Reader(timeout=longest)
    for value in (longest + 0.5, float("nan"), 0, -1):
        with pytest.raises(ValueError, match="^timeout must be a number of seconds above 0, at most"):
            movmeta.Reader(timeout=value)


def test_a_read_from_a_file_objects_read_is_refused():
    # The same thread's Reader is reading: the inner read is refused, and the
    # outer one, which once lost its file object to it, reads on.
    movie = os.path.join(CORPUS, "gst_qtmux_fragmented.mov")
    data = open(movie, "rb").read()
    inner = []

    class Reentering(io.BytesIO):
        def read(self, n=-1):
            if self.tell() > 0 and not inner:
                inner.append(movmeta.read(io.BytesIO(data), buffer_bytes=1024))
            return super().read(n)

    doc = movmeta.read(Reentering(data), buffer_bytes=1024)
    assert inner[0]["status"] == "error" and "already reading" in inner[0]["error"]["message"]
    assert doc == movmeta.read(io.BytesIO(data), buffer_bytes=1024) and doc["status"] == "ok"


def test_a_read_that_gives_no_bytes_is_a_read_error():
    # A file object that is no text stream, whose read gives str: a read
    # error of the file, not a crash (a text stream is refused up front).
    class Texts(io.RawIOBase):
        def seekable(self):
            return True

        def seek(self, offset, whence=0):
            return 0 if whence == 0 else 16

        def read(self, n=-1):
            return "not bytes at all"

    doc = movmeta.read(Texts())
    assert doc["status"] == "error" and "gave no bytes" in doc["error"]["message"]


def test_read_many_keeps_the_order_with_errors_between():
    sources = []
    for i in range(40):
        sources.append(MOVIES[i % len(MOVIES)])
        if i % 7 == 0:
            sources.append(os.path.join(CORPUS, f"missing_{i}.mp4"))
    docs = list(movmeta.read_many(iter(sources), jobs=8))
    assert [d["file"] for d in docs] == sources
    assert docs == [movmeta.read(s) for s in sources]


def test_read_many_takes_file_objects_among_paths():
    sources = []
    for i, movie in enumerate(MOVIES * 3):
        sources.append(io.BytesIO(open(movie, "rb").read()) if i % 4 == 0 else movie)
    expected = [dict(movmeta.read(m), file="") if i % 4 == 0 else movmeta.read(m) for i, m in enumerate(MOVIES * 3)]
    for jobs, chunk in [(1, 64), (4, 5), (8, 1)]:
        for s in sources:
            if isinstance(s, io.BytesIO):
                s.seek(0)
        assert list(movmeta.read_many(sources, jobs=jobs, chunk=chunk)) == expected


def test_eight_threads_at_once():
    expected = {m: movmeta.read(m) for m in MOVIES}
    wrong = []
    start = threading.Barrier(8)

    def work():
        start.wait()
        for _ in range(20):
            for m in MOVIES:
                with open(m, "rb") as f:
                    if movmeta.read(m) != expected[m] or movmeta.read(f) != expected[m]:
                        wrong.append(m)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert wrong == []


def test_the_filter_beside_the_package_is_found():
    reader = movmeta.Reader()
    assert os.path.dirname(reader.filter_path) == os.path.dirname(movmeta.__file__)


def same(a, b):
    """a and b equal with the same types throughout (1, 1.0 and True are
    equal in Python; a document's are not) and floats down to their sign.
    The one leeway: a float of a that is whole where b has that int (the
    JSON writes a whole real of the properties list as "3", which json.loads
    reads as an int; the typed document keeps it a real)."""
    if type(a) is float and type(b) is int:
        return a == b
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float):
        return repr(a) == repr(b)
    return a == b


def test_read_many_is_the_tools_document_on_every_movie():
    failing = [os.path.join(CORPUS, "no_such_movie.mp4"), os.path.join(CORPUS, "README.md")]
    for flags, properties in (((), False), (("--properties",), True)):
        expected = [tool_json(m, *flags) for m in MOVIES + failing]
        for jobs in (1, 4):
            docs = list(movmeta.read_many(MOVIES + failing, jobs=jobs, chunk=3, properties=properties))
            assert len(docs) == len(expected)
            for movie, doc, want in zip(MOVIES + failing, docs, expected):
                assert same(doc, want), movie
                assert ("properties" in doc) == properties


def result_nodes(path, reader):
    """The library's nodes of a read of path: (their address, count)."""
    result = lib.movmeta_read_path(reader._reader, os.fsencode(path))
    count = ctypes.c_size_t()
    return lib.movmeta_result_nodes(result, ctypes.byref(count)), count.value


@pytest.mark.skipif(movmeta._nodes_module is None, reason="built without Python's headers")
def test_the_c_and_the_python_dicts_are_the_same():
    # The extension and the pure-Python walk over the same nodes, with and
    # without the properties list, on every movie and on failures.
    reader = movmeta.Reader()
    for path in MOVIES + [os.path.join(CORPUS, "no_such_movie.mp4"), os.path.join(CORPUS, "README.md")]:
        nodes, count = result_nodes(path, reader)
        for properties in (True, False):
            made = movmeta._documents(nodes, count, properties)
            walked = movmeta._documents_in_python(nodes, count, properties)
            assert len(made) == 1 and same(made, walked), path
            assert ("properties" in made[0]) == properties


def test_a_name_that_is_not_utf8_is_the_tools(tmp_path):
    # The library hands out a name that is not UTF-8 as the JSON shows it
    # (U+FFFD for each bad sequence), its bytes in file_bytes.
    link = os.path.join(os.fsencode(str(tmp_path)), b"bad \xff\xfe name \xe2\x82.mp4")
    os.symlink(MOVIES[0], link)
    want = tool_json(link)
    assert "\ufffd" in want["file"] and want["file_bytes"]
    assert same(movmeta.read(link), want)
    assert same(list(movmeta.read_many([link, link], jobs=1, chunk=1)), [want, want])
    assert same(movmeta.read(link, properties=True), tool_json(link, "--properties"))


@pytest.mark.skipif(movmeta._nodes_module is None, reason="built without Python's headers")
def test_dicts_of_a_batch_share_the_strings_it_repeats():
    docs = movmeta.Reader().read_paths([MOVIES[0], MOVIES[0]])
    assert docs[0]["status"] is docs[1]["status"] and docs[0]["format"] is docs[1]["format"]
    assert docs[0] == docs[1]


def nodes_of(*rows):
    """A node array of (depth, key, kind[, value[, span, size]]) rows: its
    address, its count and what holds its memory."""
    nodes = (_lib.movmeta_node * max(1, len(rows)))()
    keep = []

    def address(raw):
        buffer = ctypes.create_string_buffer(raw)
        keep.append(buffer)
        return ctypes.addressof(buffer)

    for node, row in zip(nodes, rows):
        depth, key, kind = row[:3]
        node.depth, node.key, node.key_size, node.value.kind, node.value.span = depth, address(key.encode()), len(key), kind, 1
        node.value.text = address(b"")
        if len(row) > 3:
            if kind == lib.MOVMETA_NODE_TEXT:
                node.value.text, node.value.size = address(row[3]), len(row[3])
            else:
                node.value.integer = row[3]
        if len(row) > 4:
            node.value.span, node.value.size = row[4], row[5]
    keep.append(nodes)
    return ctypes.addressof(nodes), len(rows), keep


O, A, E, T, I = (lib.MOVMETA_NODE_OBJECT, lib.MOVMETA_NODE_ARRAY, lib.MOVMETA_NODE_END, lib.MOVMETA_NODE_TEXT,
                 lib.MOVMETA_NODE_INTEGER)
# Node arrays that are no documents, and why: each raises ValueError
# (the extension never reads past the nodes, nor leaves a list with holes).
MALFORMED = [
    ([(0, "", E)], "an end with nothing open"),
    ([(1, "a", I, 1)], "a node out of place"),
    ([(0, "", O), (2, "a", I, 1), (0, "", E)], "a node out of place"),
    ([(0, "", O), (1, "a", I, 1)], "a document that does not end"),
    ([(0, "", O), (1, "l", A, 0, 3, 1), (2, "", I, 1), (2, "", I, 2), (1, "", E), (0, "", E)],
     "more elements than the array's size"),
    ([(0, "", O), (1, "l", A, 0, 2, 2), (1, "", E), (0, "", E)], "fewer elements than the array's size"),
    ([(0, "", O), (1, "properties", A, 0, 99, 0), (1, "", E), (0, "", E)], "an array that ends past the nodes"),
    ([(0, "", O), (1, "t", T, b"\xff"), (0, "", E)], "invalid start byte"),
]


@pytest.mark.skipif(movmeta._nodes_module is None, reason="built without Python's headers")
@pytest.mark.parametrize("rows, why", MALFORMED, ids=[why for _, why in MALFORMED])
def test_nodes_that_are_no_documents_raise(rows, why):
    nodes, count, _keep = nodes_of(*rows)
    with pytest.raises((ValueError, UnicodeDecodeError), match=why):
        movmeta._documents(nodes, count, False)


def test_the_library_finds_each_member_by_its_path():
    # movmeta_result_get: the values of the dict, by path, in any case; the
    # first video and audio tracks by "video." and "audio.".
    reader = movmeta.Reader()
    value = _lib.movmeta_value()
    checked = 0
    for path in MOVIES:
        doc = movmeta.read(path)
        result = lib.movmeta_read_path(reader._reader, os.fsencode(path))
        wanted = {k: v for k, v in doc.items() if not isinstance(v, (dict, list))}
        wanted.update({"tags." + k: v for k, v in doc.get("tags", {}).items()})
        for kind in ("video", "audio"):
            track = next((t for t in doc.get("tracks", ()) if t.get("type") == kind), {})
            wanted.update({f"{kind}.{k}": v for k, v in track.items() if not isinstance(v, (dict, list))})
        for name, want in wanted.items():
            for spelled in (name, name.upper()):
                assert lib.movmeta_result_get(result, spelled.encode(), ctypes.byref(value)) == 1, (path, spelled)
                got = {lib.MOVMETA_NODE_TEXT: lambda: ctypes.string_at(value.text, value.size).decode(),
                       lib.MOVMETA_NODE_INTEGER: lambda: value.integer, lib.MOVMETA_NODE_REAL: lambda: value.real,
                       lib.MOVMETA_NODE_BOOL: lambda: bool(value.integer),
                       lib.MOVMETA_NODE_NULL: lambda: None}[value.kind]()
                assert same(got, want), (path, spelled)
                checked += 1
        assert lib.movmeta_result_get(result, b"tags.no such tag", ctypes.byref(value)) == 0
    assert checked > 300


def test_the_public_api_is_typed_and_documented():
    # Type checkers read the hints of the installed package (py.typed):
    # every public function's hints must resolve, for each of its
    # arguments and its result, and each function and class has a docstring.
    import inspect
    import typing

    assert os.path.exists(os.path.join(os.path.dirname(movmeta.__file__), "py.typed"))
    public = [getattr(movmeta, name) for name in movmeta.__all__]
    functions = [f for f in public if inspect.isfunction(f)]
    functions += [movmeta.Reader.__init__, movmeta.Reader.read, movmeta.Reader.read_paths]
    assert len(functions) == 7, functions
    for function in functions:
        hints = typing.get_type_hints(function)
        takes = set(inspect.signature(function).parameters) - {"self"}
        assert set(hints) == takes | {"return"}, function
    for documented in functions + [f for f in public if inspect.isclass(f)]:
        assert documented.__doc__ or documented.__name__ == "__init__", documented
    assert typing.get_type_hints(movmeta.Field) == dict.fromkeys(movmeta.Field._fields, str)
