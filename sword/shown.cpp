/*
 * Copies up to `limit` bytes, turning control bytes and 0x7F into escapes; the limit counts bytes
 * of the input, so the result can be longer.
 */
#include "shown.h"

namespace sword {

std::string Shown(std::string_view text, size_t limit) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x20 || ch == 0x7F) {
            // The byte 0x1B comes out as the four characters \x1B.
            out += "\\x";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace sword
