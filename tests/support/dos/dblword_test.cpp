/*
 * Checks the splitting of a whole number from 0 to 4294967295, held in a double, into two signed
 * 16-bit words, and the joining of such words into a double or a signed 32-bit integer. Fixed
 * cases pin the edges, and round trips over many word pairs show that nothing is lost either way.
 */
#include "dblword.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DoubleToWords, Cases) {
    struct Case {
        double value;
        int16_t low, high;
    } cases[] = {
        {0, 0, 0},           {32767, 32767, 0},     {32768, -32768, 0},
        {65535, -1, 0},      {65536, 0, 1},         {2147483648.0, 0, -32768},
        {4294967295.0, -1, -1}, {16777217.0, 1, 256},
    };
    for (const Case& c : cases) {
        int16_t low = 99, high = 99;
        DoubleToWords(c.value, low, high);
        EXPECT_EQ(low, c.low) << c.value;
        EXPECT_EQ(high, c.high) << c.value;
        double back = -1;
        WordsToDouble(back, low, high);
        EXPECT_EQ(back, c.value);
    }
}

TEST(DoubleToWords, RoundTripsEveryPattern) {
    // Every pair of words maps to a value that maps back to the same pair.
    for (int high = -32768; high <= 32767; high += 257) {
        // The counters are int because an int16_t never exceeds 32767 and the loop would not end.
        // The outer step reaches both ends: -32768 + 255 * 257 = 32767.
        for (int low = -32768; low <= 32767; ++low) {
            double v = 0;
            WordsToDouble(v, static_cast<int16_t>(low), static_cast<int16_t>(high));
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 4294967295.0);
            int16_t l = 0, h = 0;
            DoubleToWords(v, l, h);
            ASSERT_EQ(l, low);
            ASSERT_EQ(h, high);
        }
    }
}

TEST(DoubleToWords, OutOfRangeIsReducedNotUndefined) {
    int16_t low = 0, high = 0;
    // Values are taken modulo 2^32 and fractions cut off: -1 becomes 4294967295, both words -1.
    DoubleToWords(4294967296.0 + 5, low, high);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 0);
    DoubleToWords(-1.0, low, high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);
    DoubleToWords(7.75, low, high);
    EXPECT_EQ(low, 7);
}

TEST(MakeLong, Cases) {
    EXPECT_EQ(MakeLong(-1, 0), 65535);
    // Here the high word carries the sign, unlike in WordsToDouble, which never gives a negative
    // value.
    EXPECT_EQ(MakeLong(0, -1), -65536);
    EXPECT_EQ(MakeLong(-1, 32767), 2147483647);
    EXPECT_EQ(LowWord(65535), -1);
    EXPECT_EQ(HighWord(65535), 0);
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) {
        auto low = static_cast<int16_t>(rng());
        auto high = static_cast<int16_t>(rng());
        int32_t v = MakeLong(low, high);
        EXPECT_EQ(LowWord(v), low);
        EXPECT_EQ(HighWord(v), high);
    }
}

}  // namespace
