"""Files per second of movmeta.dask.read_bag on a LocalCluster of 1, 2 and 4
worker processes (one thread each), over a list of paths (one a line). The
cluster's start is not counted; each run computes the bag once to warm the
workers, then times three more computations and keeps the best.
Usage: PYTHONPATH=build/python /usr/bin/python3 dask_bench.py LIST"""

import sys
import time

import distributed

import movmeta.dask


def main():
    paths = [line.strip() for line in open(sys.argv[1]) if line.strip()]
    for workers in (1, 2, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None) as cluster, distributed.Client(cluster):
            bag = movmeta.dask.read_bag(paths, npartitions=max(8, 4 * workers))
            bag.count().compute()
            t = float("inf")
            for _ in range(3):
                t0 = time.perf_counter()
                docs = bag.compute()
                t = min(t, time.perf_counter() - t0)
                assert len(docs) == len(paths)
            print(f"dask {workers} worker(s): {len(paths)} files {t:.3f} s {len(paths) / t:.0f} files/s")


if __name__ == "__main__":
    main()
