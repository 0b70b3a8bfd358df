// Whole numbers in decimal digits: the one reading of them, for every
// parser of the tools (command lines, references, sources, records), and
// their writing in messages and pages ("31102": no sign, no grouping).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

// `text` as a whole number, written in decimal digits alone (no sign, no
// blank, no grouping; zeros before it are no harm), into `value` when it is
// at most `most`. False for anything else, and for a number beyond `most`
// or beyond what `value` holds: a number is never cut to fit.
template <typename T>
bool ParseNumber(std::string_view text, T& value, T most = std::numeric_limits<T>::max()) {
    static_assert(std::is_integral_v<T>, "a whole number");
    if constexpr (std::is_signed_v<T>) {
        if (most < 0) return false;
    }
    if (text.empty()) return false;
    uint64_t n = 0;
    const uint64_t limit = static_cast<uint64_t>(most);
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (digit > limit || n > (limit - digit) / 10) return false;
        n = n * 10 + digit;
    }
    value = static_cast<T>(n);
    return true;
}

inline std::string Num(uint64_t v) { return std::to_string(v); }
