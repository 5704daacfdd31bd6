#!/usr/bin/env bash
# The in-memory benchmark, one command: builds the bench preset into
# build-bench/ (or $BENCH_BUILD_DIR), makes the inputs, and runs
# movmeta_bench. Extra arguments go to Google Benchmark, e.g.
#   bench/run-bench.sh --benchmark_filter=meta_heavy --benchmark_format=json
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh libbenchmark-dev ffmpeg
build=${BENCH_BUILD_DIR:-build-bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" >/dev/null
bench/make-fixtures.sh "$build/bench-fixtures" "$build/bench/movmeta_fixture"
# Without arguments: five repetitions of each case, their median shown
# (the machine may be shared; the median holds against the others' load).
args=("$@")
[ $# -eq 0 ] && args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
MOVMETA_BENCH_FIXTURES="$build/bench-fixtures" "$build/bench/movmeta_bench" "${args[@]}" | tee "$build/bench.txt"
# A full run (no arguments) goes into docs/performance.md, between its markers.
doc=docs/performance.md
if [ $# -eq 0 ] && grep -q '<!-- bench:begin -->' "$doc"; then
  { sed '/<!-- bench:begin -->/q' "$doc"
    echo
    echo '```'
    grep -v -e '^\*\*\*WARNING' -e '_mean ' -e '_stddev ' "$build/bench.txt"
    echo '```'
    echo
    sed -n '/<!-- bench:end -->/,$p' "$doc"; } > "$build/performance.md"
  cp "$build/performance.md" "$doc"
fi
