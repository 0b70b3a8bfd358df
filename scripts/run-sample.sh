#!/usr/bin/env bash
# Builds the programs and builds the database of the bundled sample in a
# scratch folder with kjvbuild (textgen, bookgen, chaptgen, then topicgen).
# Prints one line a program and the database's figures, and leaves the
# database in OUT (default: out/ of the source folder; a relative OUT or BIN
# is taken from the folder the script is started in).
#
#   bash scripts/run-sample.sh
#   bash scripts/run-sample.sh -v         the whole console: the build's and
#   VERBOSE=1 bash scripts/run-sample.sh  each program's
#   OUT=DIR bash scripts/run-sample.sh    the run in DIR
#   BIN=DIR bash scripts/run-sample.sh    the programs of another build
#                                         (DIR/kjvbuild/kjvbuild), none built
#
# It installs only what building and running need (scripts/deps.sh --build).
# The script removes nothing. OUT must be a new folder, an empty one, or one
# that an earlier run of this script made (it holds the file .kjv-sample-run)
# and that holds nothing but that run's files: the sample's book files and
# topic list, and the database files KJV.*, which the programs renew. Any
# other folder is refused (status 1) and left as it is.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
verbose=${VERBOSE:-0}
[ "$verbose" = 0 ] || verbose=1
for arg in "$@"; do
  case $arg in
    -v) verbose=1 ;;
    *) echo "usage: bash scripts/run-sample.sh [-v]   (OUT=DIR, BIN=DIR, VERBOSE=1)" >&2; exit 2 ;;
  esac
done
out=${OUT:-$PWD/out}
# A relative OUT (or BIN) is taken from the folder the script was started in.
case $out in /*) ;; *) out=$caller/$out ;; esac
marker=.kjv-sample-run

# refuse WHY: the line that names the folder and why it is not used; status 1.
refuse() {
  echo "run-sample: $out $1; nothing was changed. Set OUT to a new or empty folder." >&2
  exit 1
}
if [ -e "$out" ] || [ -L "$out" ]; then
  [ -d "$out" ] || refuse "is not a folder"
  mapfile -t entries < <(ls -A "$out")
  if [ ${#entries[@]} -gt 0 ]; then
    [ -f "$out/$marker" ] || refuse "is not empty and was not made by this script (it holds no $marker)"
    foreign=()
    for name in "${entries[@]}"; do
      case $name in
        "$marker" | TOPICS.OUT | KJV.*) ;;
        *) [ -f "samples/kjv/$name" ] || { foreign+=("$name"); continue; } ;;
      esac
      # A link or a folder under one of these names is not the run's own.
      { [ -f "$out/$name" ] && [ ! -L "$out/$name" ]; } || foreign+=("$name")
    done
    [ ${#foreign[@]} -eq 0 ] || refuse "holds files that no sample run made: ${foreign[*]}"
  fi
fi

if [ -n "${BIN:-}" ]; then
  bin=$(cd "$caller" && cd "$BIN" && pwd)
else
  bash scripts/deps.sh --build
  mkdir -p build-sample
  log=$PWD/build-sample/run-sample.log
  # quiet COMMAND...: runs it, its output into the log (shown when it fails),
  # or as it comes with -v.
  quiet() {
    if [ $verbose = 1 ]; then
      "$@"
    elif ! "$@" >>"$log" 2>&1; then
      tail -n 40 "$log" >&2
      echo "run-sample: the build failed; its whole output is in $log" >&2
      exit 1
    fi
  }
  : >"$log"
  quiet cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DKJV_TESTS=OFF
  quiet cmake --build build-sample -j "$(nproc)"
  bin=$PWD/build-sample
  echo "build: the programs in $bin"
fi
[ -x "$bin/kjvbuild/kjvbuild" ] || { echo "run-sample: $bin/kjvbuild/kjvbuild is missing" >&2; exit 1; }
mkdir -p "$out"
echo "Made by scripts/run-sample.sh: a later run replaces the files of this folder." >"$out/$marker"
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$out"/
cd "$out"
if [ $verbose = 1 ]; then
  "$bin/kjvbuild/kjvbuild" -v </dev/null
else
  "$bin/kjvbuild/kjvbuild" </dev/null
fi
# The figures, from the files' lengths in whole records (KJV.BOO 32 bytes a
# book, KJV.CDX and KJV.IDX 8 a chapter and a verse, KJV.TOP 36 a topic).
records() { echo $(($(stat -c %s "$1") / $2)); }
echo "database in $out: $(records KJV.BOO 32) books, $(records KJV.CDX 8) chapters," \
  "$(records KJV.IDX 8) verses, $(records KJV.TOP 36) topics"
