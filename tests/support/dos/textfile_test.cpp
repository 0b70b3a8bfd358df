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

// The lines of a file taken by AppendRestOfLine, each without its first
// character when it has one (the first byte is not its LF), as the programs
// take them.
std::vector<std::string> AppendAll(const std::string& bytes, bool dropFirst) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "IN.TXT", bytes);
    TextFile f;
    EXPECT_EQ(OpenText(dir / "IN.TXT", f), 0);
    std::vector<std::string> lines;
    std::string out(100, '\0');  // short of room at first: the routine makes its own
    size_t used = 0;
    while (!AtEndOfText(f)) {
        size_t before = used;
        long number = f.lineNumber;
        AppendRestOfLine(f, dropFirst && f.data[f.pos] != '\n' ? 1 : 0, out, used);
        EXPECT_EQ(f.lineNumber, number + 1);
        lines.push_back(out.substr(before, used - before));
    }
    CloseText(f);
    return lines;
}

TEST(TextFile, AppendRestOfLineTakesTheLinesReadTextLineReads) {
    // Lines across the ends of the 64 KiB chunks, with a CR or a LF on either
    // side of the end; lines about as wide as the scan of one step; lines
    // without a line end, with a CR at the end of the file, and a DOS end.
    std::vector<std::string> files;
    for (size_t at : {65536u - 2, 65536u - 1, 65536u, 65536u + 1}) {
        for (const char* tail : {"ab\r\ncd\r\n", "ab\ncd", "\r\n\r\nx", "a\r", "\n\n\r"}) {
            files.push_back(std::string(at - 3, 'x') + "\r\n" + tail);
        }
    }
    for (size_t width : {0u, 1u, 15u, 16u, 63u, 64u, 78u, 79u, 80u, 81u, 200u, 70000u}) {
        std::string line(width, 'y');
        files.push_back(line + "\r\n" + line + "\n" + line);
        files.push_back("\r" + line + "\r\r\n" + line + "\r");
    }
    files.push_back("a\r\nb\x1a" "c\r\n");
    files.push_back("\x91\xff" + std::string(1, '\0') + "z\r\n\n");
    for (const std::string& bytes : files) {
        std::vector<std::string> lines = ReadAll(bytes);
        EXPECT_EQ(AppendAll(bytes, false), lines) << bytes.size();
        for (std::string& line : lines) line = line.empty() ? line : line.substr(1);
        EXPECT_EQ(AppendAll(bytes, true), lines) << bytes.size();
    }
}

TEST(TextFile, FilesThatCannotBeRead) {
    testutil::TempDir dir;
    TextFile f;
    EXPECT_EQ(OpenText(dir / "NONE.TXT", f), 2);
    EXPECT_EQ(OpenText(dir / "NODIR/NONE.TXT", f), 3);
    EXPECT_EQ(OpenText(dir.path(), f), 5) << "a folder is no text file";
}

}  // namespace
