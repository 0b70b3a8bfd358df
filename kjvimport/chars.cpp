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

namespace {

// Whether a character stands as it is in the canonical composition of any
// text it is in: a starter (combining class 0) with no decomposition, that
// composes with nothing, outside Hangul (whose composition is by rule).
bool InertInNfc(char32_t c) {
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
        (c >= 0xAC00 && c <= 0xD7FF))
        return false;
    const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    return p->combining_class == 0 && p->decomp_seqindex == UINT16_MAX && p->comb_index == UINT16_MAX;
}

// Whether the (valid UTF-8) text is its own canonical composition for want
// of any character that could change; false also where that is not sure.
bool PlainlyNfc(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        size_t n = utf8::Decode(text, i, c);
        if (n == 0 || !InertInNfc(c)) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string Nfc(std::string_view text) {
    if (PlainlyNfc(text)) return std::string(text);
    utf8proc_uint8_t* mapped = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                      static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::string result = n >= 0 ? std::string(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n))
                                : std::string(text);
    std::free(mapped);
    return result;
}

char32_t Upper(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(ascii::Upper(static_cast<char>(c)));
    char32_t upper = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    // A letter the code page holds whose capital it lacks stays as written (ß).
    if (upper != c && cp437::WritableByte(upper) < 0 && cp437::WritableByte(c) >= 0) return c;
    return upper;
}

}  // namespace chars
