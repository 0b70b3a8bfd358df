// The one reading of book names (bookname.h): a source's names, and a
// reference's (the reader's, the server's paths), side by side.

#include <span>
#include <string>

#include <gtest/gtest.h>

#include "bookname.h"

namespace {

struct NameCase {
    const char* name;
    int book;
    bool exact;
    const char* candidates;
};

const NameCase kNames[] = {
    {"I Samuel", 9, true, ""},
    {"II Kings", 12, true, ""},
    {"III John", 64, true, ""},
    {"1st John", 62, true, ""},
    {"2nd Peter", 61, true, ""},
    {"3rd John", 64, true, ""},
    {"First Corinthians", 46, true, ""},
    {"second timothy", 55, true, ""},
    {"I Thess.", 52, true, ""},
    {"Revelation of John", 66, true, ""},
    {"Song of Songs", 22, true, ""},
    {"Song of Solomon", 22, true, ""},
    {"Canticles", 22, true, ""},
    {"Qoheleth", 21, true, ""},
    {"JUD", 65, true, ""},  // Jude's USFM code, as USFM writes it
    {"Jude", 65, true, ""},
    {"Judg", 7, true, ""},
    {"Tobit", 0, true, ""},
    {"Wisdom", 0, true, ""},
    {"Wisdom of Solomon", 0, true, ""},
    {"Sirach", 0, true, ""},
    {"Ecclesiasticus", 0, true, ""},
    {"III Maccabees", 0, true, ""},
    {"4 Maccabees", 0, true, ""},
    {"I Esdras", 0, true, ""},
    {"Prayer of Manasseh", 0, true, ""},
    {"Additions to Daniel", 0, true, ""},
    {"Phil.", 50, true, ""},
    {"Philipp", 50, false, ""},  // the loose rule: a prefix
    {"Gn", 1, false, ""},
    {"jn", -1, false, "Jonah or John"},
    {"Jud", -1, false, "Judges or Jude"},
    {"hb", -1, false, "Habakkuk or Hebrews"},
    {"MC", -1, false, "Micah or Mark"},
    {"Sa", -1, false, "1 Samuel or 2 Samuel"},
    {"Xyz", -1, false, ""},
};

void ExpectReadings(std::span<const NameCase> cases, BookReading reading) {
    for (const NameCase& n : cases) {
        SCOPED_TRACE(n.name);
        BookMatch m = MatchBook(n.name, reading);
        EXPECT_EQ(m.book, n.book);
        if (n.book >= 0) {
            EXPECT_EQ(m.exact, n.exact);
        }
        EXPECT_EQ(m.candidates, n.candidates);
    }
}

TEST(BookNames, ASourceNameByTheExactTableThenTheLooseRule) { ExpectReadings(kNames, BookReading::kSource); }

// A reference reads the short codes of two books in their English sense and
// a book outside the 66 as none; its other names as a source's.
TEST(BookNames, AReferenceReadsShortFormsInTheirEnglishSense) {
    const NameCase cases[] = {
        {"Jn", 43, false, ""},
        {"jud", 65, false, ""},
        {"hb", 35, false, ""},
        {"MC", 33, false, ""},
        {"Pss", 19, false, ""},
        {"Tobit", -1, false, ""},
        {"Sirach", -1, false, ""},
        {"I John", 62, true, ""},
        {"Song of Songs", 22, true, ""},
        {"Philipp", 50, false, ""},
        {"Kings", -1, false, "1 Kings or 2 Kings"},
        {"Sa", -1, false, "1 Samuel or 2 Samuel"},
        {"Xyz", -1, false, ""},
        {"", -1, false, ""},
    };
    ExpectReadings(cases, BookReading::kReference);
    EXPECT_EQ(MatchBook("Pss").book, 0);  // a source's PSS: the Psalms of Solomon
}

TEST(BookNames, UsualNamesAndAlternatives) {
    EXPECT_EQ(UsualBookName(50), "Philippians");
    EXPECT_EQ(UsualBookName(67), "book 67");
    EXPECT_EQ(Alternatives({}), "");
    EXPECT_EQ(Alternatives({"a"}), "a");
    EXPECT_EQ(Alternatives({"a", "b"}), "a or b");
    EXPECT_EQ(Alternatives({"a", "b", "c"}), "a, b or c");
}

// The first lookups of a run scan the names, the later ones search them
// sorted: the same answers, pass after pass, however many came before.
TEST(BookNames, TheLooseRuleAnswersAlikeEarlyAndLate) {
    const NameCase cases[] = {
        {"Philipp", 50, false, ""},
        {"Gn", 1, false, ""},
        {"Jn", 43, false, ""},
        {"Pss", 19, false, ""},
        {"Kings", -1, false, "1 Kings or 2 Kings"},
        {"Sa", -1, false, "1 Samuel or 2 Samuel"},
        {"Jo", -1, false, "Joshua, Job, Joel, Jonah, John, 1 John, 2 John or 3 John"},
        {"Xyz", -1, false, ""},
    };
    for (int pass = 0; pass < 10; ++pass) {
        SCOPED_TRACE(pass);
        ExpectReadings(cases, BookReading::kReference);
        EXPECT_TRUE(BeginsBookName("1cor"));
        EXPECT_TRUE(BeginsBookName("1co"));
        EXPECT_TRUE(BeginsBookName("songofs"));
        EXPECT_TRUE(BeginsBookName("gen"));
        EXPECT_FALSE(BeginsBookName("1gen"));
        EXPECT_FALSE(BeginsBookName("xyz"));
    }
}

}  // namespace
