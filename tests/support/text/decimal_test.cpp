// Whole numbers read from decimal digits: a table of texts, and the edges
// of each width, where one more would not fit and is refused whole.

#include "decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Decimal, ReadsDigitsAlone) {
    struct Case {
        const char* text;
        bool ok;
        long value;
    } cases[] = {
        {"0", true, 0},          {"7", true, 7},       {"31102", true, 31102}, {"007", true, 7},
        {"00000000000000000000042", true, 42},          {"", false, 0},         {"-1", false, 0},
        {"+1", false, 0},        {" 1", false, 0},     {"1 ", false, 0},       {"1,000", false, 0},
        {"12a", false, 0},       {"0x10", false, 0},   {"\xEF\xBC\x91", false, 0},  // a full-width 1
    };
    for (const Case& c : cases) {
        long value = -5;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -5) << c.text;
    }
}

TEST(Decimal, ANumberBeyondItsWidthOrItsMostIsRefused) {
    int i = 0;
    EXPECT_TRUE(ParseNumber("2147483647", i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(ParseNumber("2147483648", i));
    EXPECT_FALSE(ParseNumber("4294967296", i));  // would wrap to 0 in 32 bits
    EXPECT_EQ(i, 2147483647);
    uint64_t u = 0;
    EXPECT_TRUE(ParseNumber("18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(ParseNumber("18446744073709551616", u));
    EXPECT_FALSE(ParseNumber("99999999999999999999999", u));
    uint8_t b = 0;
    EXPECT_TRUE(ParseNumber("255", b));
    EXPECT_FALSE(ParseNumber("256", b));
    long n = 0;
    EXPECT_TRUE(ParseNumber("65535", n, 65535L));
    EXPECT_FALSE(ParseNumber("65536", n, 65535L));
    EXPECT_TRUE(ParseNumber("0", n, 0L));
    EXPECT_FALSE(ParseNumber("5", n, 0L));
    EXPECT_FALSE(ParseNumber("0", n, -1L));
    EXPECT_EQ(Num(31102), "31102");
}

// Up to 19 digits the bound is checked once, after the digits; from 20 on,
// digit by digit: both readings agree at the edge between them.
TEST(Decimal, NumbersAtTheEdgeOfTheShortReading) {
    int64_t s = 0;
    EXPECT_TRUE(ParseNumber("9223372036854775807", s));
    EXPECT_EQ(s, INT64_MAX);
    EXPECT_FALSE(ParseNumber("9223372036854775808", s));
    EXPECT_EQ(s, INT64_MAX);
    uint64_t u = 0;
    EXPECT_TRUE(ParseNumber("9999999999999999999", u));
    EXPECT_EQ(u, 9999999999999999999ULL);
    EXPECT_TRUE(ParseNumber("00000000000000000001", u));
    EXPECT_EQ(u, 1U);
    EXPECT_FALSE(ParseNumber("0000000000000000000x", u));
    EXPECT_TRUE(ParseShortNumber("9999999999999999999", u));
    EXPECT_FALSE(ParseShortNumber("00000000000000000001", u));  // more digits than it reads
    EXPECT_FALSE(ParseShortNumber("", u));
    EXPECT_FALSE(ParseShortNumber("1-", u));
    EXPECT_EQ(u, 9999999999999999999ULL);
}

}  // namespace
