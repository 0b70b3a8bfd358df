#!/usr/bin/env bash
# Benchmark of kjvserve on 127.0.0.1 beside nginx serving the same chapter
# page as a static file, with one load generator (wrk) and the same client
# settings for both: requests per second and latency (median, 99th
# percentile) for a chapter page, a reference and a one-word search, and the
# chapter page beside clients that send the slowest searches; then the
# time of a first answer (made, not yet kept: the log's time of 40 distinct
# references and 40 distinct one-word searches, median), and the peak memory
# of kjvserve and the memory of nginx. Then the chapter page at 1000
# connections for 12 s, and a probe beside 2000 connections that send their
# headers one byte every 2 s (bench/trickle.py), for both; then 10,000
# connections (a kjvserve whose --per-address takes them from one address)
# and the memory of each after them.
#
# First the memory each of 3000 idle kept-alive connections holds
# (bench/idle.py). With OLD=DIR, the chapter page of the kjvserve of that
# build (an older one) beside this one's in the same run, the two in turn.
# The page of two translations side by side at 1000 connections too.
#
#   bash scripts/bench-serve.sh [SECONDS] [THREADS] [CONNECTIONS]   (10 4 64)
#   BIN=DIR bash scripts/bench-serve.sh      the programs of another build
#   OLD=DIR bash scripts/bench-serve.sh      beside the kjvserve of DIR (a build folder)
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
seconds=${1:-10}
threads=${2:-4}
connections=${3:-64}
bash scripts/deps.sh wrk nginx curl
bench_programs kjvserve textgen bookgen topicgen
bench_scratch dir kjvserve-bench
server=""
old_server=""
many=""
nginx_pid=""
shelf=""
stop_servers() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  [ -n "$old_server" ] && kill "$old_server" 2>/dev/null && wait "$old_server" 2>/dev/null
  [ -n "$shelf" ] && kill "$shelf" 2>/dev/null
  [ -n "$many" ] && kill "$many" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
}
bench_exit_steps+=(stop_servers)

mkdir -p "$dir/db" "$dir/www/Gen" "$dir/nginx"
chmod 755 "$dir" "$dir/www" "$dir/www/Gen"  # nginx's workers run as another user
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$dir/db/"
for program in textgen bookgen topicgen; do
  (cd "$dir/db" && "$bin/$program/$program" </dev/null >/dev/null)
done

# kjvserve on an ephemeral port; its start line names it.
# Its log is appended to (so that emptying it between the runs works).
"$bin/kjvserve/kjvserve" -C "$dir/db" --port 0 >"$dir/start" 2>>"$dir/log" &
server=$!
for _ in $(seq 100); do grep -q "http://" "$dir/start" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$dir/start")
url=${url%/}
[ -n "$url" ] || { echo "bench-serve: kjvserve did not start" >&2; cat "$dir/log" >&2; exit 1; }

old_url=""
if [ -n "${OLD:-}" ]; then
  "$OLD/kjvserve/kjvserve" -C "$dir/db" --port 0 >"$dir/old-start" 2>/dev/null &
  old_server=$!
  for _ in $(seq 100); do grep -q "http://" "$dir/old-start" 2>/dev/null && break; sleep 0.05; done
  old_url=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$dir/old-start")
  old_url=${old_url%/}
  [ -n "$old_url" ] || { echo "bench-serve: the kjvserve of $OLD did not start" >&2; exit 1; }
fi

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
  last_rps=$rps
  : >"$dir/log"
}

# ratio WHAT A B: one line of A / B (requests per second).
ratio() {
  printf '%-28s %s\n' "$1" "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f x", a / b }')"
}

# Idle kept-alive connections, each after one page, on the fresh server.
printf '%-28s ' "kjvserve:"
python3 bench/idle.py "$server" "${url##*:}" 3000 /Gen/1

echo "wrk -t$threads -c$connections -d${seconds}s on 127.0.0.1 ($(nproc) processors)"
load "nginx, static /Gen/1" "http://127.0.0.1:$nginx_port/Gen/1"
nginx_rps=$last_rps
load "kjvserve /Gen/1" "$url/Gen/1"
ratio "kjvserve / nginx, /Gen/1:" "$last_rps" "$nginx_rps"
if [ -n "$old_url" ]; then
  # The two builds in turn, twice, on the same database.
  for round in 1 2; do
    load "old kjvserve /Gen/1 ($round)" "$old_url/Gen/1"
    old_rps=$last_rps
    load "new kjvserve /Gen/1 ($round)" "$url/Gen/1"
    ratio "new / old, /Gen/1 ($round):" "$last_rps" "$old_rps"
  done
fi
load "kjvserve /read?q=John+3:16" "$url/read?q=John+3:16"
load "kjvserve /search?q=love" "$url/search?q=love"

# The chapter page while four clients each send the slowest searches (short
# prefixes, common words, phrases of them; none of them kept) one after the
# other: its latency beside them, and theirs.
echo "wrk -t$threads -c$connections -d${seconds}s /Gen/1 beside 4 clients of slow searches"
python3 bench/slowsearch.py "${url##*:}" 4 "$((seconds + 1))" >"$dir/slow" &
slow_pid=$!
sleep 0.5
load "kjvserve /Gen/1, slow searches" "$url/Gen/1"
wait "$slow_pid"
printf '%-28s %s\n' "the slow searches:" "$(cat "$dir/slow")"

# Many connections: the chapter page at 1000, then a probe beside 2000 slow
# headers (from 127.0.0.2 to 127.0.0.9) on a fresh connection every 0.2 s.
echo "wrk -t$threads -c1000 -d12s; slow headers: 2000 connections, a byte every 2 s, for 20 s"
connections=1000 seconds=12 load "nginx, static /Gen/1" "http://127.0.0.1:$nginx_port/Gen/1"
nginx_rps=$last_rps
connections=1000 seconds=12 load "kjvserve /Gen/1" "$url/Gen/1"
ratio "kjvserve / nginx, /Gen/1:" "$last_rps" "$nginx_rps"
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

# 10,000 connections from the one address wrk has: a kjvserve of its own
# whose --per-address takes them all, /Gen/1 beside nginx, then the memory
# each holds after the load.
"$bin/kjvserve/kjvserve" -C "$dir/db" --port 0 --per-address 10000 >"$dir/start10k" 2>/dev/null &
many=$!
for _ in $(seq 100); do grep -q "http://" "$dir/start10k" 2>/dev/null && break; sleep 0.05; done
url10k=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$dir/start10k")
url10k=${url10k%/}
[ -n "$url10k" ] || { echo "bench-serve: kjvserve --per-address 10000 did not start" >&2; exit 1; }
echo "wrk -t$threads -c10000 -d12s (kjvserve --per-address 10000)"
connections=10000 seconds=12 load "nginx, static /Gen/1" "http://127.0.0.1:$nginx_port/Gen/1"
nginx_rps=$last_rps
connections=10000 seconds=12 load "kjvserve /Gen/1" "$url10k/Gen/1"
ratio "kjvserve / nginx, /Gen/1:" "$last_rps" "$nginx_rps"
sleep 1
echo "kjvserve after 10,000 connections: resident $(awk '/VmRSS/ {print $2, $3}' "/proc/$many/status"), peak $(awk '/VmHWM/ {print $2, $3}' "/proc/$many/status")"
nginx_kb=0
for p in $(pgrep -P "$nginx_pid") "$nginx_pid"; do
  nginx_kb=$((nginx_kb + $(awk '/VmRSS/ {print $2}' "/proc/$p/status")))
done
echo "nginx after 10,000 connections: resident (master and workers) $nginx_kb kB"
kill "$many" && wait "$many" 2>/dev/null || true
many=""

# ---- several translations --------------------------------------------------
# kjvserve with three databases (the sample's three times, each under a
# title of its own): the chapter page of two side by side beside nginx
# serving the same page as a file; the time of a search of 2700 words (its
# answer is the refusal, at once) and of 2000; the peak memory.
for key in two three; do
  mkdir -p "$dir/$key"
  echo "Translation $key" >"$dir/$key/TITLE.TXT"  # before the data files, as a build leaves them
  cp "$dir"/db/KJV.* "$dir/$key/"
done
"$bin/kjvserve/kjvserve" -C "kjv=$dir/db" -C "$dir/two" -C "$dir/three" --port 0 >"$dir/start3" 2>>"$dir/log3" &
shelf=$!
for _ in $(seq 100); do grep -q "http://" "$dir/start3" 2>/dev/null && break; sleep 0.05; done
url3=$(sed -n 's/.* at \(http:[^ ]*\)$/\1/p' "$dir/start3")
url3=${url3%/}
[ -n "$url3" ] || { echo "bench-serve: kjvserve with three databases did not start" >&2; cat "$dir/log3" >&2; exit 1; }
mkdir -p "$dir/www/John"
chmod 755 "$dir/www/John"
curl -sf "$url3/John/3?t=kjv,two" >"$dir/www/John/3"
chmod 644 "$dir/www/John/3"
grep -q "<th>Translation two</th>" "$dir/www/John/3" || { echo "bench-serve: no page side by side" >&2; exit 1; }
echo "three databases; the page of John 3 of two side by side ($(wc -c <"$dir/www/John/3") bytes):"
load "nginx, static John 3 of two" "http://127.0.0.1:$nginx_port/John/3"
nginx_rps=$last_rps
load "kjvserve /John/3?t=kjv,two" "$url3/John/3?t=kjv,two"
ratio "kjvserve / nginx, John 3:" "$last_rps" "$nginx_rps"
echo "the same at 1000 connections for 12 s:"
connections=1000 seconds=12 load "nginx, static John 3 of two" "http://127.0.0.1:$nginx_port/John/3"
nginx_rps=$last_rps
connections=1000 seconds=12 load "kjvserve /John/3?t=kjv,two" "$url3/John/3?t=kjv,two"
ratio "kjvserve / nginx, John 3:" "$last_rps" "$nginx_rps"
: >"$dir/log3"
many_t=$(python3 -c 'print("+".join(["t*"] * 2700))')
many_the=$(python3 -c 'print("+".join(["the"] * 2000))')
for _ in $(seq 20); do
  curl -s -o /dev/null "$url3/search?q=$many_t"
  curl -s -o /dev/null "$url3/api/search?q=$many_the"
done
sleep 0.2
python3 - "$dir/log3" <<'PY'
import statistics, sys
times = {"/search?q=t*+... (2700 words)": [], "/api/search?q=the+... (2000 words)": []}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) >= 5 and parts[1] == "GET":
        key = "/search?q=t*+... (2700 words)" if parts[2].startswith("/search?q=t*") else "/api/search?q=the+... (2000 words)"
        times[key].append((float(parts[-2]), parts[-3]))  # a long target is cut: count from the end
for key, t in times.items():
    if t:
        ms = [x for x, _ in t]
        print(f"{key}: status {t[0][1]}, median {statistics.median(ms):.3f} ms, max {max(ms):.3f} ms ({len(t)} requests)")
PY
echo "kjvserve with three databases, peak resident memory: $(awk '/VmHWM/ {print $2, $3}' "/proc/$shelf/status")"
