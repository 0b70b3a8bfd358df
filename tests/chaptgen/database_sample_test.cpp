// The complete build on the bundled sample: textgen, then bookgen, then
// chaptgen, and the database they leave checked against itself.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::F32;
using testutil::I16;
using testutil::Lines;
using testutil::ReadFile;

using testutil::RunResult;
using testutil::TempDir;
using testutil::U32;

namespace {

constexpr int kBooks = 66;

class DatabaseSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir_->path());
        textgen_ = testutil::Run(TEXTGEN_EXE, dir_->path(), "", testutil::Stdin::DevNull);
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

    static int IdxBook(size_t n) { return static_cast<uint8_t>(idx_[8 * n]); }
    static int IdxChapter(size_t n) { return static_cast<uint8_t>(idx_[8 * n + 1]); }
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
    for (int b = 1; b <= kBooks; ++b) expected.push_back(boo_.substr(32 * (b - 1) + 4, 16));
    expected.push_back("");
    expected.push_back("All Done.");
    EXPECT_EQ(Lines(bookgen_.out), expected);
    EXPECT_EQ(Lines(bookgen_.out)[1], "Genesis         ");
    EXPECT_EQ(Lines(bookgen_.out)[22], "Songs of Solomon");
}

TEST_F(DatabaseSample, GenesisPointsAtTheFirstVerse) {
    EXPECT_EQ(F32(booBefore_, 20), 0.0f);
    EXPECT_EQ(F32(boo_, 20), 77.0f);
    EXPECT_EQ(U32(boo_, 24), 0u);
}

TEST_F(DatabaseSample, EveryBookPointsAtItsFirstVerse) {
    ASSERT_EQ(boo_.size(), 2112u);
    size_t first = 0;  // index of the book's first verse record
    for (int b = 1; b <= kBooks; ++b) {
        SCOPED_TRACE("book " + std::to_string(b));
        while (first < Records() && IdxBook(first) != b) ++first;
        ASSERT_LT(first, Records());
        size_t at = 32 * static_cast<size_t>(b - 1);
        uint32_t idxOffset = U32(boo_, at + 24);
        float datOffset = F32(boo_, at + 20);
        EXPECT_EQ(idxOffset, 8 * first);
        EXPECT_EQ(IdxChapter(first), 1);
        uint32_t verseDat = U32(idx_, 8 * first + 2);
        EXPECT_EQ(datOffset, static_cast<float>(verseDat));
        EXPECT_EQ(std::floor(datOffset), datOffset);
        size_t pos = static_cast<size_t>(datOffset);
        ASSERT_LT(pos + 4, dat_.size());
        EXPECT_EQ(dat_.substr(pos, 4), "  1 ");
        // The verse line stands under its own book's heading.
        std::string name = boo_.substr(at + 4, 16);
        name.erase(name.find_last_not_of(' ') + 1);
        size_t heading = dat_.rfind("The Book of ", pos);
        ASSERT_NE(heading, std::string::npos);
        EXPECT_EQ(dat_.substr(heading, 12 + name.size() + 2), "The Book of " + name + "\r\n");
        // Every field but the two stands as textgen wrote it.
        EXPECT_EQ(boo_.substr(at, 20), booBefore_.substr(at, 20));
        EXPECT_EQ(boo_.substr(at + 28, 4), booBefore_.substr(at + 28, 4));
    }
}

TEST_F(DatabaseSample, ChapterIndexAgreesWithVerseIndex) {
    ASSERT_EQ(cdx_.size(), 8u * 1189);
    size_t n = 0;
    long total = 0;
    std::vector<int> chaptersOfBook(kBooks + 1, 0);
    for (size_t at = 0; at < cdx_.size(); at += 8) {
        int book = static_cast<uint8_t>(cdx_[at]);
        int chapter = static_cast<uint8_t>(cdx_[at + 1]);
        int count = I16(cdx_, at + 6);
        ASSERT_EQ(U32(cdx_, at + 2), 8 * n) << "chapter record " << at / 8;
        ASSERT_GT(count, 0);
        for (int k = 0; k < count; ++k, ++n) {
            ASSERT_EQ(IdxBook(n), book);
            ASSERT_EQ(IdxChapter(n), chapter);
        }
        // The run is maximal.
        if (n < Records()) {
            ASSERT_TRUE(IdxBook(n) != book || IdxChapter(n) != chapter);
        }
        total += count;
        ASSERT_GE(book, 1);
        ASSERT_LE(book, kBooks);
        ++chaptersOfBook[book];
    }
    EXPECT_EQ(n, Records());
    EXPECT_EQ(total, 31102);
    for (int b = 1; b <= kBooks; ++b) {
        EXPECT_EQ(chaptersOfBook[b], I16(boo_, 32 * (b - 1) + 30)) << "book " << b;
    }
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
