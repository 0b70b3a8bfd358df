/*
 * Converts between code page 437 bytes and Unicode through tables. Two literal tables give the
 * code point of a byte, and both the reverse index and the UTF-8 forms are derived from them, so a
 * corrected entry carries over to both directions. Decoding copies a ready UTF-8 form for each
 * byte; encoding decodes one character at a time and looks its code point up in the reverse index.
 */
#include "cp437.h"
#include "utf8.h"

#include <array>

namespace {

constexpr std::array<char16_t, 32> kLow = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte minus 0x80: byte 0xE1 is entry 0x61, U+00DF.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t CodePoint(uint8_t byte) {
    if (byte < 0x20) return kLow[byte];
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x80) return byte;
    return kHigh[byte - 0x80];
}

// The byte of each character of the code page by code point, up to the
// highest (U+266B): the byte, or -1.
constexpr char32_t kHighest = 0x266B;

// Entries start at -1 because 0 is a real result, the byte of U+2400. Should two bytes share a
// code point, the higher byte would win.
constexpr std::array<int16_t, kHighest + 1> MakeByteIndex() {
    std::array<int16_t, kHighest + 1> index{};
    for (int16_t& b : index) b = -1;
    for (int b = 0; b < 256; ++b) index[CodePoint(static_cast<uint8_t>(b))] = static_cast<int16_t>(b);
    return index;
}
constexpr std::array<int16_t, kHighest + 1> kByteIndex = MakeByteIndex();
// A table entry above kHighest would fall outside the index, so raise kHighest along with it.
static_assert([] {
    for (int b = 0; b < 256; ++b)
        if (CodePoint(static_cast<uint8_t>(b)) > kHighest) return false;
    return true;
}());

// Each byte's UTF-8 form: its length and up to three bytes.
struct Encoded {
    uint8_t length;
    // Three bytes are enough because UTF-8 needs a fourth only from U+10000 on.
    char bytes[3];
};

std::array<Encoded, 256> MakeUtf8Table() {
    std::array<Encoded, 256> table{};
    for (int b = 0; b < 256; ++b) {
        std::string e = utf8::Encode(CodePoint(static_cast<uint8_t>(b)));
        table[b].length = static_cast<uint8_t>(e.size());
        e.copy(table[b].bytes, sizeof table[b].bytes);
    }
    return table;
}
// Filled during program start, not at compile time, so static initializers in other source files
// must not count on it.
const std::array<Encoded, 256> kUtf8 = MakeUtf8Table();

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) { return CodePoint(byte); }

int Cp437Byte(char32_t c) { return c <= kHighest ? kByteIndex[c] : -1; }

void AppendUtf8(std::string& out, std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
        const Encoded& e = kUtf8[static_cast<uint8_t>(c)];
        out.append(e.bytes, e.length);
    }
}

std::string Utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendUtf8(out, text);
    return out;
}

std::string ToCp437(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        size_t length = utf8::Decode(text, i, c);
        bool valid = length > 0;
        // An invalid byte advances by one, so the loop always ends and decoding resumes at the
        // next byte.
        i += valid ? length : 1;
        if (valid && c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        // Control characters get here too: a line feed, U+000A, has no entry, since byte 10 stands
        // for U+25D9, and so becomes 0.
        int byte = valid ? Cp437Byte(c) : -1;
        out += static_cast<char>(byte < 0 ? 0 : byte);
    }
    return out;
}
