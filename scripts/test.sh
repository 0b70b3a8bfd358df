#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (preset "default", in
# build/), then one under AddressSanitizer and UndefinedBehaviorSanitizer
# (preset "sanitize", in build-sanitize/). Then runs the fuzz targets for a
# bounded time (FUZZ_SECONDS per target, default 10; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Whole translations for kjvimport's tests; their tests skip without them.
bash scripts/deps.sh --bibles || true
# Headless Chromium, its WebDriver and Selenium for kjvserve's browser test;
# it skips without them.
bash scripts/deps.sh chromium chromium-driver:/usr/bin/chromedriver \
  python3-selenium:/usr/lib/python3/dist-packages/selenium || true
# file and dpkg-shlibdeps (dpkg-dev), with which cpack writes the Debian
# package's Depends; the package test skips without them.
bash scripts/deps.sh file dpkg-dev:/usr/bin/dpkg-shlibdeps || true
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset default

export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --workflow --preset sanitize

if [ -f scripts/fuzz.sh ] && [ "${FUZZ_SECONDS:-10}" != 0 ]; then
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
fi
