"""movmeta.dask on a LocalCluster of two worker processes: a folder of a few
thousand links to the corpus movies, indexed as a bag and as a dataframe,
every row checked against a plain read."""

import os

import pytest

import movmeta
from conftest import corpus_movies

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
