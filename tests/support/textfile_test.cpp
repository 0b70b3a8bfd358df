/*
 * Checks how a text file is opened and cut into lines, by writing given bytes to a scratch file
 * and reading them back. ReadAll does that round trip: open, ask for the end before each line,
 * read, close. The tables then compare the lines, or the result of a failed open, with what is
 * expected.
 */
#include "textfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "testutil.h"

namespace {

std::vector<std::string> ReadAll(const std::string& bytes) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "IN.TXT", bytes);
    TextFile f;
    EXPECT_EQ(OpenText(dir / "IN.TXT", f), 0);
    std::vector<std::string> lines;
    std::string_view line;
    while (!AtEndOfText(f)) {
        ReadTextLine(f, line);
        // The view is copied into a string at once, so the collected lines do not depend on what
        // the next read does.
        lines.emplace_back(line);
    }
    CloseText(f);
    return lines;
}

TEST(TextFile, LineEnds) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V lines;
    } cases[] = {
        {"", V{}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\nb", V{"a", "b"}},
        {"a\r\n\r\nb", V{"a", "", "b"}},
        {"a\r\nb\x1a" "c\r\n", V{"a", "b"}},
        {"\x1a" "a\r\n", V{}},
        {"a\rb\r\n", V{"a\rb"}},
        {std::string("\x91\xff\x00z\r\n", 5), V{std::string("\x91\xff\x00z", 4)}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.bytes;
}

TEST(TextFile, LongLinesAcrossChunks) {
    std::string longLine(200000, 'x');
    EXPECT_EQ(ReadAll(longLine + "\r\nshort\r\n"), (std::vector<std::string>{longLine, "short"}));
}

TEST(TextFile, FilesThatCannotBeRead) {
    testutil::TempDir dir;
    TextFile f;
    EXPECT_EQ(OpenText(dir / "NONE.TXT", f), 2);
    EXPECT_EQ(OpenText(dir / "NODIR/NONE.TXT", f), 3);
    EXPECT_EQ(OpenText(dir.path(), f), 5) << "a folder is no text file";
}

}  // namespace
