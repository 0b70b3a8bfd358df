// Text written into code page 437 from UTF-8 by the tools that make the
// data files' text (the importer's verses, the topic list's names): each
// character the code page holds as its byte, through the one table the
// reading library decodes with (cp437.h), so that what was written reads
// back as it was.
//
// Typographic marks the code page lacks are written in their plain form
// (' for a curly apostrophe, -- for an em dash, ...); with lossy writing a
// letter the code page lacks is written as its base letter (A for A with
// acute, L for L with stroke), a ligature as its letters, anything else as
// ?. Bytes 0, 10, 13, 26 and 31 are never written: they would break a book
// file, the topic list or the database.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace cp437 {

enum class Kind {
    Byte,        // a character of the code page, written as its byte
    Blank,       // white space (and no-break and thin spaces): one blank
    Plain,       // a typographic mark written in its plain form
    Base,        // (lossy) a letter written as its base letter
    Replaced,    // (lossy) a ligature, a quotation mark or anything else replaced
    Unwritable,  // a character the code page cannot hold
};

// What a run's conversions did, for its summary.
struct Tally {
    std::map<char32_t, long> plain;     // marks written in plain form, spaces as blanks
    std::map<char32_t, long> replaced;  // letters written as their base letter
    std::map<char32_t, long> lossy;     // (lossy) the others replaced: ligatures, marks, ?
};

// `text` (valid UTF-8) in normal form C, the form Convert takes its
// characters in.
std::string Nfc(std::string_view text);

// The byte a text may hold for code point `c`: -1 for none (the code page
// lacks it, or it is one of the bytes never written).
int WritableByte(char32_t c);

// Code point `c` (NFC) in code page 437, appended to `out` (nothing for a
// blank or an unwritable character). `lossy`: nothing is unwritable; letters
// become base letters, ligatures their letters, anything else ?.
Kind Convert(char32_t c, bool lossy, std::string& out, Tally& tally);

}  // namespace cp437
