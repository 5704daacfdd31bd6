"""Fixtures of the Python package's tests: the corpus, the movmeta tool, a
real HTTP server (nginx, on 127.0.0.1 with a port picked at run time, its own
configuration in a temporary folder) and a small server of broken answers.
ctest sets MOVMETA_TEST_CORPUS, MOVMETA_CLI and PYTHONPATH (the package in
the build folder)."""

import collections
import gzip
import http.server
import os
import shutil
import socket
import subprocess
import threading
import time
import urllib.error
import urllib.request

import pytest

CORPUS = os.environ.get("MOVMETA_TEST_CORPUS", os.path.join(os.path.dirname(__file__), "..", "corpus"))
TOOL = os.environ.get("MOVMETA_CLI", "")
MOVIE_SUFFIXES = (".mov", ".mp4", ".m4a", ".m4v", ".3gp", ".qt")


def corpus_movies():
    return sorted(os.path.join(CORPUS, n) for n in os.listdir(CORPUS) if n.endswith(MOVIE_SUFFIXES))


def tool_json(path, *args):
    """`movmeta --json` of one file (its document), as a dict."""
    import json

    out = subprocess.run([TOOL, "--json", "--no-progress", *args, path], capture_output=True, check=False)
    return json.loads(out.stdout)


def top_atoms(data):
    """(offset, size, type) of the top-level atoms of a movie."""
    atoms, off = [], 0
    while off + 8 <= len(data):
        size = int.from_bytes(data[off:off + 4], "big")
        kind = data[off + 4:off + 8]
        if size == 1:
            size = int.from_bytes(data[off + 8:off + 16], "big")
        elif size == 0:
            size = len(data) - off
        if size < 8:
            break
        atoms.append((off, size, kind))
        off += size
    return atoms


def tags_first(source):
    """The movie with its 'udta' and 'meta' moved before its tracks inside
    its 'moov' (the same size, the same place: the media data's offsets
    hold), so that the movie's tags come before any track's."""
    data = open(source, "rb").read()
    off, size, _ = next(a for a in top_atoms(data) if a[2] == b"moov")
    first, rest = [], []
    for child_off, child_size, kind in top_atoms(data[off + 8:off + size]):
        (first if kind in (b"mvhd", b"udta", b"meta") else rest).append(data[off + 8 + child_off:off + 8 + child_off +
                                                                             child_size])
    return data[:off + 8] + b"".join(first + rest) + data[off + size:]


def padded_movie(source, pad_bytes):
    """The movie with a 'free' atom of pad_bytes before its moov: a long
    file whose metadata lies at the end, as in a recording of an hour."""
    data = open(source, "rb").read()
    moov = next(off for off, _, kind in top_atoms(data) if kind == b"moov")
    free = (pad_bytes + 8).to_bytes(4, "big") + b"free" + bytes(pad_bytes)
    return data[:moov] + free + data[moov:]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


Request = collections.namedtuple("Request", "uri status sent conn range if_range")


class AccessLog:
    """nginx's access log: one Request (uri, status, bytes sent, connection,
    Range and If-Range headers, "-" for none) per request."""

    def __init__(self, path):
        self.path = path
        self.mark = 0
        self.port = None
        self.marks = 0

    def reset(self):
        self.mark = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def entries(self):
        """The requests since reset(). nginx logs a request after its answer
        has gone out; its one worker handles events in turn, so once a
        request of our own made afterwards is in the log, so are all before."""
        self.marks += 1
        sentinel = f"/__mark_{self.marks}"
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{self.port}{sentinel}", timeout=10)
        except urllib.error.HTTPError:
            pass
        lines = []
        for _ in range(500):
            with open(self.path, "rb") as f:
                f.seek(self.mark)
                lines = f.read().decode().splitlines()
            if any(line.startswith(sentinel + " ") for line in lines):
                break
            time.sleep(0.01)
        out = []
        for line in lines:
            if line.startswith("/__mark_"):
                continue
            uri, status, sent, conn, rng, if_range = line.rstrip(";").split(" ", 5)
            # nginx writes a quote of a header as \x22.
            out.append(Request(uri, int(status), int(sent), conn, rng, if_range.replace("\\x22", '"')))
        return out


class Nginx:
    def __init__(self, root, tmp):
        self.root = root
        self.tmp = tmp
        self.port = None
        self.proc = None
        self.log = AccessLog(os.path.join(tmp, "access.log"))

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def start(self):
        binary = shutil.which("nginx") or "/usr/sbin/nginx"
        for _ in range(5):  # a port taken between the probe and the bind: another one
            self.port = self.log.port = free_port()
            conf = os.path.join(self.tmp, "nginx.conf")
            with open(conf, "w") as f:
                f.write(NGINX_CONF.format(tmp=self.tmp, root=self.root, port=self.port))
            self.proc = subprocess.Popen([binary, "-c", conf, "-p", self.tmp, "-e", os.path.join(self.tmp, "error.log")],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            for _ in range(100):
                if self.proc.poll() is not None:
                    break
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()
        raise RuntimeError("nginx did not start: " + open(os.path.join(self.tmp, "error.log")).read())

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


# Its own everything: no system configuration, files or service. Redirects:
# /redirect/NAME to NAME, /loop forever, /to-https to another scheme.
NGINX_CONF = """
daemon off;
master_process off;
worker_processes 1;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{ worker_connections 64; }}
http {{
    log_format counted '$uri $status $body_bytes_sent $connection $http_range $http_if_range;';
    access_log {tmp}/access.log counted;
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    types {{ video/mp4 mp4 m4a m4v; video/quicktime mov; }}
    keepalive_requests 10000;
    server {{
        listen 127.0.0.1:{port};
        root {root};
        location /redirect/ {{ rewrite ^/redirect/(.*)$ /$1 redirect; }}
        location = /loop {{ return 302 /loop; }}
        location = /to-https {{ return 302 https://127.0.0.1:{port}/ffmpeg_ilst_faststart.mp4; }}
    }}
}}
"""


@pytest.fixture(scope="session")
def nginx(tmp_path_factory):
    root = tmp_path_factory.mktemp("www")
    for movie in corpus_movies():
        shutil.copy(movie, root / os.path.basename(movie))
    (root / "long_moov_last.mov").write_bytes(padded_movie(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"),
                                                           8 << 20))
    (root / "empty.mp4").write_bytes(b"")
    server = Nginx(str(root), str(tmp_path_factory.mktemp("nginx")))
    server.start()
    yield server
    server.stop()


HUGE_SIZE = (1 << 63) - 1
STALL_SECONDS = 5  # longer than the tests' timeouts
# The second version of a file that changes on the server: the same size.
CHANGED_TITLE = (b"Corpus Movie One", b"Corpus Movie Two")


class BrokenHandler(http.server.BaseHTTPRequestHandler):
    """Answers by the first part of the path, for the corpus file named after
    it (long_moov_last.mov: one with a megabyte before its moov):
    /no-ranges/ 200 and the whole file; /short/ 206 with the right headers
    and half the body, then the connection closes; /short-length/ 206 with a
    Content-Length of half the range; /drop/ closes without an answer;
    /slow/ waits 5 s before answering; /flaky/ drops every first request of
    a file and answers the second; /error/ 500.
    Hostile ones (long_200k.mov: 200 KB before the moov): /huge-size/ claims
    2^63 - 1 bytes in its Content-Range and serves the file's own, 416 past
    them; /stall/ answers the first request of a file, then waits
    STALL_SECONDS and closes; /changing/, /changing-etag/ and
    /changing-date/ serve a second version of the file (same size, another
    title) from the second request on, with a new ETag (honouring If-Range;
    ignoring it) or a new Last-Modified; /no-location/ 302 without a
    Location; /big-header/ a header line of 4 MB; /many-headers/ 4 MB of
    short header lines; /gzip/ the range gzip-compressed (Content-Encoding:
    gzip) though nobody asked. A test that counts the requests of a path
    forgets its count first (the stall and the change count from there)."""

    protocol_version = "HTTP/1.1"
    counts = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        _, kind, name = self.path.split("/", 2)
        with self.lock:
            n = self.counts[self.path] = self.counts.get(self.path, 0) + 1
        if name == "long_moov_last.mov":
            data = padded_movie(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"), 1 << 20)
        elif name == "long_200k.mov":
            data = padded_movie(os.path.join(CORPUS, "ffmpeg_udta_moov_last.mov"), 200 << 10)
        else:
            data = open(os.path.join(CORPUS, name), "rb").read()
        validator = {}
        if kind.startswith("changing"):
            version = 1 if n == 1 else 2
            if version == 2:
                data = data.replace(CHANGED_TITLE[0], CHANGED_TITLE[1])
            if kind == "changing-date":
                validator["Last-Modified"] = f"Sat, 02 Jan 2027 10:0{version}:00 GMT"
            else:
                validator["ETag"] = f'"v{version}"'
            if kind == "changing" and self.headers.get("If-Range", validator["ETag"]) != validator["ETag"]:
                kind = "no-ranges"  # the whole new version, as If-Range asks
        first, last = 0, len(data) - 1
        rng = self.headers.get("Range", "")
        if rng.startswith("bytes="):
            a, b = rng[6:].split("-")
            first, last = int(a), min(int(b), len(data) - 1)
        body = data[first:last + 1]
        if kind == "stall" and n > 1:
            time.sleep(STALL_SECONDS)
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "huge-size":
            if first >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{HUGE_SIZE}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{HUGE_SIZE}")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if kind == "no-location":
            self.send_response(302)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind in ("big-header", "many-headers"):
            self.send_response(206)
            if kind == "big-header":
                self.send_header("X-Padding", "x" * (4 << 20))
            else:
                for i in range(4 << 20 >> 7):
                    self.send_header(f"X-Padding-{i}", "x" * 100)
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if kind == "gzip":
            packed = gzip.compress(body)
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(packed)))
            self.end_headers()
            self.wfile.write(packed)
            return
        if kind == "drop" or (kind == "flaky" and n % 2 == 1):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if kind == "slow":
            time.sleep(5)
        if kind == "error":
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "no-ranges":
            self.send_response(200)
            for header, value in validator.items():
                self.send_header(header, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        self.send_response(206)
        self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        for header, value in validator.items():
            self.send_header(header, value)
        if kind == "short-length":
            self.send_header("Content-Length", str(len(body) // 2))
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if kind == "short":
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(body)


@pytest.fixture(scope="session")
def broken():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), BrokenHandler)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None  # a client that hangs up on purpose
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    server.url = lambda kind, name: f"http://127.0.0.1:{server.server_port}/{kind}/{name}"
    server.counts = BrokenHandler.counts
    yield server
    server.shutdown()
    server.server_close()
