#!/usr/bin/env bash
# Benchmark of kjvtopics on the whole of Nave's Topical Bible (Debian's
# sword-dict-naves: 5322 entries, 77935 references), whole-process times by
# hyperfine in paired rounds (scripts/benchlib.sh), in the memory file system:
#
#   bash scripts/bench-topics.sh [ROUNDS]        (default 10 rounds)
#   BIN=DIR bash scripts/bench-topics.sh         the programs of another build
#
# 1. The entries as one TEI file, against the same library's own streaming
#    tool on the same file, `xmllint --stream --noout`.
# 2. The mod2imp export (`mod2imp Nave`), and the module itself (its folder,
#    through mod2imp).
# 3. Linearity: the export four times over (every entry four times, under
#    keys of their own) against the export.
# 4. Peak memory (maximum resident set size, /usr/bin/time) of each.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
rounds=${1:-10}
bench_tools libsword-utils:/usr/bin/mod2imp sword-dict-naves:/usr/share/sword/mods.d/nave.conf
command -v xmllint >/dev/null || bash scripts/deps.sh libxml2-utils
bench_programs kjvtopics
topics=$bin/kjvtopics/kjvtopics
bench_scratch work kjvtopics-bench
mkdir "$work/out"

# The export, the same entries as TEI, the export four times over, and the
# module as a folder of its own (its .conf and files; the system's
# mods.d/ also holds SWORD's globals.conf).
mod2imp Nave > "$work/naves.imp"
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>\n'
  grep -v '^\$\$\$' "$work/naves.imp"
  printf '</body></text></TEI>\n'
} > "$work/naves.tei.xml"
for k in 1 2 3 4; do sed "s/^\(\\\$\\\$\\\$.*\)\$/\1 #$k/" "$work/naves.imp"; done > "$work/naves-x4.imp"
mkdir -p "$work/nave/mods.d"
cp /usr/share/sword/mods.d/nave.conf "$work/nave/mods.d/"
(cd /usr/share/sword && cp -r --parents modules/lexdict/zld/nave "$work/nave/")

entries() { grep -c '^\$\$\$' "$1"; }
echo "export: $(entries "$work/naves.imp") entries, $(stat -c %s "$work/naves.imp") bytes;" \
     "four times over: $(entries "$work/naves-x4.imp") entries, $(stat -c %s "$work/naves-x4.imp") bytes"

bench_machine
echo "$rounds rounds, medians (quartiles of the ratio to xmllint)"
bench_rounds "$work" topics -- "xmllint --stream --noout $work/naves.tei.xml" \
  "$topics -C $work/out $work/naves.tei.xml" "$topics -C $work/out $work/naves.imp" \
  "$topics -C $work/out $work/naves-x4.imp" "$topics -C $work/out $work/nave"
bench_report "$work" topics "xmllint --stream --noout (TEI)" "kjvtopics (TEI)" "kjvtopics (mod2imp export)" \
  "kjvtopics (export four times over)" "kjvtopics (module folder, through mod2imp)"

echo "peak memory (maximum resident set size):"
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
echo "  xmllint --stream (TEI):       $(peak xmllint --stream --noout "$work/naves.tei.xml") KB"
for source in naves.tei.xml naves.imp naves-x4.imp nave; do
  printf '  kjvtopics %-20s %s KB\n' "$source:" "$(peak "$topics" -C "$work/out" "$work/$source")"
done
