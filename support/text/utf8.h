// UTF-8, as the tools read what users type and what other software wrote,
// and write what they show: the one encoder, validator and decoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// The well-formed UTF-8 sequence at text[at]: its length (1 to 4), with its
// character in `c`; 0 for anything else (a stray or cut sequence, an
// overlong form, a surrogate, a value beyond U+10FFFF), and at or past the
// end of `text`.
size_t Decode(std::string_view text, size_t at, char32_t& c);

// The character at text[i], `i` moved past it; U+FFFD, and one byte on, for
// a byte that begins no well-formed sequence (`i` before the end).
char32_t Next(std::string_view text, size_t& i);

// The offset of the first byte of `text` that begins no well-formed
// sequence; npos when the whole of it is well-formed.
size_t FirstInvalid(std::string_view text);

// Whether the whole of `text` is well-formed UTF-8.
bool IsValid(std::string_view text);

// Character `c` (a scalar value: at most U+10FFFF, no surrogate) as UTF-8,
// appended to `out`, or given back.
void Append(std::string& out, char32_t c);
std::string Encode(char32_t c);

}  // namespace utf8
