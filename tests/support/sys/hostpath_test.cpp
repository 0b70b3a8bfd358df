// Host paths: a name in a folder resolved once to the file it leads to.

#include "hostpath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "syscalls.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::WriteFile;

// The entry found without regard to case, the name as written first; the
// links of the chain followed to its end; where a new file would be made.
TEST(HostPath, ResolveFindsTheFileANameLeadsTo) {
    TempDir dir;
    TempDir other;
    const std::string d = dir.path();
    WriteFile(dir / "GEN.TXT", "upper");
    WriteFile(dir / "gen.txt", "lower");
    WriteFile(dir / "Exo.txt", "exodus");
    WriteFile(other / "far.cdx", "far");
    ASSERT_EQ(mkdir((dir / "Sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("Exo.txt", (dir / "ONE.LNK").c_str()), 0);
    ASSERT_EQ(symlink("ONE.LNK", (dir / "TWO.LNK").c_str()), 0);
    ASSERT_EQ(symlink((other / "far.cdx").c_str(), (dir / "FAR.LNK").c_str()), 0);
    ASSERT_EQ(symlink("gone.dat", (dir / "DANGLING.LNK").c_str()), 0);
    const struct Case {
        const char* name;
        std::string path;
        int err;
        bool regular;
    } cases[] = {
        {"GEN.TXT", d + "/GEN.TXT", 0, true},
        {"gen.txt", d + "/gen.txt", 0, true},
        {"Gen.Txt", d + "/GEN.TXT", 0, true},  // GEN.TXT sorts before gen.txt
        {"EXO.TXT", d + "/Exo.txt", 0, true},
        {"two.lnk", d + "/Exo.txt", 0, true},  // a chain of two links
        {"FAR.LNK", other / "far.cdx", 0, true},
        {"DANGLING.LNK", d + "/gone.dat", ENOENT, false},
        {"NEW.DAT", d + "/NEW.DAT", ENOENT, false},
        {"SUB", d + "/Sub", 0, false},
    };
    for (const Case& c : cases) {
        std::string path;
        struct stat st {};
        int err = hostpath::Resolve(d, c.name, path, st);
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
        if (err == 0) {
            EXPECT_EQ(S_ISREG(st.st_mode), c.regular) << c.name;
        }
    }
    EXPECT_EQ(hostpath::FollowLinks(dir / "TWO.LNK"), d + "/Exo.txt");
    EXPECT_EQ(hostpath::FollowLinks(dir / "DANGLING.LNK"), d + "/gone.dat");
}

// The calls a resolution makes, counted; `failing` makes every status fail.
int looks = 0;
bool failing = false;
int CountedLstat(const char* path, struct stat* st) {
    ++looks;
    if (failing) {
        errno = EIO;
        return -1;
    }
    return sys::Host().lstat(path, st);
}
int CountedStat(const char* path, struct stat* st) {
    ++looks;
    return sys::Host().stat(path, st);
}
DIR* CountedOpendir(const char* path) {
    ++looks;
    return sys::Host().opendir(path);
}

struct CountingLooks {
    explicit CountingLooks(bool fail) {
        looks = 0;
        failing = fail;
        sys::calls.lstat = CountedLstat;
        sys::calls.stat = CountedStat;
        sys::calls.opendir = CountedOpendir;
    }
    ~CountingLooks() { sys::calls = sys::Host(); }
};

// A name that exists as written is looked at once: one status, no read of
// its folder.
TEST(HostPath, ResolveLooksAtAnExistingNameOnce) {
    TempDir dir;
    WriteFile(dir / "KJV.CDX", "old");
    std::string path;
    struct stat st {};
    {
        CountingLooks counting(false);
        EXPECT_EQ(hostpath::Resolve(dir.path(), "KJV.CDX", path, st), 0);
        EXPECT_EQ(looks, 1);
    }
    EXPECT_EQ(st.st_size, 3);
}

// A status that cannot be had is the error, not a name to make.
TEST(HostPath, ResolveGivesTheErrorOfAFailedLook) {
    TempDir dir;
    std::string path;
    struct stat st {};
    CountingLooks counting(true);
    EXPECT_EQ(hostpath::Resolve(dir.path(), "KJV.CDX", path, st), EIO);
    EXPECT_EQ(path, dir / "KJV.CDX");
}

}  // namespace
