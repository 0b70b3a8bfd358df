#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing (Debian).
#   bash scripts/deps.sh            the build set and the test set
#   bash scripts/deps.sh --build    the build set alone: what building and
#                                   running the programs need (run-sample.sh)
set -euo pipefail
build_only=0
if [ "${1:-}" = "--build" ]; then
  build_only=1
  shift
fi
need=()
# The build set: the compiler, CMake, pkg-config and the libraries the
# programs link.
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/microhttpd.h ] || need+=(libmicrohttpd-dev)
# The test set: GoogleTest, Google Benchmark, clang and libFuzzer, groff
# (the manual pages' test).
if [ $build_only = 0 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  command -v groff >/dev/null || need+=(groff)
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
fi
# kjvimport: libxml2, utf8proc, ICU (the names of characters) and SQLite
[ -f /usr/include/libxml2/libxml/parser.h ] || need+=(libxml2-dev)
[ -f /usr/include/utf8proc.h ] || need+=(libutf8proc-dev)
[ -f /usr/include/unicode/uchar.h ] || need+=(libicu-dev)
[ -f /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
# SWORD modules (sword/): zip archives read with libzip
[ -f /usr/include/zip.h ] || need+=(libzip-dev)
# Extra packages a script needs: a command's name, or PACKAGE:PATH for a
# package that installs PATH (--bibles: the whole translations, below).
for extra in "$@"; do
  case $extra in
    --bibles) ;;
    *:*) [ -e "${extra#*:}" ] || need+=("${extra%%:*}") ;;
    *) command -v "$extra" >/dev/null || need+=("$extra") ;;
  esac
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq "${need[@]}" </dev/null
fi

# Whole translations for kjvimport's tests and benchmark, and Nave's Topical
# Bible for kjvtopics's (optional; a test skips where they are missing):
# bash scripts/deps.sh --bibles
if [ "${1:-}" = "--bibles" ] || [ "${KJV_BIBLES:-}" = 1 ]; then
  bibles=()
  ls -d /usr/share/sword/modules/texts/ztext/* 2>/dev/null | grep -qi engweb || bibles+=(sword-text-web)
  command -v mod2osis >/dev/null || bibles+=(libsword-utils)
  [ -f /usr/share/sword/mods.d/nave.conf ] || bibles+=(sword-dict-naves)  # kjvtopics: Nave's Topical Bible
  [ -d /usr/share/bibledit/demo ] || bibles+=(bibledit-data)
  if [ ${#bibles[@]} -gt 0 ]; then
    echo "Installing (optional): ${bibles[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq "${bibles[@]}"; } </dev/null \
      || echo "deps: could not install ${bibles[*]}; the tests that need them skip" >&2
  fi
fi
