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
cd "$(dirname "$0")/.."
repo=$PWD
rounds=${1:-60}
bash scripts/deps.sh hyperfine
[ -x /usr/bin/time ] || bash scripts/deps.sh time
cmake --preset bench >/dev/null
if [ -z "${BIN:-}" ]; then
    cmake --build --preset bench -j "$(nproc)" >/dev/null
else
    cmake --build --preset bench -j "$(nproc)" --target linecopy >/dev/null
fi
bin=$(cd "${BIN:-build-bench}" && pwd)
linecopy=$PWD/build-bench/bench/linecopy

shm_base=/dev/shm
[ -d "$shm_base" ] && [ -w "$shm_base" ] || shm_base=${TMPDIR:-/tmp}
shm=$(mktemp -d "$shm_base/kjvbench.XXXXXX")
disk=$(mktemp -d "$PWD/build-bench/kjvbench.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT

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

# measure DIR NAME FLOOR PROGRAM...: ROUNDS rounds of hyperfine in DIR; one
# JSON file per round in DIR/json/NAME.N.json.
measure() {
    local dir=$1 name=$2 floor=$3
    shift 3
    mkdir -p "$dir/json"
    for ((i = 1; i <= rounds; i++)); do
        (cd "$dir" && hyperfine -N --warmup 1 --runs 1 --output=./bench.out \
            --export-json "json/$name.$i.json" "$floor" "$@" </dev/null >/dev/null 2>&1) ||
            { echo "bench: $name, round $i: hyperfine failed (run it by hand in $dir to see why)" >&2; exit 1; }
    done
}

books=$(cd samples/kjv && ls *.TXT | tr '\n' ' ')

# The report of the rounds: `table DIR` (each program against its floor) or
# `linearity DIR` (the corpus x4 against the sample).
read -r -d '' report_py <<'PY' || true
import glob, json, os, statistics, sys
mode, folder = sys.argv[1], sys.argv[2]

def mean_ms(path):
    return [x['mean'] * 1e3 for x in json.load(open(path))['results']]

def spread(ratios):
    q = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else [ratios[0]] * 3
    return f"{statistics.median(ratios):.2f} ({q[0]:.2f} - {q[2]:.2f})"

if mode == 'table':
    floors = {'textgen': 'cat of the 66 book files', 'textgen-lines': 'linecopy of the book files',
              'topicgen': 'cat of TOPICS.OUT', 'topicgen-lines': 'linecopy of TOPICS.OUT',
              'bookgen': '/bin/true', 'chaptgen': '/bin/true'}
    print(f"{'program':9s} {'time':>8s}   {'floor':26s} {'time':>8s}   ratio (quartiles)")
    for name, floor_name in floors.items():
        rounds = [mean_ms(f) for f in sorted(glob.glob(os.path.join(folder, name + '.*.json')))]
        if rounds:
            floor, prog = [r[0] for r in rounds], [r[1] for r in rounds]
            print(f"{name.split('-')[0]:9s} {statistics.median(prog):6.2f} ms   {floor_name:26s} "
                  f"{statistics.median(floor):6.2f} ms   {spread([p / f for p, f in zip(prog, floor)])}")
else:
    for name in ('textgen', 'topicgen'):
        files = sorted(glob.glob(os.path.join(folder, f'x4.{name}.*.sample.json')))
        one = [mean_ms(f)[0] for f in files]
        four = [mean_ms(f.replace('.sample.json', '.x4.json'))[0] for f in files]
        print(f"{name:9s} sample {statistics.median(one):6.2f} ms   x4 {statistics.median(four):6.2f} ms   "
              f"x4 / sample {spread([x / y for x, y in zip(four, one)])}")
PY

# summary TITLE DIR: the table of the rounds measured in DIR.
summary() {
    echo
    echo "$1"
    python3 -c "$report_py" table "$2/json"
}

# linearity DIR: textgen and topicgen on x4/ against the sample, in rounds.
linearity() {
    local dir=$1
    mkdir -p "$dir/json"
    for ((i = 1; i <= rounds; i++)); do
        for p in textgen topicgen; do
            # -i: on the corpus x4 topicgen reports the topics beyond 32767 references.
            for which in sample x4; do
                local sub=.
                [ "$which" = x4 ] && sub=x4
                (cd "$dir/$sub" && hyperfine -N -i --warmup 1 --runs 1 --output=./bench.out \
                    --export-json "$dir/json/x4.$p.$i.$which.json" "$bin/$p/$p" </dev/null >/dev/null 2>&1) ||
                    { echo "bench: $p on the $which corpus, round $i: hyperfine failed" >&2; exit 1; }
            done
        done
    done
    echo
    echo "Linearity: the corpus four times the sample against the sample, $rounds rounds"
    python3 -c "$report_py" linearity "$dir/json"
}

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(uname -sr)"
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

for place in "$shm" "$disk"; do
    prepare "$place"
    measure "$place" textgen "cat $books" "$bin/textgen/textgen"
    measure "$place" textgen-lines "$linecopy LINES.OUT $books" "$bin/textgen/textgen"
    measure "$place" topicgen "cat TOPICS.OUT" "$bin/topicgen/topicgen"
    measure "$place" topicgen-lines "$linecopy LINES.OUT TOPICS.OUT" "$bin/topicgen/topicgen"
    measure "$place" bookgen /bin/true "$bin/bookgen/bookgen"
    measure "$place" chaptgen /bin/true "$bin/chaptgen/chaptgen"
done
summary "Memory file system ($shm_base), $rounds rounds: medians over the rounds" "$shm"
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
[ -f scripts/bench-serve.sh ] && bash scripts/bench-serve.sh

# ---- kjvimport on a whole translation: its own script ------------------------
bash scripts/bench-import.sh
