#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (preset "default", in
# build/), then one under AddressSanitizer and UndefinedBehaviorSanitizer
# (preset "sanitize", in build-sanitize/). Then runs the fuzz targets for a
# bounded time (FUZZ_SECONDS per target, default 10; 0 skips them).
#
#   bash scripts/test.sh [-v]
#
# It prints a line a step and a line a suite (a test program of tests/: its
# tests passed, failed and skipped); after a failure the failed tests with
# their output, or the end of the failed step's output, and the status 1.
# The whole output of every step goes to build-logs/test.log (TEST_LOG=FILE
# names another file); -v (or VERBOSE=1) shows it as it comes.
set -euo pipefail
cd "$(dirname "$0")/.."
verbose=${VERBOSE:-0}
if [ "${1:-}" = -v ]; then
  verbose=1
  shift
fi
if [ $# -gt 0 ]; then
  echo "usage: bash scripts/test.sh [-v]" >&2
  exit 2
fi
log=${TEST_LOG:-build-logs/test.log}
mkdir -p "$(dirname "$log")"
log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")
: >"$log"
part=$(mktemp)
trap 'rm -f "$part"' EXIT

# step NAME COMMAND...: the command's output into the log (and on the
# terminal with -v). A failure prints the end of that output and ends the
# script with status 1.
step() {
  local name=$1 status=0
  shift
  echo "==== $name: $*" >>"$log"
  if [ "$verbose" = 1 ]; then
    "$@" </dev/null 2>&1 | tee "$part" || status=${PIPESTATUS[0]}
  else
    "$@" </dev/null >"$part" 2>&1 || status=$?
  fi
  cat "$part" >>"$log"
  if [ "$status" -ne 0 ]; then
    if [ "$verbose" != 1 ]; then
      echo "$name: FAILED (status $status); the end of its output:"
      tail -n 60 "$part"
    fi
    echo "$name: FAILED; the whole output is in $log"
    exit 1
  fi
}

# suites PRESET JUNIT: a line a test program, and each failed test with its output.
suites() {
  ctest --preset "$1" --show-only=json-v1 >"$part.json" 2>/dev/null || true
  python3 - "$1" "$2" "$part.json" <<'PY'
import collections, json, os, sys
import xml.etree.ElementTree as ET
preset, junit, listing = sys.argv[1:4]
program = {}
try:
    for t in json.load(open(listing))['tests']:
        exe = os.path.basename((t.get('command') or [''])[0])
        if exe.endswith('_tests'):
            program[t['name']] = exe[:-len('_tests')]
except (OSError, ValueError, KeyError):
    pass
counts = collections.OrderedDict()
failed = []
for case in ET.parse(junit).getroot().iter('testcase'):
    name = case.get('name')
    suite = program.get(name, name.split('.')[0])
    status = case.get('status', 'run')
    if case.find('failure') is not None or status == 'fail':
        kind = 'failed'
        out = case.find('system-out')
        failed.append((name, out.text if out is not None and out.text else ''))
    elif case.find('skipped') is not None or status in ('notrun', 'disabled'):
        kind = 'skipped'
    else:
        kind = 'passed'
    c = counts.setdefault(suite, collections.Counter())
    c[kind] += 1
    c['seconds'] += float(case.get('time') or 0)
for suite, c in counts.items():
    parts = [f"{c[k]} {k}" for k in ('passed', 'failed', 'skipped') if c[k]]
    print(f"{preset}: {suite:24s} {', '.join(parts)} ({c['seconds']:.1f} s)")
for name, out in failed:
    lines = out.rstrip('\n').split('\n')
    print(f"---- {preset}: FAILED {name}" + (f" (its last 80 of {len(lines)} lines)" if len(lines) > 80 else ""))
    print('\n'.join(lines[-80:]))
PY
}

# workflow PRESET: configure, build and test, a line a step and a suite.
workflow() {
  local preset=$1 junit status=0
  step "$preset: configure" cmake --preset "$preset"
  echo "$preset: configured"
  step "$preset: build" cmake --build --preset "$preset"
  echo "$preset: built"
  junit="$(cd "$(dirname "$log")" && pwd)/$preset-tests.xml"
  rm -f "$junit"
  echo "==== $preset: ctest --preset $preset --output-junit $junit" >>"$log"
  if [ "$verbose" = 1 ]; then
    ctest --preset "$preset" --output-junit "$junit" </dev/null 2>&1 | tee "$part" || status=${PIPESTATUS[0]}
  else
    ctest --preset "$preset" --output-junit "$junit" </dev/null >"$part" 2>&1 || status=$?
  fi
  cat "$part" >>"$log"
  if [ -s "$junit" ]; then
    suites "$preset" "$junit"
  elif [ "$status" -ne 0 ]; then
    tail -n 60 "$part"
  fi
  if [ "$status" -ne 0 ]; then
    echo "$preset: tests FAILED (ctest status $status); the whole output is in $log"
    exit 1
  fi
}

echo "test: the whole output goes to $log"
step deps bash scripts/deps.sh
# Whole translations for kjvimport's tests; their tests skip without them.
step "deps (whole translations)" bash -c 'bash scripts/deps.sh --bibles || true'
# Headless Chromium, its WebDriver and Selenium for kjvserve's browser test;
# it skips without them.
step "deps (browser test)" bash -c 'bash scripts/deps.sh chromium chromium-driver:/usr/bin/chromedriver \
  python3-selenium:/usr/lib/python3/dist-packages/selenium || true'
# file and dpkg-shlibdeps (dpkg-dev), with which cpack writes the Debian
# package's Depends; the package test skips without them.
step "deps (package test)" bash -c 'bash scripts/deps.sh file dpkg-dev:/usr/bin/dpkg-shlibdeps || true'
echo "deps: installed"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

workflow default

export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
workflow sanitize

if [ -f scripts/fuzz.sh ] && [ "${FUZZ_SECONDS:-10}" != 0 ]; then
  # fuzz.sh prints a line a target, and the log of a finding.
  echo "==== fuzz: bash scripts/fuzz.sh ${FUZZ_SECONDS:-10}" >>"$log"
  status=0
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}" </dev/null 2>&1 | tee -a "$log" || status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "fuzz: FAILED (status $status); the whole output is in $log"
    exit 1
  fi
fi
echo "test: all passed"
