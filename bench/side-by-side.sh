#!/usr/bin/env bash
# Two builds of movmeta side by side in one run: an older commit's bench
# build (BASE) against this tree's, on the same fixtures.
#   bench/side-by-side.sh BASE_BUILD_DIR [NEW_BUILD_DIR]
# BASE_BUILD_DIR is a bench-preset build of the other commit, e.g.
#   git worktree add /tmp/base <commit> && (cd /tmp/base && cmake --preset bench -B build-bench && cmake --build build-bench)
# Prints, for each: bytes the filter reads of the 30-minute movie and its
# allocations (movmeta_bench's table), the time of one --json read of it,
# files per second of the 10,000-file batch with -j (all processors) and
# -j 1, and the bytes per file of that batch's --jsonl output.
set -euo pipefail
cd "$(dirname "$0")/.."
base=$(realpath "${1:?usage: side-by-side.sh BASE_BUILD_DIR [NEW_BUILD_DIR]}")
new=${2:-${BENCH_BUILD_DIR:-build-bench}}
scripts/setup-deps.sh libbenchmark-dev hyperfine ffmpeg
cmake --preset bench -B "$new" >/dev/null
cmake --build "$new" >/dev/null
new=$(realpath "$new")
fx=$new/bench-fixtures
bench/make-fixtures.sh "$fx" "$new/bench/movmeta_fixture"
tool() { find "$1" -name movmeta -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -1; }
list=$fx/batch.list
movie=$fx/long_30min.mp4
printf '%-44s %14s %14s\n' "" "base" "new"
row() { printf '%-44s %14s %14s\n' "$1" "$2" "$3"; }
bench_row() {  # the bench table's bytes read and allocations of one file, extended mode, 2 KB buffer
  MOVMETA_BENCH_FIXTURES=$fx "$1/bench/movmeta_bench" --benchmark_list_tests 2>/dev/null |
    awk -v f="$2" '$2 == f && $3 == "extended" && $8 == "2KB" { print $'"$3"' }'
}
for f in long_30min meta_heavy; do
  row "$f: bytes read (extended, 2 KB buffer)" "$(bench_row "$base" $f 15)" "$(bench_row "$new" $f 15)"
  row "$f: allocations in the filter" "$(bench_row "$base" $f 21)" "$(bench_row "$new" $f 21)"
done
bt=$(tool "$base") nt=$(tool "$new")
hyperfine -N --warmup 3 --min-runs 30 --style none --export-json "$new/sbs-file.json" \
  -n base "$bt --json $movie" -n new "$nt --json $movie" >/dev/null
hyperfine --warmup 1 --min-runs 10 --style none --export-json "$new/sbs-batch.json" \
  -n base-j "$bt -q --jsonl --files-from $list" -n new-j "$nt -q --jsonl --files-from $list" \
  -n base-j1 "$bt -j 1 --jsonl --files-from $list > /dev/null" -n new-j1 "$nt -j 1 --jsonl --files-from $list > /dev/null" \
  >/dev/null
mean() { /usr/bin/python3 -c "import json,sys; r={x['command']:x for x in json.load(open(sys.argv[1]))['results']}; print(r[sys.argv[2]]['median'])" "$1" "$2"; }
ms() { /usr/bin/python3 -c "print(f'{float(\"$1\")*1000:.2f} ms')"; }
rate() { /usr/bin/python3 -c "print(f'{10000/float(\"$1\"):.0f} files/s')"; }
row "one --json read of long_30min (median)" "$(ms "$(mean "$new/sbs-file.json" base)")" "$(ms "$(mean "$new/sbs-file.json" new)")"
row "batch of 10,000, -j (all processors), -q" "$(rate "$(mean "$new/sbs-batch.json" base-j)")" "$(rate "$(mean "$new/sbs-batch.json" new-j)")"
row "batch of 10,000, -j 1, --jsonl" "$(rate "$(mean "$new/sbs-batch.json" base-j1)")" "$(rate "$(mean "$new/sbs-batch.json" new-j1)")"
bytes() { "$1" --jsonl --files-from "$list" | wc -c; }
row "--jsonl output, bytes per file" "$(( $(bytes "$bt") / 10000 ))" "$(( $(bytes "$nt") / 10000 ))"
