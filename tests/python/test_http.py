"""Reading over HTTP: range requests on one connection through the block
cache, against nginx (requests and bytes counted in its access log), and one
clear error for each way a server can fail."""

import os

import pytest

import movmeta
from conftest import CORPUS, corpus_movies, padded_movie

MOVIES = corpus_movies()

pytestmark = pytest.mark.skipif(not movmeta.has_http(), reason="built without libcurl")


def test_every_movie_by_url_on_one_connection(nginx):
    reader = movmeta.Reader()
    nginx.log.reset()
    for movie in MOVIES:
        url = nginx.url(os.path.basename(movie))
        assert reader.read(url) == dict(movmeta.read(movie), file=url)
    log = nginx.log.entries()
    # Each small movie costs one range request of one block, and the reader
    # keeps one connection from file to file.
    assert [uri for uri, *_ in log] == ["/" + os.path.basename(m) for m in MOVIES]
    assert {status for _, status, *_ in log} == {206}
    assert {rng for *_, rng in log} == {"bytes=0-65535"}
    assert len({conn for _, _, _, conn, _ in log}) == 1
    assert sum(sent for _, _, sent, _, _ in log) == sum(os.path.getsize(m) for m in MOVIES)


def test_a_long_movie_costs_a_few_blocks(nginx, tmp_path):
    local = tmp_path / "long_moov_last.mov"
    local.write_bytes(padded_movie(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"), 8 << 20))
    url = nginx.url("long_moov_last.mov")
    for block_bytes, blocks, most_requests in [(65536, 4, 3), (4096, 2, 6)]:
        nginx.log.reset()
        doc = movmeta.Reader(block_bytes=block_bytes, blocks=blocks).read(url)
        assert doc == dict(movmeta.read(str(local)), file=url)
        log = nginx.log.entries()
        sent = sum(s for _, _, s, _, _ in log)
        assert 2 <= len(log) <= most_requests, log
        assert sent <= len(log) * block_bytes
        # The head and the moov at the end, never the 8 MB between.
        assert all(rng.startswith("bytes=") for *_, rng in log)


def test_many_urls_in_threads(nginx):
    urls = [nginx.url(os.path.basename(m)) for m in MOVIES] * 8
    assert list(movmeta.read_many(urls, jobs=8)) == [movmeta.read(u) for u in urls]


@pytest.mark.parametrize(
    "name, options, kind, message, requests",
    [
        ("nope.mp4", {}, "missing", "HTTP 404", 1),
        ("empty.mp4", {}, "not-a-movie", "not a QuickTime", 1),
        ("loop", {"max_redirects": 3}, "unreadable", "more than 3 redirects", 4),
        ("to-https", {}, "unreadable", "another scheme", 1),
        ("redirect/ffmpeg_ilst_faststart.mp4", {"max_redirects": 0}, "unreadable", "redirects are refused", 1),
    ],
)
def test_nginx_answers_that_are_errors(nginx, name, options, kind, message, requests):
    nginx.log.reset()
    doc = movmeta.Reader(**options).read(nginx.url(name))
    assert doc["status"] == "error" and doc["error"]["kind"] == kind, doc
    assert message in doc["error"]["message"]
    assert len(nginx.log.entries()) == requests


def test_a_redirect_on_the_same_scheme_is_followed(nginx):
    doc = movmeta.read(nginx.url("redirect/ffmpeg_ilst_faststart.mp4"))
    assert doc == dict(movmeta.read(os.path.join(CORPUS, "ffmpeg_ilst_faststart.mp4")),
                       file=nginx.url("redirect/ffmpeg_ilst_faststart.mp4"))


@pytest.mark.parametrize(
    "kind, options, message, tries",
    [
        ("no-ranges", {}, "does not honour range requests", 1),  # of the long movie (below)
        ("short", {"retries": 2}, "short body", 3),
        ("short-length", {"retries": 1}, "short body", 2),
        ("drop", {"retries": 1}, "connection failed", 2),
        ("slow", {"retries": 1, "timeout": 0.3}, "timed out after 300 ms", 2),
        ("error", {"retries": 2}, "HTTP 500", 3),
        ("flaky", {"retries": 0}, "connection failed", 1),
    ],
)
def test_broken_servers_give_one_clear_error(broken, kind, options, message, tries):
    name = "long_moov_last.mov" if kind == "no-ranges" else "ffmpeg_udta_moov_last.mov"
    path = f"/{kind}/{name}"
    before = broken.counts.get(path, 0)
    doc = movmeta.Reader(**options).read(broken.url(kind, name))
    assert doc["status"] == "error" and doc["error"]["kind"] == "unreadable", doc
    assert message in doc["error"]["message"]
    assert broken.counts.get(path, 0) - before == tries


def test_a_retry_mends_a_dropped_request(broken):
    name = "ffmpeg_ilst_faststart.mp4"
    broken.counts.pop(f"/flaky/{name}", None)
    doc = movmeta.Reader(retries=1).read(broken.url("flaky", name))
    assert doc == dict(movmeta.read(os.path.join(CORPUS, name)), file=broken.url("flaky", name))
    assert broken.counts[f"/flaky/{name}"] == 2


def test_a_whole_small_file_without_ranges_is_read(broken):
    # A server without ranges that sends a file smaller than one block has
    # sent every byte: nothing more to ask for.
    name = "ffmpeg_udta_moov_last.mov"
    doc = movmeta.read(broken.url("no-ranges", name))
    assert doc == dict(movmeta.read(os.path.join(CORPUS, name)), file=broken.url("no-ranges", name))


def test_the_tool_reads_urls_like_paths(nginx):
    # The tool reads a URL through the same driver as a path: the same
    # document but for its name, and a missing one is a missing file. Every
    # URL one reader thread reads shares one connection (-j 1: one reader).
    import json
    import subprocess

    from conftest import TOOL

    names = [os.path.basename(m) for m in MOVIES[:6]]
    urls = [nginx.url(n) for n in names]
    nginx.log.reset()
    out = subprocess.run([TOOL, "--jsonl", "--no-progress", "-j", "1", *urls], capture_output=True, check=False)
    assert out.returncode == 0, out.stderr
    docs = [json.loads(line) for line in out.stdout.decode().splitlines()]
    paths = subprocess.run([TOOL, "--jsonl", "--no-progress", *(os.path.join(CORPUS, n) for n in names)],
                           capture_output=True, check=True)
    expected = [json.loads(line) for line in paths.stdout.decode().splitlines()]
    assert docs == [dict(d, file=u) for d, u in zip(expected, urls)]
    log = nginx.log.entries()
    assert len(log) == len(urls) and len({conn for *_, conn, _ in log}) == 1

    missing = subprocess.run([TOOL, "--json", "--no-progress", nginx.url("nope.mp4")], capture_output=True,
                             check=False)
    assert missing.returncode != 0
    doc = json.loads(missing.stdout)
    assert doc["status"] == "error" and doc["error"]["kind"] == "missing" and "HTTP 404" in doc["error"]["message"]
