# The shared part of the benchmark scripts (bench.sh, bench-read.sh,
# bench-import.sh, bench-serve.sh), sourced by each:
#
#   source "$(dirname "$0")/benchlib.sh"
#
# It moves to the repository, and gives:
#   bench_tools [COMMAND|PACKAGE:PATH...]  hyperfine and GNU time, and what else
#                                    the script names (scripts/deps.sh)
#   bench_programs [TARGET...]       $bin, the folder of the programs: BIN= when
#                                    it is given (nothing is built), else
#                                    build-bench/ with the bench preset built
#                                    (the named targets, or all of it)
#   bench_helpers TARGET...          build-bench's own tools (bench/), built
#                                    also when BIN= names the programs
#   bench_scratch VAR PREFIX [disk]  a new folder in the memory file system
#                                    ($shm_base: /dev/shm, else $TMPDIR or /tmp),
#                                    or with "disk" in build-bench/, in VAR;
#                                    removed when the script exits
#   bench_exit_steps                 commands the script adds, run when it
#                                    exits, before the folders are removed
#   bench_machine                    the lines of the machine and its load
#   bench_rounds DIR NAME [OPTION...] -- COMMAND...
#                                    $rounds rounds (ROUNDS, default that of the
#                                    script) of hyperfine in DIR, each command
#                                    once after a warm-up run, no shell (-N),
#                                    OPTIONs passed on (-i, --output=FILE);
#                                    DIR/json/NAME.N.json
#   bench_join OUT IN...             the results of the exports IN one after
#                                    the other in OUT (a round measured in parts)
#   bench_report DIR NAME LABEL...   a line a command of the rounds DIR/json/NAME.*:
#                                    the median of its times and of its ratio to
#                                    the first command's, and the quartiles of
#                                    that ratio (the spread)
# Each round is short and the rounds many, so that a change in the machine's
# load moves every command of a round alike.

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD

bench_tools() {
  bash scripts/deps.sh hyperfine "$@"
  [ -x /usr/bin/time ] || bash scripts/deps.sh time
}

bench_programs() {
  if [ -z "${BIN:-}" ]; then
    cmake --preset bench >/dev/null
    if [ $# -gt 0 ]; then
      cmake --build --preset bench -j "$(nproc)" --target "$@" >/dev/null
    else
      cmake --build --preset bench -j "$(nproc)" >/dev/null
    fi
  fi
  bin=$(cd "${BIN:-build-bench}" && pwd)
}

bench_helpers() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$(nproc)" --target "$@" >/dev/null
}

shm_base=/dev/shm
[ -d "$shm_base" ] && [ -w "$shm_base" ] || shm_base=${TMPDIR:-/tmp}
bench_cleanup=()
bench_exit_steps=()
bench_exit() {
  local step
  for step in "${bench_exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "${bench_cleanup[@]}"
}
trap bench_exit EXIT

bench_scratch() {
  # (Names of their own: VAR may be any name of the caller's.)
  local bench_where=$shm_base bench_made
  if [ "${3:-}" = disk ]; then
    mkdir -p "$repo/build-bench"
    bench_where=$repo/build-bench
  fi
  bench_made=$(mktemp -d "$bench_where/$2.XXXXXX")
  bench_cleanup+=("$bench_made")
  printf -v "$1" '%s' "$bench_made"
}

bench_machine() {
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -sr)"
  echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
}

bench_rounds() {
  local dir=$1 name=$2 options=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  shift
  mkdir -p "$dir/json"
  local i
  for ((i = 1; i <= rounds; i++)); do
    (cd "$dir" && hyperfine -N "${options[@]}" --warmup 1 --runs 1 --export-json "json/$name.$i.json" "$@" \
      </dev/null >/dev/null 2>&1) ||
      { echo "$(basename "$0" .sh): $name, round $i: hyperfine failed (run it by hand in $dir to see why)" >&2; exit 1; }
  done
}

bench_join() {
  python3 - "$@" <<'PY'
import json, sys
out, parts = sys.argv[1], sys.argv[2:]
results = [r for p in parts for r in json.load(open(p))['results']]
json.dump({'results': results}, open(out, 'w'))
PY
}

bench_report() {
  python3 - "$@" <<'PY'
import glob, json, os, statistics, sys
folder, name, labels = sys.argv[1], sys.argv[2], sys.argv[3:]
files = sorted(glob.glob(os.path.join(folder, 'json', name + '.*.json')))
rounds = [[x['mean'] * 1e3 for x in json.load(open(f))['results']] for f in files]
if not rounds:
    sys.exit(f"no rounds of {name} in {folder}/json")
base = [r[0] for r in rounds]
for k, label in enumerate(labels):
    times = [r[k] for r in rounds]
    ratios = sorted(t / b for t, b in zip(times, base))
    q = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
    print(f"  {label:42s} {statistics.median(times):8.2f} ms   x {statistics.median(ratios):5.2f} "
          f"({q[0]:.2f} - {q[2]:.2f})")
PY
}
