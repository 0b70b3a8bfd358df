#!/usr/bin/env bash
# Builds the programs and runs the full build on the bundled sample in a
# scratch folder: textgen, then bookgen and chaptgen, then topicgen. Prints
# each program's console output and leaves the database in OUT (default
# ./out).
#
#   bash scripts/run-sample.sh
#   OUT=DIR bash scripts/run-sample.sh    the run in DIR
#   BIN=DIR bash scripts/run-sample.sh    the programs of another build
#                                         (DIR/textgen/textgen, ...), none built
#
# The script removes nothing. OUT must be a new folder, an empty one, or one
# that an earlier run of this script made (it holds the file .kjv-sample-run)
# and that holds nothing but that run's files: the sample's book files and
# topic list, and the database files KJV.*, which the programs renew. Any
# other folder is refused (status 1) and left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${OUT:-$PWD/out}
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
  bin=$(cd "$BIN" && pwd)
else
  bash scripts/deps.sh
  cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DKJV_TESTS=OFF >/dev/null
  cmake --build build-sample -j "$(nproc)"
  bin=$PWD/build-sample
fi
mkdir -p "$out"
echo "Made by scripts/run-sample.sh: a later run replaces the files of this folder." >"$out/$marker"
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$out"/
cd "$out"
for program in textgen bookgen chaptgen topicgen; do
  exe=$bin/$program/$program
  [ -x "$exe" ] || continue
  echo "== $program"
  "$exe" </dev/null
done
echo "== database in $out:"
ls -l KJV.*
