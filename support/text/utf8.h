// UTF-8, as the tools read what users type and what other software wrote.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// The well-formed UTF-8 sequence at text[at]: its length (1 to 4), with its
// character in `c`; 0 for anything else (a stray or cut sequence, an
// overlong form, a surrogate, a value beyond U+10FFFF), and at or past the
// end of `text`.
size_t Decode(std::string_view text, size_t at, char32_t& c);

// Whether the whole of `text` is well-formed UTF-8.
bool IsValid(std::string_view text);

}  // namespace utf8
