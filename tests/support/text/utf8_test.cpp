// UTF-8: a table of well-formed and ill-formed sequences (overlong forms,
// surrogates, cut sequences, values beyond U+10FFFF), then every character
// encoded by a plain encoder of its own and decoded back, and every two- and
// three-byte sequence taken only when it is the one encoding of its value.

#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The one UTF-8 form of a character, written out from the definition.
std::string Encode(char32_t c) {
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

bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

std::string Hex(std::string_view s) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : s) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

TEST(Utf8, WellFormed) {
    struct Case {
        std::string bytes;
        char32_t c;
    } cases[] = {
        {std::string(1, '\0'), 0},
        {"A", U'A'},
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xC3\xA9", U'\u00E9'},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xE2\x82\xAC", U'\u20AC'},
        {"\xED\x9F\xBF", 0xD7FF},  // just below the surrogates
        {"\xEE\x80\x80", 0xE000},  // just above them
        {"\xEF\xBB\xBF", 0xFEFF},  // a byte-order mark is a character
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        char32_t got = 0;
        EXPECT_EQ(utf8::Decode(c.bytes, 0, got), c.bytes.size()) << Hex(c.bytes);
        EXPECT_EQ(got, c.c) << Hex(c.bytes);
        EXPECT_TRUE(utf8::IsValid(c.bytes)) << Hex(c.bytes);
        // What follows the sequence is not part of it.
        std::string more = c.bytes + "z\x80";
        EXPECT_EQ(utf8::Decode(more, 0, got), c.bytes.size()) << Hex(c.bytes);
        EXPECT_FALSE(utf8::IsValid(more)) << Hex(more);
    }
}

TEST(Utf8, IllFormed) {
    const std::string cases[] = {
        // stray continuation bytes
        "\x80", "\xBF", "\x80\x80",
        // overlong forms of U+0000, U+007F, U+07FF and U+FFFF
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF",
        // surrogates, alone and as a pair
        "\xED\xA0\x80", "\xED\xAF\xBF", "\xED\xB0\x80", "\xED\xBF\xBF", "\xED\xA0\xBD\xED\xB8\x80",
        // beyond U+10FFFF
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF7\xBF\xBF\xBF",
        // the old five- and six-byte forms, and bytes that never start one
        "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80", "\xFE", "\xFF",
        // cut short
        "\xC3", "\xE2\x82", "\xE2", "\xF0\x9F\x98", "\xF0\x9F", "\xF0",
        // a continuation byte missing, the next character in its place
        "\xC3\x28", "\xC3\xC3\xA9", "\xE2\x28\xA1", "\xE2\x82\x28", "\xF0\x28\x8C\xBC", "\xF0\x9F\x98\x28",
    };
    for (const std::string& bytes : cases) {
        char32_t got = U'?';
        EXPECT_EQ(utf8::Decode(bytes, 0, got), 0u) << Hex(bytes);
        EXPECT_FALSE(utf8::IsValid(bytes)) << Hex(bytes);
        EXPECT_FALSE(utf8::IsValid("ok " + bytes + " ok")) << Hex(bytes);
    }
}

TEST(Utf8, DecodesAtAPosition) {
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE2\x82";
    char32_t c = 0;
    EXPECT_EQ(utf8::Decode(text, 0, c), 1u);
    EXPECT_EQ(c, U'a');
    EXPECT_EQ(utf8::Decode(text, 1, c), 2u);
    EXPECT_EQ(c, 0xE9u);
    EXPECT_EQ(utf8::Decode(text, 2, c), 0u);  // inside a sequence
    EXPECT_EQ(utf8::Decode(text, 3, c), 3u);
    EXPECT_EQ(c, 0x20ACu);
    EXPECT_EQ(utf8::Decode(text, 6, c), 4u);
    EXPECT_EQ(c, 0x1F600u);
    EXPECT_EQ(utf8::Decode(text, 10, c), 1u);
    EXPECT_EQ(c, U'z');
    EXPECT_EQ(utf8::Decode(text, 11, c), 0u);  // cut by the end of the text
    EXPECT_EQ(utf8::Decode(text, text.size(), c), 0u);  // nothing there
    // A view that ends inside a sequence of the longer string behind it.
    std::string_view cut(text.data(), 5);
    EXPECT_EQ(utf8::Decode(cut, 3, c), 0u);
    EXPECT_FALSE(utf8::IsValid(cut));
    EXPECT_TRUE(utf8::IsValid(std::string_view(text.data(), 11)));
    EXPECT_TRUE(utf8::IsValid(""));
}

TEST(Utf8, EveryCharacterComesBack) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!IsScalar(c)) continue;
        std::string bytes = Encode(c);
        char32_t got = 0;
        ASSERT_EQ(utf8::Decode(bytes, 0, got), bytes.size()) << Hex(bytes);
        ASSERT_EQ(got, c) << Hex(bytes);
    }
}

TEST(Utf8, EveryShortSequenceOnlyInItsOneForm) {
    // Every sequence of two bytes, and of three bytes with a lead byte from
    // 0xE0: taken whole exactly when it is the encoding of a character.
    for (unsigned a = 0xC0; a <= 0xFF; ++a)
        for (unsigned b = 0; b <= 0xFF; ++b) {
            std::string s = {static_cast<char>(a), static_cast<char>(b)};
            char32_t got = 0;
            size_t n = utf8::Decode(s, 0, got);
            bool canonical = n == 2 && IsScalar(got) && Encode(got) == s;
            ASSERT_EQ(n == 2, canonical) << Hex(s);
            bool expected = a >= 0xC2 && a <= 0xDF && (b & 0xC0) == 0x80;
            ASSERT_EQ(n == 2, expected) << Hex(s);
        }
    for (unsigned a = 0xE0; a <= 0xEF; ++a)
        for (unsigned b = 0; b <= 0xFF; ++b)
            for (unsigned c = 0; c <= 0xFF; ++c) {
                std::string s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                char32_t got = 0;
                size_t n = utf8::Decode(s, 0, got);
                bool expected = false;
                if ((b & 0xC0) == 0x80 && (c & 0xC0) == 0x80) {
                    char32_t v = ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F);
                    expected = v >= 0x800 && IsScalar(v);
                }
                ASSERT_EQ(n, expected ? 3u : 0u) << Hex(s);
                if (expected) {
                    ASSERT_EQ(Encode(got), s);
                }
            }
}

}  // namespace
