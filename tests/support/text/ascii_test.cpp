/*
 * Checks case mapping and case-blind comparison on letters, on the signs beside the letter ranges
 * and on bytes above ASCII.
 */
#include "ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the 26 ASCII letters change case; code page letters stay as they are.
TEST(Ascii, UpperLowerAndSameIgnoringCase) {
    // @ and [ lie just outside A to Z, ` and { just outside a to z. A range one too wide would
    // turn ` into @.
    EXPECT_EQ(ascii::Upper(std::string("gen.txt \x84\xe6z@[`{")), "GEN.TXT \x84\xe6Z@[`{");
    std::string lowered;
    for (char c : std::string("KJV.DAT \x8e\x92Z@[`{")) lowered += ascii::Lower(c);
    EXPECT_EQ(lowered, "kjv.dat \x8e\x92z@[`{");
    const struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"GEN.TXT", "gen.txt", true}, {"Index", "INDEX", true}, {"", "", true},
        {"GEN.TXT", "GEN.TX", false}, {"\x84", "\x8e", false}, {"@", "`", false},
        {"[", "{", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ascii::SameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
