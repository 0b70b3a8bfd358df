#!/usr/bin/env bash
# Benchmark of the reader and the checker on the full build of the bundled
# sample, whole-process times with hyperfine, in a memory file system:
#
#   bash scripts/bench-read.sh            (the bench preset's build)
#   BIN=DIR bash scripts/bench-read.sh    the programs of another build
#
# - every form of lookup beside /bin/true (a verse, a chapter, a list, a
#   range across books, a reference to parse of many parts);
# - a one-word search printing its verses beside a lookup, and a search with
#   a prefix (lov*) and one with --case beside the plain one;
# - kjvcheck --sources beside textgen + topicgen (the runs it makes);
# - kjvread beside the command-line Bible readers of Debian, `bible` (package
#   bible-kjv) and `diatheke` (packages diatheke and sword-text-kjv), run as
#   black boxes on the same queries; installed with apt-get for the benchmark
#   only; where they cannot be, kjvread is timed alone.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
bench_tools
bench_programs
[ -x "$bin/kjvread/kjvread" ] || { echo "bench-read: no kjvread in $bin"; exit 0; }
bench_scratch shm kjvbench-read
cp samples/kjv/*.TXT samples/topics/TOPICS.OUT "$shm"/
cd "$shm"
for p in textgen bookgen chaptgen topicgen; do "$bin/$p/$p" </dev/null >/dev/null; done
kjv="$bin/kjvread/kjvread"
check="$bin/kjvcheck/kjvcheck"

# A build of textgen and topicgen in a folder of their own, as kjvcheck
# --sources makes it.
mkdir aside
ln -s "$shm"/*.TXT "$shm"/TOPICS.OUT aside/
cat > build-aside.sh <<SH
cd "$shm/aside" && "$bin/textgen/textgen" </dev/null >/dev/null && "$bin/topicgen/topicgen" </dev/null >/dev/null
SH

json=$shm/read.json
hyperfine -N -i --warmup 5 --min-runs 40 --export-json "$json" \
  -n true '/bin/true' \
  -n verse "$kjv 'John 3:16'" \
  -n chapter "$kjv 'Ps 23'" \
  -n list "$kjv 'John 3:16-18, 20; 4:1'" \
  -n across "$kjv 'Mal 4:6-Matt 1:1'" \
  -n many "$kjv 'Gen 1:1; Ex 20:1-17; Ps 23; Is 53; Mt 5:3-12; Jn 3:16ff; Rom 8:28-39; 1 Cor 13; Heb 11; Rev 22'" \
  -n search "$kjv --search love" \
  -n prefix "$kjv --search lov*" \
  -n case "$kjv --search --case LORD" \
  -n plain-lord "$kjv --search LORD" \
  -n sources "$check --sources" \
  -n textgen+topicgen "sh build-aside.sh" </dev/null >/dev/null 2>&1

python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
t = r["true"]
print("kjvread and kjvcheck on the sample, mean times (hyperfine -N)")
print(f"  /bin/true                 {t:7.2f} ms")
for name in ("verse", "chapter", "list", "across", "many"):
    print(f"  lookup {name:18s} {r[name]:7.2f} ms  {r[name] / t:5.2f} x /bin/true  (goal 1.5)")
print(f"  search love               {r['search']:7.2f} ms  {r['search'] / r['verse']:5.2f} x a lookup  (goal 2)")
print(f"  search lov*               {r['prefix']:7.2f} ms  {r['prefix'] / r['search']:5.2f} x search love  (goal 1.5)")
print(f"  search --case LORD        {r['case']:7.2f} ms  {r['case'] / r['plain-lord']:5.2f} x search LORD  (goal 1.5)")
print(f"  kjvcheck --sources        {r['sources']:7.2f} ms  {r['sources'] / r['textgen+topicgen']:5.2f} x textgen + topicgen"
      f" ({r['textgen+topicgen']:.2f} ms, goal 2)")
PY

# ---- kjvread beside the command-line Bible readers of Debian --------------
if ! command -v bible >/dev/null || ! command -v diatheke >/dev/null || [ ! -d /usr/share/sword/modules/texts ]; then
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq bible-kjv diatheke sword-text-kjv; } </dev/null >/dev/null 2>&1 ||
    echo "bench-read: bible-kjv, diatheke or sword-text-kjv could not be installed; kjvread beside /bin/true only"
fi
module=$(diatheke -b system -k modulelist 2>/dev/null | sed -n 's/^\([A-Za-z0-9]*KJV[A-Za-z0-9]*\) : .*/\1/p' | head -1 || true)
printf '??love\n?v\n' > search.in
readers=(-n true '/bin/true'
  -n kjvread-verse "$kjv 'John 3:16'" -n kjvread-chapter "$kjv 'Ps 23'" -n kjvread-search "$kjv --search love")
if command -v bible >/dev/null; then
  readers+=(-n bible-verse "bible John3:16" -n bible-chapter "bible Ps23:1-6" -n bible-search "bible < search.in")
fi
if [ -n "$module" ]; then
  readers+=(-n diatheke-verse "diatheke -b $module -k John 3:16" -n diatheke-chapter "diatheke -b $module -k Ps 23"
    -n diatheke-search "diatheke -b $module -s multiword -k love")
fi
json2=$shm/readers.json
hyperfine -i --warmup 3 --min-runs 20 --export-json "$json2" "${readers[@]}" </dev/null >/dev/null 2>&1

python3 - "$json2" <<'PY'
import json, sys
r = {x["command"]: x["mean"] * 1000 for x in json.load(open(sys.argv[1]))["results"]}
print("readers, mean times (hyperfine); the ratio is to /bin/true")
for query in ("verse", "chapter", "search"):
    cells = []
    for reader in ("kjvread", "bible", "diatheke"):
        name = f"{reader}-{query}"
        if name in r:
            cells.append(f"{reader} {r[name]:8.2f} ms ({r[name] / r['true']:.2f} x)")
    print(f"{query:8s} " + "   ".join(cells))
print(f"/bin/true {r['true']:.2f} ms")
PY
echo "peak memory of the search (maximum resident set size)"
for cmd in "$kjv --search love" "bible" "${module:+diatheke -b $module -s multiword -k love}"; do
  [ -n "$cmd" ] || continue
  [ "$cmd" = bible ] && ! command -v bible >/dev/null && continue
  kb=$( { /usr/bin/time -f '%M' sh -c "$cmd < search.in > /dev/null 2>&1"; } 2>&1 | tail -1)
  echo "${cmd%% *} ${kb} KB"
done
