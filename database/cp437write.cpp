#include "cp437write.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cp437.h"
#include "utf8.h"

namespace cp437 {

namespace {

// Typographic marks and their plain forms.
struct PlainForm {
    char32_t c;
    const char* plain;
};
constexpr std::array<PlainForm, 9> kPlainForms = {{
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2013, "-"},    // en dash
    {0x2014, "--"},   // em dash
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x2026, "..."},  // horizontal ellipsis
}};

// What lossy writing writes for the ligatures and quotation marks the code
// page lacks (U+00AB and U+00BB are in it).
constexpr std::array<PlainForm, 14> kLossyForms = {{
    {0x0132, "IJ"},  {0x0133, "ij"},  {0x0152, "OE"}, {0x0153, "oe"}, {0xFB00, "ff"},
    {0xFB01, "fi"},  {0xFB02, "fl"},  {0xFB03, "ffi"}, {0xFB04, "ffl"},
    {0x201A, "'"},   // single low-9 quotation mark
    {0x201E, "\""},  // double low-9 quotation mark
    {0x2039, "'"},   // single left-pointing angle quotation mark
    {0x203A, "'"},   // single right-pointing angle quotation mark
    {0x201F, "\""},  // double high-reversed-9 quotation mark
}};

// The letters with a stroke or bar, which have no decomposition, and their
// base letters.
constexpr std::array<PlainForm, 10> kStrokeLetters = {{
    {0x00D8, "O"}, {0x00F8, "o"}, {0x0110, "D"}, {0x0111, "d"}, {0x0126, "H"},
    {0x0127, "h"}, {0x0141, "L"}, {0x0142, "l"}, {0x0166, "T"}, {0x0167, "t"},
}};

template <size_t N>
const char* FormOf(const std::array<PlainForm, N>& forms, char32_t c) {
    for (const PlainForm& p : forms)
        if (p.c == c) return p.plain;
    return nullptr;
}

// A space of Unicode's (category Zs: no-break, thin, ideographic, ...).
bool IsSpaceMark(char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

// The base letters of `c`: the character decomposed, its marks stripped,
// every one left a byte of the code page; "" for none.
std::string BaseLetters(char32_t c) {
    utf8proc_uint8_t* stripped = nullptr;
    std::string one = utf8::Encode(c);
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(one.data()),
                                      static_cast<utf8proc_ssize_t>(one.size()), &stripped,
                                      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
    std::string base;
    bool ok = n > 0;
    if (ok) {
        std::string_view s(reinterpret_cast<const char*>(stripped), static_cast<size_t>(n));
        for (size_t i = 0; ok && i < s.size();) {
            char32_t d = utf8::Next(s, i);
            int b = d >= 0x20 && d < 0x7F ? static_cast<int>(d) : d >= 0x80 ? WritableByte(d) : -1;
            if (b < 0 || d == c) ok = false;
            else base += static_cast<char>(b);
        }
    }
    std::free(stripped);
    return ok ? base : std::string();
}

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

int WritableByte(char32_t c) {
    int b = Cp437Byte(c);
    return b == 0 || b == 10 || b == 13 || b == 26 || b == 31 ? -1 : b;
}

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
    if (const char* plain = FormOf(kPlainForms, c)) {
        out += plain;
        ++tally.plain[c];
        return Kind::Plain;
    }
    if (c >= 0x80) {
        int b = WritableByte(c);
        if (b >= 0) {
            out += static_cast<char>(b);
            return Kind::Byte;
        }
    }
    if (!lossy) return Kind::Unwritable;
    if (const char* form = FormOf(kLossyForms, c)) {
        out += form;
        ++tally.lossy[c];
        return Kind::Replaced;
    }
    if (c >= 0x80) {
        const char* stroke = c <= 0x0167 ? FormOf(kStrokeLetters, c) : nullptr;
        std::string base = stroke ? std::string(stroke) : BaseLetters(c);
        if (!base.empty()) {
            out += base;
            ++tally.replaced[c];
            return Kind::Base;
        }
    }
    out += '?';
    ++tally.lossy[c];
    return Kind::Replaced;
}

}  // namespace cp437
