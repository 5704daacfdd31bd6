"""Files per second of the Python package over a list of paths (one a
line), the figures taking turns pass by pass, each its best pass:
  read loop          movmeta.read(path) for each path
  read_many jobs=N   list(movmeta.read_many(paths, jobs=N)), N = 1 and 8
and the stages of read_many on their own, in the caller's thread:
  C read_path        the library's movmeta_read_path through cffi, no document
  C read_jsonl       movmeta_read_jsonl over chunks of 64 paths, the
                     documents' text made and copied out (a task's work)
  parse              the batch's documents made from that text, as read_many
                     does (movmeta._lines, or json.loads where it is missing)
  parse json.loads   the same with json.loads, for comparison
The per-call overhead over the C library is the difference of the times per
file against C_FILES_PER_S when given.
Usage: PYTHONPATH=build/python /usr/bin/python3 read_bench.py LIST [C_FILES_PER_S] [PASSES]
(C_FILES_PER_S: the C library's rate with the JSON document made, read_bench's read+json)"""

import itertools
import sys
import time

import movmeta
from movmeta._lib import ffi, lib


def main():
    paths = [line.strip() for line in open(sys.argv[1]) if line.strip()]
    c_rate = float(sys.argv[2]) if len(sys.argv) > 2 and float(sys.argv[2]) > 0 else None
    passes = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    movmeta.read(paths[0])  # the reader of this thread, made once
    reader = movmeta.Reader()
    raw = [p.encode() for p in paths]
    chunks = [paths[i:i + 64] for i in range(0, len(paths), 64)]
    texts = [reader._read_paths_text(c) for c in chunks]
    runs = [
        ("read loop", lambda: [movmeta.read(p) for p in paths]),
        ("read_many jobs=1", lambda: list(movmeta.read_many(paths, jobs=1))),
        ("read_many jobs=8", lambda: list(movmeta.read_many(paths, jobs=8))),
        ("C read_path", lambda: [lib.movmeta_read_path(reader._reader, p) for p in raw]),
        ("C read_jsonl", lambda: [reader._read_paths_text(c) for c in chunks]),
        ("parse", lambda: list(itertools.chain.from_iterable(movmeta._documents(t) for t in texts))),
        ("parse json.loads", lambda: list(itertools.chain.from_iterable(movmeta._documents_by_json(t) for t in texts))),
    ]
    best = {name: float("inf") for name, _ in runs}
    for _ in range(passes):
        for name, fn in runs:
            t0 = time.perf_counter()
            fn()
            best[name] = min(best[name], time.perf_counter() - t0)
    print(f"documents parsed by {movmeta._documents.__module__}.{movmeta._documents.__name__}")
    for name, _ in runs:
        t = best[name]
        line = f"python {name}: {len(paths)} files {t:.3f} s {len(paths) / t:.0f} files/s ({1e6 * t / len(paths):.2f} us a file"
        if c_rate and name in ("read loop", "read_many jobs=1"):
            line += f", {1e6 * (t / len(paths) - 1 / c_rate):.1f} us over the C library"
        print(line + ")")


if __name__ == "__main__":
    main()
