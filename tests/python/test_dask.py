"""movmeta.dask on a LocalCluster of two worker processes: a folder of a few
thousand links to the corpus movies, indexed as a bag and as a dataframe,
every row checked against a plain read; URLs of a server of the test's own
read with jobs requests at once."""

import ctypes
import http.server
import io
import os
import threading

import pandas
import pytest

import movmeta
from conftest import CORPUS, corpus_movies, tags_first

distributed = pytest.importorskip("distributed")
import dask.dataframe  # noqa: E402  (after the skip: needs dask)
import movmeta.dask  # noqa: E402

COPIES = 200  # per corpus movie: some thousands of files


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, worker_dashboard_address=None)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    root = tmp_path_factory.mktemp("many")
    paths = []
    for i in range(COPIES):
        for movie in corpus_movies():
            link = root / f"{i:04d}_{os.path.basename(movie)}"
            os.symlink(movie, link)
            paths.append(str(link))
    # One that is not there and one that is not a movie: rows with a status.
    paths.append(str(root / "missing.mp4"))
    (root / "text.mp4").write_bytes(b"plain text, not a movie")
    paths.append(str(root / "text.mp4"))
    return sorted(paths)


def test_bag_gives_every_document_in_order(client, folder):
    bag = movmeta.dask.read_bag(folder, partition_size=300)
    assert bag.npartitions >= 2
    docs = bag.compute()
    assert len(docs) == len(folder)
    assert docs == [movmeta.read(p) for p in folder]
    # Both workers took part.
    assert len(client.scheduler_info()["workers"]) == 2


def expected_column(values, dtype):
    """A frame's column as the plain reads give it."""
    return movmeta.dask._series(values, dtype)


def assert_frame_is(frame, rows, columns):
    """frame holds rows (dicts by column) under columns (name to dtype):
    the same names in the same order, each of its dtype, each value."""
    assert list(frame.columns) == list(columns)
    assert {c: str(t) for c, t in frame.dtypes.items()} == {c: str(pandas.Series([], dtype=t).dtype)
                                                           for c, t in columns.items()}
    assert len(frame) == len(rows)
    for name, dtype in columns.items():
        want = expected_column([r.get(name) for r in rows], dtype)
        got = frame[name].reset_index(drop=True)
        assert got.isna().tolist() == want.isna().tolist(), name
        assert got[~got.isna()].tolist() == want[~want.isna()].tolist(), name


def test_the_columns_are_typed_by_the_catalogue():
    # One place for the types: the read library's catalogue of the names.
    fields = movmeta.document_fields()
    assert len(fields) == movmeta.lib.movmeta_document_field_count() > 50
    files, tracks = movmeta.dask.file_columns(["title", "format"]), movmeta.dask.track_columns(["title"])
    for f in fields:
        want = {"texts": "string"}.get(f.type, movmeta.dask.DTYPES.get(f.type))
        if f.scope == "file":
            assert files.get(f.name) == want, f  # objects and arrays of objects are no columns
        elif f.scope == "track":
            assert files.get("video." + f.name) == files.get("audio." + f.name) == tracks.get(f.name) == want, f
    assert (files["duration"], files["size"], files["creation_date"], files["format"], files["tags.format"]) == (
        "float64", "Int64", "datetime64[ns, UTC]", "string", "string")
    assert (tracks["file"], tracks["track"], tracks["frame_rate"], tracks["tags.title"]) == (
        "string", "Int64", "float64", "string")


@pytest.mark.parametrize("partition_size", [300, None])
def test_dataframe_rows_match_plain_reads(client, folder, partition_size):
    # Small partitions, and the default's: partitions of thousands, taken
    # apart block by block.
    frame = movmeta.dask.read_dataframe(folder, partition_size=partition_size).compute()
    if partition_size is None:
        assert movmeta.dask.PARTITION_SIZE < len(folder)
    assert list(frame["file"]) == folder
    docs = [movmeta.read(p) for p in folder]
    tags = sorted({name for doc in docs for name in doc.get("tags", {})})
    columns = movmeta.dask.file_columns(tags)
    assert_frame_is(frame, [movmeta.dask.document_row(d) for d in docs], columns)
    # The missing file and the text among the errors.
    assert (frame["status"] == "error").sum() == sum(d["status"] == "error" for d in docs) >= 2
    # Typed from the catalogue: seconds, sizes, dates, texts.
    assert str(frame["duration"].dtype) == "float64" and str(frame["size"].dtype) == "Int64"
    assert str(frame["creation_date"].dtype) == "datetime64[ns, UTC]" and str(frame["format"].dtype) == "string"
    assert frame["size"].sum() == sum(d.get("size", 0) for d in docs)


def test_the_meta_is_the_computed_frames(client, tmp_path):
    # Partitions of audio files only, of failures only and of movies: each
    # lacks some columns (video.*, every tag); the frame's dtypes are still
    # those of its meta, given before any partition was read.
    audio = [os.path.join(CORPUS, n) for n in ("ffmpeg_audio_moov_last.m4a", "exiftool_items.m4a")]
    failures = [os.path.join(CORPUS, "no_such_movie.mp4"), os.path.join(CORPUS, "README.md")]
    movies = [os.path.join(CORPUS, n) for n in ("ffmpeg_ilst_faststart.mp4", "gst_qtmux_track_tags.mov")]
    for reader in (movmeta.dask.read_dataframe, movmeta.dask.read_tracks_dataframe):
        lazy = reader(audio + failures + movies, npartitions=3)
        assert lazy.npartitions == 3
        meta = lazy._meta.dtypes
        computed = lazy.compute()
        assert computed.dtypes.to_dict() == meta.to_dict(), reader.__name__
        for i in range(3):
            assert lazy.get_partition(i).compute().dtypes.to_dict() == meta.to_dict()
        assert set(str(t) for t in meta) <= {"string", "Int64", "float64", "boolean", "datetime64[ns, UTC]"}


@pytest.mark.parametrize("count, partition_size", [(300, 60), (3000, None)])
def test_tracks_dataframe_has_a_row_per_track(client, folder, count, partition_size):
    sources = folder[:count]
    frame = movmeta.dask.read_tracks_dataframe(sources, partition_size=partition_size).compute()
    docs = [movmeta.read(p) for p in sources]
    rows = [row for doc in docs for row in movmeta.dask.track_rows(doc)]
    tags = sorted({name for doc in docs for t in doc.get("tracks", ()) for name in t.get("tags", {})})
    assert_frame_is(frame, rows, movmeta.dask.track_columns(tags))
    assert len(frame) == sum(len(d.get("tracks", ())) for d in docs) > len(sources)
    first = frame[frame["file"] == sources[0]]
    assert list(first["track"]) == list(range(len(docs[0]["tracks"])))
    assert {"video", "audio"} <= set(frame["type"].dropna())


def test_dataframe_with_given_columns_and_base_mode(client, folder):
    frame = movmeta.dask.read_dataframe(folder[:100], columns=["tags.title", "tags.artist", "duration"],
                                        extended=False).compute()
    assert list(frame.columns) == ["file", "status", "tags.title", "tags.artist", "duration"]
    for path, title in zip(folder[:100], frame["tags.title"]):
        want = movmeta.read(path, extended=False).get("tags", {}).get("title")
        assert (title if not pandas.isna(title) else None) == want


def test_the_files_format_and_a_tag_named_format_keep_their_columns(client, tmp_path):
    # exiftool_userdata.mov holds a '\xa9fmt' text: the tag "format", beside
    # the file's kind, the document's "format" (its user data first, so that
    # the tag is the movie's).
    holder, other = str(tmp_path / "userdata.mov"), os.path.join(CORPUS, "ffmpeg_keys.mov")
    with open(holder, "wb") as f:
        f.write(tags_first(os.path.join(CORPUS, "exiftool_userdata.mov")))
    assert movmeta.read(holder)["tags"]["format"] == "Format text"
    for columns in (None, ["format", "tags.format"], ["tags.format", "format", "tags.title"]):
        frame = movmeta.dask.read_dataframe([holder, other], columns=columns).compute()
        assert frame["tags.format"].tolist()[0] == "Format text" and pandas.isna(frame["tags.format"][1]), columns
        assert list(frame["format"]) == ["Quicktime File", "Quicktime File"], columns
        assert len(set(frame.columns)) == len(frame.columns)
        assert all(c.startswith(("tags.", "video.", "audio.")) or "." not in c or c.startswith("error.")
                   for c in frame.columns)


# Documents the library does not make, each value of a kind its column does
# not take, or a list, a dict, a name two ways give: the frame made column by
# column on the workers is still the frame of the rows, as _series types them.
ODD_DOCUMENTS = [
    {"file": "a", "status": "ok", "size": True, "duration": "x", "warnings": [], "brands": ["a", True, 3],
     "tags": {"title": ["x", "y"], "n": 3, "b": False, "d": {"k": 1}, "l": [{"a": 1}]},
     "tracks": [{"type": "audio", "channels": 2.0, "tags": {"t": "x"}}, {"type": "audio", "channels": 9}]},
    {"file": "b", "status": "ok", "size": 2**62, "duration": float("nan"), "creation_date": "2020-01-01T00:00:00Z",
     "error": {"kind": "x", "code": 3}, "tracks": [{"type": "video", "width": 1.5, "codec": None, "x": {"y": 1}}]},
    {"file": "c", "status": None, "size": 3.0, "duration": 2, "creation_date": 5, "error": None, "error.kind": "y",
     "tracks": [{"type": "video", "width": 7, "frame_rate": True, "l": [[1]], "file": "f"}]},
    {"file": "d", "size": 1.5, "duration": True, "warnings": "w", "error": "text", "tracks": []},
    {"file": "e", "status": "ok", "size": 4, "duration": 1.25, "brands": ["isom", "mp42"],
     "creation_date": "2024-05-01T10:34:56+02:00", "tags": {"title": "t"}},
]


@pytest.mark.parametrize("of_tracks", [False, True])
def test_odd_documents_give_the_frame_of_their_rows(of_tracks):
    docs = ODD_DOCUMENTS * 3  # rows of the same keys grouped, others apart
    tags = sorted(movmeta.dask._tag_names(docs, of_tracks))
    if of_tracks:
        rows = [row for doc in docs for row in movmeta.dask.track_rows(doc)]
        columns = dict(movmeta.dask.track_columns(tags), **{"x.y": "Int64", "l": "string"})
        pieces, n = movmeta.dask._track_pieces(docs, columns)
    else:
        rows = [movmeta.dask.document_row(doc) for doc in docs]
        columns = dict(movmeta.dask.file_columns(tags), **{"error": "string", "video.x.y": "Int64"})
        pieces, n = movmeta.dask._file_pieces(docs, columns)
    made = movmeta.dask._pieces_frame(pieces, n, columns)
    pandas.testing.assert_frame_equal(made, movmeta.dask._frame(rows, columns))
    assert_frame_is(made, rows, columns)


# The library's typed documents laid out by the test (movmeta_node), for
# the columns made from the nodes without dicts: names two ways give (the
# last writing in a row wins, as in the row's dict), lists, tags in an
# object, a track's own "file". Documents of shapes made only from their
# dicts (a tag holding an object or a list of them) are taken apart
# from the dicts: the same frame either way.
NODE_DOCUMENTS = [
    {"file": "a", "status": "ok", "size": True, "duration": "x", "warnings": [], "brands": ["a", True, 3],
     "tags": {"title": ["x", "y"], "n": 3, "b": False},
     "tracks": [{"type": "audio", "channels": 2.0, "tags": {"t": "x"}}, {"type": "audio", "channels": 9}]},
    {"tracks": [{"type": "video", "codec": None, "track": 7, "tags": {"t": 1}}], "file": "b",
     "video": {"codec": "x", "width": 3}, "error.kind": "y", "error": {"kind": "z", "tags": {"q": 1}},
     "chapters": [{"title": "c"}], "covers": [], "l": [[1], 2], "m": [None, 1.5]},
    {"file": "c", "status": None, "size": 2**62, "duration": float("nan"), "error": {"kind": "x"}, "error.kind": "w",
     "creation_date": "2020-01-01T00:00:00Z", "tracks": [{"type": "video", "width": 7, "file": None, "x": {"y": 1}},
                                                        {"type": "video", "width": 8}, {"type": "text"}]},
    {"file": "d", "tags": {}, "tracks": []},
]
# Each with whether the columns of the file's rows, and of the tracks' rows,
# are made from the nodes.
MORE_DOCUMENTS = [({"file": "e", "tags": {"d": {"k": 1}}}, False, True),
                  ({"file": "f", "tags": {"l": [{"a": 1}]}}, False, True),
                  ({"file": "g", "tracks": [{"type": "audio", "tags": {"d": {"k": 1}}}]}, True, False),
                  ({"file": "h", "tracks": [{"type": "video", "tags": {"l": [{"a": 1}]}}]}, True, False)]


def node_array(docs):
    """docs as the library lays its nodes out, and the bytes they point to."""
    nodes, held = [], []

    def text(value):
        held.append(value.encode())
        return ctypes.cast(ctypes.c_char_p(held[-1]), ctypes.c_void_p).value, len(held[-1])

    def add(key, value, depth):
        node = movmeta._lib.movmeta_node(depth=depth)
        node.key, node.key_size = text(key)
        v, at = node.value, len(nodes)
        nodes.append(node)
        v.span = 1
        if isinstance(value, (dict, list)):
            v.kind = movmeta.lib.MOVMETA_NODE_OBJECT if isinstance(value, dict) else movmeta.lib.MOVMETA_NODE_ARRAY
            v.size = len(value)
            for k, member in value.items() if isinstance(value, dict) else (("", e) for e in value):
                add(k, member, depth + 1)
            nodes.append(movmeta._lib.movmeta_node(depth=depth))
            nodes[-1].value.kind, nodes[-1].value.span = movmeta.lib.MOVMETA_NODE_END, 1
            nodes[at].value.span = len(nodes) - at
        elif isinstance(value, str):
            v.kind = movmeta.lib.MOVMETA_NODE_TEXT
            v.text, v.size = text(value)
        elif isinstance(value, bool):
            v.kind, v.integer = movmeta.lib.MOVMETA_NODE_BOOL, int(value)
        elif isinstance(value, int):
            v.kind, v.integer, v.real = movmeta.lib.MOVMETA_NODE_INTEGER, value, float(value)
        elif isinstance(value, float):
            v.kind, v.real = movmeta.lib.MOVMETA_NODE_REAL, value
        else:
            v.kind = movmeta.lib.MOVMETA_NODE_NULL

    for doc in docs:
        add("", doc, 0)
    return (movmeta._lib.movmeta_node * len(nodes))(*nodes), held


class LaidOut(movmeta._Nodes):
    """Nodes laid out by the test, given as read_many's tasks give theirs."""

    __slots__ = ("_laid",)

    def __init__(self, docs):
        super().__init__(None, [], 0)
        self._laid = node_array(docs)

    def nodes(self):
        return ctypes.addressof(self._laid[0]), len(self._laid[0])


@pytest.mark.parametrize("of_tracks", [False, True])
@pytest.mark.parametrize("docs,from_nodes", [(NODE_DOCUMENTS, (True, True))] + [
    ([d] + NODE_DOCUMENTS, made) for d, *made in MORE_DOCUMENTS])
def test_columns_made_from_the_nodes_are_the_rows(docs, from_nodes, of_tracks):
    block = [LaidOut(docs), LaidOut(docs[::-1])]  # rows of the second task follow the first's
    assert repr([d for done in block for d in done.documents()]) == repr(docs + docs[::-1])  # NaN too
    docs = docs + docs[::-1]
    if movmeta._nodes_module is not None:  # without it, every block is taken apart from its dicts
        made = movmeta._nodes_module.columns([done.nodes() for done in block], movmeta._NODE_SIZE, of_tracks, None)
        assert (made is not None) == from_nodes[of_tracks]
    pieces, n, tags = movmeta.dask._block_pieces(block, of_tracks, movmeta.dask._EVERY_NAME)
    assert list(tags) == list(movmeta.dask._tag_names(docs, of_tracks))
    if of_tracks:
        rows = [row for doc in docs for row in movmeta.dask.track_rows(doc)]
        columns = dict(movmeta.dask.track_columns(sorted(tags)), **{"x.y": "Int64", "l": "string"})
    else:
        rows = [movmeta.dask.document_row(doc) for doc in docs]
        columns = dict(movmeta.dask.file_columns(sorted(tags)), **{"l": "string", "m": "string", "video.x.y": "Int64"})
    assert n == len(rows)
    frame = movmeta.dask._pieces_frame(pieces, n, columns)
    pandas.testing.assert_frame_equal(frame, movmeta.dask._frame(rows, columns))
    assert_frame_is(frame, rows, columns)
    # Only the names wanted.
    wanted = {"file": "string", "video.codec": "string", "tags.t": "string", "codec": "string"}
    pieces, _, _ = movmeta.dask._block_pieces(block, of_tracks, wanted)
    assert set(pieces) <= set(wanted)
    pandas.testing.assert_frame_equal(movmeta.dask._pieces_frame(pieces, n, wanted),
                                      movmeta.dask._frame(rows, wanted))


class GateServer(http.server.ThreadingHTTPServer):
    """The corpus over HTTP (range requests) on 127.0.0.1, a port of its
    own. The first answers wait until gate requests are in at once (or two
    seconds have passed); the most requests in at once is kept."""

    daemon_threads = True

    def __init__(self, gate):
        super().__init__(("127.0.0.1", 0), GateHandler)
        self.gate, self.inside, self.most, self.opened = gate, 0, 0, False
        self.changed = threading.Condition()

    def url(self, name):
        return f"http://127.0.0.1:{self.server_address[1]}/{name}"


class GateHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        server = self.server
        with server.changed:
            server.inside += 1
            server.most = max(server.most, server.inside)
            server.opened = server.opened or server.inside >= server.gate
            server.changed.notify_all()
            server.changed.wait_for(lambda: server.opened, timeout=2)
        try:
            body = open(os.path.join(CORPUS, os.path.basename(self.path)), "rb").read()
            first, _, last = self.headers.get("Range", "bytes=0-").partition("=")[2].partition("-")
            first, last = int(first), min(int(last or len(body) - 1), len(body) - 1)
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(body)}")
            self.send_header("Content-Length", str(last - first + 1))
            self.end_headers()
            self.wfile.write(body[first:last + 1])
        finally:
            with server.changed:
                server.inside -= 1

    def log_message(self, *args):
        pass


@pytest.mark.parametrize("jobs", [3, None])
def test_a_worker_reads_its_urls_jobs_requests_at_once(client, jobs):
    # One partition, so one worker: its requests are out jobs at a time
    # (URL_JOBS by default), never more, and give the files' rows.
    if not movmeta.has_http():
        pytest.skip("built without HTTP")
    want = movmeta.dask.URL_JOBS if jobs is None else jobs
    names = [os.path.basename(m) for m in corpus_movies()]
    names = (names * (2 * want // len(names) + 1))[:2 * want]
    server = GateServer(want)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        urls = [server.url(name) for name in names]
        frame = movmeta.dask.read_dataframe(urls, npartitions=1, jobs=jobs).compute()
    finally:
        server.shutdown()
        server.server_close()
    assert server.most == want
    docs = [dict(movmeta.read(os.path.join(CORPUS, name)), file=url) for name, url in zip(names, urls)]
    tags = sorted({name for doc in docs for name in doc.get("tags", {})})
    assert_frame_is(frame, [movmeta.dask.document_row(d) for d in docs], movmeta.dask.file_columns(tags))


def retyped(values, dtype):
    """A column read back from text (CSV, JSON lines) as a column of dtype."""
    values = values.astype(object).where(values.notna(), None)
    if dtype == "string":
        return values.map(lambda v: v if v is None else str(v)).astype("string")
    if dtype in ("Int64", "float64"):
        return pandas.to_numeric(values).astype(dtype)
    if dtype == "boolean":
        return values.map(lambda v: v if v is None else v in (True, "True", "true")).astype("boolean")
    return pandas.to_datetime(values, utc=True)


@pytest.mark.parametrize("form", ["csv", "jsonl", "parquet"])
def test_the_frame_writes_and_reads_back(client, tmp_path, form):
    # The frame's own writers: CSV and JSON lines with Debian's Python,
    # Parquet where pyarrow is there. What is read back is the frame.
    if form == "parquet":
        pytest.importorskip("pyarrow")
    sources = [os.path.join(CORPUS, n) for n in ("ffmpeg_ilst_faststart.mp4", "exiftool_userdata.mov",
                                                 "ffmpeg_audio_moov_last.m4a", "no_such_movie.mp4")]
    lazy = movmeta.dask.read_dataframe(sources, npartitions=2)
    frame = lazy.compute().reset_index(drop=True)
    columns = dict(frame.dtypes.astype(str))
    if form == "csv":
        lazy.to_csv(str(tmp_path / "part-*.csv"), index=False)
        parts = sorted(tmp_path.glob("part-*.csv"))
        texts = pandas.concat([pandas.read_csv(p, dtype=str, keep_default_na=False, na_values=[""]) for p in parts],
                              ignore_index=True)
    elif form == "jsonl":
        lazy.to_json(str(tmp_path), orient="records", lines=True, date_format="iso")
        parts = sorted(tmp_path.glob("*.part"))
        texts = pandas.concat([pandas.read_json(p, lines=True, dtype=False, convert_dates=False) for p in parts],
                              ignore_index=True)
    else:
        lazy.to_parquet(str(tmp_path / "index"))
        back = dask.dataframe.read_parquet(str(tmp_path / "index")).compute().reset_index(drop=True)
        parts = list((tmp_path / "index").glob("*.parquet"))
    if form != "parquet":
        back = pandas.DataFrame({c: retyped(texts[c], t) for c, t in columns.items()})
    assert len(parts) == 2  # a file per partition
    assert list(back.columns) == list(frame.columns)
    for c in frame.columns:
        assert back[c].isna().tolist() == frame[c].isna().tolist(), c
        assert back[c].dropna().astype(str).tolist() == frame[c].dropna().astype(str).tolist(), c


class Interrupting(io.BytesIO):
    """A file object whose reads raise error when it is set."""

    def __init__(self, data, error=None):
        super().__init__(data)
        self.error, self.touched = error, False

    def read(self, n=-1):
        self.touched = True
        if self.error is not None:
            raise self.error
        return super().read(n)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
@pytest.mark.parametrize("scheduler", ["sync", "threads"])
def test_an_interrupt_in_a_file_object_reaches_the_caller(scheduler):
    # A partition stops at the file whose read raised, and compute raises
    # that exception (on a cluster of processes, Dask's workers end on it).
    data = open(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"), "rb").read()
    for error in (KeyboardInterrupt(), SystemExit(3)):
        sources = [Interrupting(data, error if i == 15 else None) for i in range(40)]
        with pytest.raises(type(error)) as raised:
            movmeta.dask.read_bag(sources, partition_size=10).compute(scheduler=scheduler)
        assert raised.value is error
        assert not any(s.touched for s in sources[16:20])  # the rest of its partition
        if scheduler == "sync":
            assert not any(s.touched for s in sources[16:])
