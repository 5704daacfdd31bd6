#!/usr/bin/env bash
# The read library's figures for docs/performance.md ("The read library"):
# files per second of the C interface against the tool on the 10,000-file
# batch, of the Python package, of Dask with 1, 2 and 4 workers, and the
# HTTP requests and bytes of the 30-minute movie against ffprobe's, counted
# in the access log of an nginx of its own on 127.0.0.1.
# Builds the default preset; inputs go to build-bench-read/ (kept between runs).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
scripts/setup-deps.sh ffmpeg libbenchmark-dev
cmake --preset default >/dev/null && cmake --build --preset default >/dev/null
out=$root/build-bench-read
mkdir -p "$out"
py=/usr/bin/python3
export PYTHONPATH=$root/build/python

# Inputs: the batch of make-fixtures.sh (10,000 copies of the corpus movies)
# and its 30-minute movie, made the same way.
if [ ! -e "$out/batch/.complete" ]; then
  rm -rf "$out/batch" && mkdir -p "$out/batch"
  mapfile -t small < <(ls tests/corpus/*.mp4 tests/corpus/*.mov tests/corpus/*.m4a tests/corpus/*.m4v \
    tests/corpus/*.3gp | grep -v truncated)
  for ((i = 0; i < 10000; i++)); do
    src=${small[i % ${#small[@]}]}
    cp "$src" "$out/batch/$(printf %05d $i).${src##*.}"
  done
  touch "$out/batch/.complete"
fi
ls "$out"/batch/* > "$out/batch.list"
if [ ! -s "$out/long_30min.mp4" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=44100 -f lavfi -i sine=frequency=660:sample_rate=22050 \
    -t 1800 -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -g 250 -c:a aac -b:a 32k \
    -metadata title="Long test movie" -metadata artist="movmeta bench" -metadata comment="30 minutes, moov last" \
    -metadata creation_time=2026-01-02T03:04:05Z "$out/long_30min.tmp.mp4"
  mv "$out/long_30min.tmp.mp4" "$out/long_30min.mp4"
fi

echo "== C interface and the tool, one thread, $(wc -l < "$out/batch.list") files"
# The filter alone over the same files in memory, the floor of the library's figures.
cmake --preset bench -B "$out/bench-build" >/dev/null && cmake --build "$out/bench-build" --target movmeta_batch_filter >/dev/null
"$out/bench-build/bench/movmeta_batch_filter" "$out/batch.list" 7
cc -O2 -I include -I build/generated bench/read/read_bench.c -L build -lmovmeta_read -Wl,-rpath,"$root/build" -o "$out/read_bench"
"$out/read_bench" "$out/batch.list" 7 | tee "$out/c.txt"
best=
for _ in 1 2 3 4 5; do
  t0=$(date +%s.%N)
  build/movmeta --jsonl --no-progress --files-from "$out/batch.list" > /dev/null || true
  t=$(echo "$(date +%s.%N) - $t0" | bc)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
done
echo "tool --jsonl: $(wc -l < "$out/batch.list") files $best s $(echo "$(wc -l < "$out/batch.list") / $best" | bc) files/s"

echo "== Python"
c_rate=$(awk '/^read\+json /{print $6}' "$out/c.txt")  # Python's documents are made from the JSON
$py bench/read/read_bench.py "$out/batch.list" "$c_rate"

echo "== Dask (LocalCluster)"
$py bench/read/dask_bench.py "$out/batch.list" 2>/dev/null

echo "== HTTP: the 30-minute movie ($(stat -c %s "$out/long_30min.mp4") bytes)"
www=$(mktemp -d)
trap 'kill "$nginx_pid" 2>/dev/null || true; rm -rf "$www"' EXIT
ln -s "$out/long_30min.mp4" "$www/long_30min.mp4"
port=$($py -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$www/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $www/nginx.pid; error_log $www/error.log;
events { worker_connections 64; }
http {
  log_format counted '\$status \$body_bytes_sent \$connection "\$http_range" "\$http_user_agent"';
  access_log $www/access.log counted;
  client_body_temp_path $www; proxy_temp_path $www; fastcgi_temp_path $www; uwsgi_temp_path $www; scgi_temp_path $www;
  server { listen 127.0.0.1:$port; root $www; disable_symlinks off; }
}
CONF
nginx -c "$www/nginx.conf" -p "$www" -e "$www/error.log" & nginx_pid=$!
for _ in $(seq 100); do (echo > /dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.05; done
url=http://127.0.0.1:$port/long_30min.mp4
count() {  # requests and bytes of the log since line $1
  tail -n +"$(($1 + 1))" "$www/access.log" | awk -v who="$2" '{n++; b += $2} END {printf "%s: %d requests, %d bytes\n", who, n, b}'
}
: > "$www/access.log"
mark=0
for block in 65536 16384; do
  $py -c "import movmeta, sys; d = movmeta.Reader(block_bytes=int(sys.argv[2])).read(sys.argv[1], properties=True); print('movmeta', d['status'], len(d['properties']), 'properties')" "$url" "$block"
  sleep 0.2
  count "$mark" "movmeta (read library, blocks of $block bytes)"
  mark=$(wc -l < "$www/access.log")
done
ffprobe -v error -show_format "$url" > /dev/null
sleep 0.2
count "$mark" "ffprobe -show_format"
echo "requests of movmeta:"; head -n "$mark" "$www/access.log"
