/*
 * Reads digits with a bound checked at every step.
 */
#include "decimal.h"

bool ParseLongNumber(std::string_view text, uint64_t most, uint64_t& value) {
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so n cannot wrap: with most 25, 26 stops at 2 > 19 / 10.
        if (digit > most || n > (most - digit) / 10) return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}
