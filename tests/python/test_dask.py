"""movmeta.dask on a LocalCluster of two worker processes: a folder of a few
thousand links to the corpus movies, indexed as a bag and as a dataframe,
every row checked against a plain read."""

import io
import os
import re

import pytest

import movmeta
from conftest import CORPUS, corpus_movies

distributed = pytest.importorskip("distributed")
import movmeta.dask  # noqa: E402  (after the skip: needs dask)

COPIES = 200  # per movie: 200 x 14 movies, 2800 files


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


def test_dataframe_rows_match_plain_reads(client, folder):
    frame = movmeta.dask.read_dataframe(folder, partition_size=300).compute()
    assert list(frame["file"]) == folder
    names = set()
    for path, (_, row) in zip(folder, frame.iterrows()):
        doc = movmeta.read(path)
        expected = movmeta.dask.document_row(doc)
        names.update(p["name"] for p in doc["properties"])
        for column in frame.columns:
            assert row[column] == expected.get(column), (path, column)
    assert set(frame.columns) == set(movmeta.dask.BASE_COLUMNS) | names
    assert (frame["status"] == "error").sum() == 2 + COPIES  # with the truncated movie of the corpus


def test_dataframe_with_given_columns_and_base_mode(client, folder):
    frame = movmeta.dask.read_dataframe(folder[:100], columns=["title", "artist"], extended=False).compute()
    assert list(frame.columns) == movmeta.dask.BASE_COLUMNS + ["title", "artist"]
    for path, title in zip(folder[:100], frame["title"]):
        assert title == movmeta.dask.document_row(movmeta.read(path, extended=False)).get("title")


def property_names():
    """Every name a property can have: the public table's, creation_date
    (the movie header's date) and property_<id> for an id outside it."""
    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "movmeta", "properties.h")
    names = set(re.findall(r'X\(\d+, \w+, "(\w+)"\)', open(header).read()))
    assert {"format", "title", "xmp", "android_model"} <= names
    return names | {"creation_date"}


def test_the_frames_own_columns_are_no_property_names():
    names = property_names()
    for column in movmeta.dask.BASE_COLUMNS:
        assert column not in names and not re.fullmatch(r"property_\d+", column), column


def test_the_format_property_keeps_its_column(client):
    # exiftool_userdata.mov holds a '\xa9fmt' text: the property "format",
    # beside the file's kind.
    holder, other = os.path.join(CORPUS, "exiftool_userdata.mov"), os.path.join(CORPUS, "ffmpeg_keys.mov")
    assert any(p["name"] == "format" for p in movmeta.read(holder)["properties"])
    for columns in (None, ["format"], ["format", "file_format", "title"]):
        frame = movmeta.dask.read_dataframe([holder, other], columns=columns).compute()
        assert list(frame["format"]) == ["Format text", None], columns
        assert list(frame["file_format"]) == ["Quicktime File", "Quicktime File"], columns
        assert list(frame.columns[:4]) == movmeta.dask.BASE_COLUMNS and len(set(frame.columns)) == len(frame.columns)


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
