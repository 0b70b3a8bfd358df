#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in build-fuzz and runs each of
# them for a bounded time, starting from its seed corpus fuzz/corpus/NAME/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 20). A target NAME_fuzz with a dictionary
# fuzz/NAME.dict (the format's tags or keys) is given it. Without TARGET names every target that
# fuzz/CMakeLists.txt defines is run. Exit status 0 when no target found
# anything; 1 after a crash, a sanitizer report, a failed check, a time-out or
# a memory blow-up in any target (the failing input is kept under
# build-fuzz/fuzz-artifacts/NAME/ and its log is printed); 2 on a usage or
# build error. Needs no standard input; works as root.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]  (SECONDS a whole number, 1 or more)" >&2
  exit 2
fi
shift || true

build=build-fuzz
mkdir -p "$build"
jobs=$(nproc)
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is needed (bash scripts/deps.sh installs it)" >&2
  exit 2
fi

if ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKJV_FUZZ=ON -DKJV_TESTS=OFF >"$build/fuzz-configure.log" 2>&1; then
  cat "$build/fuzz-configure.log" >&2
  echo "fuzz: configure failed" >&2
  exit 2
fi
list="$build/fuzz/fuzz-targets.txt"
if [ ! -f "$list" ]; then
  echo "fuzz: no fuzz targets configured ($list missing)" >&2
  exit 2
fi
if ! cmake --build "$build" --target fuzzers -j "$jobs" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log" >&2
  echo "fuzz: build failed" >&2
  exit 2
fi

# libFuzzer stops at the first finding and exits non-zero. The sanitizers
# abort on their first report, so that every report is a finding.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

failed=0
ran=0
while IFS=$'\t' read -r name exe seeds; do
  [ -n "${name:-}" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
    [ "$wanted" = 1 ] || continue
  fi
  ran=$((ran + 1))
  work="$build/fuzz-corpus/$name"        # new inputs go here, not into the repository
  artifacts="$build/fuzz-artifacts/$name/"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  corpora=("$work")
  if [ -d "$seeds" ]; then
    corpora+=("$seeds")
  else
    echo "fuzz: $name has no seed corpus at $seeds; starting from nothing"
  fi
  dict=()
  [ -f "fuzz/${name%_fuzz}.dict" ] && dict=(-dict="fuzz/${name%_fuzz}.dict")
  status=0
  "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "${corpora[@]}" \
    </dev/null >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -ne 0 ]; then
    failed=1
    cat "$log"
    echo "fuzz $name: FINDING (exit status $status); input kept in $artifacts"
  else
    rate=""
    [ -n "$runs" ] && rate=" ($((runs / seconds)) a second)"
    echo "fuzz $name: ${runs:-?} runs in $seconds s$rate, no finding"
  fi
done <"$list"

if [ "$ran" = 0 ]; then
  echo "fuzz: no target ran (targets: $(cut -f1 "$list" | tr '\n' ' '))" >&2
  exit 2
fi
exit "$failed"
