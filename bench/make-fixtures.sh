#!/usr/bin/env bash
# Makes the benchmark inputs with ffmpeg and movmeta_fixture (built by
# CMake with -DMOVMETA_BENCH=ON). Files that exist are kept.
# Usage: bench/make-fixtures.sh OUTDIR MOVMETA_FIXTURE_BINARY
#   long_30min.mp4   (b) 30 min: 96x64 H.264 (ultrafast) + two AAC tracks, moov after mdat,
#                        1.4 MB of sample tables, metadata after them
#   long_{1,4,15}min.mp4   the first minutes of it (stream copy), for the plot against moov size
#   meta_heavy.mp4   (a) a 2 s movie + a 'udta' of 3000 text items (4 languages each), 60 'cprt',
#                        and an 'ilst' of 3000 items
#   huge_4g.mp4      (c) sparse: a 16-byte 'mdat' header with a 64-bit size, 4.1 GiB, then the moov
#   repeated_key.mp4, repeated_mean.mp4   (d), (e) 1 MiB: one key name, or one freeform 'mean', of
#                        half a MiB, named by every value of the other half
#   batch/           10,000 small movies (copies of the test corpus), for the batch run
set -euo pipefail
out=${1:?usage: make-fixtures.sh OUTDIR MOVMETA_FIXTURE}
gen=$(realpath "${2:?usage: make-fixtures.sh OUTDIR MOVMETA_FIXTURE}")
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/../tests/corpus
mkdir -p "$out"
cd "$out"
ff=(ffmpeg -nostdin -v error -y)

if [ ! -s long_30min.mp4 ]; then
  echo "make-fixtures: long_30min.mp4 (about 40 s)" >&2
  "${ff[@]}" -f lavfi -i testsrc2=size=96x64:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=44100 -f lavfi -i sine=frequency=660:sample_rate=22050 \
    -t 1800 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -g 250 -c:a aac -b:a 32k \
    -metadata title="Long test movie" -metadata artist="movmeta bench" -metadata comment="30 minutes, moov last" \
    -metadata creation_time=2026-01-02T03:04:05Z long_30min.tmp.mp4
  mv long_30min.tmp.mp4 long_30min.mp4
fi
for m in 1 4 15; do
  if [ ! -s long_${m}min.mp4 ]; then
    "${ff[@]}" -i long_30min.mp4 -map 0 -c copy -t $((m * 60)) long_${m}min.tmp.mp4
    mv long_${m}min.tmp.mp4 long_${m}min.mp4
  fi
done

if [ ! -s small_base.mp4 ]; then
  "${ff[@]}" -f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
    -t 2 -c:v libx264 -preset ultrafast -c:a aac -b:a 32k \
    -metadata title="Small base movie" -metadata artist="movmeta bench" \
    -metadata creation_time=2026-01-02T03:04:05Z small_base.mp4
fi
[ -s meta_heavy.mp4 ] || "$gen" add-metadata small_base.mp4 meta_heavy.mp4 3000
[ -s huge_4g.mp4 ] || "$gen" mdat64 small_base.mp4 huge_4g.mp4 $((4 * 1024 * 1024 * 1024 + 100 * 1024 * 1024))
[ -s repeated_key.mp4 ] || "$gen" repeated-key repeated_key.mp4 $((1024 * 1024))
[ -s repeated_mean.mp4 ] || "$gen" repeated-mean repeated_mean.mp4 $((1024 * 1024))

if [ ! -e batch/.complete ]; then
  echo "make-fixtures: batch/ (10,000 small files)" >&2
  rm -rf batch && mkdir -p batch
  mapfile -t small < <(ls "$corpus"/*.mp4 "$corpus"/*.mov "$corpus"/*.m4a "$corpus"/*.m4v "$corpus"/*.3gp | grep -v truncated)
  for ((i = 0; i < 10000; i++)); do
    src=${small[i % ${#small[@]}]}
    cp "$src" "batch/$(printf %05d $i).${src##*.}"
  done
  touch batch/.complete
fi
ls "$PWD"/batch/* > batch.list
