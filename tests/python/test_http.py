"""Reading over HTTP: range requests on one connection through the block
cache, against nginx (requests and bytes counted in its access log), and one
clear error for each way a server can fail or lie, at the cost of one failed
read (requests counted by the server); a server without range requests
(python3 -m http.server), read as one stream within the byte limit; a source
that claims more bytes than it holds; a URL's password, never shown."""

import csv
import io
import json
import os
import socket
import subprocess
import sys
import threading
import time

import pytest

import movmeta
from conftest import CORPUS, TOOL, corpus_movies, free_port, padded_movie, tool_json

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
    assert [r.uri for r in log] == ["/" + os.path.basename(m) for m in MOVIES]
    assert {r.status for r in log} == {206}
    assert {r.range for r in log} == {"bytes=0-65535"}
    assert len({r.conn for r in log}) == 1
    assert sum(r.sent for r in log) == sum(os.path.getsize(m) for m in MOVIES)


def test_a_long_movie_costs_a_few_blocks(nginx, tmp_path):
    local = tmp_path / "long_moov_last.mov"
    local.write_bytes(padded_movie(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"), 8 << 20))
    url = nginx.url("long_moov_last.mov")
    for block_bytes, blocks, most_requests in [(65536, 4, 3), (4096, 2, 6)]:
        nginx.log.reset()
        doc = movmeta.Reader(block_bytes=block_bytes, blocks=blocks).read(url)
        assert doc == dict(movmeta.read(str(local)), file=url)
        log = nginx.log.entries()
        sent = sum(r.sent for r in log)
        assert 2 <= len(log) <= most_requests, log
        assert sent <= len(log) * block_bytes
        # The head and the moov at the end, never the 8 MB between.
        assert all(r.range.startswith("bytes=") for r in log)
        # Every request after the first names the version it continues,
        # nginx's ETag: a changed file would come whole instead (200).
        assert log[0].if_range == "-" and {r.status for r in log} == {206}
        assert len({r.if_range for r in log[1:]}) == 1 and log[1].if_range.startswith('"')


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


def bounded(read, seconds=60):
    """read() in a thread of its own; a read still running after seconds
    fails the test (a read that never ends would hang the suite)."""
    out = {}
    thread = threading.Thread(target=lambda: out.update(doc=read()), daemon=True)
    thread.start()
    thread.join(seconds)
    if "doc" not in out:
        pytest.fail(f"the read did not end within {seconds} s")
    return out["doc"]


LONG, SMALL, K200 = "long_moov_last.mov", "ffmpeg_udta_moov_last.mov", "long_200k.mov"


# A server that fails one way gives one error that says what happened; a
# retry is spent only where another try may mend it, and the first failed
# read ends the file, so the requests are counted: the tries of the block
# that failed, plus the blocks before it.
@pytest.mark.parametrize(
    "kind, name, options, message, requests",
    [
        ("short", SMALL, {"retries": 2}, "short body", 3),
        ("short-length", SMALL, {"retries": 1}, "short body", 2),
        ("drop", SMALL, {"retries": 1}, "connection failed", 2),
        ("slow", SMALL, {"retries": 1, "timeout": 0.3}, "timed out after 300 ms", 2),
        ("error", SMALL, {"retries": 2}, "HTTP 500", 3),
        ("flaky", SMALL, {"retries": 0}, "connection failed", 1),
        ("no-location", SMALL, {"retries": 2}, "HTTP 302: a redirect without a Location header", 1),
        ("big-header", SMALL, {"retries": 2}, "response header too large", 1),
        ("many-headers", SMALL, {"retries": 2}, "response header too large (more than 64 KB)", 1),
        ("gzip", SMALL, {"retries": 2},
         "the server sent a compressed body (Content-Encoding: gzip) that was not asked for", 1),
        # The head, then the block of the moov, shorter than its size claims.
        ("huge-size", K200, {"retries": 2},
         "read error at offset 207537: the server claims 9223372036854775807 bytes but sent only bytes 196608-207536 "
         "for bytes 196608-262143", 2),
        # The timeout leaves the first block time to come on a loaded machine.
        ("stall", K200, {"retries": 1, "timeout": 2.0},
         "read error at offset 205568: timed out after 2000 ms (after 2 tries)", 3),
        # The head of one version, the moov of another.
        ("changing", LONG, {}, "the file changed on the server while it was read (the server sent the whole file for "
         'bytes 1048576-1051312: it no longer matches "v1")', 2),
        ("changing-etag", LONG, {}, 'the file changed on the server while it was read (ETag "v1", now "v2")', 2),
        ("changing-date", LONG, {}, "the file changed on the server while it was read (Last-Modified Sat, 02 Jan 2027 "
         "10:01:00 GMT, now Sat, 02 Jan 2027 10:02:00 GMT)", 2),
    ],
)
def test_broken_servers_give_one_clear_error(broken, kind, name, options, message, requests):
    path = f"/{kind}/{name}"
    broken.counts.pop(path, None)
    doc = bounded(lambda: movmeta.Reader(**options).read(broken.url(kind, name)))
    assert doc["status"] == "error" and doc["error"]["kind"] == "unreadable", doc
    assert message in doc["error"]["message"]
    assert broken.counts.get(path, 0) == requests


def test_the_tool_ends_a_file_at_its_first_failed_read(broken):
    # A server that claims 2^63 - 1 bytes: the tool stops where the bytes
    # do, instead of walking headers 4 GiB apart up to the size claimed.
    import subprocess

    from conftest import TOOL

    path = f"/huge-size/{K200}"
    broken.counts.pop(path, None)
    out = subprocess.run([TOOL, "--json", "--no-progress", broken.url("huge-size", K200)], capture_output=True,
                         timeout=60, check=False)
    assert out.returncode == 1
    assert b"the server claims 9223372036854775807 bytes but sent only bytes 196608-207536" in out.stderr
    assert broken.counts[path] == 2


class ClaimsMore(io.BytesIO):
    """A file object whose end lies at 2^62: its reads give b"" past its
    bytes."""

    reads = 0

    def seek(self, offset, whence=0):
        if whence == os.SEEK_END:
            super().seek(0, os.SEEK_END)
            return 1 << 62
        return super().seek(offset, whence)

    def read(self, n=-1):
        self.reads += 1
        return super().read(n)


def test_a_file_object_that_claims_more_than_it_holds():
    movie = os.path.join(CORPUS, SMALL)
    data = open(movie, "rb").read()
    stream = ClaimsMore(data)
    doc = bounded(lambda: movmeta.read(stream))
    assert doc["status"] == "error" and doc["error"]["kind"] == "unreadable"
    assert doc["error"]["message"] == (f"the file shrank while it was read (4611686018427387904 bytes when opened, "
                                       f"{len(data)} when read)")
    # The head, the moov, the read that found the end; nothing after it.
    assert stream.reads == 3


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


class PlainServer:
    """python3 -m http.server on 127.0.0.1, a port picked at run time: 200
    and the whole file for every request, no Accept-Ranges, one connection
    a request. Its log on standard error counts the requests."""

    def __init__(self, root):
        self.root = root
        self.proc = None
        self.port = None
        self.lines = []

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def start(self):
        for _ in range(5):  # a port taken between the probe and the bind: another one
            self.port = free_port()
            self.proc = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                          "--directory", self.root, str(self.port)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            for _ in range(100):
                if self.proc.poll() is not None:
                    break
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                    threading.Thread(target=self._log, daemon=True).start()
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()
        raise RuntimeError("python3 -m http.server did not start")

    def _log(self):
        for line in self.proc.stderr:
            self.lines.append(line)

    def requests(self, name, at_least):
        """The GET requests of /name logged so far, waiting a while for at
        least at_least of them (the server logs a request after its answer)."""
        for _ in range(500):
            got = [line for line in self.lines if f'"GET /{name} ' in line]
            if len(got) >= at_least:
                return got
            time.sleep(0.01)
        return got

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc = None


@pytest.fixture(scope="module")
def plain(tmp_path_factory):
    root = tmp_path_factory.mktemp("plain")
    for name in PLAIN_MOVIES[:-1]:
        (root / name).write_bytes(open(os.path.join(CORPUS, name), "rb").read())
    # 8 MiB before the moov: past what the spool keeps in memory.
    (root / LONG).write_bytes(padded_movie(os.path.join(CORPUS, SMALL), 8 << 20))
    server = PlainServer(str(root))
    server.start()
    yield server
    server.stop()


# The moov at the front, at the end, fragmented (two muxers), a file of one
# block at most, a long one.
PLAIN_MOVIES = ["ffmpeg_ilst_faststart.mp4", SMALL, "ffmpeg_fragmented.mp4", "gst_qtmux_fragmented.mov",
                "codec_alac.m4a", LONG]


def test_a_server_without_ranges_is_read_as_one_stream(plain):
    # Each read costs one request, the whole file in one answer, and gives
    # the document of the file: through the library and through the tool.
    assert os.path.getsize(os.path.join(plain.root, LONG)) > 8 << 20
    for name in PLAIN_MOVIES:
        url, local = plain.url(name), os.path.join(plain.root, name)
        assert movmeta.read(url) == dict(movmeta.read(local), file=url)
        assert tool_json(url) == dict(tool_json(local), file=url)
        log = plain.requests(name, 2)
        assert len(log) == 2 and all('" 200 ' in line for line in log), log


def test_a_whole_file_longer_than_max_bytes_is_refused(plain, broken):
    size = os.path.getsize(os.path.join(plain.root, LONG))
    message = (f"the server does not honour range requests, and the file ({size} bytes) is longer than the "
               f"1048576 bytes (--max-bytes) that a read as one stream may take")
    url = plain.url(LONG)
    doc = movmeta.Reader(max_bytes=1 << 20).read(url)
    assert doc["status"] == "limit" and doc["error"] == {"kind": "limit", "message": message}, doc
    out = subprocess.run([TOOL, "--json", "--no-progress", "--max-bytes", str(1 << 20), url], capture_output=True,
                         timeout=60, check=False)
    assert out.returncode == 1 and json.loads(out.stdout)["status"] == "limit"
    assert out.stderr.decode() == f"movmeta: {url}: {message}\n"
    # A limit as large as the file is enough; the server without ranges of
    # the broken ones is read the same way, in one request.
    assert movmeta.Reader(max_bytes=size).read(url)["status"] == "ok"
    broken.counts.pop(f"/no-ranges/{LONG}", None)
    local = padded_movie(os.path.join(CORPUS, SMALL), 1 << 20)
    doc = movmeta.read(broken.url("no-ranges", LONG))
    assert doc["status"] == "ok" and doc["size"] == len(local)
    assert broken.counts[f"/no-ranges/{LONG}"] == 1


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
    assert len(log) == len(urls) and len({r.conn for r in log}) == 1

    missing = subprocess.run([TOOL, "--json", "--no-progress", nginx.url("nope.mp4")], capture_output=True,
                             check=False)
    assert missing.returncode != 0
    doc = json.loads(missing.stdout)
    assert doc["status"] == "error" and doc["error"]["kind"] == "missing" and "HTTP 404" in doc["error"]["message"]


def test_a_password_in_a_url_is_never_shown(nginx, tmp_path):
    # The tool's every output and message, and its trace, show the URL with
    # its password masked; the request itself carries it.
    import subprocess

    from conftest import TOOL

    secret = "s3cr3t-Pw"
    host = f"127.0.0.1:{nginx.port}"
    movie, missing = "ffmpeg_ilst_faststart.mp4", "nope.mp4"
    # The user name with its password (plain, percent-encoded, holding an
    # '@' that libcurl refuses), the shown name, and one without a password
    # shown as it is.
    urls = [
        (f"http://reader:{secret}@{host}/{movie}", f"http://reader:***@{host}/{movie}"),
        (f"http://reader:{secret}%40x@{host}/{movie}?a=b@c", f"http://reader:***@{host}/{movie}?a=b@c"),
        (f"http://reader:{secret}@{host}/{missing}", f"http://reader:***@{host}/{missing}"),
        (f"http://reader@{host}/{movie}", f"http://reader@{host}/{movie}"),
        (f"http://reader:{secret}@x@{host}/{movie}#top", f"http://reader:***@{host}/{movie}#top"),
    ]
    given = [u for u, _ in urls]
    shown = [s for _, s in urls]
    runs = {}
    for flags in (["--json"], ["--jsonl", "-j", "2"], ["--csv"], ["--tsv"], [], ["--trace", "--json"]):
        out = subprocess.run([TOOL, "--no-progress", *flags, *given], capture_output=True, timeout=60, check=False)
        assert out.returncode == 1, out.stderr  # the missing one
        text = (out.stdout + out.stderr).decode()
        assert secret not in text, (flags, text)
        runs[" ".join(flags)] = out
    docs = json.loads(runs["--json"].stdout)
    assert [d["file"] for d in docs] == shown
    assert [d["status"] for d in docs] == ["ok", "ok", "error", "ok", "error"]
    assert [json.loads(line)["file"] for line in runs["--jsonl -j 2"].stdout.decode().splitlines()] == shown
    rows = list(csv.reader(io.StringIO(runs["--csv"].stdout.decode())))
    assert [row[0] for row in rows[1:]] == shown
    assert [line.split("\t")[0] for line in runs["--tsv"].stdout.decode().splitlines()[1:]] == shown
    headers = [line[:-1] for line in runs[""].stdout.decode().splitlines() if line.startswith("http")]
    assert headers == shown[:2] + shown[3:4]  # an error has no header
    for out in runs.values():
        assert f"movmeta: {shown[2]}: HTTP 404: no such file" in out.stderr.decode()
    assert f"trace: {shown[0]}" in runs["--trace --json"].stderr.decode()
    # A URL given as a folder or a list is not one of either.
    for flag, why in (("-r", "No such file or directory"), ("--files-from", "cannot open the file list")):
        out = subprocess.run([TOOL, "--no-progress", flag, given[0]], capture_output=True, timeout=60, check=False)
        assert out.returncode == 1 and secret not in out.stderr.decode()
        assert out.stderr.decode().startswith(f"movmeta: {shown[0]}: {why}")

    # The read library: the document, and a caller's source named by a URL
    # whose error quotes it.
    assert movmeta.read(given[0])["file"] == shown[0]

    class Failing(io.BytesIO):
        name = given[0]

        def read(self, n=-1):
            raise OSError(f"GET {given[0]} failed")

    doc = movmeta.read(Failing(b"x" * 100))
    assert doc["file"] == shown[0]
    assert doc["error"]["message"] == f"read error at offset 0: OSError: GET {shown[0]} failed"
    # A name the library cannot take is refused without quoting it.
    for call in (lambda: movmeta.read(given[0] + "\0"), lambda: list(movmeta.read_many([given[0] + "\0"]))):
        with pytest.raises(ValueError) as refused:
            call()
        assert secret not in str(refused.value)
