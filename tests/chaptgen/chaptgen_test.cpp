// chaptgen end to end: KJV.IDX made here, KJV.CDX and the console checked.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::FileExists;
using testutil::FileSize;
using testutil::Lines;
using testutil::ReadFile;

using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// `count` consecutive verse records of one book and chapter.
struct VerseRun {
    int book;
    int chapter;
    int count;
};

std::string VerseRecord(int book, int chapter, uint32_t datOffset = 0, int16_t length = 0) {
    return testutil::FileOf<rec::VerseRecord>(
        {{static_cast<uint8_t>(book), static_cast<uint8_t>(chapter), datOffset, length}});
}

// The verse index for the runs; the DatOffset and LineLength fields are
// filled with something, to show they are not looked at.
std::string Index(const std::vector<VerseRun>& runs) {
    std::string idx;
    // The offsets start at 77 and grow by 42, so they are always odd, while a place in the index
    // is a multiple of 8. A program that took DatOffset for the place of the verse could not match
    // by chance.
    uint32_t dat = 77;
    for (const VerseRun& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            idx += VerseRecord(run.book, run.chapter, dat, 40);
            dat += 42;
        }
    }
    return idx;
}

// A chapter record with its fields widened to plain integers, so that failures print numbers and
// not characters.
struct Chapter {
    int book;
    int chapter;
    uint32_t idxOffset;
    int count;
    bool operator==(const Chapter&) const = default;
};

// Lets the test library show a chapter's values in a failure message instead of its bytes.
std::ostream& operator<<(std::ostream& os, const Chapter& c) {
    return os << "{" << c.book << ", " << c.chapter << ", " << c.idxOffset << ", " << c.count
              << "}";
}

std::vector<Chapter> Chapters(const std::string& cdx) {
    std::vector<Chapter> list;
    for (const rec::ChapterRecord& r : testutil::RecordsOf<rec::ChapterRecord>(cdx)) {
        list.push_back({r.Book, r.Chapter, r.IdxOffset, r.VerseCount});
    }
    return list;
}

std::string ChapterLine(int book, int chapter) {
    // The three spaces before "chapter" and the one at the end belong to the line the program
    // prints; numbers are not padded.
    return "Book " + std::to_string(book) + "   chapter " + std::to_string(chapter) + " ";
}

class Chaptgen : public ::testing::Test {
protected:
    RunResult RunIt() { return testutil::Run(CHAPTGEN_EXE, dir_.path()); }
    std::string Cdx() { return ReadFile(dir_ / "KJV.CDX"); }
    TempDir dir_;
};

struct IndexCase {
    const char* what;
    std::string idx;
    std::vector<Chapter> chapters;
};

}  // namespace

TEST_F(Chaptgen, IndexCases) {
    // Offsets count the bytes of all records before a chapter. For runs of 3, 2 and 1 records they
    // are 0, 24 and 40, and the chapter that comes back gets a record of its own instead of adding
    // to the first. Leading records of book 0 chapter 0 are not listed but still take room: three
    // of them put the first chapter at 24. Once a chapter has begun, book 0 chapter 0 is listed
    // like any other.
    const std::vector<IndexCase> cases = {
        {"empty index", "", {}},
        {"chapters 1, 2, then 1 again",
         Index({{1, 1, 3}, {1, 2, 2}, {1, 1, 1}}),
         {{1, 1, 0, 3}, {1, 2, 24, 2}, {1, 1, 40, 1}}},
        {"a change of book alone", Index({{1, 1, 2}, {2, 1, 1}}), {{1, 1, 0, 2}, {2, 1, 16, 1}}},
        {"one chapter over two blocks", Index({{1, 1, 4001}}), {{1, 1, 0, 4001}}},
        {"a chapter that begins the second block",
         Index({{1, 1, 4000}, {1, 2, 3}}),
         {{1, 1, 0, 4000}, {1, 2, 32000, 3}}},
        {"20 bytes: two whole records", Index({{1, 1, 1}, {1, 2, 1}}) + "\x01\x03\x00\x00",
         {{1, 1, 0, 1}, {1, 2, 8, 1}}},
        {"leading book 0 chapter 0 records", Index({{0, 0, 3}, {1, 1, 2}}), {{1, 1, 24, 2}}},
        {"book 0 chapter 0 after a chapter is a chapter",
         Index({{1, 1, 1}, {0, 0, 2}}),
         {{1, 1, 0, 1}, {0, 0, 8, 2}}},
        {"a chapter of 32767 records", Index({{2, 7, 32767}}), {{2, 7, 0, 32767}}},
        {"numbers of three digits", Index({{255, 150, 1}, {100, 255, 1}}),
         {{255, 150, 0, 1}, {100, 255, 8, 1}}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        // KJV.CDX is left from the case before, so each later case also replaces an older index.
        WriteFile(dir_ / "KJV.IDX", c.idx);
        RunResult r = RunIt();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Chapters(Cdx()), c.chapters);
        // The size is checked by itself: 8 bytes a chapter and nothing beyond. For an empty index
        // the file must exist with no bytes.
        EXPECT_EQ(static_cast<size_t>(FileSize(dir_ / "KJV.CDX")), 8 * c.chapters.size());
        std::vector<std::string> expected = {"Building chapter index KJV.CDX"};
        for (const Chapter& ch : c.chapters) expected.push_back(ChapterLine(ch.book, ch.chapter));
        expected.push_back("");
        expected.push_back("All Done.");
        EXPECT_EQ(Lines(r.out), expected);
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
    }
}

TEST_F(Chaptgen, ChapterLineForBookOneChapterOne) {
    WriteFile(dir_ / "KJV.IDX", Index({{1, 1, 1}}));
    RunResult r = RunIt();
    // The raw output is compared here, as splitting it into lines would not show the CR LF ends
    // one by one.
    EXPECT_EQ(r.out, "Building chapter index KJV.CDX\r\nBook 1   chapter 1 \r\n\r\nAll Done.\r\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Chaptgen, ChapterIndexIsReplaced) {
    // The old file is 800 bytes and the new one 8, so anything left of the old content would show.
    WriteFile(dir_ / "KJV.CDX", std::string(800, 'x'));
    WriteFile(dir_ / "KJV.IDX", Index({{3, 4, 5}}));
    EXPECT_EQ(RunIt().status, 0);
    EXPECT_EQ(Chapters(Cdx()), (std::vector<Chapter>{{3, 4, 0, 5}}));
}

TEST_F(Chaptgen, LowerCaseNames) {
    WriteFile(dir_ / "kjv.idx", Index({{1, 1, 2}}));
    WriteFile(dir_ / "kjv.cdx", "old");
    EXPECT_EQ(RunIt().status, 0);
    EXPECT_EQ(Chapters(ReadFile(dir_ / "kjv.cdx")), (std::vector<Chapter>{{1, 1, 0, 2}}));
    // The result goes to the name already there, with no second file in capitals beside it.
    EXPECT_FALSE(FileExists(dir_ / "KJV.CDX"));
}

// The table holds 4000 chapters: a 4001st stops the run, and KJV.CDX stays
// as it was.
TEST_F(Chaptgen, MoreThan4000ChaptersStopsAtTheTable) {
    std::vector<VerseRun> runs;
    // Each step changes the book or the chapter, so every run of two records is a new chapter.
    // Index 3999 is book 40 chapter 100, the last that fits; index 4000 is book 41 chapter 1, the
    // one too many.
    for (int k = 0; k < 4001; ++k) runs.push_back({1 + k / 100, 1 + k % 100, 2});
    // Comes after the chapter that stops the run, so it must leave no trace on the console.
    runs.push_back({66, 1, 5});
    WriteFile(dir_ / "KJV.IDX", Index(runs));
    WriteFile(dir_ / "KJV.CDX", "old");
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = Lines(r.out);
    // One heading, 4000 chapter lines and two closing lines. The check also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 4003u);
    EXPECT_EQ(lines[4000], ChapterLine(40, 100));
    // The 4000 chapters before it hold two records each, so the first record too many is number
    // 8001, counted from 1.
    EXPECT_EQ(lines[4001], "KJV.IDX record 8001: a chapter beyond the 4000 of the chapter table");
    EXPECT_EQ(lines[4002], "KJV.CDX is unchanged.");
    EXPECT_EQ(Cdx(), "old");
}

TEST_F(Chaptgen, ExactlyThe4000ChaptersOfTheTable) {
    std::vector<VerseRun> runs;
    for (int k = 0; k < 4000; ++k) runs.push_back({1 + k / 100, 1 + k % 100, 1});
    WriteFile(dir_ / "KJV.IDX", Index(runs));
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out).back(), "All Done.");
    // 4000 records of 8 bytes: the table may be filled to its last place.
    EXPECT_EQ(FileSize(dir_ / "KJV.CDX"), 32000);
}

// VerseCount is 16 bits: a longer run is reported, never wrapped.
TEST_F(Chaptgen, ChapterOfMoreThan32767RecordsIsReported) {
    // The limit is passed at the 32768th record of chapter 2. With the two records of chapter 1
    // before it, that is record 32770.
    WriteFile(dir_ / "KJV.IDX", Index({{1, 1, 2}, {1, 2, 32768}, {1, 3, 1}}));
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 1);
    // The line of chapter 2 is expected before the message, since a chapter is announced when it
    // begins, not when its count is known.
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "Building chapter index KJV.CDX", ChapterLine(1, 1), ChapterLine(1, 2),
                  "KJV.IDX record 32770: book 1 chapter 2 has more than 32767 verse records",
                  "KJV.CDX is unchanged."}));
    // There was no KJV.CDX before the run, so "unchanged" means that none is made.
    EXPECT_FALSE(FileExists(dir_ / "KJV.CDX"));
}

TEST_F(Chaptgen, LongRunOfLeadingZeroRecordsCountsNothing) {
    // Just over the limit of 32767, to show that records outside any chapter are not held to it.
    // The offset that follows, 262160, is also too large for 16 bits.
    WriteFile(dir_ / "KJV.IDX", Index({{0, 0, 32770}, {1, 1, 1}}));
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Chapters(Cdx()), (std::vector<Chapter>{{1, 1, 8 * 32770, 1}}));
}

TEST_F(Chaptgen, WriteToADeviceThatIsFullIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    WriteFile(dir_ / "KJV.IDX", Index({{1, 1, 2}}));
    // Through the link the program's own output name leads to a device on which each write fails
    // for lack of space.
    ASSERT_EQ(symlink("/dev/full", (dir_ / "KJV.CDX").c_str()), 0);
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 1);
    // The write error does not cut the console short: "All Done." still comes, and the last line
    // and status 1 tell of the failure.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "Building chapter index KJV.CDX", ChapterLine(1, 1),
                                "Error writing file KJV.CDX: Write fault", "", "All Done.",
                                "KJV.CDX could not be written; KJV.CDX is unchanged."}));
}

// A read that fails is not taken for the end of the index. Reading
// /proc/self/mem at offset 0 fails with an I/O error.
TEST_F(Chaptgen, FailedReadIsReported) {
    if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
    ASSERT_EQ(symlink("/proc/self/mem", (dir_ / "KJV.IDX").c_str()), 0);
    // The old content must outlive the run: a failed read taken for an empty index would have
    // replaced it with an empty file.
    WriteFile(dir_ / "KJV.CDX", "old");
    RunResult r2 = RunIt();
    EXPECT_EQ(r2.status, 1);
    EXPECT_EQ(Lines(r2.out), (std::vector<std::string>{
                                 "Building chapter index KJV.CDX",
                                 "Error reading file KJV.IDX: Read fault", "KJV.CDX is unchanged."}));
    EXPECT_EQ(Cdx(), "old");
}

TEST_F(Chaptgen, RunsWithStandardInputClosed) {
    WriteFile(dir_ / "KJV.IDX", Index({{1, 1, 2}, {1, 2, 1}}));
    // A closed standard input leaves descriptor 0 free for the first file opened, so the result is
    // checked in full and not only the status.
    RunResult r = testutil::Run(CHAPTGEN_EXE, dir_.path(), "", testutil::Stdin::Closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Chapters(Cdx()), (std::vector<Chapter>{{1, 1, 0, 2}, {1, 2, 16, 1}}));
}
