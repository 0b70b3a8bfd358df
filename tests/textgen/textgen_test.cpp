// textgen run end to end in scratch folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalog.h"
#include "testutil.h"

using testutil::Lines;
using testutil::TempDir;

namespace {

const std::string kExe = TEXTGEN_EXE;

// One verse line of a book file. For GEN, 1, 1 and "a" it gives the byte 1F, "GEN 1:1", a blank,
// the marker, "a" and CR LF. Two characters thus stand between the verse number and the text, and
// neither becomes part of the verse.
std::string Verse(const std::string& abbrev, int chapter, int verse, const std::string& text,
                  char marker = ' ') {
    return std::string(1, '\x1f') + abbrev + " " + std::to_string(chapter) + ":" +
           std::to_string(verse) + " " + marker + text + "\r\n";
}

// Book files for all 66 books: one verse each unless `books` says otherwise;
// a book mapped to nullopt has no file.
void MakeBooks(const TempDir& dir, const std::map<std::string, std::optional<std::string>>& books = {}) {
    for (const char* abbrev : kBookAbbrevs) {
        auto it = books.find(abbrev);
        if (it == books.end()) {
            testutil::WriteFile(dir / (std::string(abbrev) + ".TXT"), Verse(abbrev, 1, 1, "Text."));
        } else if (it->second) {
            testutil::WriteFile(dir / (std::string(abbrev) + ".TXT"), *it->second);
        }
    }
}

// The DOS name of a host folder as textgen shows it: drive C: is the root,
// upper case throughout.
std::string DosDir(const std::string& path) {
    std::string dos = "C:";
    // Changes ASCII letters by their distance of 32 and leaves other bytes alone: "/tmp/a" becomes
    // "C:\TMP\A".
    for (char c : path) dos += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? c - 32 : c);
    return dos;
}
std::string DosDir(const TempDir& dir) { return DosDir(dir.path()); }

// The three files as raw bytes. The tests count on 8 bytes for a verse record in idx and 32 for a
// book record in boo, which makes 2112 bytes for 66 books.
struct Db {
    std::string dat, idx, boo;
};

Db ReadDb(const std::string& dir) {
    return {testutil::ReadFile(dir + "/KJV.DAT"), testutil::ReadFile(dir + "/KJV.IDX"),
            testutil::ReadFile(dir + "/KJV.BOO")};
}
Db ReadDb(const TempDir& dir) { return ReadDb(dir.path()); }

// The verse lines of KJV.DAT that the records of KJV.IDX point at.
std::vector<std::string> IndexedLines(const Db& db) {
    std::vector<std::string> lines;
    for (const rec::VerseRecord& r : testutil::RecordsOf<rec::VerseRecord>(db.idx)) {
        // LineLength leaves out the CR LF, so the line comes without its end. An offset past the
        // end of the text makes substr throw, which fails the test instead of reading elsewhere.
        lines.push_back(db.dat.substr(r.DatOffset, static_cast<size_t>(r.LineLength)));
    }
    return lines;
}

// An earlier database in the folder, which a run that fails must leave as it is.
Db SeedOldDatabase(const TempDir& dir) {
    // The sizes are those of one verse record and of 66 book records. Each file has a filling of
    // its own, so contents that end up in the wrong file are noticed.
    Db old{"old text\r\n", std::string(8, '\x01'), std::string(2112, '\x02')};
    testutil::WriteFile(dir / "KJV.DAT", old.dat);
    testutil::WriteFile(dir / "KJV.IDX", old.idx);
    testutil::WriteFile(dir / "KJV.BOO", old.boo);
    return old;
}

// Besides the bytes of the three files, the folder must hold nothing that Leftovers reports.
void ExpectUnchanged(const TempDir& dir, const Db& old) {
    Db now = ReadDb(dir);
    EXPECT_EQ(now.dat, old.dat);
    EXPECT_EQ(now.idx, old.idx);
    EXPECT_EQ(now.boo, old.boo);
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

const std::string kUnchanged = "KJV.DAT, KJV.IDX and KJV.BOO are unchanged.";

// Verse records are counted from 0 over the whole file, while the helpers for book records below
// take the book's number from 1.
rec::VerseRecord Idx(const Db& db, size_t n) { return testutil::RecordAt<rec::VerseRecord>(db.idx, n); }
rec::BookRecord Boo(const Db& db, int book) { return testutil::RecordAt<rec::BookRecord>(db.boo, book - 1); }
int16_t VerseCount(const Db& db, int book) { return Boo(db, book).VerseCount; }
int16_t ChapterCount(const Db& db, int book) { return Boo(db, book).ChapterCount; }
uint32_t IdxOffset(const Db& db, int book) { return Boo(db, book).IdxOffset; }

TEST(Textgen, OneLineVersesAndConsoleOutput) {
    TempDir dir;
    // Verse 2 ends in two blanks, which must be gone in the output, and the last verse has another
    // marker, which must not show up in its text.
    MakeBooks(dir, {{"GEN", Verse("GEN", 1, 1, "In the beginning.") + Verse("GEN", 1, 2, "And the earth.  ") +
                                Verse("GEN", 2, 1, "Thus.", '\x14')}});
    auto r = testutil::Run(kExe, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    std::string d = DosDir(dir);
    std::vector<std::string> lines = Lines(r.out);
    std::vector<std::string> head(lines.begin(), lines.begin() + 11);
    EXPECT_EQ(head, (std::vector<std::string>{"Building KJV.DAT", "", "Reading " + d + "\\GEN.TXT",
                                              "Chapter 1 ", "Chapter 2 ", "Total verses:  3 ", "", "",
                                              "Reading " + d + "\\EXO.TXT", "Chapter 1 ",
                                              "Total verses:  1 "}));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"Total verses:  1 ", "", "", "All Done."}));
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");

    Db db = ReadDb(dir);
    // The first verse starts at 77: 33 bytes for the title line, 4 for two empty lines, 21 for the
    // book line, 2 for an empty line, 15 for the chapter line and 2 for the empty line after it.
    const std::string start =
              "King James Version of the Bible\r\n\r\n\r\nThe Book of Genesis\r\n\r\n>>> Chapter 1\r\n\r\n"
              "  1 In the beginning.\r\n  2 And the earth.\r\n\r\n>>> Chapter 2\r\n\r\n  1 Thus.\r\n";
    EXPECT_EQ(db.dat.substr(0, start.size()), start);
    EXPECT_EQ(IndexedLines(db)[0], "  1 In the beginning.");
    EXPECT_EQ(Idx(db, 0).DatOffset, 77u);
    // Three verses of Genesis and one for each of the other 65 books.
    EXPECT_EQ(db.idx.size(), 8u * (3 + 65));
    EXPECT_EQ(db.boo.size(), 2112u);
    // A book record opens with three letters of abbreviation, one letter that is O up to Malachi
    // and N from Matthew on, and the name in 16 columns filled up with blanks. "Songs of Solomon"
    // takes up all 16, leaving no room for an end mark.
    EXPECT_EQ(db.boo.substr(0, 20), "GENOGenesis         ");
    EXPECT_EQ(db.boo.substr(21 * 32, 20), "SONOSongs of Solomon");
    EXPECT_EQ(db.boo.substr(38 * 32, 4), "MALO");
    EXPECT_EQ(db.boo.substr(39 * 32, 4), "MATN");
    EXPECT_EQ(db.boo.substr(49 * 32 + 4, 16), "Phillipians     ");
    EXPECT_NE(db.dat.find("The Book of Songs of Solomon\r\n"), std::string::npos);
    EXPECT_EQ(ChapterCount(db, 1), 2);
    EXPECT_EQ(VerseCount(db, 1), 3);
    // Book 2's provisional DatOffset: the verse lines of book 1 with their CR LF.
    EXPECT_EQ(Boo(db, 2).DatOffset, 21.0f + 2 + 18 + 2 + 9 + 2);
}

TEST(Textgen, ContinuationLinesJoin) {
    TempDir dir;
    // The first character of a continuation line is dropped whatever it is, as the x of
    // "xQuestion?" shows. Two blanks join it after '.', '?', '!' or a quotation mark, else one. In
    // verse 5 the empty line adds two blanks, after which the last character is a blank, so "tail"
    // gets one more: three in all. In verse 6 the added blanks are at the end and removed.
    std::string gen = Verse("GEN", 1, 1, "Stop.") + " dot\r\n" + "xQuestion?\r\n" + " ask\r\n" +
                      Verse("GEN", 1, 2, "Bang!") + " after\r\n" + Verse("GEN", 1, 3, "He said \"go\"") +
                      " on\r\n" + Verse("GEN", 1, 4, "letter") + " next\r\n" +
                      Verse("GEN", 1, 5, "Empty.") + "\r\n" + " tail\r\n" + Verse("GEN", 1, 6, "Last.") +
                      "\r\n" + "\r\n";
    MakeBooks(dir, {{"GEN", gen}});
    ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
    std::vector<std::string> lines = IndexedLines(ReadDb(dir));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"  1 Stop.  dot Question?  ask", "  2 Bang!  after",
                                        "  3 He said \"go\"  on", "  4 letter next",
                                        "  5 Empty.   tail", "  6 Last."}));
}

TEST(Textgen, VerseNumbersKeepThreeColumns) {
    TempDir dir;
    // A number is set to the right in three columns, and one with more digits keeps its last
    // three: 1000 becomes "000".
    MakeBooks(dir, {{"GEN", Verse("GEN", 1, 5, "five") + Verse("GEN", 1, 10, "ten") +
                                Verse("GEN", 1, 176, "many") + Verse("GEN", 1, 1000, "thousand")}});
    ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
    std::vector<std::string> lines = IndexedLines(ReadDb(dir));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"  5 five", " 10 ten", "176 many", "000 thousand"}));
}

TEST(Textgen, ChapterHeadingsFollowChanges) {
    TempDir dir;
    // A heading is written when the chapter differs from the one before, not when it is new, so
    // going back to chapter 1 gives a second heading for it.
    MakeBooks(dir, {{"GEN", Verse("GEN", 0, 1, "zero") + Verse("GEN", 1, 1, "a") + Verse("GEN", 1, 2, "b") +
                                Verse("GEN", 2, 1, "c") + Verse("GEN", 1, 3, "d") +
                                Verse("GEN", 150, 1, "e")}});
    auto r = testutil::Run(kExe, dir.path());
    ASSERT_EQ(r.status, 0);
    Db db = ReadDb(dir);
    EXPECT_EQ(ChapterCount(db, 1), 4);  // 1, 2, 1 again, 150; chapter 0 gives none
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 8),
              (std::vector<std::string>{"Chapter 1 ", "Chapter 2 ", "Chapter 1 ", "Chapter 150 ",
                                        "Total verses:  6 "}));
    EXPECT_NE(db.dat.find("Genesis\r\n  1 zero\r\n\r\n>>> Chapter 1\r\n\r\n  1 a\r\n"), std::string::npos);
    EXPECT_NE(db.dat.find("\r\n>>> Chapter 150\r\n\r\n  1 e\r\n"), std::string::npos);
    // The second byte of a verse record is its chapter. Record 5 holds 150, which does not fit a
    // signed char, hence the cast to an unsigned byte.
    EXPECT_EQ(db.idx[1], 0);
    EXPECT_EQ(static_cast<uint8_t>(db.idx[8 * 5 + 1]), 150);
}

// Fills chapters of 100 verses: verse 100 is 1:100 and verse 101 is 2:1. The chapter has to stay
// within 255, so count must not go beyond 25500.
std::string ManyVerses(const std::string& abbrev, int count) {
    std::string text;
    for (int v = 1; v <= count; ++v) text += Verse(abbrev, 1 + (v - 1) / 100, 1 + (v - 1) % 100, "v");
    return text;
}

TEST(Textgen, VerseBlocksAndIdxOffset) {
    struct Case {
        // IdxOffset points at the book's last block of 1000 records, not at its first record. A
        // full block is still the last one, so 1000 verses give 0 and 2000 give 1000, and one
        // verse more moves the offset on. For 2001 verses it is 8 * (1 + 2000) = 16008.
        int verses;
        uint32_t lastBlock;  // records before the book's last block
    } cases[] = {{1000, 0}, {1001, 1000}, {1500, 1000}, {2000, 1000}, {2001, 2000}};
    for (const Case& c : cases) {
        TempDir dir;
        MakeBooks(dir, {{"EXO", ManyVerses("EXO", c.verses)}});
        ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
        Db db = ReadDb(dir);
        EXPECT_EQ(VerseCount(db, 2), c.verses);
        EXPECT_EQ(IdxOffset(db, 2), 8 * (1 + c.lastBlock)) << c.verses;  // GEN's record comes first
        // Leviticus has a single verse, so its last block is also its first and starts right after
        // the records of the two books before it.
        EXPECT_EQ(IdxOffset(db, 3), 8u * (1 + c.verses));
        EXPECT_EQ(db.idx.size(), 8u * (65 + c.verses));
        std::vector<std::string> lines = IndexedLines(db);
        // Index 0 is the verse of Genesis, so index 100 is the hundredth of Exodus and index 101
        // opens its second chapter.
        EXPECT_EQ(lines[100], "100 v");
        EXPECT_EQ(lines[101], "  1 v");
    }
}

TEST(Textgen, BookWithoutVerses) {
    TempDir dir;
    // A book with lines but no verse still gets its heading and its book record, with both counts
    // at 0. It adds nothing to KJV.IDX, which leaves 65 records.
    MakeBooks(dir, {{"LEV", std::string("a stray line\r\n\r\n")}});
    auto r = testutil::Run(kExe, dir.path());
    ASSERT_EQ(r.status, 0);
    Db db = ReadDb(dir);
    EXPECT_EQ(VerseCount(db, 3), 0);
    EXPECT_EQ(ChapterCount(db, 3), 0);
    EXPECT_NE(db.dat.find("The Book of Leviticus\r\n\r\n\r\nThe Book of Numbers"), std::string::npos);
    EXPECT_NE(r.out.find("LEV.TXT\r\nTotal verses:  0 \r\n"), std::string::npos);
    EXPECT_EQ(db.idx.size(), 8u * 65);
}

TEST(Textgen, LinesBeforeTheFirstVerseAreIgnored) {
    TempDir dir;
    // There is no verse yet for the first line to continue, so it is dropped and must not turn up
    // anywhere in KJV.DAT.
    MakeBooks(dir, {{"GEN", std::string(" orphan\r\n") + Verse("GEN", 1, 1, "Real.")}});
    ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
    Db db = ReadDb(dir);
    EXPECT_EQ(VerseCount(db, 1), 1);
    EXPECT_EQ(IndexedLines(db)[0], "  1 Real.");
    EXPECT_EQ(db.dat.find("orphan"), std::string::npos);
}

TEST(Textgen, EmptyVerseHasRecordButNoLine) {
    TempDir dir;
    // This verse line ends right after the blank that follows the number. Its record keeps the
    // count of verses right, with a length of 0 and the offset at which the next verse starts, so
    // both records point to the same place.
    MakeBooks(dir, {{"GEN", std::string("\x1fGEN 1:1 \r\n") + Verse("GEN", 1, 2, "Two.")}});
    ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
    Db db = ReadDb(dir);
    EXPECT_EQ(VerseCount(db, 1), 2);
    EXPECT_EQ(Idx(db, 0).DatOffset, Idx(db, 1).DatOffset);
    EXPECT_EQ(Idx(db, 0).LineLength, 0);
    EXPECT_EQ(IndexedLines(db)[1], "  2 Two.");
}

TEST(Textgen, EscStopsAfterTheCurrentBook) {
    TempDir dir;
    MakeBooks(dir, {{"LEV", Verse("LEV", 1, 1, "a") + Verse("LEV", 1, 2, "b") + Verse("LEV", 1, 3, "c")}});
    // One poll per line: GEN and EXO take one each, then LEV's first two lines
    // are read and the Esc comes at the third poll of LEV.
    auto r = testutil::Run(kExe, dir.path(), std::string("xyzw") + '\x1b');
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()),
              (std::vector<std::string>{"Chapter 1 ", "", "", "Program aborted", "Total verses:  2 ", "",
                                        "", "All Done."}));
    Db db = ReadDb(dir);
    EXPECT_EQ(db.boo.size(), 2112u);
    EXPECT_EQ(VerseCount(db, 3), 2);
    for (int b = 4; b <= 66; ++b) {
        // The books not reached keep their abbreviation in the record, but the 12 bytes after the
        // name, which hold counts and offsets, stay zero.
        EXPECT_EQ(db.boo.substr(32 * (b - 1) + 20, 12), std::string(12, '\0')) << b;
        EXPECT_EQ(db.boo.substr(32 * (b - 1), 3), kBookAbbrevs[b - 1]);
    }
    // One verse each from Genesis and Exodus and two from Leviticus.
    EXPECT_EQ(db.idx.size(), 8u * 4);
}

TEST(Textgen, MissingBookFiles) {
    // Genesis is missing before anything has been converted, Numbers after three books have gone
    // through; the end of the output must be the same.
    for (const char* missing : {"GEN", "NUM"}) {
        TempDir dir;
        MakeBooks(dir, {{missing, std::nullopt}});
        auto r = testutil::Run(kExe, dir.path());
        EXPECT_EQ(r.status, 1);
        std::string name = DosDir(dir) + "\\" + missing + ".TXT";
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 5u) << r.out;
        EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
                  (std::vector<std::string>{"Reading " + name, "", "",
                                            "Unable to find " + name + "; aborting program.", kUnchanged}));
        EXPECT_EQ(r.out.find("All Done."), std::string::npos);
        if (std::string(missing) == "GEN") {
            EXPECT_EQ(r.out, "Building KJV.DAT\r\n\r\nReading " + name + "\r\n\r\n\r\nUnable to find " + name +
                                 "; aborting program.\r\n" + kUnchanged + "\r\n");
        }
        // A run that never had earlier files leaves none.
        for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO"}) EXPECT_FALSE(testutil::FileExists(dir / file));
        EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
    }
}

TEST(Textgen, FailedRunKeepsTheEarlierDatabase) {
    TempDir dir;
    // Numbers is the fourth book, so three books have been converted when the run fails. The old
    // files must therefore not be touched while the work is still going on.
    MakeBooks(dir, {{"NUM", std::nullopt}});
    Db old = SeedOldDatabase(dir);
    auto r = testutil::Run(kExe, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).back(), kUnchanged);
    ExpectUnchanged(dir, old);
}

TEST(Textgen, LowerCaseBookFileNames) {
    TempDir dir;
    for (const char* abbrev : kBookAbbrevs) {
        std::string lower = abbrev;
        // Only the names on disk are in lower case. The abbreviation inside the verse lines stays
        // as it is, and the console must still show the name in upper case.
        for (char& c : lower) c = static_cast<char>(std::tolower(c));
        testutil::WriteFile(dir / (lower + ".txt"), Verse(abbrev, 1, 1, lower));
    }
    auto r = testutil::Run(kExe, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Reading " + DosDir(dir) + "\\GEN.TXT\r\n"), std::string::npos);
    EXPECT_EQ(IndexedLines(ReadDb(dir))[65], "  1 rev");
}

// Started in a folder beside its case twin (kjv beside KJV), a run reads
// the books of the folder it was started in and names them there.
TEST(Textgen, ReadsItsOwnFolderBesideACaseTwin) {
    TempDir parent;
    const std::string own = parent / "kjv";
    const std::string twin = parent / "KJV";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(twin.c_str(), 0755), 0);
    // The two folders differ in the text of their verses alone, so the indexed lines tell which of
    // them was read.
    for (const char* abbrev : kBookAbbrevs) {
        testutil::WriteFile(own + "/" + abbrev + ".TXT", Verse(abbrev, 1, 1, "own"));
        testutil::WriteFile(twin + "/" + abbrev + ".TXT", Verse(abbrev, 1, 1, "twin"));
    }
    auto r = testutil::Run(kExe, own);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out)[2], "Reading " + DosDir(own) + "\\GEN.TXT");
    std::vector<std::string> lines = IndexedLines(ReadDb(own));
    EXPECT_EQ(lines.front(), "  1 own");
    EXPECT_EQ(lines.back(), "  1 own");
    EXPECT_FALSE(testutil::FileExists(twin + "/KJV.DAT"));
}

TEST(Textgen, DeviceOutputIsWrittenInPlaceAndItsFailureFailsTheRun) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO"}) {
        TempDir dir;
        MakeBooks(dir);
        Db old = SeedOldDatabase(dir);
        ::unlink((dir / file).c_str());
        // A write to /dev/full fails as on a full disk. The link puts this device in the place of
        // one of the three files, so that the failure of each is tried by itself.
        ASSERT_EQ(symlink("/dev/full", (dir / file).c_str()), 0);
        auto r = testutil::Run(kExe, dir.path());
        EXPECT_EQ(r.status, 1) << file;
        std::vector<std::string> lines = Lines(r.out);
        int reports = 0;
        // The comparison gives 0 or 1, so this counts the matching lines. The fault must be told
        // once, not for each failed write.
        for (const std::string& l : lines) reports += l == std::string("Error writing file ") + file + ": Write fault";
        EXPECT_EQ(reports, 1) << file << "\n" << r.out;
        ASSERT_GE(lines.size(), 2u) << r.out;
        // The books are still worked through to the end; the file that could not be written is
        // named after that and decides the exit status.
        EXPECT_EQ(lines[lines.size() - 2], "All Done.");
        EXPECT_EQ(lines.back(), std::string(file) + " could not be written; " + kUnchanged);
        // The link stays a link; the other two files keep their bytes.
        struct stat st;
        ASSERT_EQ(lstat((dir / file).c_str(), &st), 0);
        // Had a finished file been renamed over the name, the link would be gone. An output that
        // is a device has to be written through the link.
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // (The device itself is never read: it gives bytes without end.)
        const std::map<std::string, std::string> olds = {{"KJV.DAT", old.dat}, {"KJV.IDX", old.idx}, {"KJV.BOO", old.boo}};
        for (const auto& [name, bytes] : olds) {
            if (name != file) {
                EXPECT_EQ(testutil::ReadFile(dir / name), bytes) << name;
            }
        }
        EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
    }
}

// Each case is one book file that cannot be converted, the line to be named, counted from 1, and
// the reason. In the last case 32764 characters and 4 for the number columns make 32768. The line
// named is the verse's own, although another verse follows it.
TEST(Textgen, InputTheFilesCannotHold) {
    struct Case {
        std::string gen;
        long line;
        std::string what;
    } cases[] = {
        {"\x1fGEN 1-1 text\r\n", 1, "verse line without ':' from column 6 on"},
        {Verse("GEN", 1, 1, "a") + "\x1fGEN 1:2\r\n", 2, "verse line without a blank after the verse number"},
        {"\x1fGEN 1 :1 x\r\n", 1, "verse line with a blank before the ':'"},
        {Verse("GEN", 256, 1, "a"), 1, "chapter number 256 outside 0 to 255"},
        {"\x1fGEN -1:1  a\r\n", 1, "chapter number -1 outside 0 to 255"},
        {Verse("GEN", 1, 40000, "a"), 1, "verse number 40000 outside 0 to 32767"},
        {"\x1fGEN 1:-5  a\r\n", 1, "verse number -5 outside 0 to 32767"},
        {Verse("GEN", 1, 1, std::string(32764, 'x')) + Verse("GEN", 1, 2, "b"), 1,
         "verse line of 32768 bytes, longer than 32767"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MakeBooks(dir, {{"GEN", c.gen}});
        Db old = SeedOldDatabase(dir);
        auto r = testutil::Run(kExe, dir.path());
        EXPECT_EQ(r.status, 1) << c.what;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], DosDir(dir) + "\\GEN.TXT line " + std::to_string(c.line) + ": " +
                                               c.what + "; aborting program.");
        EXPECT_EQ(lines.back(), kUnchanged);
        ExpectUnchanged(dir, old);
    }
}

TEST(Textgen, LongestVerseLineFits) {
    TempDir dir;
    // With the 4 bytes of the number columns, 32763 characters make 32767, the largest value of a
    // signed 16-bit length. One more is refused in the test above.
    MakeBooks(dir, {{"GEN", Verse("GEN", 1, 1, std::string(32763, 'x'))}});
    ASSERT_EQ(testutil::Run(kExe, dir.path()).status, 0);
    EXPECT_EQ(Idx(ReadDb(dir), 0).LineLength, 32767);
}

TEST(Textgen, BookOfMoreThan32767Verses) {
    TempDir dir;
    std::string gen;
    // The same verse number over and over is accepted: verses are counted by their lines, and
    // their numbers are not checked for order or repeats. The 32768th is the first that a signed
    // 16-bit count cannot hold.
    for (int v = 0; v < 32768; ++v) gen += "\x1fGEN 1:1  v\r\n";
    MakeBooks(dir, {{"GEN", gen}});
    auto r = testutil::Run(kExe, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("GEN.TXT line 32768: more than 32767 verses in one book; aborting program.\r\n" +
                                kUnchanged + "\r\n"));
}

TEST(Textgen, ClosedStandardInput) {
    TempDir dir;
    MakeBooks(dir);
    // The program looks for an Esc while it reads. With standard input closed there is none to
    // find, and this must neither stop the run nor cut the books short.
    auto r = testutil::Run(kExe, dir.path(), "", testutil::Stdin::Closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("All Done.\r\n"));
    EXPECT_EQ(ReadDb(dir).idx.size(), 8u * 66);
}

TEST(Textgen, BookFileThatCannotBeOpened) {
    // Permission bits do not hold a privileged user back, so mode 0 would not make the open fail.
    if (geteuid() == 0) GTEST_SKIP() << "a privileged user can read any file";
    TempDir dir;
    MakeBooks(dir);
    chmod((dir / "EXO.TXT").c_str(), 0);
    auto r = testutil::Run(kExe, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("EXO.TXT: Access denied; aborting program.\r\n" + kUnchanged + "\r\n"));
}

TEST(Textgen, BookFileWhoseReadFails) {
    // Reading /proc/self/mem at offset 0 fails with an I/O error.
    TempDir dir;
    MakeBooks(dir, {{"EXO", std::nullopt}});
    ASSERT_EQ(symlink("/proc/self/mem", (dir / "EXO.TXT").c_str()), 0);
    Db old = SeedOldDatabase(dir);
    auto r = testutil::Run(kExe, dir.path());
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[lines.size() - 2], "Error reading " + DosDir(dir) + "\\EXO.TXT: Read fault; aborting program.");
    EXPECT_EQ(lines.back(), kUnchanged);
    ExpectUnchanged(dir, old);
}

// The verse lines the rules make of a book file: a verse line's number
// columns and text and the continuation lines joined to it, trailing blanks
// removed; "" for a verse without text. Straight from the rules, line by line.
std::vector<std::string> RuleVerseLines(const std::string& book) {
    // A 1A byte ends the text. Without one, find gives npos and substr takes the whole book.
    std::string data = book.substr(0, book.find('\x1a'));
    std::vector<std::string> lines;
    for (size_t at = 0; at < data.size();) {
        size_t lf = data.find('\n', at);
        std::string line = data.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        // A single CR is taken off, also on a last line that has no LF. Another CR before it
        // belongs to the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = lf == std::string::npos ? data.size() : lf + 1;
    }
    std::vector<std::string> verses;
    bool open = false;
    std::string number, text;
    auto finish = [&] {
        if (!open) return;
        std::string line = number + " " + text;
        line.erase(line.find_last_not_of(' ') + 1);
        // The test is on the text before blanks are removed: a verse with no text gives "", while
        // one whose text is nothing but blanks gives its number columns alone.
        verses.push_back(text.empty() ? "" : line);
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '\x1f') {
            finish();
            // The search starts at index 5, after the 1F byte, three letters and a blank. That is
            // the column 6 of the error messages, counted from 1.
            size_t colon = line.find(':', 5), blank = line.find(' ', 5);
            std::string digits = std::to_string(std::stol(line.substr(colon + 1, blank - colon - 1)));
            // The padded string is 4 longer than the digits, and dropping one more than their
            // count leaves three characters. "5" gives four blanks and 5, of which "  5" remains;
            // "1000" gives "000".
            number = ("   " + (" " + digits)).substr(digits.size() + 1);
            // Skips the blank and the marker. The comparison comes first because substr throws on
            // a start beyond the end, as with a line that ends at the blank.
            text = blank + 2 < line.size() ? line.substr(blank + 2) : "";
            open = true;
        } else if (open) {
            // The last character is looked up in the text joined so far, blanks included. After an
            // empty line that added two blanks it is a blank, so the next join adds one.
            char last = text.empty() ? '\0' : text.back();
            text += (last == '.' || last == '?' || last == '!' || last == '"') ? "  " : " ";
            // The first character of a continuation line is not text. An empty line, or one with
            // that character alone, still adds the joining blanks.
            if (line.size() > 1) text += line.substr(1);
        }
    }
    finish();
    return verses;
}

TEST(Textgen, BookLinesOfEveryShape) {
    // Verse lines with short and long numbers, a sign, leading zeros, every
    // marker and texts of every width; continuation lines empty, of one
    // character, of blanks, long; CR LF and LF; a CR that ends the file. More
    // than 64 KiB, so that lines run over the ends of the chunks read.
    std::mt19937 random(7);
    auto pick = [&random](std::initializer_list<const char*> items) {
        // An item listed more than once is drawn more often: CR LF comes up about twice in three
        // times, LF alone once.
        return std::string(items.begin()[random() % items.size()]);
    };
    std::string gen = " before the first verse\r\n";
    for (int n = 1; n <= 2500; ++n) {
        std::string ending = pick({"\r\n", "\r\n", "\n"});
        if (random() % 3 != 0) {
            // With the extra 0 the largest verse number is 25000, which stays below the limit of
            // 32767, and the chapters stay below 256. The run must succeed, so no line may be one
            // that is refused.
            std::string fields = pick({"1:", "12:", "255:", "0:", "017:", "+3:"}) + std::to_string(n) +
                                 pick({"", "", "", "0"});
            std::string text(random() % 3 == 0 ? random() % 200 : random() % 90, 'a' + n % 26);
            // The last character decides how a following line is joined, so the four marks that
            // ask for two blanks are drawn as well as a blank and a letter. An empty string has no
            // last character to set.
            if (!text.empty()) text.back() = pick({".", "?", "!", "\"", " ", "x"})[0];
            gen += "\x1fGEN " + fields + " " + pick({" ", "\x14", "\r"}) + text + ending;
            // Now and then a verse without text is added, with a marker or without one, so that a
            // continuation line may also follow an empty verse.
            if (random() % 40 == 0) gen += "\x1fGEN 1:" + std::to_string(n) + pick({" ", " \r", " x"}) + ending;
        } else {
            gen += pick({"", " ", "\r", " a", "   ", " lead", " trailing   "}) +
                   std::string(random() % 5 == 0 ? random() % 3000 : random() % 80, 'c') + ending;
        }
    }
    // The file ends in a CR without LF, which must be taken off as part of a line end.
    gen += " last\r";
    TempDir dir;
    MakeBooks(dir, {{"GEN", gen}});
    auto r = testutil::Run(kExe, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    Db db = ReadDb(dir);
    std::vector<std::string> want = RuleVerseLines(gen);
    ASSERT_EQ(VerseCount(db, 1), static_cast<int16_t>(want.size()));
    std::vector<std::string> lines = IndexedLines(db);
    // The verses of Genesis come first; the records after them belong to the other 65 books and
    // are left out.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + want.size()), want);
}

TEST(Textgen, VerseLineEndingBeforeItsFieldsIsNotReadOnAcrossItsEnd) {
    // "\x1fG" is a verse line of its own, without ":" from column 6 on,
    // although the next line would make one of the usual shape with it.
    TempDir dir;
    // The second verse line is cut by an LF after its second byte. The text that follows has a ':'
    // where one is looked for, so a search that ran past the line end would find it.
    MakeBooks(dir, {{"GEN", Verse("GEN", 1, 1, "One.") + "\x1fG\nxx1:2  Two.\r\n"}});
    auto r = testutil::Run(kExe, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\\GEN.TXT line 2: verse line without ':' from column 6 on; aborting program.\r\n"),
              std::string::npos)
        << r.out;
}

TEST(Textgen, Sample) {
    TempDir dir;
    // Works on a copy, since a run writes its three files into the folder it was started in.
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    auto r = testutil::Run(kExe, dir.path(), "", testutil::Stdin::DevNull);
    ASSERT_EQ(r.status, 0);
    Db db = ReadDb(dir);
    ASSERT_EQ(db.idx.size(), 8u * 31102);
    EXPECT_EQ(db.boo.size(), 2112u);
    // The first two bytes of a verse record are the book and the chapter, here Genesis 1.
    EXPECT_EQ(db.idx[0], 1);
    EXPECT_EQ(db.idx[1], 1);
    EXPECT_EQ(Idx(db, 0).DatOffset, 77u);
    EXPECT_EQ(VerseCount(db, 1), 1533);
    EXPECT_EQ(ChapterCount(db, 1), 50);
    EXPECT_EQ(VerseCount(db, 19), 2461);
    EXPECT_EQ(ChapterCount(db, 19), 150);
    EXPECT_EQ(ChapterCount(db, 64), 1);
    // This offset counts the verse lines of the books before, without headings, so it is 0 for the
    // first book although its first verse lies at 77.
    EXPECT_EQ(Boo(db, 1).DatOffset, 0.0f);
    EXPECT_EQ(IdxOffset(db, 1), 8000u);  // the record that opens Genesis's second block
    // Every record points at a line of KJV.DAT that ends in CR LF, and within
    // a chapter the lines follow each other.
    long total = 0;
    for (int b = 1; b <= 66; ++b) total += VerseCount(db, b);
    // The counts in the book records must add up to the number of verse records, so no verse is
    // missing from either file.
    EXPECT_EQ(total, 31102);
    std::vector<rec::VerseRecord> records = testutil::RecordsOf<rec::VerseRecord>(db.idx);
    for (size_t n = 0; n < records.size(); ++n) {
        const rec::VerseRecord& r = records[n];
        ASSERT_EQ(db.dat.substr(r.DatOffset + static_cast<size_t>(r.LineLength), 2), "\r\n") << n;
        // Where the chapter or the book changes, headings stand between two verses, so the step is
        // checked only within a chapter. There it is the length of the line before and 2 for its
        // CR LF.
        if (n > 0 && r.Book == records[n - 1].Book && r.Chapter == records[n - 1].Chapter) {
            ASSERT_EQ(r.DatOffset, records[n - 1].DatOffset + static_cast<uint32_t>(records[n - 1].LineLength) + 2);
        }
    }
    EXPECT_TRUE(db.dat.ends_with("\r\n"));
    std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(lines[3], "Chapter 1 ");
    EXPECT_NE(r.out.find("Total verses:  1533 \r\n"), std::string::npos);
    EXPECT_EQ(lines.back(), "All Done.");
}

}  // namespace
