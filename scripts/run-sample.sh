#!/usr/bin/env bash
# Builds the programs and runs the full build on the bundled sample in a
# scratch folder: textgen, then bookgen and chaptgen, then topicgen. Prints
# each program's console output and leaves the database in OUT (default
# ./out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DKJV_TESTS=OFF >/dev/null
cmake --build build-sample -j "$(nproc)"
out=${OUT:-$PWD/out}
rm -rf "$out"
mkdir -p "$out"
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$out"/
cd "$out"
for program in textgen bookgen chaptgen topicgen; do
  exe=$OLDPWD/build-sample/$program/$program
  [ -x "$exe" ] || continue
  echo "== $program"
  "$exe" </dev/null
done
echo "== database in $out:"
ls -l KJV.*
