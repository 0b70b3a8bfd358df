#!/usr/bin/env bash
# Benchmark of kjvimport on a whole translation in OSIS (the WEB, 30 MB),
# whole-process times by hyperfine in rounds:
#
#   bash scripts/bench-import.sh [ROUNDS]        (default 10 rounds)
#   BIN=DIR bash scripts/bench-import.sh         the programs of another build
#
# 1. The import against the same library's own streaming tool on the same
#    file, `xmllint --stream --noout`. The WEB export is not well-formed
#    everywhere and xmllint's streaming reader stops at its first fault (a
#    third into the file, --recover or not), so the two are compared on the
#    WEB made well-formed (its 14 lists unwrapped, web-wf.osis.xml), and on
#    the export as it is (the import with --recover reads all of it).
# 2. The whole chain, import + textgen + bookgen + chaptgen, against
#    osis2mod (libsword-utils) building a SWORD module from the same file.
# 3. Peak memory (maximum resident set size, /usr/bin/time) of the import
#    and of osis2mod.
# 4. Linearity: the import of a file with each verse's content four times
#    over against the WEB itself.
# 5. Zefania and USFX: each reader on a whole translation against
#    `xmllint --stream --noout` of the same file, in the memory file system:
#    the sample (samples/kjv) written as Zefania and as USFX, and each with
#    every verse's text four times over (linearity); the Cherokee New
#    Testament as USFX (USFX_FILE, or chr-cherokee.usfx.xml.xz in the folder
#    KJV_BIBLES_DIR names; skipped without either), which the import refuses
#    after reading all of it (its script is not in code page 437); peak
#    memory of each.
#    `bash scripts/bench-import.sh ROUNDS xml` runs only this part (no WEB
#    needed).
# 6. SQLite: a whole database of the public collection against sqlite3.
# 7. JSON: the sample exported as an array of books (chapters of verse
#    strings) imported against `python3 -c 'import json,sys; json.load(...)'`,
#    and the import's peak memory.
# 8. USX and SWORD: the KJV in USX (81 files; USX_TAR, or kjb-usx.tar.xz in
#    KJV_BIBLES_DIR) imported from its folder against `xmllint --stream
#    --noout` over the same files; a SWORD module's zip (SWORD_ZIP, or
#    GerElb1905.zip in KJV_BIBLES_DIR) imported against mod2osis alone on
#    the module unpacked (its OSIS to /dev/null); peak memory of each.
#    Skipped where they are missing.
#    `bash scripts/bench-import.sh ROUNDS formats` runs only this part.
# In a memory file system, and on disk (where the import syncs its files).
# The WEB comes from the Debian packages (sword-text-web, libsword-utils:
# mod2osis), or from the OSIS file WEB=FILE names.
set -euo pipefail
source "$(dirname "$0")/benchlib.sh"
rounds=${1:-10}
bench_tools
command -v xmllint >/dev/null || bash scripts/deps.sh libxml2-utils
if ! command -v osis2mod >/dev/null || ! command -v mod2osis >/dev/null; then
  bash scripts/deps.sh --bibles || true
fi
bench_programs
import=$bin/kjvimport/kjvimport
bench_scratch shm kjvimport-bench
bench_scratch disk kjvimport-bench disk

# The WEB as OSIS in DIR/web.osis.xml, well-formed in DIR/web-wf.osis.xml,
# and DIR/x4.osis.xml with each verse's content four times over.
web=${WEB:+$(realpath "$WEB")}
get_web() {
  local dir=$1
  if [ -n "$web" ]; then
    case $web in
      *.xz) xz -dc "$web" >"$dir/web.osis.xml" ;;
      *) cp "$web" "$dir/web.osis.xml" ;;
    esac
  elif command -v mod2osis >/dev/null; then
    mod2osis engWEB2015eb >"$dir/web.osis.xml"
  else
    echo "bench-import: no WEB: give WEB=FILE or install mod2osis and the module (bash scripts/deps.sh --bibles)" >&2
    exit 1
  fi
  sed -E 's#</?list>##g; s#<item[^>]*>##g; s#</item>##g' "$dir/web.osis.xml" >"$dir/web-wf.osis.xml"
  xmllint --stream --noout "$dir/web-wf.osis.xml" ||
    { echo "bench-import: the WEB is not well-formed with its lists unwrapped" >&2; exit 1; }
  python3 - "$dir/web.osis.xml" "$dir/x4.osis.xml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
four = re.sub(r'(<verse osisID="[^"]*">)(.*?)(</verse>)', lambda m: m.group(1) + m.group(2) * 4 + m.group(3), text)
open(sys.argv[2], 'w', encoding='utf-8').write(four)
PY
}

# The chain in its folder: the four programs one after the other.
cat >"$shm/chain.sh" <<EOF
#!/bin/sh
set -e
"$import" --recover web.osis.xml >/dev/null 2>&1
"$bin/textgen/textgen" </dev/null >/dev/null
"$bin/bookgen/bookgen" >/dev/null
"$bin/chaptgen/chaptgen" >/dev/null
EOF
chmod +x "$shm/chain.sh"
cat >"$shm/osis2mod.sh" <<'EOF'
#!/bin/sh
rm -rf mod && mkdir mod && exec osis2mod mod web.osis.xml -z z >/dev/null 2>&1
EOF
chmod +x "$shm/osis2mod.sh"

# measure DIR NAME COMMAND...: the rounds of the library, hyperfine with -i
# (an import may refuse its input and still be timed); report DIR/json NAME
# LABEL...: their report.
measure() {
  local dir=$1 name=$2
  shift 2
  bench_rounds "$dir" "$name" -i -- "$@"
}
report() {
  local json=$1
  shift
  bench_report "${json%/json}" "$@"
}

# DIR/kjv.zefania.xml, kjv.usfx.xml and kjv4.*.xml (each verse four times
# over): the sample's book files (a verse line, "\x1fABB C:V", the marker,
# the text; continuation lines) written as Zefania and USFX, the books in
# the order and with the codes of the book catalogue (kjvread --books: the
# number, abbreviation, testament, name as stored, OSIS name, USFM code and
# usual name of each book, separated by tabs).
read -r -d '' make_xml_py <<'PY' || true
import html, os, re, sys
samples, catalogue, out = sys.argv[1:4]
books = [(f[1], f[5], f[6]) for f in (line.split('\t') for line in open(catalogue).read().splitlines())]
assert len(books) == 66, len(books)
def verses(abbrev):
    current = None
    for line in open(os.path.join(samples, abbrev + '.TXT'), 'rb').read().decode('cp437').split('\r\n'):
        m = re.match(r'\x1f\w+ (\d+):(\d+) (.)(.*)', line)
        if m:
            if current: yield current
            current = [int(m.group(1)), int(m.group(2)), m.group(3) == '\x14', m.group(4).strip()]
        elif current and line.strip():
            current[3] += ' ' + line.strip()
    if current: yield current
for times, suffix in ((1, ''), (4, '4')):
    zef = open(os.path.join(out, 'kjv%s.zefania.xml' % suffix), 'w', encoding='utf-8')
    usfx = open(os.path.join(out, 'kjv%s.usfx.xml' % suffix), 'w', encoding='utf-8')
    zef.write('<?xml version="1.0" encoding="utf-8"?>\n<XMLBIBLE biblename="King James Version">\n'
              '<INFORMATION><title>King James Version</title></INFORMATION>\n')
    usfx.write('<?xml version="1.0" encoding="UTF-8"?>\n<usfx>\n')
    for number, (abbrev, usfm, name) in enumerate(books, 1):
        zef.write('<BIBLEBOOK bnumber="%d" bname="%s">\n' % (number, name))
        usfx.write('<book id="%s"><h>%s</h>\n' % (usfm, name))
        chapter = 0
        for c, v, para, text in verses(abbrev):
            if c != chapter:
                if chapter: zef.write('</CHAPTER>\n')
                zef.write('<CHAPTER cnumber="%d">\n' % c)
                usfx.write('<c id="%d"/>\n' % c)
                chapter = c
            body = html.escape(' '.join([text] * times), quote=False)
            zef.write('<VERS vnumber="%d">%s</VERS>\n' % (v, body))
            usfx.write('%s<v id="%d"/>%s<ve/>\n' % ('<p sfm="p"/>' if para else '', v, body))
        zef.write('</CHAPTER>\n</BIBLEBOOK>\n')
        usfx.write('</book>\n')
    zef.write('</XMLBIBLE>\n')
    usfx.write('</usfx>\n')
PY

# Whole translations that are no part of the repository: KJV_BIBLES_DIR names a
# folder that holds them (each also .xz); without it, their measures are skipped.
bibles=${KJV_BIBLES_DIR:-}
usfx_file=${USFX_FILE:-${bibles:+$bibles/chr-cherokee.usfx.xml.xz}}
xml_bench() {
  local dir=$shm/xml
  mkdir -p "$dir"
  "$bin/kjvread/kjvread" --books >"$dir/books.tsv" ||
    { echo "bench-import: $bin/kjvread/kjvread --books gives no book catalogue" >&2; exit 1; }
  python3 -c "$make_xml_py" samples/kjv "$dir/books.tsv" "$dir"
  echo
  echo "Zefania and USFX against xmllint --stream --noout, memory file system ($shm_base); $rounds rounds"
  for f in kjv.zefania.xml kjv.usfx.xml kjv4.zefania.xml kjv4.usfx.xml; do
    xmllint --stream --noout "$dir/$f" || { echo "bench-import: $f is not well-formed" >&2; exit 1; }
    measure "$dir" "${f%.xml}" "xmllint --stream --noout $f" "$import $f"
    report "$dir/json" "${f%.xml}" "xmllint --stream --noout, $f ($(($(stat -c %s "$dir/$f") / 1000000)) MB)" \
      "kjvimport, $f"
  done
  local peaks=(kjv.zefania.xml kjv.usfx.xml kjv4.zefania.xml kjv4.usfx.xml)
  if [ -f "$usfx_file" ]; then
    case $usfx_file in
      *.xz) xz -dc "$usfx_file" >"$dir/chr.usfx.xml" ;;
      *) cp "$usfx_file" "$dir/chr.usfx.xml" ;;
    esac
    measure "$dir" chr "xmllint --stream --noout chr.usfx.xml" "$import chr.usfx.xml"
    report "$dir/json" chr "xmllint --stream --noout, the Cherokee NT ($(($(stat -c %s "$dir/chr.usfx.xml") / 1000000)) MB)" \
      "kjvimport, refused after the whole file"
    peaks+=(chr.usfx.xml)
  fi
  echo "Peak memory (maximum resident set size)"
  for f in "${peaks[@]}"; do
    (cd "$dir" && /usr/bin/time -o peak.txt -f '%M' "$import" "$f" >/dev/null 2>&1 || true
     echo "  kjvimport $f: $(($(tail -1 peak.txt) / 1024)) MB")
    (cd "$dir" && /usr/bin/time -o peak.txt -f '%M' xmllint --stream --noout "$f" >/dev/null 2>&1 || true
     echo "  xmllint --stream --noout $f: $(($(tail -1 peak.txt) / 1024)) MB")
  done
}

usx_tar=${USX_TAR:-${bibles:+$bibles/kjb-usx.tar.xz}}
sword_zip=${SWORD_ZIP:-${bibles:+$bibles/GerElb1905.zip}}
formats_bench() {
  local dir=$shm/formats
  mkdir -p "$dir/out"
  echo
  if [ -n "$usx_tar" ] && [ -f "$usx_tar" ]; then
    mkdir -p "$dir/usx"
    tar -xJf "$usx_tar" -C "$dir/usx"
    local usx_dir
    usx_dir=usx/$(cd "$dir/usx" && ls | head -1)
    echo "USX: $usx_dir ($(ls "$dir/$usx_dir"/*.usx | wc -l) files, $(($(du -sb "$dir/$usx_dir" | cut -f1) / 1000000)) MB), memory file system; $rounds rounds"
    printf '#!/bin/sh\nexec xmllint --stream --noout %s/*.usx\n' "$usx_dir" >"$dir/xmllint-usx.sh"
    chmod +x "$dir/xmllint-usx.sh"
    measure "$dir" usx "./xmllint-usx.sh" "$import -C out $usx_dir"
    report "$dir/json" usx "xmllint --stream --noout, the USX files" "kjvimport, their folder"
    (cd "$dir" && /usr/bin/time -o peak.txt -f '%M' "$import" -C out "$usx_dir" >/dev/null 2>&1 || true
      echo "  peak memory of kjvimport $usx_dir: $(($(tail -1 peak.txt) / 1024)) MB")
  else
    echo "USX: skipped (no KJV in USX: USX_TAR=FILE or KJV_BIBLES_DIR=DIR names kjb-usx.tar.xz)"
  fi
  if [ -n "$sword_zip" ] && [ -f "$sword_zip" ] && command -v mod2osis >/dev/null; then
    cp "$sword_zip" "$dir/module.zip"
    mkdir -p "$dir/module" && (cd "$dir/module" && unzip -q -o ../module.zip)
    local name
    name=$(sed -n 's/^\[\(.*\)\].*/\1/p' "$dir"/module/mods.d/*.conf | head -1)
    printf '#!/bin/sh\nSWORD_PATH="%s" HOME="%s" exec mod2osis %s >/dev/null 2>&1\n' "$dir/module" "$dir" "$name" \
      >"$dir/mod2osis.sh"
    chmod +x "$dir/mod2osis.sh"
    echo "SWORD: $(basename "$sword_zip") ($name, $(($(stat -c %s "$dir/module.zip") / 1000)) kB), memory file system; $rounds rounds"
    measure "$dir" sword "./mod2osis.sh" "$import -C out module.zip"
    report "$dir/json" sword "mod2osis alone, the module unpacked" "kjvimport, the zip (unpacked, mod2osis, read)"
    (cd "$dir" && /usr/bin/time -o peak.txt -f '%M' "$import" -C out module.zip >/dev/null 2>&1 || true
      echo "  peak memory of kjvimport module.zip: $(($(tail -1 peak.txt) / 1024)) MB (mod2osis beside it, a process of its own)"
      /usr/bin/time -o peak.txt -f '%M' ./mod2osis.sh >/dev/null 2>&1 || true
      echo "  peak memory of mod2osis: $(($(tail -1 peak.txt) / 1024)) MB")
  else
    echo "SWORD: skipped (no module zip: SWORD_ZIP=FILE or KJV_BIBLES_DIR=DIR names GerElb1905.zip; or no mod2osis)"
  fi
}

bench_machine
if [ "${2:-}" = xml ]; then
  xml_bench
  exit 0
fi
if [ "${2:-}" = formats ]; then
  formats_bench
  exit 0
fi
get_web "$shm"
cp "$shm/chain.sh" "$shm/osis2mod.sh" "$disk/"
ln -s "$shm/web.osis.xml" "$disk/web.osis.xml"
ln -s "$shm/web-wf.osis.xml" "$disk/web-wf.osis.xml"
echo "Input: the WEB as OSIS, $(($(stat -c %s "$shm/web.osis.xml") / 1000000)) MB; $rounds rounds, medians (quartiles of the ratio)"

for place in "$shm" "$disk"; do
  where="memory file system ($shm_base)"
  [ "$place" = "$disk" ] && where="disk ($(df --output=fstype "$disk" | tail -1 | tr -d ' ')), with the import's syncs"
  measure "$place" parse "xmllint --stream --noout web-wf.osis.xml" "$import web-wf.osis.xml"
  measure "$place" asis "xmllint --stream --noout web.osis.xml" "$import --recover web.osis.xml"
  measure "$place" chain "./osis2mod.sh" "./chain.sh"
  echo
  echo "Import against xmllint --stream, $where"
  report "$place/json" parse "xmllint --stream --noout, well-formed WEB" "kjvimport, well-formed WEB"
  report "$place/json" asis "xmllint --stream --noout (stops at fault 1)" "kjvimport --recover, the whole export"
  echo "The chain against osis2mod, $where"
  report "$place/json" chain "osis2mod -z z (a zText module)" "kjvimport + textgen + bookgen + chaptgen"
done

echo
echo "Peak memory (maximum resident set size)"
(cd "$shm" && for cmd in "$import --recover web.osis.xml" "$import --recover x4.osis.xml" \
  "osis2mod mod web.osis.xml -z z"; do
  rm -rf mod && mkdir mod
  /usr/bin/time -o peak.txt -f '%M' $cmd >/dev/null 2>&1 || true
  echo "  $(basename "${cmd%% *}") ${cmd#* }: $(($(tail -1 peak.txt) / 1024)) MB"
done)

echo
echo "Linearity: each verse's content four times over ($(($(stat -c %s "$shm/x4.osis.xml") / 1000000)) MB) against the WEB"
mkdir -p "$shm/x4" && ln -sf "$shm/x4.osis.xml" "$shm/x4/web.osis.xml"
measure "$shm" linear "$import --recover web.osis.xml" "$import -C x4 --recover x4.osis.xml"
report "$shm/json" linear "kjvimport, the WEB" "kjvimport, the verses x4"

xml_bench

# 6. SQLite: the import of a whole translation's database of the public
#    collection (SQLITE_DB=FILE, or Tyndale.db.xz in KJV_BIBLES_DIR) against sqlite3's plain query of the same verses,
#    `sqlite3 FILE "SELECT * FROM <T>_verses"`; its peak memory; and a copy
#    with each verse's text four times over. Skipped where there is none.
sqlite_db=${SQLITE_DB:-${bibles:+$bibles/Tyndale.db.xz}}
if [ -n "$sqlite_db" ] && [ -f "$sqlite_db" ]; then
  command -v sqlite3 >/dev/null || bash scripts/deps.sh sqlite3
  mkdir -p "$shm/sqlite/out" "$shm/sqlite/x4"
  case $sqlite_db in
    *.xz) xz -dc "$sqlite_db" >"$shm/sqlite/bible.db" ;;
    *) cp "$sqlite_db" "$shm/sqlite/bible.db" ;;
  esac
  t=$(sqlite3 -readonly "$shm/sqlite/bible.db" "SELECT translation FROM translations LIMIT 1")
  cp "$shm/sqlite/bible.db" "$shm/sqlite/x4.db"
  sqlite3 "$shm/sqlite/x4.db" "UPDATE ${t}_verses SET text = text || ' ' || text || ' ' || text || ' ' || text"
  echo
  echo "SQLite: $(basename "$sqlite_db") ($t, $(($(stat -c %s "$shm/sqlite/bible.db") / 1000)) kB), memory file system"
  measure "$shm/sqlite" sqlite "sqlite3 bible.db \"SELECT * FROM ${t}_verses\"" "$import -C out bible.db"
  report "$shm/sqlite/json" sqlite "sqlite3 SELECT * FROM ${t}_verses" "kjvimport, the database"
  measure "$shm/sqlite" sqlitex4 "$import -C out bible.db" "$import -C x4 x4.db"
  report "$shm/sqlite/json" sqlitex4 "kjvimport, the database" "kjvimport, each verse's text x4"
  (cd "$shm/sqlite" && for db in bible.db x4.db; do
    /usr/bin/time -o peak.txt -f '%M' "$import" -C out "$db" >/dev/null 2>&1 || true
    echo "  peak memory, kjvimport $db: $(($(tail -1 peak.txt) / 1024)) MB"
  done)
else
  echo
  echo "SQLite: skipped (no database: SQLITE_DB=FILE or KJV_BIBLES_DIR=DIR names one of the collection)"
fi

# 7. JSON: the sample's whole text exported by kjvread and made an array of
#    books whose chapters are arrays of verse strings, the layout of the
#    public JSON Bibles, imported against Python's own parse of the file.
echo
mkdir -p "$shm/jsonbible/db" "$shm/jsonbible/out"
cp samples/kjv/*.TXT "$shm/jsonbible/db/"
(cd "$shm/jsonbible/db" && "$bin/textgen/textgen" </dev/null >/dev/null && "$bin/bookgen/bookgen" >/dev/null &&
  "$bin/chaptgen/chaptgen" >/dev/null && "$bin/kjvread/kjvread" --export json >../verses.json)
python3 - "$shm/jsonbible/verses.json" "$shm/jsonbible/books.json" <<'PY'
import json, sys
books = []
for v in json.load(open(sys.argv[1], encoding='utf-8')):
    if not books or books[-1]['name'] != v['book']:
        books.append({'abbrev': v['osis'].lower(), 'name': v['book'], 'chapters': []})
    chapters = books[-1]['chapters']
    while len(chapters) < v['chapter']:
        chapters.append([])
    chapters[v['chapter'] - 1].append(v['text'])
json.dump(books, open(sys.argv[2], 'w', encoding='utf-8'), ensure_ascii=False)
PY
echo "JSON: the sample as an array of books ($(($(stat -c %s "$shm/jsonbible/books.json") / 1000000)) MB), memory file system"
measure "$shm/jsonbible" jsonparse "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' books.json" \
  "$import -C out books.json"
report "$shm/jsonbible/json" jsonparse "python3 json.load" "kjvimport, the books array"
(cd "$shm/jsonbible" && /usr/bin/time -o peak.txt -f '%M' "$import" -C out books.json >/dev/null 2>&1 || true
  echo "  peak memory of kjvimport books.json: $(($(tail -1 peak.txt) / 1024)) MB")

formats_bench
