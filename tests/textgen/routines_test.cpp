// The general routines of the program's library modules (MISCFXN, PATHSUBS,
// EXTRCTTK, REPLSTR) and the services they stand on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lebytes.h"
#include "dosdrive.h"
#include "dosfile.h"
#include "extrcttk.h"
#include "miscfxn.h"
#include "pathsubs.h"
#include "replstr.h"
#include "syscalls.h"
#include "testutil.h"

using testutil::TempDir;

namespace {

using namespace std::string_literals;

// The DOS name of a host path: "C:" and the path with backslashes.
std::string Dos(const std::string& host) {
    // Each slash becomes one backslash, so the result is the host path plus two characters:
    // "/tmp/x" gives "C:\tmp\x". The path is not made absolute here; a relative "a/b" would give
    // "C:a\b".
    std::string dos = "C:";
    for (char c : host) dos += (c == '/') ? '\\' : c;
    return dos;
}

// Runs the body with the current directory set to a scratch folder.
class InTempDir : public testutil::InTempDir {
protected:
    // The scratch folder in DOS spelling, for rows where a routine has to fill in the current
    // directory. Callers add the backslash before a file name themselves.
    std::string Here() const { return Dos(dir_.path()); }
};

// ---- numbers and texts ------------------------------------------------------

TEST(ZeroPad, Cases) {
    // The sign is dropped and the digits are kept from the right, so 1234 in width 3 gives "234"
    // and -5 gives "005". The row with -32768 needs care because its magnitude, 32768, does not
    // fit an int16_t. A width of zero or less gives an empty text.
    struct Case {
        int16_t number;
        int16_t width;
        std::string want;
    } cases[] = {
        {7, 3, "007"},     {1234, 3, "234"},   {-5, 3, "005"},        {0, 1, "0"},
        {0, 4, "0000"},    {42, 2, "42"},      {-32768, 7, "0032768"}, {32767, 5, "32767"},
        {5, 0, ""},        {5, -2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZeroPad(c.number, c.width), c.want) << c.number << " width " << c.width;
    }
}

// Both routines return exactly the width asked for, cutting or padding with blanks. The left one
// keeps the start of a long text and the right one its end. The width -32768 is there because its
// negation does not fit 16 bits.
TEST(LeftAndRightJustify, Cases) {
    struct Case {
        std::string text;
        int16_t width;
        std::string left;
        std::string right;
    } cases[] = {
        {"ABCDE", 3, "ABC", "CDE"},   {"ABCDE", 7, "ABCDE  ", "  ABCDE"},
        {"ABCDE", 5, "ABCDE", "ABCDE"}, {"", 2, "  ", "  "},
        {"AB", 0, "", ""},            {"AB", -1, "", ""},
        {"A", -32768, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftJustify(c.text, c.width), c.left) << c.text << " width " << c.width;
        EXPECT_EQ(RightJustify(c.text, c.width), c.right) << c.text << " width " << c.width;
    }
}

// Only the left side is padded, by half the spare room: "AB" in width 6 gets (6 - 2) / 2 = 2
// blanks and starts in column 3. No blanks follow the text, so the result is usually shorter than
// the width.
TEST(CenterText, CasesAndColumn) {
    struct Case {
        std::string text;
        int16_t width;
        std::string want;
        int16_t column;
    } cases[] = {
        {"AB", 6, "  AB", 3},
        {"AB", 7, "  AB", 3},  // half of 5 rounded down
        {"ABC", 3, "ABC", 1},
        {"", 4, "  ", 3},
        // Wider than the width: unchanged, never cut, first character in
        // column 1.
        {"ABCDE", 3, "ABCDE", 1},
        {"ABCDE", 4, "ABCDE", 1},
        {"AB", 0, "AB", 1},
        {"AB", -4, "AB", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CenterText(c.text, c.width), c.want) << c.text << " width " << c.width;
        EXPECT_EQ(CenterColumn(c.text, c.width), c.column) << c.text << " width " << c.width;
        // This ties the two routines together: the text begins at the 1-based column that
        // CenterColumn names. It holds for texts that are too wide as well, since their column is
        // 1.
        EXPECT_EQ(CenterText(c.text, c.width).substr(static_cast<size_t>(c.column - 1)), c.text);
    }
}

// The byte at index i counts 2^i times, and the remainder of the sum plus 1 is the result, so
// slots run from 1 to 128 or 1 to 500. "AB" sums to 197: 197 % 128 + 1 = 70 and 197 % 500 + 1 =
// 198. The rows from 0x80 up show that bytes are taken as unsigned.
TEST(Hash, Cases) {
    struct Case {
        std::string text;
        int16_t h128;
        int16_t h500;
    } cases[] = {
        {"", 1, 1},
        {"A", 66, 66},
        {"AB", 70, 198},  // 65 + 2 * 66 = 197
        {"\xFF", 128, 256},
        {"\x80", 1, 129},
        // 1 + 2*2 + 3*4 = 17 from the bytes 1, 2, 3.
        {"\x01\x02\x03", 18, 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hash128(c.text), c.h128) << testing::PrintToString(c.text);
        EXPECT_EQ(Hash500(c.text), c.h500) << testing::PrintToString(c.text);
    }
}

TEST(Hash, ExactUpToSixteenCharacters) {
    // While the folding stays below 2^24 it is exact, and Hash128 depends
    // only on the first seven characters.
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to 16. Sixteen bytes of 255 sum to 255 * 65535 = 16711425, still
        // below 2^24 = 16777216, so single precision holds every sum exactly and integer
        // arithmetic can serve as the reference.
        size_t n = rng() % 17;
        std::string text;
        uint64_t exact = 0;
        for (size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(rng());
            text += static_cast<char>(b);
            exact += static_cast<uint64_t>(b) << i;
        }
        ASSERT_EQ(Hash128(text), static_cast<int16_t>(exact % 128 + 1));
        ASSERT_EQ(Hash500(text), static_cast<int16_t>(exact % 500 + 1));
        // From index 7 on, each weight is a multiple of 128 and adds nothing to the remainder. Two
        // texts with the same first seven bytes therefore share a Hash128 slot whatever follows.
        if (n >= 7) {
            ASSERT_EQ(Hash128(text.substr(0, 7) + "tail"), Hash128(text.substr(0, 7) + "other"));
        }
    }
}

TEST(Hash, LongTextsStayInRange) {
    // Beyond 2^24 the folding follows single-precision rounding; beyond the
    // single-precision range (about 128 bytes of high codes) the result is 1.
    std::mt19937 rng(11);
    // The lengths start just past the exact range and go on beyond 32767. Only the range is
    // checked here, because the rounded sums have no simple integer reference.
    for (size_t n : {17u, 24u, 40u, 100u, 127u, 128u, 200u, 1000u, 40000u}) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += static_cast<char>(rng());
        int16_t h128 = Hash128(text);
        int16_t h500 = Hash500(text);
        EXPECT_GE(h128, 1);
        EXPECT_LE(h128, 128);
        EXPECT_GE(h500, 1);
        EXPECT_LE(h500, 500);
    }
    EXPECT_EQ(Hash128(std::string(200, '\xFF')), 1);
    EXPECT_EQ(Hash500(std::string(200, '\xFF')), 1);
    // 2^26 + 2^25 folds exactly; its remainder by 500 is taken exactly (a
    // quotient rounded in single precision would give 0 or 501 for some h).
    std::string big(27, '\0');
    // With ones at indexes 25 and 26 the sum is 2^25 + 2^26 = 100663296, which single precision
    // holds exactly. The remainder by 500 is 296, so Hash500 gives 297. Both weights are multiples
    // of 128, so Hash128 gives 1.
    big[25] = 1;
    big[26] = 1;
    EXPECT_EQ(Hash500(big), static_cast<int16_t>(((1LL << 26) + (1LL << 25)) % 500 + 1));
    EXPECT_EQ(Hash128(big), 1);
}

// The result always has 16 characters, highest bit first, and negative numbers show their two's
// complement form, so -1 is all ones.
TEST(Bits, WordToBits) {
    struct Case {
        int16_t number;
        std::string want;
    } cases[] = {
        {5, "0000000000000101"},       {256, "0000000100000000"},
        {-1, "1111111111111111"},      {0, "0000000000000000"},
        {-32768, "1000000000000000"},  {32767, "0111111111111111"},
        {0x1234, "0001001000110100"},
    };
    for (const Case& c : cases) EXPECT_EQ(WordToBits(c.number), c.want) << c.number;
}

// Each byte gives eight characters, highest bit first, in text order. The s suffix on the literals
// matters: without it a text would end at its first zero byte. The last row has 5000 * 8 = 40000
// characters, more than a 16-bit length could count.
TEST(Bits, TextToBits) {
    EXPECT_EQ(TextToBits("A"), "01000001");
    EXPECT_EQ(TextToBits(""), "");
    EXPECT_EQ(TextToBits("\x80\x01"s), "1000000000000001");
    EXPECT_EQ(TextToBits("\0\xFF"s), "0000000011111111");
    EXPECT_EQ(TextToBits(std::string(5000, 'A')).size(), 40000u) << "never cut";
}

// One quotation mark is put on each side and nothing else changes; marks already in the text are
// neither doubled nor removed.
TEST(Quote, Cases) {
    EXPECT_EQ(Quote("ab"), "\"ab\"");
    EXPECT_EQ(Quote(""), "\"\"");
    EXPECT_EQ(Quote("\"x\""), "\"\"x\"\"");
}

// True is -1 and false is 0. The digit column agrees with looking for the whole text inside
// "0123456789": "345" is found there, while "75" and "90" are not, and the empty text is found
// anywhere. A tab does not count as blank.
TEST(Truths, IsBlankAndIsDigit) {
    struct Case {
        std::string text;
        int16_t blank;
        int16_t digit;
    } cases[] = {
        {"", -1, -1},    {"   ", -1, 0},  {" a ", 0, 0},     {"7", 0, -1},
        {"75", 0, 0},    {"345", 0, -1},  {"0123456789", 0, -1}, {"90", 0, 0},
        {"a", 0, 0},     {" 7", 0, 0},    {"\t", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBlank(c.text), c.blank) << '"' << c.text << '"';
        EXPECT_EQ(IsDigit(c.text), c.digit) << '"' << c.text << '"';
    }
}

TEST(CutAtZero, Cases) {
    EXPECT_EQ(CutAtZero("AB\0CD"s), "AB");
    EXPECT_EQ(CutAtZero("\0AB"s), "");
    EXPECT_EQ(CutAtZero(""), "");
    // A text with no zero byte at all is no zero-terminated text.
    EXPECT_EQ(CutAtZero("ABC"), "");
    // The shape of a fixed-size buffer filled by a service: the name, then zero bytes to the end.
    // Only the part before the first zero is kept.
    EXPECT_EQ(CutAtZero("C:\\DIR" + std::string(20, '\0')), "C:\\DIR");
}

// From width 11 up, a text that is not shorter than the width becomes its head, three dots and its
// tail. Width 20 gives 9 + 3 + 8 characters, width 11 gives 5 + 3 + 3 and width 12 gives 5 + 3 +
// 4. At width 10 and below the text is cut without dots. A shorter text comes back whole, without
// its outer blanks.
TEST(FitText, Cases) {
    const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    struct Case {
        std::string text;
        int16_t width;
        std::string want;
    } cases[] = {
        {abc, 20, "ABCDEFGHI...STUVWXYZ"},
        {"  short  ", 20, "short"},
        {"ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHI...MNOPQRST"},  // exactly the width
        {"ABCDEFGHIJKLMNOPQRS", 20, "ABCDEFGHIJKLMNOPQRS"},
        {abc, 11, "ABCDE...XYZ"},
        {abc, 12, "ABCDE...WXYZ"},
        {abc, 10, "ABCDEFGHIJ"},
        {abc, 3, "ABC"},
        // The cut takes the characters of the text as passed, blanks and all.
        {"   " + abc, 20, "   ABCDEF...STUVWXYZ"},
        {abc, 0, ""},
        {abc, -5, ""},
        {"", 0, ""},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        std::string got = FitText(c.text, c.width);
        EXPECT_EQ(got, c.want) << c.text << " width " << c.width;
        // The guard keeps a negative width away from the cast, which would turn it into a huge
        // size_t and make the comparison meaningless.
        if (c.width > 0) {
            EXPECT_LE(got.size(), static_cast<size_t>(c.width));
        }
    }
}

// ---- replacing and joining ------------------------------------------------

TEST(ReplaceAll, Cases) {
    // The text is scanned once from left to right, going on after each replacement. Three
    // backslashes thus become two: the first pair shrinks to one and the third has no partner. An
    // empty search text changes nothing.
    struct Case {
        std::string search;
        std::string replacement;
        std::string text;
        std::string want;
    } cases[] = {
        {"\\\\", "\\", "a\\\\\\b", "a\\\\b"},      // three backslashes become two
        {"\\\\", "\\", "a\\\\\\\\b", "a\\\\b"},    // four become two
        {"\\\\", "\\", "\\\\", "\\"},
        {"", "x", "abc", "abc"},
        {"a", "aa", "aaa", "aaaaaa"},              // never looks into a replacement
        {"aa", "a", "aaaa", "aa"},
        {"ab", "", "xabyabz", "xyz"},
        {"q", "Q", "abc", "abc"},
        {"abc", "X", "abc", "X"},
        {"x", "yz", "", ""},
    };
    for (const Case& c : cases) {
        // ReplaceAll changes its third argument in place, so the row's text is copied and stays
        // intact for the failure message.
        std::string text = c.text;
        ReplaceAll(c.search, c.replacement, text);
        EXPECT_EQ(text, c.want) << c.search << " -> " << c.replacement << " in " << c.text;
    }
}

TEST(JoinPath, Cases) {
    // A backslash goes between a folder that is not empty and the file, then one pass halves each
    // pair of backslashes. "C:\" plus the joiner has two, which become one, so a folder with or
    // without its final backslash gives the same path.
    struct Case {
        std::string dir;
        std::string file;
        std::string want;
    } cases[] = {
        {"C:\\", "GEN.TXT", "C:\\GEN.TXT"},
        {"C:\\DATA", "GEN.TXT", "C:\\DATA\\GEN.TXT"},
        {"C:\\DATA\\", "GEN.TXT", "C:\\DATA\\GEN.TXT"},
        {"", "GEN.TXT", "GEN.TXT"},
        {"C:\\A\\\\", "X", "C:\\A\\\\X"},  // a run of three becomes two
        {"DATA", "", "DATA\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.dir, c.file), c.want) << c.dir << " + " << c.file;
        // Adding the char '\0' makes the expected text one byte longer, so the comparison fails if
        // the closing zero is missing.
        EXPECT_EQ(JoinPathZ(c.dir, c.file), c.want + '\0') << c.dir << " + " << c.file;
    }
    // The zero byte joins before the collapse: a trailing backslash stays.
    EXPECT_EQ(JoinPathZ("C:\\", ""), "C:\\\0"s);
    EXPECT_EQ(JoinPathZ("", "X"), "X\0"s);
}

// ---- fields ---------------------------------------------------------------

TEST(CountChar, Cases) {
    struct Case {
        const char* text;
        const char* ch;
        int16_t count;
    } cases[] = {{"a,b,c", ",", 2}, {"", ",", 0}, {"a,b", "", 0}, {"aAa", "a", 2}};
    for (const Case& c : cases) {
        // The count comes back through the third argument. Starting from -1, which no row expects,
        // shows that it is written even when the count is 0.
        int16_t n = -1;
        CountChar(c.text, c.ch, n);
        EXPECT_EQ(n, c.count) << c.text;
    }
}

// Starts are 1-based. For field 2 of "a, b, c, " the first comma is at 2, the two-character
// delimiter moves the start to 4, and the next comma at 5 gives length 1. A last field with no
// delimiter after it runs to the end of the text. When the fields run out, the start is one past
// the end and the length 0.
TEST(TokenBounds, Cases) {
    struct Case {
        std::string text;
        std::string delimiter;
        int16_t n;
        int16_t start;
        int16_t length;
    } cases[] = {
        {"a,b,c,", ",", 2, 3, 1},
        {"a, b, c, ", ", ", 2, 4, 1},
        {"a,b,c,", ",", 1, 1, 1},
        {"a, b, c, ", ", ", 1, 1, 1},
        {"a,b,", ",", 5, 5, 0},
        {"ab,cd,ef", ",", 3, 7, 2},
        {"", ",", 1, 0, 0},
        {"abc", "", 1, 0, 0},
        {"ab,c", ",", 0, 1, 2},     // n = 0 finds the first field
        {"ab, c", ", ", 0, 2, 1},   // ... with the skip of a two-character delimiter
        {"a,b", ",", -3, 4, 0},     // a negative n walks to the end
        {"a,,b,", ",", 2, 3, 0},
        // An empty field after a two-character separator stays empty where it
        // is (the length is never negative).
        {"a,,b, ", ", ", 2, 3, 0},
        {"a, b", ", ", 3, 5, 0},
        // Only the first character is searched for; the second is skipped
        // whether it is there or not.
        {"a,b, ", ", ", 2, 4, 0},
        {"a,bc, ", ", ", 2, 4, 1},
    };
    for (const Case& c : cases) {
        // Both results are output arguments. The value -9 is expected in no row, so an argument
        // left unwritten shows up.
        int16_t start = -9;
        int16_t length = -9;
        TokenBounds(c.text, c.delimiter, c.n, start, length);
        EXPECT_EQ(start, c.start) << c.text << " [" << c.delimiter << "] n=" << c.n;
        EXPECT_EQ(length, c.length) << c.text << " [" << c.delimiter << "] n=" << c.n;
    }
}

TEST(TokenBounds, LongestTextStaysInside) {
    // 32767 is the largest length and position an int16_t can hold. With no comma in the text,
    // field 2 would start at 32768, which does not fit, so the start is held at 32767 and the
    // length is 0.
    std::string text(32767, 'x');
    int16_t start = 0;
    int16_t length = 0;
    TokenBounds(text, ",", 2, start, length);
    EXPECT_EQ(start, 32767);
    EXPECT_EQ(length, 0);
    TokenBounds(text, ",", 1, start, length);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 32767);
    text.back() = ',';
    TokenBounds(text, ", ", 1, start, length);
    EXPECT_EQ(length, 32766);
    // The comma is now the last byte that counts, so field 2 would again start at 32768. The start
    // stays at 32767, and "tail" must not be measured as a field.
    TokenBounds(text + "tail", ",", 2, start, length);
    EXPECT_EQ(start, 32767);
    EXPECT_EQ(length, 0) << "bytes past 32767 are not part of the text";
}

// The caller's text is changed too: a missing delimiter is appended before the field is looked up,
// so "a, b, c" becomes "a, b, c, " and field 3 is the "c" at position 7. A matching pair of
// parentheses, quotation marks or apostrophes around the field is then removed. An empty text, an
// empty delimiter or a field number below 1 gives an empty result and leaves the text alone.
TEST(ExtractToken, Cases) {
    struct Case {
        std::string text;
        std::string delimiter;
        int16_t n;
        std::string want;
        std::string textAfter;
    } cases[] = {
        {"a,(b)", ",", 1, "a", "a,(b),"},
        {"a,(b)", ",", 2, "b", "a,(b),"},
        {"a,(b)", ",", 3, "", "a,(b),"},
        {"abc", ",", 1, "abc", "abc,"},
        {"abc", ",", 2, "", "abc,"},
        {"a,b,", ",", 2, "b", "a,b,"},  // already ends with the delimiter
        {"x,\"", ",", 2, "\"", "x,\","},  // one character is never stripped
        {"x,(b'", ",", 2, "(b'", "x,(b',"},  // "(" and an apostrophe do not pair
        {"'q',x", ",", 1, "q", "'q',x,"},
        {"\"say\",x", ",", 1, "say", "\"say\",x,"},
        {"\"\",x", ",", 1, "", "\"\",x,"},
        {"(a\",x", ",", 1, "(a\"", "(a\",x,"},
        {"a, b, c", ", ", 1, "a", "a, b, c, "},
        {"a, b, c", ", ", 2, "b", "a, b, c, "},
        {"a, b, c", ", ", 3, "c", "a, b, c, "},
        {"a, b, c, ", ", ", 4, "", "a, b, c, "},
        {"a, (b c), d", ", ", 2, "b c", "a, (b c), d, "},
        // An empty field after a two-character separator is empty.
        {"a,,b", ", ", 2, "", "a,,b, "},
        {"a,,b", ", ", 3, "", "a,,b, "},
        {"a,b", ", ", 2, "", "a,b, "},  // its first character is taken as the blank
        {"", ",", 1, "", ""},
        {"a,b", ",", 0, "", "a,b"},
        {"a,b", ",", -1, "", "a,b"},
        {"a,b", "", 1, "", "a,b"},
        {"a;b", ",", 1, "a;b", "a;b,"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The old content must be replaced even when the field is empty; a result that was merely
        // left alone would still read "junk".
        std::string result = "junk";
        ExtractToken(text, c.delimiter, c.n, result);
        EXPECT_EQ(result, c.want) << c.text << " [" << c.delimiter << "] n=" << c.n;
        EXPECT_EQ(text, c.textAfter) << c.text << " [" << c.delimiter << "] n=" << c.n;
        // Token gets a fresh copy, because the first call may already have appended the delimiter
        // to the other one. It must give the same field and the same change to the text.
        std::string viaToken = c.text;
        EXPECT_EQ(Token(viaToken, c.delimiter, c.n), c.want);
        EXPECT_EQ(viaToken, c.textAfter);
    }
}

// ---- paths ----------------------------------------------------------------

using Paths = InTempDir;

// The folder comes back without a final backslash unless it is the root. A drive other than C has
// no current directory here, so "A:GEN.TXT" gives an empty folder and still gives the file name.
TEST_F(Paths, SplitPathThreeCases) {
    struct Case {
        std::string path;
        std::string dir;
        std::string file;
    } cases[] = {
        // No backslash, no colon: the current directory.
        {"GEN.TXT", Here(), "GEN.TXT"},
        {"  GEN.TXT  ", Here(), "GEN.TXT"},
        // A drive and no backslash: that drive's current directory.
        {"C:GEN.TXT", Here(), "GEN.TXT"},
        {"c:GEN.TXT", Here(), "GEN.TXT"},
        {"A:GEN.TXT", "", "GEN.TXT"},
        {"D:X", "", "X"},
        // Backslashes: the part before the last one.
        {"C:\\DATA\\GEN.TXT", "C:\\DATA", "GEN.TXT"},
        {"C:\\GEN.TXT", "C:\\", "GEN.TXT"},
        {"DATA\\SUB\\GEN.TXT", "DATA\\SUB", "GEN.TXT"},
        {"DATA\\", "DATA", ""},
        {"\\GEN.TXT", "\\", "GEN.TXT"},  // the root keeps its backslash
    };
    for (const Case& c : cases) {
        std::string dir = "old";
        std::string file = "old";
        SplitPath(c.path, dir, file);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

// The name is split as SplitPath does it, with the current directory filled in where the name has
// no folder. The base name ends at the first dot after any opening dots: "BOOK.OLD.DAT" keeps
// "BOOK" and ".PROFILE.TXT" keeps ".PROFILE". The extension may come with or without its dot and
// ends up in upper case.
TEST_F(Paths, ForceExtension) {
    const std::string here = Here();
    struct Case {
        std::string name;
        std::string extension;
        std::string want;
    } cases[] = {
        {"GEN", ".TXT", here + "\\GEN.TXT"},
        {"gen", "txt", here + "\\GEN.TXT"},
        {"GEN.DAT", ".TXT", here + "\\GEN.TXT"},
        {"BOOK.OLD.DAT", ".NEW", here + "\\BOOK.NEW"},
        {"C:\\DATA\\gen.dat", "TXT", "C:\\DATA\\GEN.TXT"},
        // The folder is kept as written; only the name is made upper case.
        {"c:\\Data\\gen.dat", "TXT", "c:\\Data\\GEN.TXT"},
        {"C:\\GEN", ".TXT", "C:\\GEN.TXT"},
        // Dots that open the file name belong to the base name.
        {".PROFILE", ".BAK", here + "\\.PROFILE.BAK"},
        {".PROFILE.TXT", ".BAK", here + "\\.PROFILE.BAK"},
        {"..\\A.B", "TXT", "..\\A.TXT"},
        {"SUB\\.X.OLD", ".NEW", "SUB\\.X.NEW"},
        {"\\GEN", ".TXT", "\\GEN.TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ForceExtension(c.name, c.extension), c.want) << c.name << " " << c.extension;
    }
}

TEST_F(Paths, ForceExtensionAtTheRoot) {
    // At the root the current directory itself ends in a backslash, so joining it to a name would
    // double the backslash. The checks below expect a single one.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(ForceExtension("GEN", ".TXT"), "C:\\GEN.TXT");
    std::string dir, file;
    SplitPath("GEN.TXT", dir, file);
    EXPECT_EQ(dir, "C:\\");
    EXPECT_EQ(JoinPath(dir, file), "C:\\GEN.TXT");
}

TEST_F(Paths, DriveDir) {
    std::string buf(70, ' ');
    DosCurrentDir(buf);
    DosErrorCode e = -1;
    std::string drive(70, ' ');
    // Drive 3 is C, the drive DosCurrentDir reports on, so both services must fill their 70-byte
    // buffers alike.
    DosDriveDir(3, drive, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(drive, buf);
    // One byte short of the 70 used above. The buffer must stay untouched, although the error code
    // still says 0.
    std::string short69(69, '#');
    DosDriveDir(3, short69, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(short69, std::string(69, '#'));
    // Drive 1 is A, which does not exist here; 15 is the DOS code for an invalid drive.
    DosDriveDir(1, drive, e);
    EXPECT_EQ(e, 15);
}

// Only ordinary files count, so the folder "DIR.TXT" is not found by its name, and "F*" matches
// nothing but a folder. Letter case does not matter: "EXO.TXT" finds the host file "exo.txt". True
// is -1, as in the other truth routines.
TEST_F(Paths, FileExistsWithWildcards) {
    testutil::WriteFile(dir_ / "GEN.TXT", "x");
    testutil::WriteFile(dir_ / "exo.txt", "");
    ASSERT_EQ(mkdir((dir_ / "DIR.TXT").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "FOLDER").c_str(), 0755), 0);
    struct Case {
        std::string name;
        int16_t want;
    } cases[] = {
        {Here() + "\\GEN.TXT", -1},  {Here() + "\\gen.txt", -1}, {"GEN.TXT", -1},
        {"EXO.TXT", -1},             {"*.TXT", -1},              {"G?N.TXT", -1},
        {Here() + "\\*.*", -1},      {"GEN.*", -1},              {"X*.TXT", 0},
        {"MISSING.TXT", 0},          {"DIR.TXT", 0},             {"F*", 0},
        {"FOLDER", 0},               {"NOSUCH\\GEN.TXT", 0},     {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.want) << c.name;
    // The same answers on a second round, with the find record reused.
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.want) << c.name;
}

// ---- directory search -----------------------------------------------------

using FindFile = InTempDir;

TEST_F(FindFile, FirstAndNext) {
    // B.TXT is created before A.TXT, yet the search below must return A.TXT first, so the order
    // does not follow creation.
    testutil::WriteFile(dir_ / "B.TXT", "12345");
    testutil::WriteFile(dir_ / "A.TXT", "");
    testutil::WriteFile(dir_ / "C.DAT", "");
    ASSERT_EQ(mkdir((dir_ / "D.TXT").c_str(), 0755), 0);
    // The record follows the DOS layout: the attribute at byte 21, the file size in four bytes at
    // 26 and the zero-terminated name at 30. Going through c_str() stops at that zero instead of
    // taking the rest of the record.
    auto name = [](const std::string& rec) { return std::string(rec.c_str() + 30); };

    std::string rec(45, ' ');
    int16_t status = 7;
    // Function 1 starts a search from a zero-terminated pattern. Function 2 goes on from what the
    // record holds, so its pattern is empty and the same record has to be passed each time.
    DosFindFile(1, "*.TXT\0"s, 0, rec, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(name(rec), "A.TXT");
    EXPECT_EQ(rec[21], 0) << "attribute of an ordinary file";
    DosFindFile(2, ""s, 0, rec, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(name(rec), "B.TXT");
    EXPECT_EQ(le::GetU32(reinterpret_cast<const uint8_t*>(rec.data()) + 26), 5u) << "file size";
    DosFindFile(2, ""s, 0, rec, status);
    EXPECT_EQ(status, -1) << "the directory D.TXT is not an ordinary file";
    DosFindFile(2, ""s, 0, rec, status);
    EXPECT_EQ(status, -1) << "a finished search stays finished";

    // Attribute 16 adds directories; only the low 8 bits of the mode count.
    DosFindFile(1, (Here() + "\\*.TXT\0"s), 16, rec, status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> names{name(rec)};
    // At most ten steps, so a search that kept returning entries would fail the comparison below
    // instead of looping forever.
    for (int guard = 0; guard < 10; ++guard) {
        // 0x0102 has the low byte 2, so it must act as "find next".
        DosFindFile(0x0102, ""s, 0, rec, status);
        if (status != 0) break;
        names.push_back(name(rec));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "D.TXT"}));

    // Two searches under way at once, each in its own record.
    std::string first(43, ' ');
    std::string second(43, ' ');
    DosFindFile(1, "?.TXT\0"s, 0, first, status);
    ASSERT_EQ(status, 0);
    DosFindFile(1, "C.*\0"s, 0, second, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(name(second), "C.DAT");
    // The second search was started in between. If the search state were shared and not kept per
    // record, this call would go on with "C.*" and B.TXT would not come back.
    DosFindFile(2, ""s, 0, first, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(name(first), "B.TXT");
    DosFindFile(2, ""s, 0, second, status);
    EXPECT_EQ(status, -1);

    // A record that no search filled has no next entry.
    std::string blank(45, ' ');
    DosFindFile(2, ""s, 0, blank, status);
    EXPECT_EQ(status, -1);
}

TEST_F(FindFile, ManyStarsDoNotTakeLong) {
    testutil::WriteFile(dir_ / std::string(200, 'a'), "");
    std::string rec(45, ' ');
    int16_t status = 0;
    // Every way of spreading the letters over the stars fails only at the final "b", so a matcher
    // that retried each one would need an enormous number of steps. No time is measured; the test
    // simply has to come to an end.
    DosFindFile(1, std::string(40, '*') + std::string(30, 'a') + "*b\0"s, 0, rec, status);
    EXPECT_EQ(status, -1);
    DosFindFile(1, "*a*a*a*a*a*a*a*a*a*a\0"s, 0, rec, status);
    EXPECT_EQ(status, 0);
}

// ---- files ----------------------------------------------------------------

using Files = InTempDir;

TEST_F(Files, ReadChars) {
    testutil::WriteFile(dir_ / "R.DAT", "HELLO");
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen("R.DAT\0"s, h, e);
    ASSERT_EQ(e, 0);
    // The reads share the handle's position: three characters leave "LO" for the read of ten, and
    // the counts 0 and -1 in between move nothing.
    EXPECT_EQ(ReadChars(h, 3), "HEL");
    EXPECT_EQ(ReadChars(h, 0), "");
    EXPECT_EQ(ReadChars(h, -1), "");
    EXPECT_EQ(ReadChars(h, 10), "LO") << "fewer at the end of the file";
    EXPECT_EQ(ReadChars(h, 5), "");
    DosClose(h, e);
    EXPECT_EQ(ReadChars(h, 5), "") << "a closed handle";
    EXPECT_EQ(ReadChars(0, 5), "");
}

TEST_F(Files, FileLength) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate("L.DAT\0"s, h, e);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(FileLength(h), 0);
    DosWriteString(h, "abc", e);
    EXPECT_EQ(FileLength(h), 3);
    // 65543 more bytes take the length past 16 bits: 3 + 65543 = 65546. The sum also shows that
    // asking for the length does not rewind the handle, since the first three bytes would
    // otherwise be overwritten.
    DosWriteString(h, std::string(65536 + 7, 'x'), e);
    EXPECT_EQ(FileLength(h), 65546);
    DosClose(h, e);
    EXPECT_EQ(FileLength(h), -1) << "a handle that is not open";
    EXPECT_EQ(FileLength(0), -1);
}

TEST_F(Files, FileLengthOfLargeFiles) {
    // Sparse files: no disk space is used.
    struct Case {
        off_t size;
        int64_t want;
    } cases[] = {
        {static_cast<off_t>(3) << 30, int64_t{3} << 30},  // beyond 31 bits: not negative
        {(static_cast<off_t>(1) << 32) - 1, 4294967295LL},
        {static_cast<off_t>(5) << 30, -1},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        // O_TRUNC lets the rows share one file name; each row starts from an empty file and
        // ftruncate then sets its size without writing data.
        int fd = open((dir_ / "BIG.DAT").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Some file systems refuse files this large. That says nothing about FileLength, so the
        // test is skipped and not failed.
        if (ftruncate(fd, c.size) != 0) {
            close(fd);
            GTEST_SKIP() << "no large sparse files here";
        }
        close(fd);
        FileHandle h = 0;
        DosErrorCode e = 0;
        DosOpen("BIG.DAT\0"s, h, e);
        ASSERT_EQ(e, 0);
        EXPECT_EQ(FileLength(h), c.want) << c.size;
        DosClose(h, e);
    }
}

// ---- drives and the program -----------------------------------------------

TEST(Drives, DriveCount) { EXPECT_EQ(DriveCount(), 3); }

TEST(Drives, DiskBytesAgainstStatvfs) {
    struct statvfs before {};
    ASSERT_EQ(statvfs(".", &before), 0);
    // Block counts are in units of f_frsize. Both factors are made double before multiplying, so
    // the product cannot overflow an integer type. The free figure uses f_bavail, the blocks open
    // to ordinary users.
    double total = static_cast<double>(before.f_blocks) * static_cast<double>(before.f_frsize);
    double freeBefore = static_cast<double>(before.f_bavail) * static_cast<double>(before.f_frsize);
    std::vector<double> frees;
    // Five ways to name the same drive: empty for the current one, the letter in either case with
    // or without a colon or backslash, and the number 3.
    for (const char* drive : {"", "C", "c:", "C:\\", "3"}) {
        EXPECT_EQ(DiskTotalBytes(drive), total) << drive;
        frees.push_back(DiskFreeBytes(drive));
    }
    struct statvfs after {};
    ASSERT_EQ(statvfs(".", &after), 0);
    double freeAfter = static_cast<double>(after.f_bavail) * static_cast<double>(after.f_frsize);
    // Other work on the same disk may change the free space meanwhile.
    const double slack = 256.0 * 1024 * 1024;
    for (double f : frees) {
        // The bounds come from readings before and after the calls, widened by the slack, because
        // the exact figure may move between two looks at the disk.
        EXPECT_GE(f, std::min(freeBefore, freeAfter) - slack);
        EXPECT_LE(f, std::max(freeBefore, freeAfter) + slack);
        EXPECT_LE(f, total);
        EXPECT_EQ(f, std::floor(f)) << "a whole number of bytes";
    }
    // Today's disks hold more than 16-bit cluster counts can say.
    if (before.f_blocks > 65535) {
        EXPECT_GT(total, 65535.0 * before.f_frsize);
    }
    // A drive that does not exist reports 0 bytes, both free and in total.
    for (const char* drive : {"A", "B", "D", "Z", "a:"}) {
        EXPECT_EQ(DiskFreeBytes(drive), 0.0) << drive;
        EXPECT_EQ(DiskTotalBytes(drive), 0.0) << drive;
    }
}

TEST(Drives, DiskFreeService) {
    int64_t freeClusters = -5;
    int64_t totalClusters = -5;
    int32_t bytesPerSector = 0;
    int32_t sectorsPerCluster = 0;
    // Drive 0 means the current drive and 3 means C. A cluster is reported as one sector of
    // f_frsize bytes, so the cluster total equals the host's block count.
    DosDiskFree(0, freeClusters, totalClusters, bytesPerSector, sectorsPerCluster);
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(".", &vfs), 0);
    EXPECT_EQ(sectorsPerCluster, 1);
    EXPECT_EQ(bytesPerSector, static_cast<int32_t>(vfs.f_frsize));
    EXPECT_EQ(totalClusters, static_cast<int64_t>(vfs.f_blocks));
    EXPECT_GE(freeClusters, 0);
    DosDiskFree(3, freeClusters, totalClusters, bytesPerSector, sectorsPerCluster);
    EXPECT_EQ(sectorsPerCluster, 1);
    for (int16_t drive : {1, 2, 4, 26}) {
        // For a drive that does not exist the failure is signalled by -1 in sectorsPerCluster, so
        // callers have to look there before using the other figures.
        DosDiskFree(drive, freeClusters, totalClusters, bytesPerSector, sectorsPerCluster);
        EXPECT_EQ(sectorsPerCluster, -1) << drive;
    }
}

// Free space and the program's path come from the host through the seam: a
// failing call gives the figures of a drive that does not exist, and no path.
TEST(Drives, FailuresThroughTheSeam) {
    // The table of calls is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECT and not ASSERT: a failed ASSERT would leave the
    // function before the restore and pass the failing calls on to later tests.
    const sys::Calls saved = sys::calls;
    sys::calls.statvfs = [](const char*, struct statvfs*) {
        errno = EIO;
        return -1;
    };
    sys::calls.readlink = [](const char*, char*, size_t) -> ssize_t {
        errno = EACCES;
        return -1;
    };
    int64_t freeClusters = 0, totalClusters = 0;
    int32_t bytesPerSector = 0, sectorsPerCluster = 0;
    DosDiskFree(0, freeClusters, totalClusters, bytesPerSector, sectorsPerCluster);
    EXPECT_EQ(sectorsPerCluster, -1);
    EXPECT_EQ(DiskFreeBytes(""), 0.0);
    EXPECT_EQ(DiskTotalBytes("C"), 0.0);
    std::string buffer(64, '#');
    DosProgramPath(buffer);
    // A failed lookup leaves the caller's buffer as it was, so the filler is still there in full.
    EXPECT_EQ(buffer, std::string(64, '#'));
    EXPECT_EQ(ProgramPath(), "");
    sys::calls = saved;
}

std::string ExpectedProgramPath() {
    std::vector<char> buf(4096);
    // This asks the host directly and not through the seam, which gives a reference of its own.
    // readlink adds no closing zero, so the text is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::string();
    return Dos(std::string(buf.data(), static_cast<size_t>(n)));
}

TEST(Program, ProgramPath) {
    std::string want = ExpectedProgramPath();
    // ProgramPath gives an empty text on failure, so without this check two failed lookups would
    // compare equal and pass.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ProgramPath(), want);
    // This ties the test to the name of its executable; renaming the build target means changing
    // the text here too.
    EXPECT_EQ(want.substr(want.rfind('\\') + 1), "textgen_routines_tests");
}

TEST(Program, ProgramPathService) {
    std::string want = ExpectedProgramPath();
    std::string wide(want.size() + 20, '#');
    DosProgramPath(wide);
    EXPECT_EQ(wide, want + std::string(20, '#')) << "the rest of the buffer keeps its bytes";
    std::string narrow(10, ' ');
    DosProgramPath(narrow);
    EXPECT_EQ(narrow, want) << "a long path is not cut";
}

// ---- keys -----------------------------------------------------------------

// GetKey in a child process whose standard input holds `input`: a pipe, or a
// terminal (a pseudo-terminal in raw mode) when `terminal`. The key, or a
// value below -1000 when the child failed.
int KeyInChild(const std::string& input, bool terminal) {
    // The key travels back over a pipe of its own, because the child's standard input is taken by
    // the keys under test. A DOS key is at most one byte in size, positive or negative, so codes
    // below -1000 cannot be mistaken for one.
    int result[2];
    if (pipe(result) != 0) return -1001;
    int master = -1;
    int feed[2] = {-1, -1};
    std::string slaveName;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1002;
        slaveName = ptsname(master);
        int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) return -1003;
        // Raw mode passes bytes on at once and unchanged. In the usual line mode the terminal
        // would hold them back until a line end arrived.
        struct termios raw {};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        close(slave);
        // The keys are written before the fork, so a whole escape sequence is already waiting when
        // the child first reads and cannot arrive in pieces.
        if (!input.empty() && write(master, input.data(), input.size()) < 0) return -1004;
    } else {
        if (pipe(feed) != 0) return -1005;
    }
    pid_t pid = fork();
    if (pid < 0) return -1006;
    if (pid == 0) {
        close(result[0]);
        if (terminal) {
            // A new session first, so that the terminal opened next can become the child's
            // controlling terminal instead of the one the tests run in.
            setsid();
            int slave = open(slaveName.c_str(), O_RDWR);
            if (slave < 0) _exit(3);
            dup2(slave, 0);
        } else {
            // The child has to close its own copy of the write end. While any copy is open, a read
            // from the empty pipe waits and the end of input is never seen.
            close(feed[1]);
            dup2(feed[0], 0);
        }
        int key = GetKey();
        if (write(result[1], &key, sizeof key) != sizeof key) _exit(4);
        // _exit ends the copy at once, without running the exit handlers or flushing the output
        // buffers it inherited from the test program.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies without answering leaves an end of
    // file on the result pipe. The read below then returns 0 bytes and the key becomes -1008
    // without a wait for the time limit.
    close(result[1]);
    if (!terminal) {
        close(feed[0]);
        if (!input.empty() && write(feed[1], input.data(), input.size()) < 0) return -1007;
        // Closing the feed marks the end of input, which the empty row and the row with a lone
        // zero byte depend on.
        close(feed[1]);
    }
    int key = -1010;
    struct pollfd p {result[0], POLLIN, 0};
    // The wait is limited to ten seconds. If the child is still waiting for a key by then, the key
    // stays -1010.
    if (poll(&p, 1, 10000) == 1 && read(result[0], &key, sizeof key) != sizeof key) key = -1008;
    close(result[0]);
    // Killed in every case, so that waitpid cannot block on a child stuck in GetKey. If the child
    // has already ended, its process number stays reserved until waitpid, so the signal cannot
    // reach another process.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The master side is closed only after the child is gone; closing it earlier would hang up the
    // terminal while the child might still be reading.
    if (master >= 0) close(master);
    return key;
}

// A plain key is its byte value, unsigned, so 0xE9 gives 233. A zero byte announces a scan code,
// returned as a negative number: zero and "H" (72) give -72. Only the first key is taken, so "xy"
// gives 'x'.
TEST(GetKey, PipedInput) {
    struct Case {
        std::string input;
        int want;
    } cases[] = {
        {"x", 'x'},
        {"xy", 'x'},
        {"\x1b", 27},
        {"\xE9", 233},
        {"\0H"s, -72},      // a two-byte DOS key: zero, then the scan code
        {"\0\x3B"s, -59},
        {"\0\0A"s, 'A'},    // a zero pair is no key
        {"", 0},            // the end of input: no waiting forever
        {"\0"s, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyInChild(c.input, false), c.want) << testing::PrintToString(c.input);
    }
}

// Escape sequences are turned into the negative scan codes that piped DOS keys give, so the up
// arrow is -72 either way. A lone escape must still come back as 27. The modifier in "\x1b[1;5A"
// is ignored, and an unknown sequence is swallowed whole so that its characters do not appear as
// keys.
TEST(GetKey, TerminalKeys) {
    struct Case {
        std::string input;
        int want;
    } cases[] = {
        {"q", 'q'},          {"\x1b", 27},        {"\x1b[A", -72},    {"\x1b[B", -80},
        {"\x1b[D", -75},     {"\x1b[C", -77},     {"\x1b[H", -71},    {"\x1bOF", -79},
        {"\x1b[5~", -73},    {"\x1b[6~", -81},    {"\x1b[2~", -82},   {"\x1b[3~", -83},
        {"\x1bOP", -59},     {"\x1b[15~", -63},   {"\x1b[21~", -68},  {"\x1b[[B", -60},
        {"\x1b[1;5A", -72},  {"\x1b[99~z", 'z'},  // no DOS key: the next one counts
    };
    for (const Case& c : cases) {
        int key = KeyInChild(c.input, true);
        // Only a failure to set up the pseudo-terminal skips the test. Other failure codes go on
        // to the comparison and fail it, because no row expects such a value.
        if (key == -1002 || key == -1003) GTEST_SKIP() << "no pseudo-terminals here";
        EXPECT_EQ(key, c.want) << testing::PrintToString(c.input);
    }
}

}  // namespace
