// Conversions between unsigned 32-bit values, pairs of 16-bit words and
// double-precision reals.
//
// A 32-bit field travels as two signed 16-bit words, the low word first:
// value = low + 65536 * high, each word taken unsigned.
#pragma once

#include <cstdint>

// The two-word form of a whole number from 0 to 4294967295. A value outside
// that range is reduced modulo 2^32 (its fraction dropped) rather than left
// to undefined conversions.
void DoubleToWords(double value, int16_t& low, int16_t& high);

// The value of a two-word pair, 0 to 4294967295.
void WordsToDouble(double& value, int16_t low, int16_t high);

// The signed 32-bit integer with low in bits 0 to 15 and high in bits 16 to 31.
int32_t MakeLong(int16_t low, int16_t high);

// Bits 0 to 15 of a signed 32-bit value, as a signed 16-bit integer.
int16_t LowWord(int32_t value);

// Bits 16 to 31 of a signed 32-bit value, as a signed 16-bit integer.
int16_t HighWord(int32_t value);
