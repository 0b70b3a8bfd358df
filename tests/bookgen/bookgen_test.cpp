// bookgen end to end: KJV.BOO and KJV.IDX made here, the rewritten book
// table and the console checked.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::FileExists;
using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

constexpr int kBooks = 66;

// Padded to the 16 bytes of the name field, because the console shows the field whole: "Book 1" is
// followed by ten spaces.
std::string Name(int b) {
    std::string name = "Book " + std::to_string(b);
    name.resize(16, ' ');
    return name;
}

// A book table as textgen leaves it, with provisional first-verse fields
// that differ from anything bookgen stores.
std::string BookTable() {
    std::vector<rec::BookRecord> books;
    for (int b = 1; b <= kBooks; ++b) {
        rec::BookRecord r;
        // Adding 100 and dropping the first digit keeps two digits: book 1 gives "B01", book 66
        // "B66".
        r.Abbrev = rec::TextField<kBookAbbrevLength>("B" + std::to_string(100 + b).substr(1));
        r.Testament = b < 40 ? 'O' : 'N';
        r.BookName = rec::TextField<kBookNameLength>(Name(b));
        // The fraction .5 and the high IdxOffset occur in no expected update, so a record wrongly
        // left alone or wrongly written shows in the comparison.
        r.DatOffset = 1000.5f + static_cast<float>(b);
        r.IdxOffset = 0xA0B0C000u + static_cast<uint32_t>(b);
        // Counts above 255 need both bytes of the field, so a loss of the high byte would show.
        r.VerseCount = static_cast<int16_t>(256 + b);
        r.ChapterCount = static_cast<int16_t>(b + 1);
        books.push_back(r);
    }
    return testutil::FileOf(books);
}

struct Verse {
    int book;
    int chapter;
    uint32_t datOffset;
};

// A verse's place in the list gives its byte offset in the file, 8 bytes a record: the third verse
// begins at 16.
std::string Index(const std::vector<Verse>& verses) {
    std::vector<rec::VerseRecord> records;
    // LineLength is never looked at.
    for (const Verse& v : verses)
        records.push_back({static_cast<uint8_t>(v.book), static_cast<uint8_t>(v.chapter), v.datOffset, 33});
    return testutil::FileOf(records);
}

// The book table `before` with book b's first-verse fields set.
void Expect(std::string& boo, int b, float datOffset, uint32_t idxOffset) {
    // Book 1 is record 0. The other fields stay as they are, so comparing whole files also proves
    // that nothing else changed. The table must already be long enough to hold the record, which
    // is why tests with a short table fill it up first.
    testutil::EditRecord<rec::BookRecord>(boo, static_cast<size_t>(b - 1), [&](rec::BookRecord& r) {
        r.DatOffset = datOffset;
        r.IdxOffset = idxOffset;
    });
}

// The console of a run that ended in order. Names come in the order of the updates, and a book
// updated twice is listed twice. Runs that fail have their lines written out in their own tests.
std::vector<std::string> Console(const std::vector<std::string>& names) {
    std::vector<std::string> lines = {"Rebuilding book index KJV.BOO"};
    lines.insert(lines.end(), names.begin(), names.end());
    lines.push_back("");
    lines.push_back("All Done.");
    return lines;
}

class Bookgen : public ::testing::Test {
protected:
    RunResult RunIt() { return testutil::Run(BOOKGEN_EXE, dir_.path()); }
    std::string Boo() { return ReadFile(dir_ / "KJV.BOO"); }
    // Both files are written anew, so a test can run several cases in one folder.
    void Files(const std::string& boo, const std::string& idx) {
        WriteFile(dir_ / "KJV.BOO", boo);
        WriteFile(dir_ / "KJV.IDX", idx);
    }
    TempDir dir_;
};

struct Update {
    int book;
    uint32_t datOffset;
    uint32_t record;  // index of the verse record, from 0
};

// The name lines and the updates are kept apart because they can differ in number: for books 1, 2,
// then 1 again, three names are printed but two records end up changed.
struct UpdateCase {
    const char* what;
    std::string idx;
    std::vector<int> nameLines;  // books whose names are printed, in order
    std::vector<Update> updates;
};

}  // namespace

TEST_F(Bookgen, UpdateCases) {
    // Book 1 takes one record of chapter 1 and 3999 of chapter 2, 4000 in all. Book 2 thus begins
    // at index 4000, byte 32000, and its second record must not replace the values of the first.
    std::vector<Verse> bigBlock = {{1, 1, 77}};
    for (int i = 1; i < 4000; ++i) bigBlock.push_back({1, 2, 77 + 40u * i});
    bigBlock.push_back({2, 1, 500000});
    bigBlock.push_back({2, 1, 500040});

    // The cases expect an update when a chapter-1 record names another book than the last update
    // did. In books 1, 2, then 1 again, book 1 first gets 77 and offset 0, then 900 and offset 16
    // from record index 2; the next record, 950, is the same book and changes nothing. Chapter 1
    // coming back within one book is no new update, and leading records of book 0 print no name.
    const std::vector<UpdateCase> cases = {
        {"empty index", "", {}, {}},
        {"first record is book 1 chapter 1", Index({{1, 1, 77}, {1, 1, 120}}), {1}, {{1, 77, 0}}},
        {"chapters 1, 2, then 1 again", Index({{1, 1, 77}, {1, 2, 90}, {1, 1, 200}}), {1},
         {{1, 77, 0}}},
        {"books 1, 2, then 1 again",
         Index({{1, 1, 77}, {2, 1, 300}, {1, 1, 900}, {1, 1, 950}}),
         {1, 2, 1},
         {{1, 900, 2}, {2, 300, 1}}},
        {"first verse of a book is the 4001st record", Index(bigBlock), {1, 2},
         {{1, 77, 0}, {2, 500000, 4000}}},
        {"a book with no chapter 1 is not updated", Index({{3, 2, 10}, {3, 3, 20}, {4, 1, 30}}),
         {4},
         {{4, 30, 2}}},
        {"leading chapter-1 records of book 0", Index({{0, 1, 5}, {0, 1, 6}, {5, 1, 7}}), {5},
         {{5, 7, 2}}},
        {"books in any order", Index({{66, 1, 4000}, {40, 1, 10}, {40, 2, 50}}), {66, 40},
         {{66, 4000, 0}, {40, 10, 1}}},
        {"records beyond 66 outside chapter 1 change nothing",
         Index({{1, 1, 77}, {67, 2, 80}, {255, 0, 90}}), {1}, {{1, 77, 0}}},
        {"20 bytes: two whole records", Index({{1, 1, 77}, {2, 1, 99}}) + "\x03\x01\x00\x00",
         {1, 2}, {{1, 77, 0}, {2, 99, 1}}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is put back for each case, since the run before has rewritten it and its
        // updates would otherwise carry over.
        Files(BookTable(), c.idx);
        RunResult r = RunIt();
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> names;
        for (int b : c.nameLines) names.push_back(Name(b));
        EXPECT_EQ(Lines(r.out), Console(names));
        std::string expected = BookTable();
        for (const Update& u : c.updates) {
            // IdxOffset is in bytes, so the record's index is multiplied by 8.
            Expect(expected, u.book, static_cast<float>(u.datOffset), 8 * u.record);
        }
        EXPECT_EQ(Boo(), expected);
        EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
    }
}

// DatOffset is stored in single precision, rounded to nearest: exact up to
// 16777216.
TEST_F(Bookgen, DatOffsetInSinglePrecision) {
    // A float has 24 significant bits, so above 16777216 only even numbers can be held. A value
    // halfway goes to the neighbour whose last bit is even: 16777217 goes down to 16777216,
    // 16777219 up to 16777220. The largest 32-bit value becomes 4294967296, which no longer fits
    // 32 bits as an integer.
    const std::vector<std::pair<uint32_t, float>> cases = {
        {0, 0.0f},
        {65535, 65535.0f},
        {65536, 65536.0f},
        {16777215, 16777215.0f},
        {16777216, 16777216.0f},
        {16777217, 16777216.0f},
        {16777219, 16777220.0f},
        {4294967295u, 4294967296.0f},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        Files(BookTable(), Index({{7, 1, stored}}));
        EXPECT_EQ(RunIt().status, 0);
        // Book 7 is record 6. Its verse is the only one in the index, so IdxOffset must change
        // from the provisional value to 0.
        EXPECT_EQ(testutil::RecordAt<rec::BookRecord>(Boo(), 6).DatOffset, expected);
        EXPECT_EQ(testutil::RecordAt<rec::BookRecord>(Boo(), 6).IdxOffset, 0u);
    }
}

TEST_F(Bookgen, EmptyBookTableComesOut2112Bytes) {
    Files("", Index({{1, 1, 77}, {3, 1, 500}}));
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 0);
    // With no table to read, the names of books 1 and 3 are still zero bytes, and those are what
    // is printed.
    EXPECT_EQ(Lines(r.out), Console({std::string(16, '\0'), std::string(16, '\0')}));
    // 66 records of 32 bytes make 2112.
    std::string expected(2112, '\0');
    Expect(expected, 1, 77.0f, 0);
    Expect(expected, 3, 500.0f, 8);
    EXPECT_EQ(Boo(), expected);
}

TEST_F(Bookgen, ShortBookTableIsFilledWithZeros) {
    // 100 bytes are three whole records and 4 bytes of the fourth. The broken record's bytes are
    // kept and only what follows is zeros.
    std::string shortTable = BookTable().substr(0, 100);
    Files(shortTable, Index({{2, 1, 333}}));
    EXPECT_EQ(RunIt().status, 0);
    std::string expected = shortTable + std::string(2112 - 100, '\0');
    Expect(expected, 2, 333.0f, 0);
    EXPECT_EQ(Boo(), expected);
}

TEST_F(Bookgen, LongBookTableIsCut) {
    // With an empty index no book is updated, yet the table is still written, cut to its 2112
    // bytes.
    Files(BookTable() + "trailing bytes", "");
    EXPECT_EQ(RunIt().status, 0);
    EXPECT_EQ(Boo(), BookTable());
}

// A chapter-1 record of book 0 after another book's update reaches only the
// scratch slot: its 16 zero bytes are printed, nothing of it is written.
TEST_F(Bookgen, BookZeroAfterAnUpdateTouchesOnlyTheScratchSlot) {
    // The second record of book 0 prints no further name, as the book has not changed. Unlike
    // here, records of book 0 at the very start of an index print nothing.
    Files(BookTable(), Index({{1, 1, 77}, {0, 1, 88}, {0, 1, 99}}));
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out), Console({Name(1), std::string(16, '\0')}));
    std::string expected = BookTable();
    Expect(expected, 1, 77.0f, 0);
    EXPECT_EQ(Boo(), expected);
}

// Book numbers above 66 have no slot: the run stops, KJV.BOO as it was.
TEST_F(Bookgen, BookBeyond66StopsTheRun) {
    // 67 is the first number without a slot, 255 the largest a one-byte book field can hold.
    for (int book : {67, 255}) {
        SCOPED_TRACE(book);
        Files(BookTable(), Index({{1, 1, 77}, {1, 2, 90}, {book, 1, 100}, {2, 1, 200}}));
        RunResult r = RunIt();
        EXPECT_EQ(r.status, 1);
        // Records are numbered from 1 in messages, so index 2 is record 3. Book 1 was already
        // printed, but its update must not reach the file, and book 2 after the bad record is
        // never reached.
        EXPECT_EQ(Lines(r.out),
                  (std::vector<std::string>{"Rebuilding book index KJV.BOO", Name(1),
                                            "KJV.IDX record 3: book " + std::to_string(book) +
                                                ", beyond the 66 books",
                                            "KJV.BOO is unchanged."}));
        EXPECT_EQ(Boo(), BookTable());
        EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
    }
}

// A file (or a link) at the name that the old scratch file had is no longer
// written through: the new table goes to a temporary of its own.
TEST_F(Bookgen, LinkAtTheOldScratchNameIsNotWrittenThrough) {
    Files(BookTable(), Index({{1, 1, 77}}));
    // The link points at a file with known content, so any write through the link would show
    // there.
    WriteFile(dir_ / "victim", "victim");
    ASSERT_EQ(symlink((dir_ / "victim").c_str(), (dir_ / "KJV.BO$").c_str()), 0);
    EXPECT_EQ(RunIt().status, 0);
    std::string expected = BookTable();
    Expect(expected, 1, 77.0f, 0);
    EXPECT_EQ(Boo(), expected);
    EXPECT_EQ(ReadFile(dir_ / "victim"), "victim");
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

TEST_F(Bookgen, LowerCaseNamesAreRewrittenInPlace) {
    WriteFile(dir_ / "kjv.boo", BookTable());
    WriteFile(dir_ / "kjv.idx", Index({{1, 1, 77}}));
    EXPECT_EQ(RunIt().status, 0);
    std::string expected = BookTable();
    Expect(expected, 1, 77.0f, 0);
    EXPECT_EQ(ReadFile(dir_ / "kjv.boo"), expected);
    // The table must go back under the name it was found by, not appear a second time in capitals.
    EXPECT_FALSE(FileExists(dir_ / "KJV.BOO"));
}

// A read that fails is not taken for the end of a file: reading
// /proc/self/mem at offset 0 fails with an I/O error.
TEST_F(Bookgen, FailedReadLeavesTheBookTable) {
    if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
    WriteFile(dir_ / "KJV.BOO", BookTable());
    ASSERT_EQ(symlink("/proc/self/mem", (dir_ / "KJV.IDX").c_str()), 0);
    RunResult r = RunIt();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{"Rebuilding book index KJV.BOO",
                                        "Error reading file KJV.IDX: Read fault", "KJV.BOO is unchanged."}));
    EXPECT_EQ(Boo(), BookTable());

    // The same failure with the table unreadable instead of the index. It needs a folder of its
    // own, as the index in the first one is already the link.
    TempDir other;
    WriteFile(other / "KJV.IDX", Index({{1, 1, 77}}));
    ASSERT_EQ(symlink("/proc/self/mem", (other / "KJV.BOO").c_str()), 0);
    r = testutil::Run(BOOKGEN_EXE, other.path());
    EXPECT_EQ(r.status, 1);
    // Stops the test before the second line is taken from a console that has none.
    ASSERT_GE(Lines(r.out).size(), 2u) << r.out;
    EXPECT_EQ(Lines(r.out)[1], "Error reading file KJV.BOO: Read fault");
    EXPECT_EQ(testutil::Leftovers(other.path()), std::vector<std::string>{});
}

TEST_F(Bookgen, RunsWithStandardInputClosed) {
    Files(BookTable(), Index({{1, 1, 77}}));
    // With descriptor 0 free, the next file the program opens can be given that number, so the run
    // must not depend on standard input being there.
    RunResult r = testutil::Run(BOOKGEN_EXE, dir_.path(), "", testutil::Stdin::Closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Compared byte for byte, so that the CR LF line ends and the spaces padding the name count as
    // well.
    EXPECT_EQ(r.out, "Rebuilding book index KJV.BOO\r\nBook 1          \r\n\r\nAll Done.\r\n");
}
