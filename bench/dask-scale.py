"""How movmeta.dask scales on one machine, in one run, beside read_many in
one process: files per second over many small real movies (copies of the
small corpus movies in a temporary folder, read from the page cache).

  in one process   list(movmeta.read_many(paths, jobs=1)) and with the
                   default jobs (one thread per processor)
  LocalCluster     1, 4 and 8 worker processes, one thread each:
                   read_dataframe(paths) made on the workers (persisted,
                   the documented form: every column and the tags found),
                   read_dataframe(paths, columns=...), and the same frame
                   gathered to the client (compute); the cluster's start
                   and a first, warming run are not counted
  processes        1, 4 and 8 plain processes (no Dask), each keeping
                   list(read_many(...)) of its share with the helpers' jobs
                   for paths: how far the same reading scales on this
                   machine, the ceiling for the workers' ratios
  HTTP             one worker reading URLs of a server on 127.0.0.1 that
                   answers each request after --delay seconds, with jobs=1
                   and the helpers' default jobs for URLs

Each figure is the best of --repeat runs; the ratios are of the frames
made on the workers (persisted), each form against its one worker and one
worker against read_many.
Usage: PYTHONPATH=build/python /usr/bin/python3 bench/dask-scale.py [--files 80000]"""

import argparse
import glob
import http.server
import multiprocessing
import os
import platform
import shutil
import sys
import tempfile
import threading
import time

import dask
import distributed
import pandas

import movmeta
import movmeta.dask

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "tests", "corpus")
MOVIE_KINDS = (".mp4", ".mov", ".m4a", ".m4v", ".3gp")
SMALL = 16384  # bytes: the corpus movies copied


def make_files(root, count):
    """count copies of the small corpus movies under root, a folder per
    thousand; their paths, in order."""
    movies = sorted(p for p in glob.glob(os.path.join(CORPUS, "*"))
                    if p.endswith(MOVIE_KINDS) and "truncated" not in p and os.path.getsize(p) <= SMALL)
    data = [(open(m, "rb").read(), os.path.splitext(m)[1]) for m in movies]
    paths = []
    for i in range(count):
        body, ext = data[i % len(data)]
        folder = os.path.join(root, f"{i // 1000:03d}")
        if i % 1000 == 0:
            os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"{i:06d}{ext}")
        with open(path, "wb") as f:
            f.write(body)
        paths.append(path)
    return paths, len(movies)


def best(runs, work):
    """The shortest of runs timings of work()."""
    shortest = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        work()
        shortest = min(shortest, time.perf_counter() - t0)
    return shortest


class SlowRangeHandler(http.server.BaseHTTPRequestHandler):
    """Files of the server's folder, with range requests, each answer after
    the server's delay (a round trip to a far server)."""

    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # the headers and the body are two writes

    def do_GET(self):
        self.server.count()
        time.sleep(self.server.delay)
        path = os.path.join(self.server.root, self.path.lstrip("/"))
        try:
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        first, last, status = 0, len(body) - 1, 200
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes=") and "," not in wanted:
            a, _, b = wanted[len("bytes="):].partition("-")
            if a.isdigit():
                first, status = int(a), 206
                last = min(int(b), len(body) - 1) if b.isdigit() else len(body) - 1
        if status == 206 and first >= len(body):
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{len(body)}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        part = body[first:last + 1]
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(body)}")
        self.send_header("Content-Length", str(len(part)))
        self.end_headers()
        self.wfile.write(part)

    def log_message(self, *args):
        pass


class SlowServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, delay):
        super().__init__(("127.0.0.1", 0), SlowRangeHandler)
        self.root, self.delay, self.requests = root, delay, 0
        self._lock = threading.Lock()

    def count(self):
        with self._lock:
            self.requests += 1


def warm(client):
    """Every worker imports the package and opens a reader."""
    client.run(lambda: movmeta.dask.__name__ and movmeta.Reader() and None)


def cluster_figures(workers, paths, args, columns):
    """Files per second of the forms of read_dataframe on a LocalCluster of
    workers processes."""
    figures = {}
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, worker_dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        warm(client)
        options = {} if args.jobs is None else {"jobs": args.jobs}
        if args.partition_size:
            options["partition_size"] = args.partition_size

        def persisted(**more):
            frame = client.persist(movmeta.dask.read_dataframe(paths, **options, **more))
            distributed.wait(frame)
            assert frame.npartitions >= 1
            del frame

        def gathered():
            frame = movmeta.dask.read_dataframe(paths, columns=columns, **options).compute()
            assert len(frame) == len(paths)

        persisted()  # warm: the workers' first partitions
        figures["read_dataframe"] = len(paths) / best(args.repeat, persisted)
        figures["read_dataframe(columns=...)"] = len(paths) / best(args.repeat, lambda: persisted(columns=columns))
        if not args.no_gather:
            figures["read_dataframe(columns=...).compute()"] = len(paths) / best(args.repeat, gathered)
        count = len(movmeta.dask.read_dataframe(paths, columns=columns, **options))
        assert count == len(paths), count
        if workers == 1 and args.http_files:
            figures.update(http_figures(client, paths, args))
    return figures


def http_figures(client, paths, args):
    """One worker over URLs of a server that answers after args.delay."""
    root = os.path.dirname(os.path.dirname(paths[0]))
    server = SlowServer(root, args.delay)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    figures = {}
    try:
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        urls = [base + os.path.relpath(p, root) for p in paths[:args.http_files]]
        few = urls[:max(1, args.http_files // 10)]
        for label, sources, jobs in (("URLs, jobs=1", few, 1), (f"URLs, jobs={args.http_jobs or 'default'}", urls,
                                                                args.http_jobs)):
            more = {} if jobs is None else {"jobs": jobs}
            before = server.requests
            t0 = time.perf_counter()
            frame = movmeta.dask.read_dataframe(sources, columns=["status", "duration"], **more).compute()
            elapsed = time.perf_counter() - t0
            assert (frame["status"] == "ok").all(), frame["status"].value_counts()
            figures[label] = len(sources) / elapsed
            figures[label + " requests a file"] = (server.requests - before) / len(sources)
    finally:
        server.shutdown()
        server.server_close()
    return figures


def _read_share(sources):
    """A plain process's share: read and kept, as a worker keeps its
    partition's documents until its frame is made."""
    return len(list(movmeta.read_many(sources, jobs=movmeta.dask.PATH_JOBS)))


def process_figures(count, paths, args):
    """Files per second of count plain processes reading a share each."""
    shares = [paths[i::count] for i in range(count)]
    with multiprocessing.get_context("fork").Pool(count) as pool:
        pool.map(_read_share, [share[:200] for share in shares])  # every process imports and opens
        rate = len(paths) / best(args.repeat, lambda: pool.map(_read_share, shares))
    return {"read_many of a share each": rate}


def machine():
    model = "?"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return (f"{os.cpu_count()} processors ({model}), {platform.system()} {platform.release()}, "
            f"Python {platform.python_version()}, dask {dask.__version__}, distributed {distributed.__version__}, "
            f"pandas {pandas.__version__}, load {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", type=int, default=80000)
    parser.add_argument("--workers", default="1,4,8", help="worker processes of each cluster (comma-separated)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=None, help="jobs of the helpers (default: theirs)")
    parser.add_argument("--partition-size", type=int, default=None, help="(default: the helpers')")
    parser.add_argument("--http-files", type=int, default=2000, help="URLs read by one worker (0: none)")
    parser.add_argument("--http-jobs", type=int, default=None, help="jobs for URLs (default: the helpers')")
    parser.add_argument("--delay", type=float, default=0.02, help="seconds the server waits before each answer")
    parser.add_argument("--no-gather", action="store_true", help="skip the figures of the frame gathered")
    parser.add_argument("--keep", help="make the files in this folder (kept) instead of a temporary one")
    args = parser.parse_args()
    root = args.keep or tempfile.mkdtemp(prefix="movmeta-dask-scale-")
    try:
        t0 = time.perf_counter()
        paths, movies = make_files(root, args.files)
        print(f"{len(paths)} files (copies of {movies} corpus movies) in {root}, {time.perf_counter() - t0:.1f} s")
        print("machine:", machine())
        columns = ["status", "format", "duration", "size", "video.codec", "audio.codec", "tags.title"]
        table = {}
        list(movmeta.read_many(paths))  # the page cache and the readers
        table["in one process"] = {
            "read_many(jobs=1)": len(paths) / best(args.repeat, lambda: list(movmeta.read_many(paths, jobs=1))),
            f"read_many (default jobs: {os.cpu_count()})":
                len(paths) / best(args.repeat, lambda: list(movmeta.read_many(paths))),
        }
        for workers in (int(w) for w in args.workers.split(",")):
            table[f"{workers} process(es)"] = process_figures(workers, paths, args)
        for workers in (int(w) for w in args.workers.split(",")):
            table[f"{workers} worker(s)"] = cluster_figures(workers, paths, args, columns)
            print(f"  {workers} worker(s) done, load {os.getloadavg()[0]:.1f}", file=sys.stderr)
        print("files/s:")
        for where, figures in table.items():
            for what, rate in figures.items():
                print(f"  {where:16} {what:48} {rate:12,.1f}" if "requests" in what else
                      f"  {where:16} {what:48} {rate:12,.0f}")
        single = table.get("1 worker(s)", {})
        for form in ("read_dataframe", "read_dataframe(columns=...)"):
            one = single.get(form)
            if not one:
                continue
            for what, rate in table["in one process"].items():
                print(f"ratio: 1 worker's {form} / {what}: {one / rate:.2f}")
            for where, figures in table.items():
                if where.endswith("worker(s)") and where != "1 worker(s)":
                    print(f"ratio: {where} / 1 worker, {form}: {figures[form] / one:.2f}")
        alone = table.get("1 process(es)", {}).get("read_many of a share each")
        for where, figures in table.items():
            if alone and where.endswith("process(es)") and where != "1 process(es)":
                print(f"ratio: {where} / 1 process, plain (the machine's ceiling): "
                      f"{figures['read_many of a share each'] / alone:.2f}")
        print("load at the end:", " ".join(f"{x:.1f}" for x in os.getloadavg()))
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
