/*
 * Turns bytes into characters and back, with one judge of what is well-formed. Decode measures the
 * sequence at an offset and returns 0 when there is none; Next and FirstInvalid step by that
 * length, and IsValid asks FirstInvalid. Append writes the value it is given without checking it,
 * and Encode wraps it.
 */
#include "utf8.h"

namespace utf8 {

size_t Decode(std::string_view text, size_t at, char32_t& c) {
    if (at >= text.size()) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const size_t left = text.size() - at;
    auto follows = [&](size_t k) { return (p[k] & 0xC0) == 0x80; };
    if (p[0] < 0x80) {
        c = p[0];
        return 1;
    }
    if (p[0] < 0xC2) return 0;  // a continuation byte, or the lead of an overlong form
    if (p[0] < 0xE0) {
        // The length is tested before follows() reads p[1], so a sequence cut off at the end of
        // the text is refused without a read past it.
        if (left < 2 || !follows(1)) return 0;
        c = (static_cast<char32_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (p[0] < 0xF0) {
        if (left < 3 || !follows(1) || !follows(2)) return 0;
        char32_t v = (static_cast<char32_t>(p[0] & 0x0F) << 12) | (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        // E0 80 80 would give 0 here, an overlong form, and ED A0 80 the surrogate 0xD800; `c` is
        // set after the test, so a refused sequence leaves it alone.
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        c = v;
        return 3;
    }
    if (p[0] < 0xF5) {
        if (left < 4 || !follows(1) || !follows(2) || !follows(3)) return 0;
        char32_t v = (static_cast<char32_t>(p[0] & 0x07) << 18) | (static_cast<char32_t>(p[1] & 0x3F) << 12) |
                     (static_cast<char32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (v < 0x10000 || v > 0x10FFFF) return 0;
        c = v;
        return 4;
    }
    return 0;
}

char32_t Next(std::string_view text, size_t& i) {
    char32_t c = 0;
    size_t n = Decode(text, i, c);
    if (n == 0) {
        // One byte, not the length the lead byte promised: in E2 82 41 the first two bytes each
        // give U+FFFD and the 'A' is still read.
        ++i;
        return 0xFFFD;
    }
    i += n;
    return c;
}

size_t FirstInvalid(std::string_view text) {
    char32_t c;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = Decode(text, i, c);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

bool IsValid(std::string_view text) { return FirstInvalid(text) == std::string_view::npos; }

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC comes through here: 0xE0|2, 0x80|2 and 0x80|0x2C, which is E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Encode(char32_t c) {
    std::string s;
    Append(s, c);
    return s;
}

}  // namespace utf8
