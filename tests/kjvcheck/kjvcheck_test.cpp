// kjvcheck on the database built from the sample, on damaged copies of it and
// on small hand-made folders.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "kjvcheck.h"
#include "records.h"
#include "sampledb.h"
#include "syscalls.h"
#include "sysfault.h"
#include "testutil.h"

using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// With no arguments kjvcheck checks its current folder, so `cwd` then names the database under
// test.
RunResult Check(const std::string& cwd, const std::vector<std::string>& args = {}) {
    return testutil::Run(KJVCHECK_EXE, cwd, "", testutil::Stdin::DevNull, args);
}

// Counts lines, not occurrences: a line that holds `part` twice adds one. Tests ask for 1 to show
// that a message is neither lost nor repeated.
int CountLinesWith(const std::string& out, const std::string& part) {
    int n = 0;
    for (const std::string& line : Lines(out))
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

using rec::BookRecord;
using rec::ChapterRecord;
using rec::TopicRecord;
using rec::TopicRefRecord;
using rec::VerseRecord;
using testutil::EditRecord;

// The sample built in build order: after textgen alone, and complete.
class SampleDatabase : public SampleDatabases {};

// The sample's topic list has three references to verses that do not exist, so even the intact
// full database gives status 1. Other tests on this database have to allow for that.
TEST_F(SampleDatabase, FindsExactlyTheThreeSlipsOfTheTopicList) {
    RunResult r = Check(full_->path());
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[1], "Books: 66  chapters: 1189  verses: 31102  topics: 500  references: 176761");
    std::vector<std::string> faults;
    // A problem line begins with the name of the data file at fault, which sets it apart from the
    // heading, the totals, the notes and the closing count.
    for (const std::string& line : lines)
        if (line.rfind("KJV.", 0) == 0) faults.push_back(line);
    // Ends the test on another number, since the three entries are indexed next. The record
    // numbers in them count from 1.
    ASSERT_EQ(faults.size(), 3u) << r.out;
    EXPECT_NE(faults[0].find("KJV.TDX record 107036 (topic MIRACLES): Exodus 3:29 names no verse"), std::string::npos)
        << faults[0];
    EXPECT_NE(faults[1].find("KJV.TDX record 110112 (topic MUSIC): 1 Chronicles 22:27 names no verse"), std::string::npos)
        << faults[1];
    EXPECT_NE(faults[2].find("KJV.TDX record 110113 (topic MUSIC): 1 Chronicles 22:30 names no verse"), std::string::npos)
        << faults[2];
    EXPECT_EQ(lines.back(), "3 problems found.");
    EXPECT_EQ(CountLinesWith(r.out, "Note:"), 0) << r.out;
}

TEST_F(SampleDatabase, DatabaseWithoutTopicFilesPasses) {
    TempDir dir;
    // The four files without the topic pair. The slips sit in KJV.TDX, so this copy can reach
    // status 0, and the two missing files are notes, which do not count as problems.
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"})
        WriteFile(dir / file, ReadFile(*full_ / file));
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.TOP not found"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.TDX not found"), 1) << r.out;
    EXPECT_EQ(Lines(r.out).back(), "No problems found.");
}

// A title file written after the database (a translation imported, the
// builders not run since) is noted.
TEST_F(SampleDatabase, ATitleNewerThanTheDatabaseIsNoted) {
    TempDir dir;
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"})
        WriteFile(dir / file, ReadFile(*full_ / file));
    WriteFile(dir / "TITLE.TXT", "World English Bible\n");
    // The title was written just after KJV.DAT, as happens in an ordinary copy, and must not be
    // noted yet.
    EXPECT_EQ(CountLinesWith(Check(dir.path()).out, "TITLE.TXT"), 0);
    struct stat dat;
    ASSERT_EQ(stat((dir / "KJV.DAT").c_str(), &dat), 0);
    // The first entry is the access time, the second the modification time. Both are set from
    // KJV.DAT's own time plus ten seconds, so the test neither sleeps nor depends on the clock.
    const timespec later[2] = {{dat.st_mtim.tv_sec + 10, 0}, {dat.st_mtim.tv_sec + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "TITLE.TXT").c_str(), later, 0), 0);
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: TITLE.TXT is newer than KJV.DAT: the book files are newer than the database"),
              1)
        << r.out;
}

// A New Testament alone checks clean: the Old has no verse, and the book
// table agrees; a book missing beside it is still a problem.
TEST_F(SampleDatabase, ANewTestamentAloneIsANote) {
    TempDir dir;
    testutil::BuildNewTestament({TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE}, dir.path());
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.IDX has no verse of the Old Testament (books 1 to 39) and KJV.BOO counts "
                                    "none: the database is of the New Testament alone"),
              1)
        << r.out;
    // The totals count what the database holds, 27 books and not the 66 of the catalogue.
    EXPECT_EQ(Lines(r.out)[1], "Books: 27  chapters: 260  verses: 7957  topics: 0  references: 0");
    EXPECT_EQ(Lines(r.out).back(), "No problems found.");

    // An empty book file still exists, so textgen does not refuse it as missing; it yields no
    // verse of Jude.
    WriteFile(dir / "JUD.TXT", "");
    testutil::Run(TEXTGEN_EXE, dir.path(), "", testutil::Stdin::DevNull);
    r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "KJV.IDX: no verse of book 65 (Jude)"), 1) << r.out;
    // The note on the missing Old Testament stands beside the new problem, in one line and not one
    // for each of its 39 books.
    EXPECT_EQ(CountLinesWith(r.out, "Old Testament"), 1) << r.out;
}

// textgen leaves KJV.BOO with provisional fields that bookgen later replaces. kjvcheck has to
// recognise that state and note it, where a comparison with the final values would report
// problems.
TEST_F(SampleDatabase, AfterTextgenAloneTheProvisionalBookFieldsHold) {
    RunResult r = Check(textgenOnly_->path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: bookgen not run"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.CDX not found"), 1) << r.out;
}

TEST_F(SampleDatabase, FolderArgumentAndCurrentFolderAgree) {
    TempDir elsewhere;
    RunResult byArg = testutil::Run(KJVCHECK_EXE, elsewhere.path(), "", testutil::Stdin::DevNull, {full_->path()});
    RunResult here = Check(full_->path());
    EXPECT_EQ(byArg.status, 1);
    // The two reports are compared by their length and closing line, not byte for byte.
    EXPECT_EQ(Lines(byArg.out).size(), Lines(here.out).size());
    EXPECT_EQ(Lines(byArg.out).back(), Lines(here.out).back());
}

// One way to damage a built file, and the message it must cause. The numbers in the messages
// follow from the record sizes: 31102 verse records of 8 bytes make 248816, so one byte more gives
// 248817, not a multiple of 8. The book table is 66 records of 32 bytes, 2112, and 2080 is one
// record short. Genesis has 1533 verses, so book 2 starts in KJV.IDX at 1533 * 8 = 12264. The
// 176761 references of 4 bytes end at 707044.
struct Damage {
    const char* name;
    const char* file;
    // Changes the whole content of the file in place. It is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    void (*edit)(std::string&);
    const char* expected;  // part of the problem line
};

// Genesis 1:1 is record 0, its line "  1 In the beginning ..." at 77.
const Damage kDamages[] = {
    {"DatLineEnd", "KJV.DAT", [](std::string& b) { b[b.find("\r\n", 77)] = 'x'; },
     "KJV.IDX record 1 (Genesis 1:1): the line at 77 does not end in CR LF"},
    {"DatVerseNumber", "KJV.DAT", [](std::string& b) { b[77 + 2] = 'I'; },
     "KJV.IDX record 1 (Genesis 1): the line at 77 does not start with a right-aligned verse number"},
    {"DatTruncated", "KJV.DAT", [](std::string& b) { b.resize(b.size() - 3); },
     "runs beyond the end of KJV.DAT"},
    {"IdxOffsetChain", "KJV.IDX", [](std::string& b) { EditRecord<VerseRecord>(b, 5, [](VerseRecord& r) { r.DatOffset = 1000; }); },
     "KJV.IDX record 7: DatOffset"},
    {"IdxPartRecord", "KJV.IDX", [](std::string& b) { b.push_back('\0'); },
     "KJV.IDX: length 248817 is not a multiple of 8"},
    {"IdxBookOutOfRange", "KJV.IDX", [](std::string& b) { b[8 * 31101] = 67; },
     "KJV.IDX record 31102: book 67 is outside 1 to 66"},
    {"BooLength", "KJV.BOO", [](std::string& b) { b.resize(2080); }, "KJV.BOO: length 2080, expected 2112"},
    {"BooAbbrev", "KJV.BOO", [](std::string& b) { b[32 * 65] = 'X'; },
     "KJV.BOO record 66: Abbrev \"XEV\", expected \"REV\""},
    {"BooTestament", "KJV.BOO", [](std::string& b) { b[32 * 39 + 3] = 'O'; },
     "KJV.BOO record 40: Testament \"O\", expected \"N\""},
    {"BooVerseCount", "KJV.BOO", [](std::string& b) { EditRecord<BookRecord>(b, 0, [](BookRecord& r) { r.VerseCount = 1532; }); },
     "KJV.BOO: the VerseCounts add up to 31101, KJV.IDX holds 31102 records"},
    {"BooIdxOffset", "KJV.BOO", [](std::string& b) { EditRecord<BookRecord>(b, 1, [](BookRecord& r) { r.IdxOffset = 0; }); },
     "KJV.BOO record 2: IdxOffset 0, expected 12264"},
    {"BooDatOffsetOutOfRange", "KJV.BOO", [](std::string& b) { EditRecord<BookRecord>(b, 1, [](BookRecord& r) { r.DatOffset = 1.70141183e+38f; }); },
     "KJV.BOO record 2: DatOffset 1.70141183e+38, expected "},
    {"CdxVerseCount", "KJV.CDX", [](std::string& b) { EditRecord<ChapterRecord>(b, 0, [](ChapterRecord& r) { r.VerseCount = 30; }); },
     "KJV.CDX record 1: book 1 chapter 1 at 0 with 30 verses, KJV.IDX has book 1 chapter 1 at 0 with 31"},
    {"CdxMissingChapter", "KJV.CDX", [](std::string& b) { b.resize(b.size() - 8); },
     "KJV.CDX: 1188 chapter records, KJV.IDX holds 1189 chapters"},
    {"TopOffset", "KJV.TOP", [](std::string& b) { EditRecord<TopicRecord>(b, 1, [](TopicRecord& r) { r.TdxOffset = 4; }); }, "KJV.TOP record 2 ("},
    {"TdxShort", "KJV.TDX", [](std::string& b) { b.resize(b.size() - 4); },
     "KJV.TOP record 500 (ZION): its references end at 707044, KJV.TDX is 707040 bytes"},
    {"TdxVerse", "KJV.TDX", [](std::string& b) { EditRecord<TopicRefRecord>(b, 0, [](TopicRefRecord& r) { r.Verse = 999; }); }, "KJV.TDX record 1 (topic "},
    // What a stopped or damaged run leaves behind.
    {"TopEmptyBesideTdx", "KJV.TOP", [](std::string& b) { b.clear(); },
     "KJV.TOP: no topics, but KJV.TDX holds 176761 references: topicgen did not finish"},
    {"DatEmpty", "KJV.DAT", [](std::string& b) { b.clear(); }, "KJV.DAT: empty; it does not even hold the title line"},
    {"IdxEmpty", "KJV.IDX", [](std::string& b) { b.clear(); }, "KJV.IDX: no verse records"},
    {"DatBytesAppended", "KJV.DAT", [](std::string& b) { b += "stray\r\n"; },
     "KJV.DAT offset 4319370: 7 bytes after the last verse line that are no book heading: \"stray\\x0D\\x0A\""},
    {"DatHeadingLost", "KJV.DAT", [](std::string& b) { b.replace(b.find(">>> Chapter 2\r\n"), 13, ">>> Chapter 3"); },
     "(Genesis 2:1) stand \"\\x0D\\x0A>>> Chapter 3"},
    {"BooNulsShownEscaped", "KJV.BOO", [](std::string& b) { b.replace(32 * 65, 3, std::string(3, '\0')); },
     "KJV.BOO record 66: Abbrev \"\\x00\\x00\\x00\", expected \"REV\""},
};

// GoogleTest finds this by its name and type and prints the case's name in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Takes the parameter through WithParamInterface because SampleDatabase already brings the
// GoogleTest base class; TestWithParam would bring a second one.
class DamagedSample : public SampleDatabase, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSample, ProblemIsNamed) {
    const Damage& d = GetParam();
    TempDir dir;
    CopyWith(dir, d.file, d.edit);
    RunResult r = Check(dir.path());
    // The undamaged sample also gives status 1, for its three slips, so it is the expected message
    // below that shows the damage was found.
    EXPECT_EQ(r.status, 1) << r.out;
    // At least one, not exactly one: a single damage may break the same rule at several records.
    EXPECT_GE(CountLinesWith(r.out, d.expected), 1) << r.out;
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedSample, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// A book file of the sample changed as a typing slip would, then textgen:
// the problem (or note) that kjvcheck must name.
struct Slip {
    const char* name;
    const char* book;  // the book file changed
    void (*edit)(std::string&);
    // Empty for a run to the end; the Esc case sends ten digits and then the Esc byte, 0x1b, which
    // stops textgen after Genesis.
    const char* keys;  // standard input of textgen
    const char* expected;
};

// Each edit keeps the file readable for textgen, so the slip lands in the database. In
// ChapterComesBack seven bytes, `\x1fGEN 40`, become `\x1fGEN 4O` with a letter O, and the chapter
// is read as 4: after chapter 39 comes Genesis 4:1. A stray line of Exodus in GEN.TXT is stored as
// Genesis 1:1, at record 1534, one past the 1533 verses of Genesis. The literals are split as
// `"\x1f" "EXO"` because E is a hexadecimal digit and would be read into the escape.
const Slip kSlips[] = {
    {"NoVerseOfGenesis", "GEN.TXT", [](std::string& b) { b.clear(); }, "",
     "KJV.IDX: no verse of book 1 (Genesis)"},
    {"ChapterComesBack", "GEN.TXT", [](std::string& b) { b.replace(b.find("\x1fGEN 40:1 "), 7, "\x1fGEN 4O"); }, "",
     "KJV.IDX record 1174 (Genesis 4:1): chapter 4 comes back after chapter 39"},
    {"FirstVerseDroppedByAByteOrderMark", "GEN.TXT", [](std::string& b) { b.insert(0, "\xEF\xBB\xBF"); }, "",
     "KJV.IDX record 1 (Genesis 1:2): the chapter begins with verse 2"},
    {"VerseRepeated", "EXO.TXT", [](std::string& b) { b.replace(b.find("\x1f" "EXO 1:3 "), 8, "\x1f" "EXO 1:2 "); }, "",
     "(Exodus 1:2): verse 2 again"},
    {"VerseSkipped", "EXO.TXT", [](std::string& b) { b.replace(b.find("\x1f" "EXO 1:3 "), 8, "\x1f" "EXO 1:4 "); }, "",
     "(Exodus 1:4): verse 4 after verse 2: verses are missing"},
    {"VerseOfExodusInGenesis", "GEN.TXT", [](std::string& b) { b += "\x1f" "EXO 1:1  Now these are the names.\r\n"; },
     "", "KJV.IDX record 1534 (Genesis 1:1): chapter 1 comes back after chapter 50"},
    {"StoppedByEsc", "GEN.TXT", [](std::string&) {}, "0123456789\x1b",
     "Note: KJV.IDX has no verse of books 2 (Exodus) to 66 (Revelation), which textgen did not reach"},
};

void PrintTo(const Slip& s, std::ostream* os) { *os << s.name; }

// Needs no ready database, since each case builds its own from the changed book file.
class SlipInABookFile : public ::testing::TestWithParam<Slip> {};

TEST_P(SlipInABookFile, IsNamed) {
    const Slip& slip = GetParam();
    TempDir dir;
    // The whole set is copied, not just the book to be changed, because textgen refuses a folder
    // in which a book file is missing.
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    std::string book = ReadFile(dir / slip.book);
    slip.edit(book);
    WriteFile(dir / slip.book, book);
    // textgen alone is run, so the database has no chapter or topic files. Those are notes, and
    // the sample's topic slips cannot disturb the status below.
    testutil::Run(TEXTGEN_EXE, dir.path(), slip.keys);
    RunResult r = Check(dir.path());
    // A run stopped by the user is a legitimate state: where a note is expected the status must be
    // 0, for the other slips 1.
    bool note = std::string(slip.expected).rfind("Note: ", 0) == 0;
    EXPECT_EQ(r.status, note ? 0 : 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, slip.expected), 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SlipInABookFile, ::testing::ValuesIn(kSlips),
                         [](const ::testing::TestParamInfo<Slip>& info) { return info.param.name; });

TEST_F(SampleDatabase, ManyProblemsOfOneKindAreCut) {
    TempDir dir;
    // Every verse line moved one byte on: each record is a problem.
    CopyWith(dir, "KJV.DAT", [](std::string& b) { b.insert(70, "x"); });
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1);
    // The byte inserted at 70 lies before the first verse line at 77, so the offsets of all 31102
    // records point one byte too early. Twenty are printed and the rest is summed up: 31102 - 20 =
    // 31082.
    EXPECT_EQ(CountLinesWith(r.out, "is not at the start of a line"), 20) << r.out;
    EXPECT_GE(CountLinesWith(r.out, "... 31082 more"), 1) << r.out;
    // A bound on the whole report, so that other kinds of problem caused by the same shift have to
    // be cut as well.
    EXPECT_LT(Lines(r.out).size(), 200u);
}

TEST_F(SampleDatabase, LowerCaseNamesAreFound) {
    TempDir dir;
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"}) {
        std::string lower = file;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(dir / lower, ReadFile(*full_ / file));
    }
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // The full totals show that the files were opened and read under their lower-case names, not
    // merely passed over as missing.
    EXPECT_EQ(Lines(r.out)[1], "Books: 66  chapters: 1189  verses: 31102  topics: 0  references: 0");
}

// The book table of a run stopped in book 1: the catalogue, and book 1's
// counts and provisional positions (0, 0).
std::string StoppedInBook1(int16_t verses, int16_t chapters) {
    std::vector<BookRecord> books;
    // Books are numbered from 1 and the catalogue arrays from 0, hence `b - 1`. The records for
    // books 2 to 66 are needed too: the table must have its full length even when the run stopped
    // early.
    for (int b = 1; b <= kBookCount; ++b) {
        BookRecord r;
        r.Abbrev = rec::TextField<kBookAbbrevLength>(kBookAbbrevs[b - 1]);
        r.Testament = BookTestament(b);
        r.BookName = rec::TextField<kBookNameLength>(kBookNames[b - 1]);
        books.push_back(r);
    }
    // Book 1 alone gets counts. They must agree with the KJV.IDX that the caller writes, or
    // kjvcheck reports the difference.
    books[0].VerseCount = verses;
    books[0].ChapterCount = chapters;
    return testutil::FileOf(books);
}

// A hand-made chapter of three verses, the second one empty, and topic
// references to each of them; the books after Genesis not reached.
TEST(HandMade, EmptyVerseKeepsItsOffsetAndItsNumber) {
    TempDir dir;
    std::string dat = std::string(rec::kDatTitle) + "\r\n" + rec::DatBookHeading("Genesis") + rec::DatChapterHeading(1);
    // The offset of the first verse line, taken after the title and both headings, so it stays
    // right if one of them changes its length.
    uint32_t first = static_cast<uint32_t>(dat.size());
    // Each line is 12 bytes: the number in three columns, a space, six letters and signs, CR LF.
    // The third verse keeps number 3 although verse 2 has no line, because the number follows the
    // records and not the lines.
    dat += "  1 First.\r\n  3 Third.\r\n";
    WriteFile(dir / "KJV.DAT", dat);
    // The length in a record leaves out CR LF: 10 for a line of 12 bytes. The next line therefore
    // begins at `first + 12`, and the empty verse shares that offset with the verse after it.
    WriteFile(dir / "KJV.IDX", testutil::FileOf<VerseRecord>({{1, 1, first, 10},
                                                               {1, 1, first + 12, 0},  // no line: the next line's offset
                                                               {1, 1, first + 12, 10}}));
    WriteFile(dir / "KJV.BOO", StoppedInBook1(3, 1));
    // One topic whose references start at byte 0 of KJV.TDX and number 3, so they end at 3 * 4 =
    // 12.
    TopicRecord topic{rec::TextField<kTopicNameLength>("ONE"), 0, 3};
    WriteFile(dir / "KJV.TOP", testutil::FileOf<TopicRecord>({topic}));
    // The middle reference points at the empty verse. It counts as existing, since it has a record
    // in KJV.IDX.
    std::vector<TopicRefRecord> refs = {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}};
    WriteFile(dir / "KJV.TDX", testutil::FileOf(refs));
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out)[1], "Books: 1  chapters: 1  verses: 3  topics: 1  references: 3");
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.IDX has no verse of books 2 (Exodus) to 66 (Revelation), "
                                    "which textgen did not reach (it was stopped)"),
              1)
        << r.out;

    refs.push_back({1, 1, 4});  // verse 4 is not there
    // KJV.TOP is left as it was, so the one extra record makes two problems: a reference without a
    // verse, and 16 bytes in KJV.TDX where the last topic ends at 12.
    WriteFile(dir / "KJV.TDX", testutil::FileOf(refs));
    r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "KJV.TDX record 4: Genesis 1:4 names no verse"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "its references end at 12, KJV.TDX is 16 bytes"), 1) << r.out;
}

TEST(HandMade, ReferencesBeforeTheFirstTopicAreAllowed) {
    TempDir dir;
    // The topic starts at byte 8, so the first two references belong to no topic. Its single
    // reference ends at 8 + 4 = 12, the length of KJV.TDX, and thus the end of the file still
    // agrees.
    WriteFile(dir / "KJV.TOP", testutil::FileOf<TopicRecord>({{rec::TextField<kTopicNameLength>("ONE"), 8, 1}}));
    // The bytes serve as filler: without KJV.IDX and KJV.DAT the references cannot be looked up,
    // which the note below says.
    WriteFile(dir / "KJV.TDX", std::string(12, '\1'));
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: the references of KJV.TDX need KJV.IDX and KJV.DAT"), 1) << r.out;
}

// Missing files are notes one by one, but a folder with none of them is a failure, so that a
// mistyped folder does not pass as a good database.
TEST(HandMade, FolderWithoutDataFilesFails) {
    TempDir dir;
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "no data files in ."), 1) << r.out;
}

TEST(HandMade, DataFileThatIsAFolderIsAProblem) {
    TempDir dir;
    WriteFile(dir / "KJV.TDX", "");
    // The name exists but cannot be read as a file. It must be reported with the system's reason,
    // not noted as missing.
    ASSERT_EQ(::mkdir((dir / "KJV.TOP").c_str(), 0755), 0);
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "KJV.TOP: cannot be read: Is a directory"), 1) << r.out;
}

// A command line and what it must answer. Status 2 stands for a call that cannot be carried out,
// apart from status 1 for problems in a database.
struct CommandLine {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;  // start of standard output
    const char* err;  // start of standard error
};

// HelpWithMore shows that --help is accepted only as the sole argument; with a folder beside it
// the call is refused like one with two folders.
const CommandLine kCommandLines[] = {
    {"Help", {"--help"}, 0, "Usage: kjvcheck [FOLDER]", ""},
    {"Version", {"--version"}, 0, "kjvcheck 1.0.0", ""},
    {"TwoFolders", {".", "."}, 2, "", "kjvcheck: too many arguments"},
    {"UnknownOption", {"-x"}, 2, "", "kjvcheck: unknown option '-x'"},
    {"HelpWithMore", {"--help", "."}, 2, "", "kjvcheck: too many arguments"},
    {"NoSuchFolder", {"no-such-folder"}, 2, "", "kjvcheck: no-such-folder is not a folder"},
};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class KjvcheckCommandLine : public ::testing::TestWithParam<CommandLine> {};

TEST_P(KjvcheckCommandLine, StatusAndMessage) {
    const CommandLine& c = GetParam();
    TempDir dir;
    // An empty folder is enough, since no case gets as far as checking a database.
    RunResult r = Check(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    // The empty `out` of a refusal is a prefix of any text, so the comparison above cannot show
    // that nothing was printed; this one does.
    if (c.status == 2) {
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KjvcheckCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& info) { return info.param.name; });

}  // namespace

namespace {

// ---- the check against the sources -----------------------------------------

// The sources of the sample in one folder: the book files and TOPICS.OUT.
void CopySources(const TempDir& dir) {
    // Book files and topic list share one folder because --sources takes a single folder for both.
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    WriteFile(dir / "TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
}

// Runs the four builders in build order. Their statuses are not looked at: some callers have
// altered the sources on purpose, and the result is judged by kjvcheck's report.
void BuildIn(const TempDir& dir) {
    for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE})
        testutil::Run(exe, dir.path(), "", testutil::Stdin::DevNull);
}

// The lines of a report that are findings against the sources (not the
// sample's three slips of the topic list).
std::vector<std::string> SourceFindings(const std::string& out) {
    // What is dropped is the heading, the totals, the lines on KJV.TDX records and any line with
    // the word "problem", such as the closing count. Notes are kept, so an empty result also means
    // that no note was printed.
    std::vector<std::string> found;
    for (const std::string& line : Lines(out))
        if (line.rfind("KJV.TDX record ", 0) != 0 && line.rfind("Checking ", 0) != 0 && line.rfind("Books: ", 0) != 0 &&
            line.find("problem") == std::string::npos)
            found.push_back(line);
    return found;
}

// A suite of its own on the same built databases, for the runs with --sources.
class Sources : public SampleDatabases {};

TEST_F(Sources, TheSampleAgreesWithItsSources) {
    TempDir sources;
    CopySources(sources);
    // The first folder belongs to --sources, the second is the database. Keeping them apart shows
    // that the sources are read from the folder named and not from beside the database.
    RunResult r = Check(full_->path(), {"--sources", sources.path(), "."});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);  // the three slips of the topic list
    EXPECT_EQ(SourceFindings(r.out), std::vector<std::string>{}) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "3 problems found."), 1) << r.out;
}

// A fault is put in on one side of the build. Changed before it, the sources and the database both
// carry the fault, and the sources themselves must be found wrong; changed after it, the two
// differ, and the comparison must show where.
struct SourceFault {
    const char* name;
    void (*sources)(const TempDir&);   // a change to the sources before the build, or none
    void (*database)(const TempDir&);  // a change to the database after it, or none
    const char* finding;               // a finding, named once
    size_t count;                      // all the findings, when not 0
};

// The database edits keep each file's length, so the offsets stay valid and just the text or
// reference differs. The Spanish text replaces "In the beginning", 16 bytes for 16.
// SwappedTopicReferences exchanges the first two 4-byte records. Utf8BookFile turns the one byte
// 0x91 into the two bytes C3 A6, and its build then takes those bytes into the database as well.
const SourceFault kSourceFaults[] = {
    {"SwappedBookFile", [](const TempDir& d) { WriteFile(d / "GEN.TXT", ReadFile(d / "EXO.TXT")); }, nullptr,
     "GEN.TXT line 1: a verse line of EXO in the book file of Genesis", 0},
    {"ChangedLetter", nullptr,
     [](const TempDir& d) {
         std::string dat = ReadFile(d / "KJV.DAT");
         dat[dat.find("For God so loved") + 1] = 'O';
         WriteFile(d / "KJV.DAT", dat);
     },
     "John 3:16: the database has \"FOr God so loved the world, that he gave his only begotten S...\", the book "
     "files \"For God so loved the world, that he gave his only begotten S...\"",
     1},
    // Text beyond ASCII is shown decoded from code page 437 (162 is "ó").
    {"Cp437Text", nullptr,
     [](const TempDir& d) {
         std::string dat = ReadFile(d / "KJV.DAT");
         dat.replace(dat.find("In the beginning God"), 16, "Y cri\xA2 Dios, los");
         WriteFile(d / "KJV.DAT", dat);
     },
     "Genesis 1:1: the database has \"Y cri\xC3\xB3 Dios, los God created the heaven and the earth.\", the book "
     "files \"In the beginning God created the heaven and the earth.\"",
     1},
    {"SwappedTopicReferences", nullptr,
     [](const TempDir& d) {
         std::string tdx = ReadFile(d / "KJV.TDX");
         std::swap_ranges(tdx.begin(), tdx.begin() + 4, tdx.begin() + 4);
         WriteFile(d / "KJV.TDX", tdx);
     },
     "topic 1 (AARON): reference 1 is Exodus 6:17 in the database, Exodus 6:16 in TOPICS.OUT", 1},
    {"BookFileMissing", nullptr, [](const TempDir& d) { ::unlink((d / "REV.TXT").c_str()); },
     "the book files in . cannot be read as textgen reads them: Unable to find REV.TXT; aborting program.", 1},
    {"Utf8BookFile",
     [](const TempDir& d) {
         std::string acts = ReadFile(d / "ACT.TXT"), utf8;
         for (char c : acts) utf8 += c == '\x91' ? std::string("\xC3\xA6") : std::string(1, c);
         WriteFile(d / "ACT.TXT", utf8);
     },
     nullptr,
     "Acts 1:8: \"Jud\\xC3\\xA6a,\" holds UTF-8 where code page 437 is expected; the book file looks saved as "
     "UTF-8 (kjvimport reads such files)",
     0},
};

void PrintTo(const SourceFault& c, std::ostream* os) { *os << c.name; }

class SourcesFaults : public ::testing::TestWithParam<SourceFault> {};

TEST_P(SourcesFaults, AreNamed) {
    const SourceFault& c = GetParam();
    TempDir dir;
    CopySources(dir);
    // The order is the point of the test: sources, build, database. An edit of the database made
    // earlier would be overwritten by the build.
    if (c.sources) c.sources(dir);
    BuildIn(dir);
    if (c.database) c.database(dir);
    // --sources without a folder takes the current one, so the database is compared with the book
    // files beside it.
    RunResult r = Check(dir.path(), {"--sources"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> found = SourceFindings(r.out);
    // Compares whole lines, stricter than CountLinesWith: the finding must stand exactly so, and
    // once.
    EXPECT_EQ(std::count(found.begin(), found.end(), c.finding), 1) << r.out;
    // Zero leaves the total open, for the faults that lead to further findings beside the one
    // named.
    if (c.count > 0) {
        EXPECT_EQ(found.size(), c.count) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SourcesFaults, ::testing::ValuesIn(kSourceFaults),
                         [](const ::testing::TestParamInfo<SourceFault>& info) { return info.param.name; });

// ---- the scratch space of --sources ------------------------------------------

// Writes through the seam to files under one of these folders fail as on a
// full disk; every other call is the host's.
std::vector<std::string> fullFolders;
// The open descriptors whose writes must fail. Writes are given a descriptor and no path, so the
// folder has to be remembered when the file is opened.
std::set<int> fullFds;

// The open itself succeeds, as it may on a full disk, and the failure comes with the first write.
// The slash added to the folder keeps a sibling such as `/dev/shm2` from matching `/dev/shm`.
int OpenMarkingFull(const char* path, int flags, mode_t mode) {
    int fd = sys::Host().open(path, flags, mode);
    for (const std::string& folder : fullFolders)
        if (fd >= 0 && std::string(path).rfind(folder + "/", 0) == 0) fullFds.insert(fd);
    return fd;
}

ssize_t WriteFailingWhenFull(int fd, const void* buffer, size_t count) {
    if (fullFds.count(fd) != 0) {
        // Callers read the reason from errno, and the message expected below ends with its text.
        errno = ENOSPC;
        return -1;
    }
    return sys::Host().write(fd, buffer, count);
}

int CloseMarkingFull(int fd) {
    // The system gives a closed descriptor's number out again. Left in the set, it would make
    // writes to an unrelated file fail.
    fullFds.erase(fd);
    return sys::Host().close(fd);
}

std::string errPath;  // where RunCheckHere's standard error goes

// Calls RunKjvcheck inside this process and not the kjvcheck program, because the replaced system
// calls exist only here. It takes no arguments, so the path for standard error comes from
// `errPath`.
int RunCheckHere() {
    std::vector<std::string> args = {"kjvcheck", "--sources", "."};
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which is complete before the loop and outlives
    // the call; adding to it later could move them.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    int status = RunKjvcheck(static_cast<int>(args.size()), argv.data(), stdout, err);
    // Closing flushes the text, so that the test finds it in the file afterwards.
    std::fclose(err);
    return status;
}

// With no room in /dev/shm the scratch build goes to $TMPDIR; with no room
// there either the check cannot be made: status 2 and why, never findings
// against the book files.
TEST_F(Sources, ScratchSpaceWithoutRoom) {
    if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to write";
    TempDir dir, tmpdir, errs;
    // The first case marks /dev/shm as full; a $TMPDIR inside it would be full too, and there
    // would be no second place to fall back on.
    if (tmpdir.path().rfind("/dev/shm/", 0) == 0) GTEST_SKIP() << "TMPDIR is in /dev/shm";
    CopySources(dir);
    // The ready database is copied beside its sources, so what a run builds is its scratch copy
    // alone.
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    errPath = errs / "err";
    // Static, so that the setup lambda below can use it without a capture.
    static std::string tmp;
    tmp = tmpdir.path();
    const struct {
        std::vector<std::string> full;
        int status;
        const char* err;
    } kCases[] = {
        {{"/dev/shm"}, 1, ""},
        {{"/dev/shm", tmp}, 2, "no room"},
    };
    for (const auto& c : kCases) {
        fullFolders = c.full;
        // The setup gives the checked process its $TMPDIR and the three replaced calls. All three
        // are needed: open marks a descriptor, write refuses it, close forgets it.
        sysfault::Outcome o = sysfault::RunInChild(dir.path(), RunCheckHere, [] {
            setenv("TMPDIR", tmp.c_str(), 1);
            sys::calls.open = OpenMarkingFull;
            sys::calls.write = WriteFailingWhenFull;
            sys::calls.close = CloseMarkingFull;
        });
        std::string err = ReadFile(errPath);
        EXPECT_EQ(o.status, c.status) << o.console << err;
        if (c.status == 1) {
            EXPECT_EQ(err, "");
            // With /dev/shm full the check must come out as it does with room: no findings against
            // the sources, and status 1 for the three slips alone.
            EXPECT_EQ(SourceFindings(o.console), std::vector<std::string>{}) << o.console;
            EXPECT_EQ(CountLinesWith(o.console, "3 problems found."), 1) << o.console;
        } else {
            EXPECT_EQ(err, "kjvcheck: cannot check: no room in /dev/shm for the scratch build, nor in " + tmp +
                               " (No space left on device)\n");
            // Nothing may be printed before the scratch build is known to be possible, or half a
            // report would look like a result.
            EXPECT_EQ(o.console, "");
        }
        // Nothing of the scratch build is left in $TMPDIR.
        DIR* d = opendir(tmp.c_str());
        ASSERT_NE(d, nullptr);
        // Entries that begin with a dot are not counted, which leaves out `.` and `..`.
        size_t entries = 0;
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
        EXPECT_EQ(entries, 0u);
    }
}

// Temporaries of book files that a killed import or export left are named,
// and what removes them; one that a live run holds is named apart and stays.
TEST_F(Sources, LeftoverTemporariesAreNamed) {
    TempDir dir;
    CopySources(dir);
    BuildIn(dir);
    // The 100 bytes return as the size in the note. The other temporary, of 10 bytes, must not be
    // added to it.
    WriteFile(dir / "GEN.TXT.4000000-1.tmp", std::string(100, 'x'));
    WriteFile(dir / "EXO.TXT.4000001-2.tmp", std::string(10, 'x'));
    // An flock belongs to the open file, so it lasts until this descriptor is closed at the end of
    // the test. O_CLOEXEC keeps the programs started below from inheriting it.
    int held = open((dir / "EXO.TXT.4000001-2.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // This lock is what marks the temporary as one of a live run. LOCK_NB makes the call fail at
    // once if it cannot be had, where it would otherwise wait.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string kLeft =
        "Note: 1 temporary of book files (100 bytes) that a stopped kjvimport or kjvread --export books left in .: "
        "GEN.TXT.4000000-1.tmp; the next kjvimport or kjvread --export books into . removes them as it begins";
    const std::string kHeld =
        "Note: 1 temporary of book files in . that a run still writes: EXO.TXT.4000001-2.tmp; the book files may "
        "change when it ends";
    RunResult r = Check(dir.path(), {"--sources"});
    EXPECT_EQ(r.status, 1) << r.out;  // the three slips of the topic list
    EXPECT_EQ(CountLinesWith(r.out, kLeft), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, kHeld), 1) << r.out;

    // The next export into the folder removes the one that no run holds.
    RunResult exported =
        testutil::Run(KJVREAD_EXE, dir.path(), "", testutil::Stdin::DevNull, {"--export", "books", "."});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // A nonzero result means the file is gone. The locked temporary, checked next, must have
    // survived the same export.
    EXPECT_NE(access((dir / "GEN.TXT.4000000-1.tmp").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir / "EXO.TXT.4000001-2.tmp").c_str(), F_OK), 0);
    r = Check(dir.path(), {"--sources"});
    // The note for the leftover disappears with its file, while the one for the held temporary
    // remains, as its lock is still in place.
    EXPECT_EQ(CountLinesWith(r.out, "that a stopped kjvimport"), 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, kHeld), 1) << r.out;
    close(held);
}

// A report that cannot be written: one line on standard error, status 1.
TEST_F(SampleDatabase, ReportThatCannotBeWrittenIsAnError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // The shell opens /dev/full and then becomes kjvcheck through exec, so the status is
    // kjvcheck's own. The path is passed as `$0` and needs no quoting inside the command.
    RunResult r = testutil::Run("/bin/sh", full_->path(), "", testutil::Stdin::DevNull,
                                {"-c", "exec \"$0\" >/dev/full", KJVCHECK_EXE});
    // The sample's slips give status 1 as well; the exact line on standard error is what proves
    // that the failed write was noticed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvcheck: cannot write standard output: No space left on device\n");
}

}  // namespace
