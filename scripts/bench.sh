#!/usr/bin/env bash
# Benchmark: each program on the bundled sample, timed with hyperfine beside
# `cat` of the same input, in one run; prints the ratios and the peak memory.
#   textgen   vs  cat of the 66 book files into one file
#   bookgen, chaptgen  vs  `true` (the cost of starting a process)
#   topicgen  vs  cat of TOPICS.OUT into one file
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh hyperfine
[ -x /usr/bin/time ] || bash scripts/deps.sh time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKJV_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"
bin=$PWD/build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$work"/
cd "$work"
"$bin/textgen/textgen" </dev/null >/dev/null

json=$work/bench.json
cmds=(-n cat-books 'cat *.TXT > all.txt' -n textgen "$bin/textgen/textgen")
[ -x "$bin/bookgen/bookgen" ] && cmds+=(-n true '/bin/true' -n bookgen "$bin/bookgen/bookgen")
[ -x "$bin/chaptgen/chaptgen" ] && cmds+=(-n chaptgen "$bin/chaptgen/chaptgen")
[ -x "$bin/topicgen/topicgen" ] && cmds+=(-n cat-topics 'cat TOPICS.OUT > all.out' -n topicgen "$bin/topicgen/topicgen")
# Shell mode throughout (the cat commands need it); hyperfine subtracts the
# cost of starting the shell from every command alike.
hyperfine --warmup 5 --min-runs 100 --export-json "$json" "${cmds[@]}" </dev/null >/dev/null

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
def line(name, base):
    if name in r and base in r:
        print(f"{name:9s} {r[name]:8.2f} ms   {base:10s} {r[base]:8.2f} ms   ratio {r[name] / r[base]:.2f}")
print("mean times (hyperfine)")
line("textgen", "cat-books")
line("bookgen", "true")
line("chaptgen", "true")
line("true", "cat-books")
line("topicgen", "cat-topics")
PY
echo "peak memory (maximum resident set size)"
for p in textgen bookgen chaptgen topicgen; do
  [ -x "$bin/$p/$p" ] || continue
  kb=$( { /usr/bin/time -f '%M' "$bin/$p/$p" </dev/null >/dev/null; } 2>&1 | tail -1)
  echo "$p ${kb} KB"
done
