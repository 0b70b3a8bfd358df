/*
 * Exercises the DOS file calls against real files in a scratch folder that is also the current
 * directory. A handle from DosCreate or DosOpen goes through writes, reads and seeks to DosClose,
 * and each call reports through its reference arguments. Strings are buffered while blocks are
 * reported at once, so several tests check the order in which bytes land and the call at which a
 * failure shows. Failures are forced through permissions, /dev/full or the replaceable table
 * sys::calls. Directory searches and the current directory share state between calls, and the
 * tests keep to the order this needs.
 */
#include "dosfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "dosermsg.h"
#include "dosnames.h"
#include "dosoutput.h"
#include "syscalls.h"
#include "textfile.h"
#include "testutil.h"

using testutil::TempDir;

namespace {

// Runs the body with the current directory set to a scratch folder.
class InTempDir : public testutil::InTempDir {
protected:
    // The DOS calls are given names that end in a NUL, as DOS itself expects them, so the NUL is
    // added as a real character of the string.
    std::string Z(const std::string& name) { return name + '\0'; }
};

using DosFile = InTempDir;

TEST_F(DosFile, CreateTruncatesAndOpensForWriting) {
    testutil::WriteFile(dir_ / "A.DAT", "old contents");
    FileHandle h = 0;
    // Starts at a value that success never gives, so the 0 below proves that DosCreate set it.
    DosErrorCode e = -1;
    DosCreate(Z("A.DAT"), h, e);
    ASSERT_EQ(e, 0);
    // DOS keeps handles 0 to 4 for its standard devices, so a file's handle starts at 5.
    EXPECT_GE(h, 5);
    // Checked before the first write, so it is the create itself that must have emptied the file.
    EXPECT_EQ(testutil::FileSize(dir_ / "A.DAT"), 0);
    DosWriteString(h, "abc", e);
    EXPECT_EQ(e, 0);
    DosClose(h, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(testutil::ReadFile(dir_ / "A.DAT"), "abc");
}

TEST_F(DosFile, OpenAndCreateErrorCodes) {
    testutil::WriteFile(dir_ / "RO.DAT", "x");
    // The mode still allows reading, so code 5 for the plain open shows that DosOpen asks for more
    // than read access.
    chmod((dir_ / "RO.DAT").c_str(), 0444);
    mkdir((dir_ / "SUB").c_str(), 0755);
    struct Case {
        const char* name;
        bool create;
        DosErrorCode code;
    } cases[] = {
        {"MISSING.DAT", false, 2},
        {"NODIR\\X.DAT", false, 3},
        {"NODIR\\X.DAT", true, 3},
        {"RO.DAT", false, 5},
        {"RO.DAT", true, 5},
        {"SUB", true, 5},
        {"SUB", false, 5},
    };
    for (const Case& c : cases) {
        // A marker value: a failed call must set the handle to 0, which later calls refuse with
        // code 6, and not leave an old number in it.
        FileHandle h = 99;
        DosErrorCode e = 0;
        if (c.create) {
            DosCreate(Z(c.name), h, e);
        } else {
            DosOpen(Z(c.name), h, e);
        }
        EXPECT_EQ(e, c.code) << c.name << (c.create ? " create" : " open");
        EXPECT_EQ(h, 0) << c.name;
    }
    // The refused create must not have truncated the file on its way to the error.
    EXPECT_EQ(testutil::ReadFile(dir_ / "RO.DAT"), "x");
}

TEST_F(DosFile, NamesAreFoundWithoutRegardToCase) {
    mkdir((dir_ / "Data").c_str(), 0755);
    testutil::WriteFile(dir_ / "Data/gen.txt", "g");
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen(Z("DATA\\GEN.TXT"), h, e);
    ASSERT_EQ(e, 0);
    DosClose(h, e);
    // Full DOS names: drive C: is the host's root.
    std::string full = "C:" + dir_.path() + "/DATA/GEN.TXT";
    // Only the separators change: /tmp/x/DATA/GEN.TXT behind the drive becomes
    // C:\tmp\x\DATA\GEN.TXT. The scratch folder's own path keeps its case.
    for (char& c : full) {
        if (c == '/') c = '\\';
    }
    DosOpen(Z(full), h, e);
    EXPECT_EQ(e, 0);
    DosClose(h, e);
}

// A name is tried as written first and looked up only when it is not
// there: either way the file found, and the name a search gives, are those
// of the lookup without regard to case.
TEST_F(DosFile, NamesAsWrittenAndLookedUpFindTheSameFile) {
    mkdir((dir_ / "Data").c_str(), 0755);
    // Two names that differ only in case, with different contents, so the line read tells which
    // file was opened. This needs a host file system that keeps such names apart.
    testutil::WriteFile(dir_ / "Data/GEN.TXT", "upper");
    testutil::WriteFile(dir_ / "Data/gen.txt", "lower");
    testutil::WriteFile(dir_ / "Data/exo.txt", "exodus");
    std::string full = "C:" + dir_.path() + "/DATA/";
    for (char& c : full) {
        if (c == '/') c = '\\';
    }
    struct Case {
        std::string name;
        const char* text;   // what OpenText reads
        const char* found;  // the name in the find record
    } cases[] = {
        {"DATA\\GEN.TXT", "upper", "GEN.TXT"},
        {"Data\\gen.txt", "lower", "gen.txt"},
        {"data\\Gen.Txt", "upper", "GEN.TXT"},  // the first in byte order
        {"DATA\\EXO.TXT", "exodus", "exo.txt"},
        {full + "exo.TXT", "exodus", "exo.txt"},
        {"C:DATA\\\\EXO.TXT", "exodus", "exo.txt"},
    };
    for (const Case& c : cases) {
        TextFile f;
        ASSERT_EQ(OpenText(Z(c.name), f), 0) << c.name;
        std::string_view line;
        ReadTextLine(f, line);
        EXPECT_EQ(line, c.text) << c.name;
        CloseText(f);
        // The name found starts at byte 30 of the record and ends with a NUL, which is why it can
        // be compared as a C string below.
        std::string rec(45, ' ');
        int16_t status = -1;
        DosFindFile(1, Z(c.name), 0, rec, status);
        ASSERT_EQ(status, 0) << c.name;
        EXPECT_STREQ(rec.c_str() + 30, c.found) << c.name;
    }
    TextFile f;
    // A missing file in a folder that is found by lookup gives 2, and a missing folder gives 3.
    EXPECT_EQ(OpenText(Z("DATA\\LEV.TXT"), f), 2);
    EXPECT_EQ(OpenText(Z("NODIR\\LEV.TXT"), f), 3);
}

// A run holds its current directory; the next run, and every name looked up
// after the run, see the directory as it is then.
TEST_F(DosFile, CurrentDirectoryIsHeldForARunOnly) {
    testutil::TempDir other;
    testutil::WriteFile(dir_ / "A.TXT", "here");
    testutil::WriteFile(other / "A.TXT", "there");
    // Opens by a relative name, so the text returned shows which directory the lookup used. A
    // failed open returns a text that no case expects, and the unopened file is not read.
    auto firstLine = [] {
        TextFile f;
        if (OpenText("A.TXT", f) != 0) return std::string("(none)");
        std::string_view line;
        ReadTextLine(f, line);
        std::string text(line);
        CloseText(f);
        return text;
    };
    // The set has no output files; it is here for its Begin and End, which bound the run.
    auto run = std::make_unique<DosOutputSet>(std::vector<std::string>{});
    ASSERT_TRUE(run->Begin());
    EXPECT_EQ(firstLine(), "here");
    // The first two characters are the drive, C:, which the host's path lacks.
    EXPECT_EQ(hostpath::CurrentDirAsDos().substr(2), [&] {
        std::string dos = dir_.path();
        for (char& c : dos) {
            if (c == '/') c = '\\';
        }
        return dos;
    }());
    EXPECT_TRUE(run->Replace());
    EXPECT_EQ(run->End(), 0);
    // Changed after End, between two runs, so the next lookup must not use the directory held by
    // the first run.
    ASSERT_EQ(chdir(other.path().c_str()), 0);
    EXPECT_EQ(firstLine(), "there");
    // The new set is constructed before the assignment destroys the old one, but its Begin comes
    // after that.
    run = std::make_unique<DosOutputSet>(std::vector<std::string>{});
    ASSERT_TRUE(run->Begin());
    EXPECT_EQ(firstLine(), "there");
    EXPECT_TRUE(run->Replace());
    EXPECT_EQ(run->End(), 0);
}

TEST_F(DosFile, SeekEndCountsBufferedBytes) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate(Z("S.DAT"), h, e);
    // Neither word starts at zero, so the zeros expected for an empty file must have been written
    // by the call.
    int16_t low = -7, high = -7;
    DosSeekEnd(h, low, high, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    DosWriteString(h, "abc", e);
    DosSeekEnd(h, low, high, e);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 0);
    // The length is now 3 + 65536 + 7 = 65546, which is 1 * 65536 + 10: high word 1, low word 10.
    DosWriteString(h, std::string(65536 + 7, 'x'), e);
    DosSeekEnd(h, low, high, e);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 1);
    // A block write lands after the buffered bytes.
    std::vector<uint8_t> block(8, 0x41);
    int16_t count = 1;
    // The last argument points at the last element, not past it. With both pointers the same there
    // is room for exactly one element of 8 bytes, and the length grows to 65554, low word 18.
    DosWriteBlock(8, count, h, block.data(), block.data());
    EXPECT_EQ(count, 1);
    DosSeekEnd(h, low, high, e);
    EXPECT_EQ(low, 18);
    DosClose(h, e);
    EXPECT_EQ(testutil::FileSize(dir_ / "S.DAT"), 65536 + 18);
}

TEST_F(DosFile, SeekEndOnBadHandleKeepsWords) {
    int16_t low = 11, high = 22;
    DosErrorCode e = 0;
    DosSeekEnd(0, low, high, e);
    EXPECT_EQ(e, 6);
    EXPECT_EQ(low, 11);
    EXPECT_EQ(high, 22);
}

// The seam's table as it was when the guard was made, back at its end.
class SeamGuard {
public:
    // The whole table is copied, so a test may replace any of its calls and have them all back
    // when the scope ends, even when an ASSERT leaves the test early.
    SeamGuard() : saved_(sys::calls) {}
    ~SeamGuard() { sys::calls = saved_; }

private:
    sys::Calls saved_;
};

// A seek that fails is a failure, not a length: the words keep their values.
TEST_F(DosFile, SeekEndThatFailsKeepsWords) {
    testutil::WriteFile(dir_ / "L.DAT", "hello");
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen(Z("L.DAT"), h, e);
    ASSERT_EQ(e, 0);
    {
        SeamGuard guard;
        sys::calls.lseek = [](int, off_t, int) -> off_t {
            errno = EIO;
            return -1;
        };
        int16_t low = 11, high = 22;
        e = 0;
        DosSeekEnd(h, low, high, e);
        EXPECT_NE(e, 0);
        EXPECT_EQ(low, 11);
        EXPECT_EQ(high, 22);
    }
    // The same handle must work again once the real call is back: the failed seek has not spoiled
    // it.
    int16_t low = 0, high = 0;
    DosSeekEnd(h, low, high, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(low, 5);
    DosClose(h, e);
}

// Text still buffered when a block write comes must reach the file before
// the block; when it cannot, the block is not written after the gap and the
// block reports the failure.
TEST_F(DosFile, BufferedTextThatCannotBeWrittenFailsTheBlock) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate(Z("G.DAT"), h, e);
    ASSERT_EQ(e, 0);
    DosWriteString(h, "buffered", e);
    ASSERT_EQ(e, 0);
    std::vector<uint8_t> block(8, 0x42);
    int16_t count = 1;
    {
        SeamGuard guard;
        // Static, so that the lambda can count without capturing it. It is set to 0 by hand
        // because a static keeps its value when the test is repeated in one process.
        static int writes;
        writes = 0;
        sys::calls.write = [](int fd, const void* b, size_t n) -> ssize_t {
            // Only the first write fails, the one for the buffered text. Later writes reach the
            // host, so a block written in spite of the failure would show in the file's size.
            if (++writes == 1) {
                errno = EIO;
                return -1;
            }
            return sys::Host().write(fd, b, n);
        };
        DosWriteBlock(8, count, h, block.data(), block.data());
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DosBlockError(), 29);
    DosErrorCode code = 0;
    EXPECT_EQ(DosErrorText(code), "Write fault");
    DosClose(h, e);
    // The host's write works again at the close, so a size of 0 proves two things: the block was
    // held back, and the lost text was not written late.
    EXPECT_EQ(testutil::FileSize(dir_ / "G.DAT"), 0);
}

TEST_F(DosFile, WriteBlockCounts) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate(Z("B.DAT"), h, e);
    std::vector<uint8_t> array(8 * 1001, 0x55);  // elements 0 to 1000
    // The calls below start at element 1 and last is the start of element 1000, which leaves 1000
    // elements. A count of 1200 is therefore cut to 1000, or 8000 bytes.
    const uint8_t* last = &array[8 * 1000];
    struct Case {
        int16_t size, count, expect;
        size_t bytes;
    } cases[] = {
        {8, 3, 3, 24},
        {8, 1200, 1000, 8000},  // cut at the end of the array
        {0, 5, 0, 0},
        {8, 0, 0, 0},
    };
    int64_t total = 0;
    for (const Case& c : cases) {
        int16_t count = c.count;
        DosWriteBlock(c.size, count, h, &array[8], last);
        EXPECT_EQ(count, c.expect) << c.size << "x" << c.count;
        total += static_cast<int64_t>(c.bytes);
        int16_t low = 0, high = 0;
        DosSeekEnd(h, low, high, e);
        // The low word is an unsigned half carried in a signed type; without the cast, 32768 and
        // above would count as negative.
        EXPECT_EQ(static_cast<uint16_t>(low) + 65536 * high, total);
    }
    DosClose(h, e);
    int16_t count = 3;
    DosWriteBlock(8, count, h, &array[8], last);  // h is closed now
    EXPECT_EQ(count, 0);
    count = 3;
    DosWriteBlock(8, count, 0, &array[8], last);
    EXPECT_EQ(count, 0);
}

TEST_F(DosFile, ReadBlockDropsStrayBytes) {
    // The file has 32043 bytes. The first read takes 4000 elements (32000 bytes), the second takes
    // 5 (40 bytes) and drops the 3 bytes left over, and the third finds nothing.
    testutil::WriteFile(dir_ / "R.IDX", std::string(8 * 4000 + 8 * 5 + 3, 'r'));
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen(Z("R.IDX"), h, e);
    ASSERT_EQ(e, 0);
    std::vector<uint8_t> buf(8 * 4001);
    const uint8_t* last = &buf[8 * 4000];
    std::vector<int16_t> got;
    for (int i = 0; i < 3; ++i) {
        int16_t count = 4000;
        DosReadBlock(8, count, h, &buf[8], last);
        got.push_back(count);
    }
    EXPECT_EQ(got, (std::vector<int16_t>{4000, 5, 0}));
    DosClose(h, e);
}

TEST_F(DosFile, ReadStringAtEnd) {
    testutil::WriteFile(dir_ / "T.TXT", "hello");
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen(Z("T.TXT"), h, e);
    // The string's size is the most that one call reads, so the five bytes come as 3 and then 2.
    // The end of the file is a count of 0 with error 0, not a failure.
    std::string buf(3, '\0');
    int16_t n = -1;
    DosReadString(h, buf, n, e);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(buf, "hel");
    DosReadString(h, buf, n, e);
    EXPECT_EQ(n, 2);
    DosReadString(h, buf, n, e);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(e, 0);
    DosClose(h, e);
}

TEST_F(DosFile, ClosedHandleTouchesNothing) {
    DosErrorCode e = 0;
    // On the host, 0 and 1 are open descriptors. The calls must refuse them as DOS handles with
    // code 6 and not pass them on.
    DosWriteString(0, "must not reach the console", e);
    EXPECT_EQ(e, 6);
    DosClose(0, e);
    EXPECT_EQ(e, 6);
    DosWriteString(1, "nor standard output", e);
    EXPECT_EQ(e, 6);
}

TEST_F(DosFile, WriteToFullDiskIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts an open and fails each write for lack of space; the link gives it a name
    // in the current directory.
    ASSERT_EQ(symlink("/dev/full", (dir_ / "FULL.DAT").c_str()), 0);
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate(Z("FULL.DAT"), h, e);
    ASSERT_EQ(e, 0);
    DosWriteString(h, "buffered", e);
    // The string was only buffered, so the full disk shows here. A caller that ignores the code
    // from DosClose would miss the loss.
    DosClose(h, e);
    EXPECT_EQ(e, 29);
    DosCreate(Z("FULL.DAT"), h, e);
    std::vector<uint8_t> block(16, 1);
    int16_t count = 2;
    DosWriteBlock(8, count, h, block.data(), &block[8]);
    EXPECT_EQ(count, 0);
    DosErrorCode code = 0;
    EXPECT_EQ(DosErrorText(code), "Write fault");
    EXPECT_EQ(code, 29);
    DosClose(h, e);
}

TEST_F(DosFile, HandleIsNeverZeroWithStdinClosed) {
    int saved = dup(0);
    // The host gives out the lowest free descriptor, so the next open could get 0, the number that
    // stands for no file.
    close(0);
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosCreate(Z("C.DAT"), h, e);
    // EXPECT and not ASSERT, since an early return would skip the dup2 that gives the process its
    // standard input back.
    EXPECT_EQ(e, 0);
    EXPECT_NE(h, 0);
    DosWriteString(h, "data", e);
    DosClose(h, e);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(testutil::ReadFile(dir_ / "C.DAT"), "data");
}

TEST_F(DosFile, FindFileFirstAndNext) {
    testutil::WriteFile(dir_ / "GEN.TXT", "");
    testutil::WriteFile(dir_ / "exo.txt", "");
    mkdir((dir_ / "DIR.TXT").c_str(), 0755);
    std::string rec(45, ' ');
    int16_t status = 7;
    DosFindFile(1, Z("NOPE.TXT"), 0, rec, status);
    EXPECT_EQ(status, -1);
    DosFindFile(1, Z("gen.txt"), 0, rec, status);
    EXPECT_EQ(status, 0);
    DosFindFile(1, Z("DIR.TXT"), 0, rec, status);
    EXPECT_EQ(status, -1) << "a directory is not an ordinary file";
    DosFindFile(1, Z("*.TXT"), 0, rec, status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> names{std::string(rec.c_str() + 30)};
    for (;;) {
        // Function 2 continues the search that function 1 began, and a nonzero status ends it.
        DosFindFile(2, Z(""), 0, rec, status);
        if (status != 0) break;
        names.push_back(std::string(rec.c_str() + 30));
    }
    // Upper case sorts before lower case in byte order. DIR.TXT fits the pattern too but is left
    // out as a directory.
    EXPECT_EQ(names, (std::vector<std::string>{"GEN.TXT", "exo.txt"}));
    // One byte too small: a DOS name of up to 12 characters and its NUL, starting at byte 30, need
    // 43 bytes. The call must fail and leave the buffer alone.
    std::string small(42, ' ');
    DosFindFile(1, Z("GEN.TXT"), 0, small, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(small, std::string(42, ' '));
}

TEST_F(DosFile, CurrentDir) {
    std::string expect = "C:";
    for (char c : dir_.path()) expect += (c == '/') ? '\\' : c;
    std::string buf(70, ' ');
    DosCurrentDir(buf);
    EXPECT_EQ(buf.substr(0, expect.size()), expect);
    // What the name does not fill stays blank, so the last nonblank character marks its end.
    EXPECT_EQ(buf.find_last_not_of(' ') + 1, expect.size());
    std::string small(19, '#');
    DosCurrentDir(small);
    EXPECT_EQ(small, std::string(19, '#'));
}

TEST_F(DosFile, DeepDirectoryIsNotCut) {
    std::string rel;
    // The twelve names with their slashes come to 338 characters, well over the 70 of the buffer
    // below, so DosCurrentDir has to enlarge it.
    for (int i = 0; i < 12; ++i) {
        rel += "/a_rather_long_folder_name_" + std::to_string(i);
        ASSERT_EQ(mkdir((dir_.path() + rel).c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir((dir_.path() + rel).c_str()), 0);
    std::string buf(70, ' ');
    DosCurrentDir(buf);
    std::string trimmed = buf.substr(0, buf.find_last_not_of(' ') + 1);
    EXPECT_GT(trimmed.size(), 300u);
    EXPECT_EQ(trimmed.substr(trimmed.rfind('\\') + 1), "a_rather_long_folder_name_11");
    FileHandle h = 0;
    DosErrorCode e = 0;
    // The name it gave must lead back to the same folder when used as a full DOS name.
    DosCreate(Z(trimmed + "\\DEEP.DAT"), h, e);
    EXPECT_EQ(e, 0);
    DosClose(h, e);
    EXPECT_TRUE(testutil::FileExists(dir_.path() + rel + "/DEEP.DAT"));
}

}  // namespace
