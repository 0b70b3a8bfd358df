// Whole numbers in decimal digits: the one reading of them, for every
// parser of the tools (command lines, references, sources, records), and
// their writing in messages and pages ("31102": no sign, no grouping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

// `text`, of more digits than 64 bits always hold, as ParseNumber reads it
// into `value` with `most` as its bound, checked digit by digit.
bool ParseLongNumber(std::string_view text, uint64_t most, uint64_t& value);

// The most digits a number can have that 64 bits always hold.
constexpr size_t kShortNumberDigits = std::numeric_limits<uint64_t>::digits10;

// `text` as ParseNumber reads it, but with no bound and only up to
// kShortNumberDigits digits, which cannot overflow (false for more): the
// quick reading of the narrow fields that are read record after record.
inline bool ParseShortNumber(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > kShortNumberDigits) return false;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    value = n;
    return true;
}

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
    const uint64_t limit = static_cast<uint64_t>(most);
    uint64_t n = 0;
    if (text.size() > kShortNumberDigits) {
        if (!ParseLongNumber(text, limit, n)) return false;
    } else if (!ParseShortNumber(text, n) || n > limit) {
        return false;
    }
    value = static_cast<T>(n);
    return true;
}

inline std::string Num(uint64_t v) { return std::to_string(v); }
