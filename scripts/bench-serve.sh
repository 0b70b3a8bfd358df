#!/usr/bin/env bash
# Benchmark of kjvserve on 127.0.0.1 beside nginx serving the same chapter
# page as a static file, with one load generator (wrk) and the same client
# settings for both: requests per second and latency (median, 99th
# percentile) for a chapter page, a reference and a one-word search; then the
# time of a first answer (made, not yet kept: the log's time of 40 distinct
# references and 40 distinct one-word searches, median), and the peak memory
# of kjvserve and the memory of nginx. Then the chapter page at 1000
# connections for 12 s, and a probe beside 2000 connections that send their
# headers one byte every 2 s (bench/trickle.py), for both.
#
#   bash scripts/bench-serve.sh [SECONDS] [THREADS] [CONNECTIONS]   (10 4 64)
#   BIN=DIR bash scripts/bench-serve.sh      kjvserve of another build
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
threads=${2:-4}
connections=${3:-64}
bash scripts/deps.sh wrk nginx curl
cmake --preset bench >/dev/null
[ -n "${BIN:-}" ] || cmake --build --preset bench -j "$(nproc)" --target kjvserve textgen bookgen topicgen >/dev/null
bin=$(cd "${BIN:-build-bench}" && pwd)
build=$(cd build-bench && pwd)

base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/kjvserve-bench.XXXXXX")
server=""
nginx_pid=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/db" "$dir/www/Gen" "$dir/nginx"
chmod 755 "$dir" "$dir/www" "$dir/www/Gen"  # nginx's workers run as another user
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$dir/db/"
for program in textgen bookgen topicgen; do
  (cd "$dir/db" && "$build/$program/$program" </dev/null >/dev/null)
done

# kjvserve on an ephemeral port; its start line names it.
# Its log is appended to (so that emptying it between the runs works).
"$bin/kjvserve/kjvserve" -C "$dir/db" --port 0 >"$dir/start" 2>>"$dir/log" &
server=$!
for _ in $(seq 100); do grep -q "http://" "$dir/start" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$dir/start")
url=${url%/}
[ -n "$url" ] || { echo "bench-serve: kjvserve did not start" >&2; cat "$dir/log" >&2; exit 1; }

# nginx with the chapter page as kjvserve gives it, as a static file.
curl -sf "$url/Gen/1" >"$dir/www/Gen/1"
chmod 644 "$dir/www/Gen/1"
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type text/html;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  server { listen 127.0.0.1:$nginx_port; root $dir/www; }
}
CONF
nginx -c "$dir/nginx/nginx.conf" -p "$dir/nginx" -g "daemon on;"
nginx_pid=$(cat "$dir/nginx/nginx.pid")
curl -sf "http://127.0.0.1:$nginx_port/Gen/1" | cmp -s - "$dir/www/Gen/1" ||
  { echo "bench-serve: nginx does not serve the page" >&2; exit 1; }

# wrk NAME URL: one line of requests/s, median and 99th percentile latency.
load() {
  local out
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$2")
  local rps p50 p99 errors
  rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$out")
  printf '%-28s %12s req/s   median %8s   99th %8s   %s\n' "$1" "$rps" "$p50" "$p99" "$errors"
  : >"$dir/log"
}

echo "wrk -t$threads -c$connections -d${seconds}s on 127.0.0.1 ($(nproc) processors)"
load "nginx, static /Gen/1" "http://127.0.0.1:$nginx_port/Gen/1"
load "kjvserve /Gen/1" "$url/Gen/1"
load "kjvserve /read?q=John+3:16" "$url/read?q=John+3:16"
load "kjvserve /search?q=love" "$url/search?q=love"

# Many connections: the chapter page at 1000, then a probe beside 2000 slow
# headers (from 127.0.0.2 to 127.0.0.9) on a fresh connection every 0.2 s.
echo "wrk -t$threads -c1000 -d12s; slow headers: 2000 connections, a byte every 2 s, for 20 s"
connections=1000 seconds=12 load "nginx, static /Gen/1" "http://127.0.0.1:$nginx_port/Gen/1"
connections=1000 seconds=12 load "kjvserve /Gen/1" "$url/Gen/1"
printf '%-28s ' "nginx:"
python3 bench/trickle.py "$nginx_port" 2000 2 20 /Gen/1
printf '%-28s ' "kjvserve:"
python3 bench/trickle.py "${url##*:}" 2000 2 20 /Gen/1
: >"$dir/log"

# First answers: distinct references and words, each made once; the server
# logs the time of each request.
: >"$dir/log"
for v in $(seq 1 40); do curl -s -o /dev/null "$url/read?q=Ps+119:$v"; done
for w in light water bread fire stone gold silver wind cloud river mountain sea king prophet priest temple \
  altar lamb sheep shepherd vine tree seed harvest field city gate wall tower house door window road \
  morning evening night day year month hour; do
  curl -s -o /dev/null "$url/search?q=$w"
done
sleep 0.2
python3 - "$dir/log" <<'PY'
import statistics, sys
times = {"read": [], "search": []}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) >= 5 and parts[1] == "GET":
        kind = "read" if parts[2].startswith("/read?") else "search" if parts[2].startswith("/search?") else None
        if kind: times[kind].append(float(parts[4]))
for kind, t in times.items():
    if t:
        print(f"first answer of a {kind:6s}: median {statistics.median(t):.3f} ms, max {max(t):.3f} ms ({len(t)} distinct)")
PY

peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$server/status")
echo "kjvserve peak resident memory: $peak"
nginx_kb=0
for p in $(pgrep -P "$nginx_pid") "$nginx_pid"; do
  nginx_kb=$((nginx_kb + $(awk '/VmRSS/ {print $2}' "/proc/$p/status")))
done
echo "nginx resident memory (master and workers): $nginx_kb kB"
