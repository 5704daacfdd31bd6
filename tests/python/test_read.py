"""movmeta.read and read_many: the same documents as the tool, from paths
and file objects, in threads; errors as exceptions or statuses."""

import io
import os
import re
import shutil
import subprocess
import sys
import threading

import pytest

import movmeta
from movmeta._lib import ffi, lib
from conftest import CORPUS, TOOL, corpus_movies, tool_json

MOVIES = corpus_movies()


@pytest.mark.parametrize("movie", MOVIES, ids=os.path.basename)
def test_read_is_the_tools_document(movie):
    assert movmeta.read(movie) == tool_json(movie)
    assert movmeta.read(movie, extended=False) == tool_json(movie, "--no-extended")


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
    guessed, plain = movmeta.read(movie), movmeta.read(movie, utf8_guess=False)
    assert plain == tool_json(movie, "--no-utf8-guess") and guessed == tool_json(movie)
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
    ],
)
def test_bad_arguments_raise(call, error):
    with pytest.raises(error):
        call()


SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")


def read_h():
    with open(os.path.join(SOURCE_DIR, "include", "movmeta", "read.h"), encoding="utf-8") as f:
        return f.read()


def read_h_ranges():
    """The MOVMETA_READ_MAX_* lines of the read library's header."""
    return {m[1]: int(m[2]) for m in re.finditer(r"^#define (MOVMETA_READ_MAX_\w+) (\d+)\b", read_h(), re.M)}


def read_h_options():
    """The members of movmeta_reader_options in the header, in order: (name, type)."""
    body = re.search(r"typedef struct movmeta_reader_options \{(.*?)\} movmeta_reader_options;", read_h(), re.S)[1]
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    members = []
    for declaration in body.split(";")[:-1]:
        m = re.fullmatch(r"\s*([\w\s]+?[\s*]+)(\w+)\s*", declaration)
        assert m, declaration
        members.append((m[2], " ".join(m[1].split()).replace(" *", "*")))
    return members


def test_the_ranges_and_the_options_are_the_headers():
    # _lib.py types read.h again for cffi: its ranges and its options record
    # must be the header's, member for member, in the same order and types.
    ranges = read_h_ranges()
    assert len(ranges) == 7, ranges
    assert {name: getattr(lib, name) for name in ranges} == ranges
    members = read_h_options()
    assert len(members) == 13, members
    assert [(name, field.type) for name, field in ffi.typeof("movmeta_reader_options").fields] == [
        (name, ffi.typeof(ctype)) for name, ctype in members
    ]


def test_the_version_is_the_projects():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        project = re.search(r"^project\(movmeta VERSION (\d+\.\d+\.\d+)\b", f.read(), re.M)[1]
    assert movmeta.__version__ == project
    assert ffi.string(lib.movmeta_read_version()).decode() == project
    tool = subprocess.run([TOOL, "--version"], capture_output=True, check=True, text=True)
    assert tool.stdout == f"movmeta {project}\n"


@pytest.mark.parametrize(
    "change, message",
    [
        (("_lib.py", "    int32_t utf8_guess;\n", "    int32_t utf8_guess;\n    uint64_t added;\n"),
         r"has an options record of \d+ bytes, this package's has \d+: the package's copy of read.h is not"),
        (("_version.py", 'version = "', 'version = "0.'), r"libmovmeta_read.so is version \S+, this package is 0\."),
    ],
    ids=["options record", "version"],
)
def test_a_package_and_a_library_that_differ_do_not_import(tmp_path, change, message):
    # A copy of the package whose cdef or version no longer matches the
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


def options_of(record):
    """The members of a movmeta_reader_options, by name."""
    return {name: getattr(record, name) for name, _ in ffi.typeof("movmeta_reader_options").fields}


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
    defaults = ffi.new("movmeta_reader_options *")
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
    top = getattr(lib, largest)
    movmeta.Reader(**{option: top})
    for value in (top + 1, 2**32 - 1, -1, 1.5, True):
        with pytest.raises(ValueError, match=f"^{option} must be a whole number from 0 to {top}, not "):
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


def test_a_text_stream_is_a_read_error():
    # A text stream gives str, not bytes: a read error of the file, not a crash.
    doc = movmeta.read(io.StringIO("not bytes at all"))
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
    equal in Python; a document's are not) and floats down to their sign."""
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
    expected = [tool_json(m) for m in MOVIES]
    for jobs in (1, 4):
        docs = list(movmeta.read_many(MOVIES, jobs=jobs, chunk=3))
        assert len(docs) == len(expected)
        for movie, doc, want in zip(MOVIES, docs, expected):
            assert same(doc, want), movie


# Lines as the read library writes them, and what it never writes: each is
# parsed as json.loads parses them as one array, or fails as it fails.
LINES = [
    b'{"file":"a.mp4","format":null,"file_id":1724,"properties":[],"status":"ok"}',
    b'{"a":1}\n{"a":1}\n{"b":[1,2,{"c":null}]}',
    b'{"t":"quote \\" backslash \\\\ slash \\/ \\b\\f\\n\\r\\t"}',
    b'{"t":"\\u00e9 \\u20ac \\ud83d\\ude00 lone \\ud800 \\udc00\\ud800 end\\u0000"}',
    '{"t":"caf\u00e9 \u65e5\u672c \U0001f600"}'.encode(),
    b'{"n":[0,-0,7,-12,123456789012345678,1234567890123456789,-98765432109876543210123]}',
    b'{"r":[1.5,-0.0,0.1,1e5,1E-3,2.5e+2,1e400,-1e400,5e-324,0.30000000000000004]}',
    b'{"w":[true,false,null],"e":{},"l":[],"deep":[[[[[[1]]]]]]}',
    b'{"k":1,"k":2}',
    b' {"a" : 1 ,\t"b":\r[ 2 ] } ',
    b'{"long":"' + b"x" * 200 + b'","s":"' + b"x" * 40 + b'"}',
    b"[" * 40 + b"]" * 40,
    b"",
    b'{"a":1}\n',
    b'{"a":1}\n\n{"a":2}',
    b'{"a":1}{"a":2}',
    b'{"a":1\n,"b":2}',
    b'{"t":"\\x41"}',
    b'{"t":"\\u12"}',
    b'{"t":"raw \x01 control"}',
    b'{"t":"\xff\xfe not UTF-8"}',
    b'{"t":"\xed\xa0\x80 surrogate"}',
    b'{"n":NaN,"i":Infinity,"m":-Infinity}',
    b'{"n":01}',
    b'{"n":1.}',
    b'{"n":-}',
    b'{"n":.5}',
    b'{"n":1e}',
    b'{"a":1',
    b'{"a" 1}',
    b'{"a":"no end',
    b'{"a":tru}',
    b'{1:2}',
]


@pytest.mark.skipif(movmeta._documents is movmeta._documents_by_json, reason="built without Python's headers")
@pytest.mark.parametrize("lines", LINES)
def test_documents_are_json_loads_own(lines):
    import gc

    def outcome(parse):
        try:
            return parse(lines), None
        except Exception as e:  # the same error as json.loads, message included
            return None, repr(e)

    for collecting in (True, False):
        (gc.enable if collecting else gc.disable)()
        try:
            got, got_error = outcome(movmeta._documents)
            assert gc.isenabled() == collecting  # the collector's state as the caller left it
        finally:
            gc.enable()
        want, want_error = outcome(movmeta._documents_by_json)
        assert got_error == want_error
        assert same(got, want)


def test_documents_share_the_strings_a_batch_repeats():
    if movmeta._documents is movmeta._documents_by_json:
        pytest.skip("built without Python's headers")
    docs = movmeta._documents(b'{"name":"title","t":"' + b"y" * 41 + b'"}\n{"name":"title","t":"' + b"y" * 41 + b'"}')
    assert docs[0]["name"] is docs[1]["name"]
    assert docs[0]["t"] == docs[1]["t"]
