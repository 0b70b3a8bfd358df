// The code page 437 table both ways: every byte to UTF-8 and back, and what
// a query typed in UTF-8 becomes.

#include <gtest/gtest.h>

#include <string>

#include "cp437.h"

namespace {

TEST(Cp437, EveryByteComesBackFromItsUtf8) {
    for (int b = 0; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(ToCp437(Utf8(byte)), byte) << "byte " << b << " shown as " << Utf8(byte);
    }
}

struct Typed {
    const char* utf8;
    std::string cp437;
};

const Typed kTyped[] = {
    {"Jud\xC3\xA6" "a", "Jud\x91" "a"},  // æ
    {"caf\xC3\xA9", "caf\x82"},         // é
    {"\xC2\xB6", "\x14"},                // the pilcrow, one of the signs below 32
    {"\xE2\x8C\x82", "\x7F"},            // the house sign of byte 127
    {"\xE2\x82\xAC", std::string(1, '\0')},  // the euro sign: not in the code page
    {"a\xFF" "b", std::string("a\0b", 3)},     // not UTF-8
    {"\xC3", std::string(1, '\0')},            // cut short
    {"\xC1\x81", std::string(2, '\0')},       // an overlong form of "A": not UTF-8
};

TEST(Cp437, TypedTextBecomesItsBytes) {
    for (const Typed& t : kTyped) EXPECT_EQ(ToCp437(t.utf8), t.cp437) << t.utf8;
}

}  // namespace
