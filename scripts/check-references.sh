#!/usr/bin/env bash
# Compares the reference table of the tests (tests/kjvread/references.tsv)
# with the public reference parser, npm's bible-passage-reference-parser, run
# as a black box (KJV versification; a plain number after a book of one
# chapter is a verse): every row without a note must give the verses that
# the parser gives. Installs the parser into a scratch folder; without npm
# or the network it says so and ends with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
table=$PWD/tests/kjvread/references.tsv
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "check-references: skipped (npm and node are not installed)"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
if ! timeout 120 npm install --silent --no-audit --no-fund bible-passage-reference-parser >/dev/null 2>&1; then
  echo "check-references: skipped (the parser could not be installed; no network?)"
  exit 0
fi
cat > parse.mjs <<'JS'
import { bcv_parser } from "bible-passage-reference-parser/esm/bcv_parser.js";
import * as lang from "bible-passage-reference-parser/esm/lang/en.js";
import * as readline from "node:readline";
const bcv = new bcv_parser(lang);
bcv.set_options({versification_system: "kjv", osis_compaction_strategy: "bcv",
  single_chapter_1_strategy: "verse", book_alone_strategy: "full", book_sequence_strategy: "include",
  book_range_strategy: "include", consecutive_combination_strategy: "combine"});
for await (const line of readline.createInterface({input: process.stdin}))
  console.log(bcv.parse(line).osis());
JS
grep -v '^#' "$table" | cut -f1 | node parse.mjs > parsed
# Fields: reference, verses, error, note, the statuses where given, and last the parser's verses.
grep -v '^#' "$table" | paste - parsed | awk -F'\t' '
  { rows++ }
  $4 == "" && $2 != $NF { printf "differs: \"%s\": kjvread %s, the parser %s\n", $1, $2, $NF; differ++ }
  END { printf "check-references: %d references, %d differ from the parser\n", rows, differ; exit differ > 0 }'
