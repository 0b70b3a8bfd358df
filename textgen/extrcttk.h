// EXTRCTTK: fields of a delimited text.
#pragma once

#include <cstdint>
#include <string>

// Field n (from 1) of a text whose fields are separated by the first
// character of `delimiter`, into `result`. The caller's text gains the
// delimiter at its end when it does not already end with it. A two-character
// delimiter (a comma and a blank) has its second character skipped at the
// start of every field after the first, whether it is there or not; an empty
// field stays empty. A field of two or more characters that starts and ends
// with a matching pair (double quotes, apostrophes, "(" and ")") loses that
// pair. The result is empty for an empty text, an empty delimiter, n below 1,
// and n beyond the number of separators.
void ExtractToken(std::string& text, const std::string& delimiter, int16_t n,
                  std::string& result);
