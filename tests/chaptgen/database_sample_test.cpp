// The complete build on the bundled sample: textgen, then bookgen, then
// chaptgen, and the database they leave checked against itself.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::Lines;
using testutil::ReadFile;

using testutil::RunResult;
using testutil::TempDir;

namespace {

// KJV.BOO holds one record of 32 bytes for each book: 66 * 32 = 2112.
constexpr int kBooks = 66;

// The three programs run once for the whole suite and their results are kept in static members.
// The tests only read them, so they can run in any order or alone.
class DatabaseSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir_->path());
        textgen_ = testutil::Run(TEXTGEN_EXE, dir_->path(), "", testutil::Stdin::DevNull);
        // Has to be read between the two runs: bookgen fills in two fields of this same file, and
        // the state textgen left could not be had afterwards.
        booBefore_ = ReadFile(*dir_ / "KJV.BOO");
        bookgen_ = testutil::Run(BOOKGEN_EXE, dir_->path(), "", testutil::Stdin::Closed);
        chaptgen_ = testutil::Run(CHAPTGEN_EXE, dir_->path(), "", testutil::Stdin::Closed);
        dat_ = ReadFile(*dir_ / "KJV.DAT");
        idx_ = ReadFile(*dir_ / "KJV.IDX");
        boo_ = ReadFile(*dir_ / "KJV.BOO");
        cdx_ = ReadFile(*dir_ / "KJV.CDX");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Counts records from 0, unlike the record numbers in the console messages.
    static rec::VerseRecord Idx(size_t n) { return testutil::RecordAt<rec::VerseRecord>(idx_, n); }
    // Books count from 1 and records from 0, hence the step back. The contents are passed in so
    // that the file before and after bookgen can be read by the same helper.
    static rec::BookRecord Boo(const std::string& boo, int book) {
        return testutil::RecordAt<rec::BookRecord>(boo, static_cast<size_t>(book - 1));
    }
    static int IdxBook(size_t n) { return Idx(n).Book; }
    static int IdxChapter(size_t n) { return Idx(n).Chapter; }
    static size_t Records() { return idx_.size() / 8; }

    static TempDir* dir_;
    static RunResult textgen_, bookgen_, chaptgen_;
    static std::string booBefore_, dat_, idx_, boo_, cdx_;
};

TempDir* DatabaseSample::dir_ = nullptr;
RunResult DatabaseSample::textgen_, DatabaseSample::bookgen_, DatabaseSample::chaptgen_;
std::string DatabaseSample::booBefore_, DatabaseSample::dat_, DatabaseSample::idx_,
    DatabaseSample::boo_, DatabaseSample::cdx_;

}  // namespace

TEST_F(DatabaseSample, AllThreeProgramsSucceed) {
    EXPECT_EQ(textgen_.status, 0) << textgen_.out;
    EXPECT_EQ(bookgen_.status, 0) << bookgen_.out;
    EXPECT_EQ(chaptgen_.status, 0);
    EXPECT_EQ(Records(), 31102u);
    EXPECT_EQ(boo_.size(), 2112u);
    EXPECT_EQ(testutil::Leftovers(dir_->path()), std::vector<std::string>{});
}

TEST_F(DatabaseSample, BookgenConsole) {
    std::vector<std::string> expected = {"Rebuilding book index KJV.BOO"};
    // The name field starts at byte 4 of the record and is 16 wide, so book 2 is taken from byte
    // 36. It is compared with its padding, as the console shows it.
    for (int b = 1; b <= kBooks; ++b) expected.push_back(boo_.substr(32 * (b - 1) + 4, 16));
    expected.push_back("");
    expected.push_back("All Done.");
    EXPECT_EQ(Lines(bookgen_.out), expected);
    EXPECT_EQ(Lines(bookgen_.out)[1], "Genesis         ");
    EXPECT_EQ(Lines(bookgen_.out)[22], "Songs of Solomon");
}

// The sample is plain text: no markup token (a backslash and its letters)
// is left in a verse, also where one stood before a divine name, at a line
// end of the book file or inside a line.
TEST_F(DatabaseSample, TextHoldsNoMarkup) {
    size_t backslash = dat_.find('\\');
    // The message is put together only when the check fails, so the position is then a real one.
    // It shows 80 bytes from 40 before the backslash, or from the start of the file if that is
    // nearer.
    EXPECT_EQ(backslash, std::string::npos) << dat_.substr(backslash < 40 ? 0 : backslash - 40, 80);
    for (const char* verse : {"by my name JEHOVAH was I not known to them.",    // Exodus 6:3
                              "into the inner part of the house of the LORD, to cleanse it",  // 2 Chronicles 29:16
                              "Surely the Lord GOD will do nothing"}) {  // Amos 3:7
        EXPECT_NE(dat_.find(verse), std::string::npos) << verse;
    }
}

TEST_F(DatabaseSample, GenesisPointsAtTheFirstVerse) {
    // The offset is 0 until bookgen has run; 77 is then the byte in KJV.DAT where the first verse
    // line begins, after the heading.
    EXPECT_EQ(Boo(booBefore_, 1).DatOffset, 0.0f);
    EXPECT_EQ(Boo(boo_, 1).DatOffset, 77.0f);
    EXPECT_EQ(Boo(boo_, 1).IdxOffset, 0u);
}

TEST_F(DatabaseSample, EveryBookPointsAtItsFirstVerse) {
    ASSERT_EQ(boo_.size(), 2112u);
    // Never set back between books, so the search also demands that the books follow each other in
    // rising order: a book out of place sends it to the end of the index, and the assertion stops
    // the test.
    size_t first = 0;  // index of the book's first verse record
    for (int b = 1; b <= kBooks; ++b) {
        SCOPED_TRACE("book " + std::to_string(b));
        while (first < Records() && IdxBook(first) != b) ++first;
        ASSERT_LT(first, Records());
        uint32_t idxOffset = Boo(boo_, b).IdxOffset;
        float datOffset = Boo(boo_, b).DatOffset;
        EXPECT_EQ(idxOffset, 8 * first);
        EXPECT_EQ(IdxChapter(first), 1);
        uint32_t verseDat = Idx(first).DatOffset;
        // The field is a float, which holds whole numbers exactly up to 16777216. The verse's
        // integer offset is converted the same way before the comparison.
        EXPECT_EQ(datOffset, static_cast<float>(verseDat));
        EXPECT_EQ(std::floor(datOffset), datOffset);
        size_t pos = static_cast<size_t>(datOffset);
        // Keeps the position inside the text, as substr throws when it starts past the end.
        ASSERT_LT(pos + 4, dat_.size());
        EXPECT_EQ(dat_.substr(pos, 4), "  1 ");
        // The verse line stands under its own book's heading.
        std::string name = rec::FieldText(Boo(boo_, b).BookName);
        // Searches backwards from the verse, so it finds the nearest heading above it and not that
        // of an earlier book.
        size_t heading = dat_.rfind("The Book of ", pos);
        ASSERT_NE(heading, std::string::npos);
        // 12 characters of "The Book of ", the name and the line end: 21 for Genesis. Including
        // the line end rules out a longer name that merely begins the same.
        EXPECT_EQ(dat_.substr(heading, 12 + name.size() + 2), "The Book of " + name + "\r\n");
        // Every field but the two stands as textgen wrote it.
        rec::BookRecord before = Boo(booBefore_, b);
        // The two fields are carried over into the old record, so one comparison covers all the
        // others.
        before.DatOffset = datOffset;
        before.IdxOffset = idxOffset;
        EXPECT_EQ(Boo(boo_, b), before);
    }
}

TEST_F(DatabaseSample, ChapterIndexAgreesWithVerseIndex) {
    ASSERT_EQ(cdx_.size(), 8u * 1189);
    // Runs through the verse index once across all chapters. As each chapter must start at 8 * n,
    // a gap or an overlap between two chapters fails at the first record it touches.
    size_t n = 0;
    long total = 0;
    // One place more than there are books, so that a book number can be the index; place 0 stays
    // unused.
    std::vector<int> chaptersOfBook(kBooks + 1, 0);
    std::vector<rec::ChapterRecord> chapters = testutil::RecordsOf<rec::ChapterRecord>(cdx_);
    for (size_t k = 0; k < chapters.size(); ++k) {
        int book = chapters[k].Book;
        int chapter = chapters[k].Chapter;
        int count = chapters[k].VerseCount;
        ASSERT_EQ(chapters[k].IdxOffset, 8 * n) << "chapter record " << k;
        ASSERT_GT(count, 0);
        for (int v = 0; v < count; ++v, ++n) {
            ASSERT_EQ(IdxBook(n), book);
            ASSERT_EQ(IdxChapter(n), chapter);
        }
        // The run is maximal.
        if (n < Records()) {
            // Had the next verse record the same book and chapter, the chapter would have been cut
            // in two.
            ASSERT_TRUE(IdxBook(n) != book || IdxChapter(n) != chapter);
        }
        total += count;
        // The range is checked before the book number is used as an index into the counts.
        ASSERT_GE(book, 1);
        ASSERT_LE(book, kBooks);
        ++chaptersOfBook[book];
    }
    EXPECT_EQ(n, Records());
    EXPECT_EQ(total, 31102);
    for (int b = 1; b <= kBooks; ++b) {
        EXPECT_EQ(chaptersOfBook[b], Boo(boo_, b).ChapterCount) << "book " << b;
    }
    // Fixed numbers for Genesis and Psalms, which hold even if the book index and the chapter
    // index were wrong in the same way.
    EXPECT_EQ(chaptersOfBook[1], 50);
    EXPECT_EQ(chaptersOfBook[19], 150);
}

TEST_F(DatabaseSample, ChaptgenConsole) {
    std::vector<std::string> lines = Lines(chaptgen_.out);
    ASSERT_EQ(lines.size(), 1189u + 3);
    EXPECT_EQ(lines[0], "Building chapter index KJV.CDX");
    EXPECT_EQ(lines[1], "Book 1   chapter 1 ");
    EXPECT_EQ(lines[1189], "Book 66   chapter 22 ");
    EXPECT_EQ(lines[1190], "");
    EXPECT_EQ(lines[1191], "All Done.");
}
