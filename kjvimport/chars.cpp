#include "chars.h"

#include <unicode/uchar.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cp437.h"

namespace chars {

namespace {

// The bytes a text may hold, by code point, sorted: every byte of the code
// page but 0, 10, 13, 26 and 31, through the reading library's table.
std::vector<std::pair<char32_t, uint8_t>> MakeByteTable() {
    std::vector<std::pair<char32_t, uint8_t>> table;
    for (int b = 1; b < 256; ++b) {
        if (b == 10 || b == 13 || b == 26 || b == 31) continue;
        table.emplace_back(Cp437CodePoint(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
    }
    std::sort(table.begin(), table.end());
    return table;
}

// The same by code point, up to the last: the byte (the lowest, where two
// bytes are one character), or -1.
std::vector<int16_t> MakeByteIndex() {
    std::vector<std::pair<char32_t, uint8_t>> table = MakeByteTable();
    std::vector<int16_t> index(table.back().first + 1, -1);
    for (const auto& [c, b] : table)
        if (index[c] < 0) index[c] = b;
    return index;
}

const std::vector<int16_t> kBytes = MakeByteIndex();

int ByteOf(char32_t c) { return c < kBytes.size() ? kBytes[c] : -1; }

// Typographic marks and their plain forms.
struct PlainForm {
    char32_t c;
    const char* plain;
};
constexpr std::array<PlainForm, 8> kPlainForms = {{
    {0x2010, "-"},    // hyphen
    {0x2013, "-"},    // en dash
    {0x2014, "--"},   // em dash
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x2026, "..."},  // horizontal ellipsis
}};

// What --lossy writes for the ligatures and quotation marks the code page
// lacks (U+00AB and U+00BB are in it).
constexpr std::array<PlainForm, 14> kLossyForms = {{
    {0x0132, "IJ"},  {0x0133, "ij"},  {0x0152, "OE"}, {0x0153, "oe"}, {0xFB00, "ff"},
    {0xFB01, "fi"},  {0xFB02, "fl"},  {0xFB03, "ffi"}, {0xFB04, "ffl"},
    {0x201A, "'"},   // single low-9 quotation mark
    {0x201E, "\""},  // double low-9 quotation mark
    {0x2039, "'"},   // single left-pointing angle quotation mark
    {0x203A, "'"},   // single right-pointing angle quotation mark
    {0x201F, "\""},  // double high-reversed-9 quotation mark
}};

// A space of Unicode's (category Zs: no-break, thin, ideographic, ...).
bool IsSpaceMark(char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

}  // namespace

Kind Convert(char32_t c, bool lossy, std::string& out, Tally& tally) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return Kind::Blank;
    if (c > 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return Kind::Byte;
    }
    if (IsSpaceMark(c)) {
        ++tally.plain[c];
        return Kind::Blank;
    }
    for (const PlainForm& p : kPlainForms) {
        if (p.c == c) {
            out += p.plain;
            ++tally.plain[c];
            return Kind::Plain;
        }
    }
    if (c >= 0x80) {
        int b = ByteOf(c);
        if (b >= 0) {
            out += static_cast<char>(b);
            return Kind::Byte;
        }
    }
    if (lossy) {
        for (const PlainForm& p : kLossyForms) {
            if (p.c == c) {
                out += p.plain;
                ++tally.lossy[c];
                return Kind::Replaced;
            }
        }
    }
    if (lossy && c >= 0x80) {
        // The base letter: the character decomposed, its marks stripped.
        utf8proc_uint8_t* stripped = nullptr;
        std::string one = Utf8Of(c);
        utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(one.data()),
                                          static_cast<utf8proc_ssize_t>(one.size()), &stripped,
                                          static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
        std::string base;
        bool ok = n > 0;
        if (ok) {
            std::string_view s(reinterpret_cast<const char*>(stripped), static_cast<size_t>(n));
            for (size_t i = 0; ok && i < s.size();) {
                char32_t d = Next(s, i);
                int b = d >= 0x20 && d < 0x7F ? static_cast<int>(d) : d >= 0x80 ? ByteOf(d) : -1;
                if (b < 0 || d == c) ok = false;
                else base += static_cast<char>(b);
            }
        }
        std::free(stripped);
        if (ok && !base.empty()) {
            out += base;
            ++tally.replaced[c];
            return Kind::Base;
        }
    }
    if (lossy) {
        out += '?';
        ++tally.lossy[c];
        return Kind::Replaced;
    }
    return Kind::Unwritable;
}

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
    return Utf8Of(c);
}

std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

size_t InvalidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<uint8_t>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        utf8proc_int32_t c;
        utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                              static_cast<utf8proc_ssize_t>(text.size() - i), &c);
        if (n <= 0) return i;
        i += static_cast<size_t>(n);
    }
    return std::string_view::npos;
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
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                              static_cast<utf8proc_ssize_t>(text.size() - i), &c);
        if (n <= 0 || !InertInNfc(static_cast<char32_t>(c))) return false;
        i += static_cast<size_t>(n);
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
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    char32_t upper = static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    // A letter the code page holds whose capital it lacks stays as written (ß).
    if (upper != c && ByteOf(upper) < 0 && ByteOf(c) >= 0) return c;
    return upper;
}

char32_t Next(std::string_view text, size_t& i) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                          static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    if (n <= 0) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(n);
    return static_cast<char32_t>(c);
}

}  // namespace chars
