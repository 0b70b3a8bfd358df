#!/usr/bin/env bash
# Benchmark: each program on the bundled sample beside its floor, timed with
# hyperfine in paired rounds, in a memory file system and on disk.
#
#   bash scripts/bench.sh [ROUNDS]        (default 60 rounds)
#   BIN=DIR bash scripts/bench.sh         the programs of another build
#                                         (DIR/textgen/textgen, ...), to compare
#
# Floors:
#   textgen            cat of the 66 book files into one file
#   topicgen           cat of TOPICS.OUT into one file
#   bookgen, chaptgen  /bin/true (starting a process)
# and a second floor for the text builders, linecopy (bench/linecopy.cpp):
# the same input read line by line and its bytes written to a temporary
# that replaces one file, synced, and nothing else. cat copies inside the
# kernel (copy_file_range) and replaces nothing; a builder must bring every
# byte into the process, write it out again and put its file in place, so
# linecopy is the least any of them can take, and textgen over linecopy is
# the cost of textgen's own work.
# Each round is one hyperfine (-N, no shell) of the floor and the program,
# once each after a warm-up run (the output of both goes into one file,
# truncated for each run); the ratio of a round is the program's time over
# the floor's. The rounds are short and many, so that a change in the
# machine's load moves floor and program alike. Printed: the median over the rounds of each mean
# and of the ratio, and the quartiles of the ratios (the spread). On disk the
# programs sync their outputs and folder as always; cat does not.
#
# Then the peak memory of each program on the sample (/usr/bin/time) and the
# linearity check: textgen and topicgen on a corpus four times the sample
# (each book file, and each topic's references, four times over).
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
rounds=${1:-60}
bench_tools
bench_programs
bench_helpers linecopy
linecopy=$repo/build-bench/bench/linecopy
bench_scratch shm kjvbench
bench_scratch disk kjvbench disk

# A folder with the sample, its database built, and the corpus four times
# the sample in x4/.
prepare() {
    local dir=$1
    cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$dir"/
    (cd "$dir" && "$bin/textgen/textgen" </dev/null >/dev/null)
    mkdir -p "$dir/x4"
    for f in samples/kjv/*.TXT; do
        cat "$f" "$f" "$f" "$f" >"$dir/x4/$(basename "$f")"
    done
    python3 - samples/topics/TOPICS.OUT "$dir/x4/TOPICS.OUT" <<'PY'
import sys
out = []
refs = []
def flush():
    out.extend(refs * 4)
    refs.clear()
for line in open(sys.argv[1], 'rb').read().splitlines(keepends=True):
    if line[:5].upper() == b'INDEX':
        flush()
        out.append(line)
    else:
        refs.append(line)
flush()
open(sys.argv[2], 'wb').write(b''.join(out))
PY
}

books=$(cd samples/kjv && ls *.TXT | tr '\n' ' ')

# The floor and the program of each row of the table, by the name of its rounds.
rows=(textgen "cat of the 66 book files" textgen-lines "linecopy of the book files" topicgen "cat of TOPICS.OUT"
  topicgen-lines "linecopy of TOPICS.OUT" bookgen /bin/true chaptgen /bin/true)

# summary TITLE DIR: each program against its floor, in the rounds measured in DIR.
summary() {
  echo
  echo "$1"
  local k
  for ((k = 0; k < ${#rows[@]}; k += 2)); do
    bench_report "$2" "${rows[k]}" "${rows[k + 1]}" "${rows[k]%-lines}"
  done
}

# linearity DIR: textgen and topicgen on x4/ against the sample, in rounds
# (each round the sample, then the corpus x4, one hyperfine each).
linearity() {
  local dir=$1 p i which
  mkdir -p "$dir/json"
  for ((i = 1; i <= rounds; i++)); do
    for p in textgen topicgen; do
      # -i: on the corpus x4 topicgen reports the topics beyond 32767 references.
      for which in sample x4; do
        local sub=.
        [ "$which" = x4 ] && sub=x4
        (cd "$dir/$sub" && hyperfine -N -i --warmup 1 --runs 1 --output=./bench.out \
          --export-json "$dir/json/part.$which.json" "$bin/$p/$p" </dev/null >/dev/null 2>&1) ||
          { echo "bench: $p on the $which corpus, round $i: hyperfine failed" >&2; exit 1; }
      done
      bench_join "$dir/json/x4.$p.$i.json" "$dir/json/part.sample.json" "$dir/json/part.x4.json"
    done
  done
  echo
  echo "Linearity: the corpus four times the sample against the sample, $rounds rounds"
  for p in textgen topicgen; do
    bench_report "$dir" "x4.$p" "$p, the sample" "$p, the corpus x4"
  done
}

bench_machine

for place in "$shm" "$disk"; do
    prepare "$place"
    bench_rounds "$place" textgen --output=./bench.out -- "cat $books" "$bin/textgen/textgen"
    bench_rounds "$place" textgen-lines --output=./bench.out -- "$linecopy LINES.OUT $books" "$bin/textgen/textgen"
    bench_rounds "$place" topicgen --output=./bench.out -- "cat TOPICS.OUT" "$bin/topicgen/topicgen"
    bench_rounds "$place" topicgen-lines --output=./bench.out -- "$linecopy LINES.OUT TOPICS.OUT" "$bin/topicgen/topicgen"
    bench_rounds "$place" bookgen --output=./bench.out -- /bin/true "$bin/bookgen/bookgen"
    bench_rounds "$place" chaptgen --output=./bench.out -- /bin/true "$bin/chaptgen/chaptgen"
done
summary "Memory file system ($shm_base), $rounds rounds: medians over the rounds, ratio to the floor" "$shm"
summary "Disk ($(df --output=source "$disk" | tail -1), $(df --output=fstype "$disk" | tail -1 | tr -d ' ')), with the programs' syncs, $rounds rounds" "$disk"

echo
echo "Peak memory on the sample (maximum resident set size)"
for p in textgen topicgen bookgen chaptgen; do
    kb=$( { cd "$shm" && /usr/bin/time -f '%M' "$bin/$p/$p" </dev/null >/dev/null; } 2>&1 | tail -1)
    echo "$p ${kb} KB"
done

linearity "$shm"

cd "$repo"

# ---- the reader and the checker: scripts/bench-read.sh -------------------
BIN="$bin" bash scripts/bench-read.sh

# ---- kjvserve beside nginx ------------------------------------------------
BIN="$bin" bash scripts/bench-serve.sh

# ---- kjvimport on a whole translation: its own script ------------------------
BIN="$bin" bash scripts/bench-import.sh
