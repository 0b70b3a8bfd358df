// The characters of an imported text: UTF-8 in, code page 437 out, through
// the conversion the topic list's names are written with too (cp437write.h):
// typographic marks in their plain form, with --lossy a letter the code page
// lacks as its base letter, each counted for the run's summary.
#pragma once

#include <string>
#include <string_view>

#include "cp437write.h"

namespace chars {

using cp437::Convert;
using cp437::Kind;
using cp437::Nfc;
using cp437::Tally;

// "U+00C1 LATIN CAPITAL LETTER A WITH ACUTE".
std::string Describe(char32_t c);

// A code point as a summary shows it: itself, or U+XXXX for a control or
// format character, which a terminal would not show.
std::string Shown(char32_t c);

// The upper case of a code point.
char32_t Upper(char32_t c);

}  // namespace chars
