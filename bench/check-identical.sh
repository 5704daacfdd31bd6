#!/usr/bin/env bash
# Checks that the filter's output is unchanged against a baseline revision:
# the full output trace (every output-routine call, statuses, faults) of the
# benchmark inputs and the test corpus at 2, 16 and 64 KB buffers, from this
# tree and from BASE (default: main) built with this tree's bench/.
# Usage: bench/check-identical.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-main}
work=${BENCH_BUILD_DIR:-build-bench}/identical
rm -rf "$work" && mkdir -p "$work"
git worktree add -q --detach "$work/base" "$base"
trap 'git worktree remove --force "$work/base"' EXIT
rm -rf "$work/base/bench" && cp -r bench "$work/base/bench"
for tree in . "$work/base"; do
  b=$work/build-$( [ "$tree" = . ] && echo new || echo base )
  cmake -S "$tree" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVMETA_BENCH=ON -DMOVMETA_HOST=OFF >/dev/null
  cmake --build "$b" --target movmeta_trace >/dev/null
done
fx=${BENCH_BUILD_DIR:-build-bench}/bench-fixtures
n=0
for f in tests/corpus/*.mp4 tests/corpus/*.mov tests/corpus/*.m4a tests/corpus/*.m4v tests/corpus/*.3gp \
         "$fx/meta_heavy.mp4" "$fx/long_30min.mp4" "$fx/long_1min.mp4"; do
  [ -e "$f" ] || continue
  for kb in 2 16 64; do
    "$work/build-new/bench/movmeta_trace" "$f" $kb > "$work/new.txt"
    "$work/build-base/bench/movmeta_trace" "$f" $kb > "$work/base.txt"
    if ! cmp -s "$work/new.txt" "$work/base.txt"; then
      echo "DIFFERENT: $f at $kb KB"; diff "$work/base.txt" "$work/new.txt" | head -20; exit 1
    fi
    n=$((n + 1))
  done
done
echo "identical: $n traces (files x buffer sizes) against $base"
