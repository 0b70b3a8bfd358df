// ASCII case: the one place where letters are made upper or lower case and
// names are compared without regard to case. Bytes other than the 26 ASCII
// letters, code page letters among them, are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Upper(std::string s) {
    for (char& c : s) c = Upper(c);
    return s;
}

inline std::string Lower(std::string s) {
    for (char& c : s) c = Lower(c);
    return s;
}

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace ascii
