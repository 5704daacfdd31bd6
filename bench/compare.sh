#!/usr/bin/env bash
# End-to-end comparison, one command: movmeta against ffprobe -show_format,
# exiftool -j and mediainfo --Output=JSON on the same files, side by side in
# one hyperfine run per file and per batch, as ratios; the floor process
# (start, load one library, read one buffer) next to them; a batch of 10,000
# small files through one `movmeta --jsonl`; the host reads of the tool
# counted with strace against the filter's refills; and the plot of time per
# file against the size of the 'moov'. Writes build-bench/compare/ and
# updates the results section of docs/performance.md and docs/performance-moov.png.
#   bench/compare.sh            full run (about 4 minutes)
#   QUICK=1 bench/compare.sh    fewer runs per command, for trying it out
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup-deps.sh libbenchmark-dev hyperfine ffmpeg libimage-exiftool-perl mediainfo gnuplot-nox strace
build=${BENCH_BUILD_DIR:-build-bench}
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" >/dev/null
fx=$build/bench-fixtures
bench/make-fixtures.sh "$fx" "$build/bench/movmeta_fixture"
out=$build/compare
rm -rf "$out" && mkdir -p "$out"

movmeta=${MOVMETA:-$(find "$build" -name movmeta -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -1)}
lib=$(find "$build" -name libmovmeta.so -not -path '*/CMakeFiles/*' | head -1)
floor=$build/bench/movmeta_floor
[ -x "$movmeta" ] || { echo "compare.sh: the movmeta tool is not built (cli/)" >&2; exit 1; }
lib=$(realpath "$lib")

runs=(--warmup 3 --min-runs 20)
batch_runs=(--warmup 1 --runs 5)  # ffprobe's 100 processes take seconds a run
[ -n "${QUICK:-}" ] && runs=(--warmup 1 --runs 5) && batch_runs=(--runs 2)

# ---- one file at a time ----------------------------------------------------
files=("$root/tests/corpus/ffmpeg_udta_moov_last.mov" "$fx/long_1min.mp4" "$fx/long_4min.mp4"
       "$fx/long_15min.mp4" "$fx/long_30min.mp4" "$fx/meta_heavy.mp4" "$fx/huge_4g.mp4")
tools=(floor movmeta ffprobe mediainfo exiftool)
printf '%s\n' "${files[@]}" > "$out/files.txt"
for f in "${files[@]}"; do
  name=$(basename "${f%.*}")
  hyperfine -N "${runs[@]}" --export-csv "$out/file-$name.csv" --style none \
    -n floor "$floor $lib $f" \
    -n movmeta "$movmeta --json $f" \
    -n ffprobe "ffprobe -v error -show_format $f" \
    -n mediainfo "mediainfo --Output=JSON $f" \
    -n exiftool "exiftool -j $f" > "$out/file-$name.txt" 2>&1
  "$build/bench/movmeta_atomfloor" "$f" | sed 's/.* moov=\([0-9]*\).*/\1/' > "$out/moov-$name.txt"
done

# ---- a batch of 100 small files in one process each (ffprobe: one process per file) --
head -100 "$fx/batch.list" > "$out/batch100.list"
mapfile -t b100 < "$out/batch100.list"
hyperfine "${batch_runs[@]}" --export-csv "$out/batch-100.csv" --style none \
  -n movmeta "$movmeta --jsonl --files-from $out/batch100.list" \
  -n ffprobe "xargs -n1 ffprobe -v error -show_format < $out/batch100.list" \
  -n mediainfo "mediainfo --Output=JSON ${b100[*]}" \
  -n exiftool "exiftool -j ${b100[*]}" > "$out/batch-100.txt" 2>&1

# ---- 10,000 small files through one movmeta --jsonl ------------------------
hyperfine -N --warmup 2 --min-runs 20 --export-csv "$out/batch-10000.csv" --style none \
  -n movmeta "$movmeta --jsonl --files-from $fx/batch.list" > "$out/batch-10000.txt" 2>&1
"$movmeta" --jsonl --files-from "$fx/batch.list" | wc -l > "$out/batch-10000.lines"

# ---- host reads of the tool, counted with strace ---------------------------
# For each file: the opens of the file, the reads on its descriptor, the bytes
# they brought, and the filter's refills for the same file (in-memory bench).
{
  echo "| file | opens | reads | filter refills | bytes read | lseeks | stat calls |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for f in "${files[@]}"; do
    strace -qq -e trace=openat,close,read,pread64,lseek,fstat,newfstatat,statx -o "$out/strace.log" \
      "$movmeta" --json "$f" > /dev/null || true
    refills=$("$build/bench/movmeta_bench" --refills "$f")
    awk -v path="$f" -v refills="$refills" '
      index($0, "\"" path "\"") && /openat/ { opens++; split($0, a, "= "); fd[a[2] + 0] = 1 }
      /^close\(/ { split($0, a, "[()]"); delete fd[a[2] + 0] }
      /^(read|pread64)\(/ { split($0, a, "[(,]"); if ((a[2] + 0) in fd) { reads++; split($0, r, "= "); bytes += r[2] } }
      /^lseek\(/ { split($0, a, "[(,]"); if ((a[2] + 0) in fd) seeks++ }
      /^(fstat|newfstatat|statx)\(/ { if (index($0, "\"" path "\"")) stats++; else { split($0, a, "[(,]"); if ((a[2] + 0) in fd) stats++ } }
      END { base = path; sub(".*/", "", base); printf "| %s | %d | %d | %d | %d | %d | %d |\n", base, opens, reads, refills, bytes, seeks, stats }
    ' "$out/strace.log"
  done
} > "$out/syscalls.md"

# ---- tables and plot --------------------------------------------------------
# The median of the runs (column 4 of hyperfine's CSV): robust against the
# load of other processes on a shared machine.
mean() { awk -F, -v n="$2" 'NR > 1 && $1 == n { printf "%.6f", $4 }' "$1"; }
cpu() { awk -F, -v n="$2" 'NR > 1 && $1 == n { printf "%.6f", $5 + $6 }' "$1"; }
{
  echo "Per file: median wall time of one process (ms), and each peer's time as a multiple of movmeta's."
  echo
  echo "| file | moov KB | floor | movmeta | ffprobe | mediainfo | exiftool | ffprobe/movmeta | mediainfo/movmeta | exiftool/movmeta | movmeta/floor |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
} > "$out/results.md"
: > "$out/plot.dat"
for f in "${files[@]}"; do
  name=$(basename "${f%.*}")
  csv=$out/file-$name.csv
  moov=$(cat "$out/moov-$name.txt")
  fl=$(mean "$csv" floor); mm=$(mean "$csv" movmeta); fp=$(mean "$csv" ffprobe); mi=$(mean "$csv" mediainfo); ex=$(mean "$csv" exiftool)
  awk -v n="$name" -v k="$moov" -v fl="$fl" -v mm="$mm" -v fp="$fp" -v mi="$mi" -v ex="$ex" 'BEGIN {
    printf "| %s | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f | %.2f |\n",
      n, k / 1024, fl * 1e3, mm * 1e3, fp * 1e3, mi * 1e3, ex * 1e3, fp / mm, mi / mm, ex / mm, mm / fl }' >> "$out/results.md"
  awk -v n="$name" -v k="$moov" -v fl="$fl" -v mm="$mm" -v fp="$fp" -v mi="$mi" -v ex="$ex" 'BEGIN {
    printf "%s %.3f %.4f %.4f %.4f %.4f %.4f\n", n, k / 1024, fl * 1e3, mm * 1e3, fp * 1e3, mi * 1e3, ex * 1e3 }' >> "$out/plot.dat"
done
{
  echo
  echo "The same runs in CPU time (user + system, mean of the runs, ms): what each process itself costs,"
  echo "without the time it waits to be scheduled on a busy machine."
  echo
  echo "| file | floor | movmeta | ffprobe | mediainfo | exiftool | ffprobe/movmeta | mediainfo/movmeta | exiftool/movmeta | movmeta/floor |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for f in "${files[@]}"; do
    name=$(basename "${f%.*}")
    csv=$out/file-$name.csv
    awk -v n="$name" -v fl="$(cpu "$csv" floor)" -v mm="$(cpu "$csv" movmeta)" -v fp="$(cpu "$csv" ffprobe)" \
        -v mi="$(cpu "$csv" mediainfo)" -v ex="$(cpu "$csv" exiftool)" 'BEGIN {
      printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f | %.2f |\n",
        n, fl * 1e3, mm * 1e3, fp * 1e3, mi * 1e3, ex * 1e3, fp / mm, mi / mm, ex / mm, mm / fl }'
  done
  echo
  echo "A batch of 100 small files (1-5 KB, the test corpus): one process for the batch (ffprobe: one process per file, through xargs)."
  echo
  echo "| batch | movmeta | ffprobe | mediainfo | exiftool | ffprobe/movmeta | mediainfo/movmeta | exiftool/movmeta |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  csv=$out/batch-100.csv
  awk -v mm="$(mean "$csv" movmeta)" -v fp="$(mean "$csv" ffprobe)" -v mi="$(mean "$csv" mediainfo)" -v ex="$(mean "$csv" exiftool)" 'BEGIN {
    printf "| 100 files (ms) | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n", mm * 1e3, fp * 1e3, mi * 1e3, ex * 1e3, fp / mm, mi / mm, ex / mm }'
  echo
  awk -v t="$(mean "$out/batch-10000.csv" movmeta)" -v lines="$(cat "$out/batch-10000.lines")" 'BEGIN {
    printf "10,000 small files through one `movmeta --jsonl` process: %.1f ms, **%.0f files/s** (%d output lines).\n", t * 1e3, 10000 / t, lines }'
  echo
  echo "Input of the tool per file (strace: opens of the file, reads, bytes and seeks on its descriptor, stat calls),"
  echo "next to the filter's refills for the same file through the in-memory host (movmeta_bench --refills):"
  echo
  cat "$out/syscalls.md"
} >> "$out/results.md"

gnuplot <<GP
set terminal pngcairo size 900,560 font ",10"
set output "$root/docs/performance-moov.png"
set title "Time per file against the size of the 'moov' (one process per file, page cache warm; median)" noenhanced
set xlabel "size of the 'moov' (KB, log scale)"
set ylabel "wall time per file (ms, log scale)"
set logscale xy
set key top left noenhanced
set label "(a) meta_heavy: 8 MB of metadata" at first 2500, first 400 noenhanced
set grid
plot "< sort -k2 -g $out/plot.dat" using 2:4 with linespoints lw 2 title "movmeta --json", \
     "" using 2:5 with linespoints title "ffprobe -show_format", \
     "" using 2:6 with linespoints title "mediainfo --Output=JSON", \
     "" using 2:7 with linespoints title "exiftool -j", \
     "" using 2:3 with linespoints dt 2 title "floor (start, load, read 2 KB)"
GP

# The results section of docs/performance.md, between its two markers.
doc=docs/performance.md
if grep -q '<!-- results:begin -->' "$doc" 2>/dev/null; then
  { sed '/<!-- results:begin -->/q' "$doc"
    echo
    echo "Run of $(date -u +%Y-%m-%d) on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(uname -sr);"
    echo "hyperfine $(hyperfine --version | cut -d' ' -f2), $(ffprobe -version | head -1 | cut -d' ' -f1-3), MediaInfo $(mediainfo --version | sed -n 's/.*v//p'), ExifTool $(exiftool -ver)."
    echo
    cat "$out/results.md"
    echo
    sed -n '/<!-- results:end -->/,$p' "$doc"; } > "$out/performance.md"
  cp "$out/performance.md" "$doc"
fi
cat "$out/results.md"
