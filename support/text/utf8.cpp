/*
 * Decode reads and checks one sequence and sets `c` only on success; IsValid steps through a text
 * by the lengths it returns, so an empty text is valid.
 */
#include "utf8.h"

namespace utf8 {

size_t Decode(std::string_view text, size_t at, char32_t& c) {
    if (at >= text.size()) return 0;
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // The mask drops the length bits. For E2 82 AC it is 0x0F and leaves 2; the next bytes make
    // 0x82, then 0x20AC.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 gives 0, below the 0x80 that two bytes must reach, so it is refused as overlong.
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    c = value;
    return length;
}

bool IsValid(std::string_view text) {
    char32_t c;
    for (size_t i = 0; i < text.size();) {
        size_t n = Decode(text, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace utf8
