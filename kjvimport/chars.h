// The characters of an imported text: UTF-8 in, code page 437 out, through
// the one table the reading library decodes with (cp437.h), so that what
// was imported reads back as it was.
//
// Typographic marks the code page lacks are written in their plain form
// (' for a curly apostrophe, -- for an em dash, ...) and counted; with
// --lossy a letter the code page lacks is written as its base letter (A for
// A with acute) and counted. Bytes 0, 10, 13, 26 and 31 are never written:
// they would break a book file or the database.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace chars {

enum class Kind {
    Byte,        // a character of the code page, written as its byte
    Blank,       // white space (and no-break and thin spaces): one blank
    Plain,       // a typographic mark written in its plain form
    Base,        // (--lossy) a letter written as its base letter
    Replaced,    // (--lossy) a ligature, a quotation mark or anything else replaced
    Unwritable,  // a character the code page cannot hold
};

// What a run's conversions did, for its summary.
struct Tally {
    std::map<char32_t, long> plain;     // marks written in plain form
    std::map<char32_t, long> replaced;  // letters written as their base letter
    std::map<char32_t, long> lossy;     // (--lossy) the others replaced: ligatures, marks, ?
};

// Code point `c` (NFC) in code page 437, appended to `out` (nothing for a
// blank or an unwritable character). `lossy`: nothing is unwritable; letters
// become base letters, ligatures their letters, anything else ?.
Kind Convert(char32_t c, bool lossy, std::string& out, Tally& tally);

// "U+00C1 LATIN CAPITAL LETTER A WITH ACUTE".
std::string Describe(char32_t c);

// A code point as a summary shows it: itself, or U+XXXX for a control or
// format character, which a terminal would not show.
std::string Shown(char32_t c);

// A code point as UTF-8.
std::string Utf8Of(char32_t c);

// The byte offset of the first byte of `text` that is not valid UTF-8;
// npos when all of it is.
size_t InvalidUtf8(std::string_view text);

// `text` (valid UTF-8) in normal form C.
std::string Nfc(std::string_view text);

// The upper case of a code point.
char32_t Upper(char32_t c);

// The next code point of valid UTF-8 at `i` (advanced past it).
char32_t Next(std::string_view text, size_t& i);

}  // namespace chars
