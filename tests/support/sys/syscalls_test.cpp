// The calls on files and folders reach the host through the seam: an entry
// made to fail is a failure the service sees.
#include "syscalls.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <string>

#include "datafile.h"
#include "dosfile.h"
#include "dosnames.h"
#include "testutil.h"
#include "textfile.h"

namespace {

// Calls counted by the stubs below.
int calls;

// Lets a test replace single entries of sys::calls and puts the whole table back afterwards, so no
// stub reaches the next test. The base class is set up first and torn down last, with the saved
// calls already back in place.
class Seam : public testutil::InTempDir {
protected:
    void SetUp() override {
        testutil::InTempDir::SetUp();
        saved_ = sys::calls;
        calls = 0;
        hostpath::ResetLookups();
    }
    void TearDown() override {
        sys::calls = saved_;
        hostpath::ResetLookups();
        testutil::InTempDir::TearDown();
    }
    sys::Calls saved_;
};

TEST_F(Seam, TheCurrentDirectory) {
    // The stubs capture nothing, so they count in the file's own `calls`.
    sys::calls.getcwd = [](char*, size_t) -> char* {
        ++calls;
        errno = ENOENT;
        return nullptr;
    };
    EXPECT_EQ(hostpath::CurrentDirAsDos(), "");
    // The marks show that a failed call leaves the caller's buffer as it was. The count of 2 is
    // one getcwd for each of the two functions, with no second try.
    std::string buffer(70, '#');
    DosCurrentDir(buffer);
    EXPECT_EQ(buffer, std::string(70, '#'));
    EXPECT_EQ(calls, 2);
}

// A directory that cannot be read holds no match.
TEST_F(Seam, DirectoryReads) {
    testutil::WriteFile(dir_ / "GEN.TXT", "");
    sys::calls.readdir = [](DIR*) -> struct dirent* {
        ++calls;
        errno = EIO;
        return nullptr;
    };
    sys::calls.closedir = [](DIR* d) {
        // Adding 100 keeps closes apart from reads in one counter. The folder is still closed by
        // the host, so the stream isn't leaked.
        calls += 100;
        return sys::Host().closedir(d);
    };
    EXPECT_EQ(hostpath::FindEntry(dir_.path(), "gen.txt"), "");
    EXPECT_EQ(hostpath::FindEntry(dir_.path(), "GEN.TXT"), "GEN.TXT");  // as written: no read
    std::string record(45, ' ');
    // Starts at 0 so that the -1 expected below must come from the call.
    int16_t status = 0;
    DosFindFile(1, std::string("*.TXT") + '\0', 0, record, status);
    EXPECT_EQ(status, -1);
    // Two searches read the folder, each with one failed read and one close: 2 * (1 + 100) = 202.
    // A missing close would give 102, and a read for the name as written would add to the sum.
    EXPECT_EQ(calls, 202);
}

// The reading library opens and maps through the seam; a file that cannot
// be mapped is read, one that cannot be opened says so.
TEST_F(Seam, TheReadingLibrarysOpenAndMap) {
    testutil::WriteFile(dir_ / "KJV.BOO", "bytes");
    sys::calls.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
        ++calls;
        errno = ENODEV;
        return MAP_FAILED;
    };
    {
        // The inner blocks end the life of each DataFile before the count is checked, so an
        // unmapping done by its destructor is included.
        DataFile f = DataFile::Open(dir_.path(), "KJV.BOO");
        EXPECT_EQ(f.error(), "");
        EXPECT_EQ(f.bytes(), "bytes");
    }
    EXPECT_EQ(calls, 1);
    // Brings back the host's mmap but leaves the counter at 1. The one munmap of the next block
    // then makes it 2.
    sys::calls = saved_;
    sys::calls.munmap = [](void* a, size_t n) {
        ++calls;
        return sys::Host().munmap(a, n);
    };
    {
        DataFile f = DataFile::Open(dir_.path(), "KJV.BOO");
        EXPECT_EQ(f.bytes(), "bytes");
    }
    EXPECT_EQ(calls, 2);
    // Copied: read, never mapped, and unchanged by a later write to the file.
    sys::calls.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
        // The munmap stub is still in place, so the unchanged 2 below means that the copied file
        // was neither mapped nor unmapped; one attempt to map would give at least 102.
        calls += 100;
        return MAP_FAILED;
    };
    {
        DataFile f = DataFile::Open(dir_.path(), "KJV.BOO", Load::Copied);
        testutil::WriteFile(dir_ / "KJV.BOO", "other");
        EXPECT_EQ(f.bytes(), "bytes");
    }
    EXPECT_EQ(calls, 2);
    sys::calls.open = [](const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    DataFile f = DataFile::Open(dir_.path(), "KJV.BOO");
    // A file that is there but refuses to open counts as present and carries an error, with no
    // bytes to read.
    EXPECT_TRUE(f.present());
    EXPECT_NE(f.error(), "");
    EXPECT_EQ(f.size(), 0u);
}

// A read interrupted by a signal is tried again by every reader.
TEST_F(Seam, InterruptedReadsAreTriedAgain) {
    testutil::WriteFile(dir_ / "R.DAT", "12345678");
    sys::calls.read = [](int fd, void* b, size_t n) -> ssize_t {
        // Every odd call fails and every even one goes through, so a reader that gives up at the
        // first EINTR never gets a byte.
        if (++calls % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return sys::Host().read(fd, b, n);
    };
    const std::string name = std::string("R.DAT") + '\0';
    // Each row brings a different interface down to one form: the text read, or an empty or
    // incomplete one on failure, which can't match the eight digits.
    const struct Reader {
        const char* what;
        std::string (*read)(const std::string& name, const std::string& folder);
    } readers[] = {
        {"DosReadBlock",
         [](const std::string& name, const std::string&) {
             FileHandle h = 0;
             DosErrorCode e = 0;
             DosOpen(name, h, e);
             uint8_t buf[8] = {};
             int16_t count = 1;
             DosReadBlock(8, count, h, buf, buf);
             DosClose(h, e);
             return count == 1 ? std::string(reinterpret_cast<char*>(buf), 8) : std::string();
         }},
        {"DosReadString",
         [](const std::string& name, const std::string&) {
             FileHandle h = 0;
             DosErrorCode e = 0;
             DosOpen(name, h, e);
             std::string buf(8, ' ');
             int16_t got = 0;
             DosReadString(h, buf, got, e);
             DosClose(h, e);
             return e == 0 && got == 8 ? buf : std::string();
         }},
        {"ReadTextLine",
         [](const std::string& name, const std::string&) {
             TextFile f;
             if (OpenText(name, f) != 0) return std::string();
             std::string_view line;
             ReadTextLine(f, line);
             // Copied before the file is closed, because a string_view doesn't own its characters.
             std::string text(line);
             CloseText(f);
             return text;
         }},
        {"DataFile",
         [](const std::string&, const std::string& folder) {
             // Mapping must fail here, or the file would be had without any call to read. The row
             // is last, so this stub affects no other reader.
             sys::calls.mmap = [](void*, size_t, int, int, int, off_t) -> void* {
                 errno = ENODEV;
                 return MAP_FAILED;
             };
             return std::string(DataFile::Open(folder, "R.DAT").bytes());
         }},
    };
    for (const Reader& r : readers) {
        // Back to 0 so that each reader's first read is an odd one and is interrupted. At least
        // two calls are needed, and a reader that also looks for the end of the file makes more.
        calls = 0;
        EXPECT_EQ(r.read(name, dir_.path()), "12345678") << r.what;
        EXPECT_GE(calls, 2) << r.what;
    }
}

}  // namespace
