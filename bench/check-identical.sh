#!/usr/bin/env bash
# Checks that the output is unchanged against a baseline revision: the
# filter's full output trace (every output-routine call, statuses, faults)
# of the benchmark inputs and the test corpus at 2, 16 and 64 KB buffers, and
# the movmeta tool's text, --json and --jsonl output of the same files, from
# this tree and from BASE (default: main) built with this tree's bench/.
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
  # The base revision may predate the presets: configured by hand.
  cmake -S "$tree" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVMETA_BENCH=ON >/dev/null
  cmake --build "$b" --target movmeta_trace movmeta_cli >/dev/null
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
# Names that JSON must escape: a quote, a backslash, control characters,
# bytes that are not UTF-8, a 4-byte character.
weird=$work/names && mkdir -p "$weird"
for name in $'q"uote\\back.mp4' $'ctl\x01\x1f\x7f\t.mov' $'bad\xff\xc3(\xed\xa0\x80.mp4' $'emoji\xf0\x9f\x8e\xac\xc3\xa9.mp4'; do
  cp tests/corpus/ffmpeg_udta_moov_last.mov "$weird/$name"
done
tool_files=("$weird"/* tests/corpus/*.mp4 tests/corpus/*.mov tests/corpus/*.m4a tests/corpus/*.m4v tests/corpus/*.3gp
            "$fx"/*.mp4 tests/corpus/README.md /nonexistent.mp4)
for mode in "" --json --jsonl "--json --slice"; do
  for kb in 2 64; do
    # shellcheck disable=SC2086
    "$work/build-new/movmeta" $mode --buffer-kb $kb --no-progress "${tool_files[@]}" > "$work/new.txt" 2>&1 || true
    # shellcheck disable=SC2086
    "$work/build-base/movmeta" $mode --buffer-kb $kb --no-progress "${tool_files[@]}" > "$work/base.txt" 2>&1 || true
    if ! cmp -s "$work/new.txt" "$work/base.txt"; then
      echo "DIFFERENT: movmeta $mode at $kb KB"; diff "$work/base.txt" "$work/new.txt" | head -20; exit 1
    fi
    n=$((n + 1))
  done
done
if [ -e "$fx/batch.list" ]; then
  "$work/build-new/movmeta" --jsonl --no-progress --files-from "$fx/batch.list" > "$work/new.txt"
  "$work/build-base/movmeta" --jsonl --no-progress --files-from "$fx/batch.list" > "$work/base.txt"
  cmp "$work/new.txt" "$work/base.txt"
  n=$((n + 1))
fi
echo "identical: $n outputs (filter traces of files x buffer sizes; tool runs) against $base"
