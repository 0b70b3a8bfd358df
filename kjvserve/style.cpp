/*
 * Defines the stylesheet as one constant text compiled into the program. The header has to be
 * included here: a const array at namespace scope is private to its source file unless an extern
 * declaration comes before it, and without that other users of kStylesheet would fail to link.
 * They see an array of unknown size, so its length has to come from the closing zero.
 */
#include "style.h"

// The raw literal ends at the first )css", so quotes and parentheses may stand in the rules as
// they are. The shared colours are named in :root and the dark scheme redefines those names, so a
// new one needs a value in both places to follow the scheme. The narrow-screen and print blocks
// come last because they win over rules of equal weight by coming later. The narrow first column
// of 3.6em replaces 5.5em, while table.parallel.chapter, being more specific, keeps its 2em.
const char kStylesheet[] = R"css(:root { color-scheme: light dark; --fg: #1d1d1b; --bg: #fdfcf8; --muted: #6b675e;
  --link: #1f4e8c; --mark: #fbe89a; --rule: #ddd8cc; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e6e2d8; --bg: #171614; --muted: #a29d92; --link: #8ab4f0; --mark: #6a5a12; --rule: #3a3833; }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0 auto; max-width: 38em; padding: 0 1em 3em; background: var(--bg); color: var(--fg);
  font: 1.125rem/1.6 Georgia, "Times New Roman", serif; }
a { color: var(--link); text-decoration: none; }
a:hover, a:focus { text-decoration: underline; }
header { display: flex; flex-wrap: wrap; gap: .5em 1em; align-items: center; padding: .75em 0;
  border-bottom: 1px solid var(--rule); font-family: system-ui, sans-serif; font-size: 1rem; }
header form { display: flex; flex: 1 1 16em; gap: .25em; min-width: 0; max-width: 100%; }
input[type=search] { flex: 1 1 6em; width: 6em; min-width: 0; font: inherit; padding: .3em .5em; }
button { font: inherit; padding: .3em .7em; }
h1 { font-size: 1.6em; line-height: 1.2; margin: .8em 0 .4em; }
h2 { font-size: 1.2em; margin: 1.2em 0 .3em; }
nav.pages { display: flex; justify-content: space-between; gap: 1em; margin: 1em 0; font-family: system-ui, sans-serif; }
p.v { margin: 0 0 .35em; }
p.v.p { margin-top: 1em; }
p.v:target { background: var(--mark); }
a.n { font-size: .7em; vertical-align: super; color: var(--muted); margin-right: .2em; }
a.ref { font-family: system-ui, sans-serif; font-size: .85em; margin-right: .4em; }
mark { background: var(--mark); color: inherit; }
.error { color: #b3261e; font-family: system-ui, sans-serif; }
.count, .note { color: var(--muted); font-family: system-ui, sans-serif; }
ul.books { list-style: none; padding: 0; }
ul.books li { margin: .3em 0 .6em; }
ul.books .chapters a { display: inline-block; min-width: 2.2em; font-family: system-ui, sans-serif; font-size: .9em; }
ul.topics { columns: 14em; padding-left: 1.2em; }
hgroup { margin: .8em 0 .4em; }
hgroup h1 { margin: 0; }
p.translation { margin: .2em 0 0; color: var(--muted); font-family: system-ui, sans-serif; font-size: .9em; }
body:has(table.parallel) { max-width: 80em; }
table.parallel { border-collapse: collapse; width: 100%; table-layout: fixed; }
table.parallel th { text-align: left; font: .85em system-ui, sans-serif; color: var(--muted); padding: 0 .8em .3em 0; }
table.parallel th:first-child { width: 5.5em; }
table.parallel.chapter th:first-child { width: 2em; }
table.parallel td:first-child { overflow-wrap: anywhere; }
table.parallel td { vertical-align: top; padding: .15em .8em .45em 0; border-top: 1px solid var(--rule); }
table.parallel tr:target { background: var(--mark); }
@media (max-width: 30em) {
  body { padding: 0 .6em 2em; }
  table.parallel th:first-child { width: 3.6em; }
  table.parallel th, table.parallel td { padding-right: .5em; }
}
@media print {
  header, nav.pages, form { display: none; }
  body { max-width: none; background: #fff; color: #000; font-size: 11pt; }
  a { color: inherit; }
  a.n { color: #555; }
  table.parallel td { border-color: #ccc; }
  mark { background: none; font-weight: bold; }
}
)css";
