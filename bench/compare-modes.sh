#!/usr/bin/env bash
# The extended mode against the base mode, end to end: one `movmeta --json`
# process per file (the tool reads in the extended mode by default) against
# `movmeta --json --no-extended`, side by side in one hyperfine run per file,
# and the filter's host reads and bytes in both modes (in-memory bench).
# Writes build-bench/modes/ and the section between the "modes" markers of
# docs/performance.md.
#   bench/compare-modes.sh            full run (about two minutes)
#   QUICK=1 bench/compare-modes.sh    fewer runs, for trying it out
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup-deps.sh libbenchmark-dev hyperfine ffmpeg valgrind
build=${BENCH_BUILD_DIR:-build-bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" >/dev/null
fx=$build/bench-fixtures
bench/make-fixtures.sh "$fx" "$build/bench/movmeta_fixture"
out=$build/modes
rm -rf "$out" && mkdir -p "$out"
movmeta=${MOVMETA:-$(find "$build" -name movmeta -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -1)}
[ -x "$movmeta" ] || { echo "compare-modes.sh: the movmeta tool is not built (cli/)" >&2; exit 1; }

# The machine may be shared: the two commands are timed in rounds, each a
# hyperfine run of both (their order alternating from round to round), and
# the figures are the medians over the rounds of each round's median.
rounds=7
runs=(--warmup 5 --runs 60)
[ -n "${QUICK:-}" ] && rounds=2 && runs=(--warmup 1 --runs 5)
files=("$root/tests/corpus/ffmpeg_udta_moov_last.mov" "$fx/long_30min.mp4" "$fx/huge_4g.mp4" "$fx/meta_heavy.mp4")
for f in "${files[@]}"; do
  name=$(basename "${f%.*}")
  base=(-n base "$movmeta --json --no-extended $f")
  ext=(-n extended "$movmeta --json $f")
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then order=("${base[@]}" "${ext[@]}"); else order=("${ext[@]}" "${base[@]}"); fi
    hyperfine -N "${runs[@]}" --export-csv "$out/$name.$i.csv" --style none "${order[@]}" > "$out/$name.$i.txt" 2>&1
  done
  # Instructions of the whole process (callgrind), which the machine's load does not move.
  for mode in base extended; do
    flags=(--json); [ $mode = base ] && flags+=(--no-extended)
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$movmeta" "${flags[@]}" "$f" 2>&1 >/dev/null |
      awk '/Collected/ { print $4 }' > "$out/$name.$mode-instructions"
  done
  "$movmeta" --json --no-extended "$f" | grep -c '"id"' > "$out/$name.base-props" || true
  "$movmeta" --json "$f" | grep -c '"id"' > "$out/$name.ext-props" || true
done

# Per command: the median over the rounds of the median wall time (column 4
# of hyperfine's CSV), and of the mean CPU time (user + system).
over_rounds() {  # name command column-expression
  for c in "$out/$1".*.csv; do
    awk -F, -v n="$2" "NR > 1 && \$1 == n { printf \"%.6f\\n\", $3 }" "$c"
  done | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
{
  echo "One \`movmeta --json\` process per file, page cache warm, in $rounds rounds of ${runs[*]} each: the median over the"
  echo "rounds of the median wall time, and of the mean CPU time (user + system), in ms; the base mode (\`--no-extended\`)"
  echo "against the extended mode (the default), and the properties each prints."
  echo
  echo "Instructions: of the whole process (start, loading, reading, output), counted by callgrind."
  echo
  echo "| file | base wall | extended wall | extended/base | base CPU | extended CPU | extended/base | base instructions | extended instructions | extended/base | properties base | properties extended |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for f in "${files[@]}"; do
    name=$(basename "${f%.*}")
    awk -v n="$name" -v bw="$(over_rounds "$name" base '$4')" -v ew="$(over_rounds "$name" extended '$4')" \
        -v bc="$(over_rounds "$name" base '$5 + $6')" -v ec="$(over_rounds "$name" extended '$5 + $6')" \
        -v bi="$(cat "$out/$name.base-instructions")" -v ei="$(cat "$out/$name.extended-instructions")" \
        -v bp="$(cat "$out/$name.base-props")" -v ep="$(cat "$out/$name.ext-props")" 'BEGIN {
      gsub(",", "", bi); gsub(",", "", ei)
      printf "| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %d | %d | %.3f | %d | %d |\n",
        n, bw * 1e3, ew * 1e3, ew / bw, bc * 1e3, ec * 1e3, ec / bc, bi, ei, ei / bi, bp, ep }'
  done
} > "$out/results.md"

doc=docs/performance.md
if grep -q '<!-- modes:begin -->' "$doc" 2>/dev/null; then
  { sed '/<!-- modes:begin -->/q' "$doc"
    echo
    echo "Run of $(date -u +%Y-%m-%d) on $(nproc) cores, hyperfine $(hyperfine --version | cut -d' ' -f2)."
    echo
    cat "$out/results.md"
    echo
    sed -n '/<!-- modes:end -->/,$p' "$doc"; } > "$out/performance.md"
  cp "$out/performance.md" "$doc"
fi
cat "$out/results.md"
