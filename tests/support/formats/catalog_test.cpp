// The book catalogue: the 66 rows as the data files name the books, the
// testaments, and the columns consistent with one another.

#include "catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"

namespace {

// Each item loses its leading spaces but keeps inner ones, so "Ruth, 1 Samuel" gives "Ruth" and "1
// Samuel". Every item needs a character other than a space: for a blank one find_first_not_of
// gives npos, and substr then throws.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item.substr(item.find_first_not_of(' ')));
    return items;
}

// The rows become std::string so that EXPECT_EQ compares text rather than pointers, and a failure
// prints the names. The vector also carries the row count, so a list with a book too few or too
// many fails.
std::vector<std::string> Column(const std::array<const char*, kBookCount>& column) {
    return std::vector<std::string>(column.begin(), column.end());
}

// The set holds strings, so two rows with equal text count as a repeat even at different
// addresses; insert returns false in `second` for the later one. Inside this template `Column` is
// the type parameter, which hides the function of that name.
template <typename Column>
void ExpectUnique(const Column& column, const char* what) {
    std::set<std::string> seen;
    for (const char* item : column) EXPECT_TRUE(seen.insert(item).second) << what << " twice: " << item;
}

// The position is part of what is checked: book number b sits at index b - 1, and the tests below
// rely on that.
TEST(Catalog, TheAbbreviationsInCanonicalOrder) {
    EXPECT_EQ(Column(kBookAbbrevs),
              Split("GEN, EXO, LEV, NUM, DEU, JOS, JDG, RTH, SA1, SA2, KI1, KI2, CH1, CH2, EZR, NEH, EST, JOB, "
                    "PSA, PRO, ECC, SON, ISA, JER, LAM, EZE, DAN, HOS, JOE, AMO, OBA, JON, MIC, NAH, HAB, ZEP, "
                    "HAG, ZEC, MAL, MAT, MAR, LUK, JOH, ACT, ROM, CO1, CO2, GAL, EPH, PHI, COL, TH1, TH2, TI1, "
                    "TI2, TIT, PHM, HEB, JAM, PE1, PE2, JO1, JO2, JO3, JUD, REV"));
}

// Spellings such as "Hoseah" and "Phillipians" are the stored ones and are compared exactly;
// changing them to the usual forms fails here and in the list of differing books at the end.
TEST(Catalog, TheNamesAsStored) {
    EXPECT_EQ(Column(kBookNames),
              Split("Genesis, Exodus, Leviticus, Numbers, Deuteronomy, Joshua, Judges, Ruth, 1 Samuel, 2 Samuel, "
                    "1 Kings, 2 Kings, 1 Chronicles, 2 Chronicles, Ezra, Nehemiah, Esther, Job, Psalms, "
                    "Proverbs, Ecclesiastes, Songs of Solomon, Isaiah, Jeremiah, Lamentations, Ezekiel, Daniel, "
                    "Hoseah, Joel, Amos, Obadiah, Jonah, Micah, Nahum, Habakkuk, Zephaniah, Haggai, Zechariah, "
                    "Malachi, Matthew, Mark, Luke, John, Acts, Romans, 1 Corinthians, 2 Corinthians, Galatians, "
                    "Ephesians, Phillipians, Colossians, 1 Thessalonians, 2 Thessalonians, 1 Timothy, "
                    "2 Timothy, Titus, Philemon, Hebrews, James, 1 Peter, 2 Peter, 1 John, 2 John, 3 John, "
                    "Jude, Revelation"));
}

TEST(Catalog, AbbreviationsAreThreeCharactersAndUnique) {
    for (const char* abbrev : kBookAbbrevs) {
        // ASSERT rather than EXPECT: a shorter string must end the test before the loop indexes
        // its characters.
        ASSERT_EQ(std::strlen(abbrev), kBookAbbrevLength) << abbrev;
        // A digit passes in the third place only, as in "SA1". The casts are needed because the
        // <cctype> functions are undefined for a negative char.
        for (size_t k = 0; k < kBookAbbrevLength; ++k)
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(abbrev[k])) ||
                        (k == 2 && std::isdigit(static_cast<unsigned char>(abbrev[k]))))
                << abbrev;
    }
    ExpectUnique(kBookAbbrevs, "abbreviation");
}

TEST(Catalog, NamesFitTheirField) {
    size_t longest = 0;
    for (const char* name : kBookNames) {
        size_t length = std::strlen(name);
        EXPECT_GT(length, 0u);
        EXPECT_LE(length, kBookNameLength) << name;
        EXPECT_NE(name[0], ' ') << name;
        EXPECT_NE(name[length - 1], ' ') << name;
        // Printable ASCII only. A byte from 0x80 up fails whichever way char is signed: as a
        // negative value it is below 0x20, as a positive one it is above 0x7E.
        for (size_t k = 0; k < length; ++k) EXPECT_TRUE(name[k] >= 0x20 && name[k] < 0x7F) << name;
        longest = std::max(longest, length);
    }
    // Equality, not just a limit: the field is exactly as wide as the longest name, the 16
    // characters of "Songs of Solomon".
    EXPECT_EQ(longest, kBookNameLength);
    EXPECT_STREQ(kBookNames[21], "Songs of Solomon");
    ExpectUnique(kBookNames, "name");
}

TEST(Catalog, ThirtyNineOldAndTwentySevenNew) {
    int old = 0, nu = 0;
    // BookTestament takes book numbers from 1, while the arrays count from 0.
    for (int b = 1; b <= kBookCount; ++b) {
        char t = BookTestament(b);
        // Stopping at any other letter lets the count below treat everything that is not 'O' as
        // 'N'.
        ASSERT_TRUE(t == 'O' || t == 'N') << b;
        (t == 'O' ? old : nu)++;
        // The testament changes once, and never back.
        if (b > 1 && BookTestament(b - 1) == 'N') {
            EXPECT_EQ(t, 'N') << b;
        }
    }
    EXPECT_EQ(old, 39);
    EXPECT_EQ(nu, 27);
    // Both sides of the boundary: book 39 is "MAL" at index 38, book 40 is "MAT" at index 39.
    EXPECT_EQ(BookTestament(39), 'O');
    EXPECT_STREQ(kBookAbbrevs[38], "MAL");
    EXPECT_EQ(BookTestament(40), 'N');
    EXPECT_STREQ(kBookAbbrevs[kFirstNewTestamentBook - 1], "MAT");
}

TEST(Catalog, NumberedBooksCarryTheirNumberInTheAbbreviation) {
    // "SA1" is 1 Samuel, "JO3" is 3 John: a name that starts with its number
    // has that digit as the abbreviation's third character, and no other
    // abbreviation ends in a digit.
    for (int b = 0; b < kBookCount; ++b) {
        const char* name = kBookNames[static_cast<size_t>(b)];
        const char* abbrev = kBookAbbrevs[static_cast<size_t>(b)];
        bool numbered = std::isdigit(static_cast<unsigned char>(name[0])) && name[1] == ' ';
        // isdigit may return any nonzero value, so it is reduced to a bool before the comparison.
        // Equality checks both directions: a digit without a numbered name fails as well.
        EXPECT_EQ(std::isdigit(static_cast<unsigned char>(abbrev[2])) != 0, numbered) << name;
        if (numbered) {
            EXPECT_EQ(abbrev[2], name[0]) << name;
        }
    }
}

TEST(Catalog, OtherSoftwaresNames) {
    for (int b = 0; b < kBookCount; ++b) {
        const char* usfm = kBookUsfmCodes[static_cast<size_t>(b)];
        ASSERT_EQ(std::strlen(usfm), 3u) << usfm;
        // Unlike the catalogue's own abbreviations, these codes may have a digit in any place.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(usfm[k])) ||
                        std::isdigit(static_cast<unsigned char>(usfm[k])))
                << usfm;
        const char* osis = kBookOsisNames[static_cast<size_t>(b)];
        EXPECT_GT(std::strlen(osis), 0u);
        EXPECT_EQ(std::strchr(osis, ' '), nullptr) << osis;
        EXPECT_LE(std::strlen(kBookUsualNames[static_cast<size_t>(b)]), 20u);
    }
    ExpectUnique(kBookUsfmCodes, "USFM code");
    ExpectUnique(kBookOsisNames, "OSIS name");
    ExpectUnique(kBookUsualNames, "usual name");
    EXPECT_STREQ(kBookOsisNames[0], "Gen");
    // Index 49 is book 50, whose own abbreviation is "PHI"; the two columns are not
    // interchangeable.
    EXPECT_STREQ(kBookUsfmCodes[49], "PHP");
    EXPECT_STREQ(kBookOsisNames[65], "Rev");

    // The names as stored and the names readers use differ in three books
    // only: the stored spellings of Song of Solomon, Hosea and Philippians.
    std::vector<int> differ;
    // The std::string on the left makes this a comparison of text; two plain const char* would
    // compare addresses.
    for (int b = 1; b <= kBookCount; ++b)
        if (std::string(kBookNames[static_cast<size_t>(b - 1)]) != kBookUsualNames[static_cast<size_t>(b - 1)])
            differ.push_back(b);
    EXPECT_EQ(differ, (std::vector<int>{22, 28, 50}));
}

}  // namespace
