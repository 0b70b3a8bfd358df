#!/usr/bin/env bash
# Benchmark of kjvtopics on the whole of Nave's Topical Bible (Debian's
# sword-dict-naves: 5322 entries, 77935 references), whole-process times by
# hyperfine, in the memory file system:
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
cd "$(dirname "$0")/.."
rounds=${1:-10}
bash scripts/deps.sh hyperfine
[ -x /usr/bin/time ] || bash scripts/deps.sh time
command -v xmllint >/dev/null || bash scripts/deps.sh libxml2-utils
bash scripts/deps.sh libsword-utils:/usr/bin/mod2imp sword-dict-naves:/usr/share/sword/mods.d/nave.conf
if [ -z "${BIN:-}" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target kjvtopics -j "$(nproc)" >/dev/null
fi
bin=$(cd "${BIN:-build-bench}" && pwd)
topics=$bin/kjvtopics/kjvtopics

shm_base=/dev/shm
[ -d "$shm_base" ] && [ -w "$shm_base" ] || shm_base=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm_base/kjvtopics-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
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

run() { echo "$topics -C $work/out $*"; }
hyperfine --warmup 2 --runs "$rounds" -N \
  -n 'xmllint --stream --noout (TEI)' "xmllint --stream --noout $work/naves.tei.xml" \
  -n 'kjvtopics (TEI)' "$(run "$work/naves.tei.xml")" \
  -n 'kjvtopics (mod2imp export)' "$(run "$work/naves.imp")" \
  -n 'kjvtopics (export four times over)' "$(run "$work/naves-x4.imp")" \
  -n 'kjvtopics (module folder, through mod2imp)' "$(run "$work/nave")"

echo "peak memory (maximum resident set size):"
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
echo "  xmllint --stream (TEI):       $(peak xmllint --stream --noout "$work/naves.tei.xml") KB"
for source in naves.tei.xml naves.imp naves-x4.imp nave; do
  printf '  kjvtopics %-20s %s KB\n' "$source:" "$(peak "$topics" -C "$work/out" "$work/$source")"
done
