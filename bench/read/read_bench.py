"""Files per second of the Python package: movmeta.read in a loop, and
read_many with 1 and 8 threads, over a list of paths (one a line); the
per-call overhead over the C library is the difference of the times per file.
Usage: PYTHONPATH=build/python /usr/bin/python3 read_bench.py LIST [C_FILES_PER_S]
(C_FILES_PER_S: the C library's rate with the JSON document made, read_bench's read+json)"""

import sys
import time

import movmeta


def best(fn, passes=3):
    times = []
    for _ in range(passes):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    paths = [line.strip() for line in open(sys.argv[1]) if line.strip()]
    c_rate = float(sys.argv[2]) if len(sys.argv) > 2 else None
    movmeta.read(paths[0])  # the reader of this thread, made once
    runs = [
        ("read loop", lambda: [movmeta.read(p) for p in paths]),
        ("read_many jobs=1", lambda: list(movmeta.read_many(paths, jobs=1))),
        ("read_many jobs=8", lambda: list(movmeta.read_many(paths, jobs=8))),
    ]
    for name, fn in runs:
        t = best(fn)
        line = f"python {name}: {len(paths)} files {t:.3f} s {len(paths) / t:.0f} files/s"
        if c_rate and name != "read_many jobs=8":
            line += f", {1e6 * (t / len(paths) - 1 / c_rate):.1f} us per call over the C library"
        print(line)


if __name__ == "__main__":
    main()
