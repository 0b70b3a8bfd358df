// A verse's text to its line: a table of marked inputs and the lines they
// give, and the characters the code page lacks.
#include "versetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text of a verse as a reader hands it over, written on one line:
// '/' parts two pieces, '|' is white space that markup stands for, '^' a
// note taken out (a break), and {...} a stretch in capitals.
void Give(VerseText& text, std::string_view marked) {
    text.Start(SourcePlace{1, 1});
    bool upper = false;
    std::string piece;
    auto flush = [&] {
        if (!piece.empty()) text.Add(piece, SourcePlace{1, 1}, upper);
        piece.clear();
    };
    for (char ch : marked) {
        switch (ch) {
            case '/': flush(); break;
            case '|': flush(); text.Space(); break;
            case '^': flush(); text.Break(); break;
            case '{': flush(); upper = true; break;
            case '}': flush(); upper = false; break;
            default: piece += ch;
        }
    }
    flush();
}

std::string LineOf(std::string_view marked, bool collapse) {
    VerseText text(false);
    text.SetCollapse(collapse);
    Give(text, marked);
    VerseText::Unwritables unwritable;
    std::string line(text.Line(false, unwritable));
    EXPECT_EQ(unwritable.count, 0) << marked;
    return line;
}

struct Row {
    const char* marked;
    bool collapse;
    const char* line;
};

const Row kRows[] = {
    // Plain text, white space collapsing or kept.
    {"In the beginning", true, "In the beginning"},
    {"  In  the\nbeginning \t", true, "In the beginning"},
    {"In/ the/ beg/inning", true, "In the beginning"},
    {"a  b ", false, "a  b "},
    {" a\tb", false, "a b"},
    {"", true, ""},
    {"   ", true, ""},
    // White space that markup stands for: always one blank between words.
    {"God|said", true, "God said"},
    {"God| |said", true, "God said"},
    {"God|, and", true, "God , and"},
    {"|God|", true, "God"},
    // A note taken out keeps the words apart, but not inside brackets and
    // quotation marks nor before punctuation that closes.
    {"God^said", true, "God said"},
    {"God^, and", true, "God, and"},
    {"God^.", true, "God."},
    {"(^God)", true, "(God)"},
    {"God^)", true, "God)"},
    {"\xE2\x80\x9C^God^\xE2\x80\x9D", true, "\"God\""},
    {"God^|said", true, "God said"},
    {"God|^said", true, "God said"},
    {"^God", true, "God"},
    {"God^said", false, "Godsaid"},
    // Capitals, a closing 's left as it is.
    {"the {Lord}", true, "the LORD"},
    {"the {Lord's} house", true, "the LORD's house"},
    {"the {Lord\xE2\x80\x99s} house", true, "the LORD's house"},
    {"{Lord} God", true, "LORD God"},
    {"{caf\xC3\xA9}", true, "CAF\x90"},
    // Normal form C over the pieces, and marks in their plain form.
    {"caf\xC3\xA9", true, "caf\x82"},
    {"cafe\xCC\x81", true, "caf\x82"},
    {"cafe/\xCC\x81", true, "caf\x82"},
    {"light\xE2\x80\x94" "and", true, "light--and"},
    {"God\xE2\x80\x99s", true, "God's"},
    {"a\xC2\xA0" "b", true, "a b"},
    {"a\xC2\xA0\xC2\xA0" "b", false, "a  b"},
};

TEST(VerseText, MarkedInputGivesItsLine) {
    for (const Row& row : kRows) EXPECT_EQ(LineOf(row.marked, row.collapse), row.line) << row.marked;
}

TEST(VerseText, CharactersTheCodePageLacksAreCountedNotWritten) {
    VerseText text(false);
    text.Start(SourcePlace{3, 1});
    text.Add("ab ", SourcePlace{3, 1}, false);
    text.Add("c\xD7\x90\nd\xD7\x91", SourcePlace{3, 10}, false);
    VerseText::Unwritables unwritable;
    EXPECT_EQ(text.Line(false, unwritable), "ab c d");
    EXPECT_EQ(unwritable.count, 2);
    EXPECT_EQ(unwritable.first, char32_t{0x5D0});
    SourcePlace at = text.PlaceOf(unwritable.at);
    EXPECT_EQ(at.line, 3);
    EXPECT_EQ(at.column, 11);
    EXPECT_EQ(text.PlaceOf(unwritable.at + 3).line, 4);

    // Counting only: no line, the same count.
    EXPECT_EQ(text.Line(true, unwritable), "");
    EXPECT_EQ(unwritable.count, 2);

    // Lossy: nothing is unwritable.
    VerseText lossy(true);
    lossy.Start(SourcePlace{1, 1});
    lossy.Add("\xC3\xA1\xD7\x90", SourcePlace{1, 1}, false);
    EXPECT_EQ(lossy.Line(true, unwritable), "\xA0?");
    EXPECT_EQ(unwritable.count, 0);
}

}  // namespace
