// Code page 437, the single-byte text of the data files, to and from UTF-8.
// Every byte has its character, as an MS-DOS screen shows it: 1 to 31 and
// 127 are the graphic signs of that screen (20 is the pilcrow), 0 is shown
// as the symbol for null; no byte reaches the output as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of a byte.
char32_t Cp437CodePoint(uint8_t byte);

// The byte of code point `c`, or -1 when the code page lacks it.
int Cp437Byte(char32_t c);

// `text` decoded and appended to `out` as UTF-8.
void AppendUtf8(std::string& out, std::string_view text);
std::string Utf8(std::string_view text);

// UTF-8 `text` in code page 437: each character that the code page holds
// becomes its byte, ASCII as it is; any other character, and any byte that is
// not valid UTF-8, becomes byte 0 (which no text holds).
std::string ToCp437(std::string_view text);
