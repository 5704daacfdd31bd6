"""Files per second of the Python package over a list of paths (one a
line), the figures taking turns pass by pass, each its best pass:
  read loop          movmeta.read(path) for each path
  read_many jobs=N   list(movmeta.read_many(paths, jobs=N)), N = 1 and 8
and the stages of read_many on their own, in the caller's thread:
  C read_path        the library's movmeta_read_path through ctypes, no document
  C read_documents   movmeta_read_documents over chunks of 64 paths, the
                     typed documents made (a task's work)
  dicts              the batch's dicts made from those documents, as
                     read_many does (movmeta._nodes, or Python where it is
                     missing)
  dicts Python       the same made in Python through ctypes, for comparison
The per-call overhead over the C library is the difference of the times per
file against C_FILES_PER_S when given.
Usage: PYTHONPATH=build/python /usr/bin/python3 read_bench.py LIST [C_FILES_PER_S] [PASSES]
(C_FILES_PER_S: the C library's rate with the JSON document made, read_bench's read+json)
An older package (with movmeta._lines and movmeta_read_jsonl) is measured
by the stages it has: C read_jsonl and parse in place of the two above."""

import ctypes
import itertools
import sys
import time

import movmeta
from movmeta._lib import lib


def main():
    paths = [line.strip() for line in open(sys.argv[1]) if line.strip()]
    c_rate = float(sys.argv[2]) if len(sys.argv) > 2 and float(sys.argv[2]) > 0 else None
    passes = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    movmeta.read(paths[0])  # the reader of this thread, made once
    reader = movmeta.Reader()
    raw = [p.encode() for p in paths]
    chunks = [paths[i:i + 64] for i in range(0, len(paths), 64)]
    runs = [
        ("read loop", lambda: [movmeta.read(p) for p in paths]),
        ("read_many jobs=1", lambda: list(movmeta.read_many(paths, jobs=1))),
        ("read_many jobs=8", lambda: list(movmeta.read_many(paths, jobs=8))),
        ("C read_path", lambda: [lib.movmeta_read_path(reader._reader, p) for p in raw]),
    ]
    if hasattr(reader, "_read_paths_nodes"):
        batches = [reader._read_paths_nodes(c, False) for c in chunks]

        def in_python(batch):
            count = ctypes.c_size_t()
            nodes = lib.movmeta_documents_nodes(batch._handle, ctypes.byref(count))
            return movmeta._documents_in_python(nodes, count.value, False)

        runs += [
            ("C read_documents", lambda: [reader._read_paths_nodes(c, False) for c in chunks]),
            ("dicts", lambda: list(itertools.chain.from_iterable(b.documents() for b in batches))),
            ("dicts Python", lambda: list(itertools.chain.from_iterable(in_python(b) for b in batches))),
        ]
        made_by = "movmeta._nodes" if movmeta._nodes_module is not None else "Python"
    else:  # a package of before the typed documents
        texts = [reader._read_paths_text(c) for c in chunks]
        runs += [
            ("C read_jsonl", lambda: [reader._read_paths_text(c) for c in chunks]),
            ("parse", lambda: list(itertools.chain.from_iterable(movmeta._documents(t) for t in texts))),
        ]
        made_by = f"{movmeta._documents.__module__}.{movmeta._documents.__name__}"
    best = {name: float("inf") for name, _ in runs}
    for _ in range(passes):
        for name, fn in runs:
            t0 = time.perf_counter()
            fn()
            best[name] = min(best[name], time.perf_counter() - t0)
    print(f"documents made by {made_by}")
    for name, _ in runs:
        t = best[name]
        line = f"python {name}: {len(paths)} files {t:.3f} s {len(paths) / t:.0f} files/s ({1e6 * t / len(paths):.2f} us a file"
        if c_rate and name in ("read loop", "read_many jobs=1"):
            line += f", {1e6 * (t / len(paths) - 1 / c_rate):.1f} us over the C library"
        print(line + ")")


if __name__ == "__main__":
    main()
