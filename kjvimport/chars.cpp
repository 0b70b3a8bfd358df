#include "chars.h"

#include <unicode/uchar.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ascii.h"
#include "utf8.h"

namespace chars {

std::string Describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || n <= 0) {
        status = U_ZERO_ERROR;
        n = u_charName(static_cast<UChar32>(c), U_EXTENDED_CHAR_NAME, name, sizeof name, &status);
    }
    if (U_FAILURE(status) || n <= 0) return code;
    return std::string(code) + " " + std::string(name, static_cast<size_t>(n));
}

std::string Shown(char32_t c) {
    utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    if (c < 0x20 || category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF ||
        category == UTF8PROC_CATEGORY_CS || category == UTF8PROC_CATEGORY_CO || category == UTF8PROC_CATEGORY_CN ||
        category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME || category == UTF8PROC_CATEGORY_ZL ||
        category == UTF8PROC_CATEGORY_ZP)
    {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        return code;
    }
    return utf8::Encode(c);
}

char32_t Upper(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(ascii::Upper(static_cast<char>(c)));
    char32_t upper = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    // A letter the code page holds whose capital it lacks stays as written (ß).
    if (upper != c && cp437::WritableByte(upper) < 0 && cp437::WritableByte(c) >= 0) return c;
    return upper;
}

}  // namespace chars
