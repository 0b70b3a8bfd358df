// One run at a time in a folder, runs stopped by a signal or killed, runs
// that race, and what a replaced file keeps of the one it replaces:
// permission bits, group, links, devices, read-only files and folders.

#include <fcntl.h>
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dosermsg.h"
#include "fixtures.h"
#include "replace.h"
#include "syscalls.h"
#include "sysfault.h"
#include "testutil.h"

using fixtures::Files;
using fixtures::Fixture;
using testutil::Leftovers;
using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

std::string Real(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string Exe(const std::string& program) {
    if (program == "textgen") return TEXTGEN_EXE;
    if (program == "bookgen") return BOOKGEN_EXE;
    if (program == "chaptgen") return CHAPTGEN_EXE;
    return TOPICGEN_EXE;
}

const fixtures::Program& ProgramNamed(const std::string& name) {
    if (name == "textgen") return fixtures::Textgen();
    if (name == "bookgen") return fixtures::Bookgen();
    if (name == "chaptgen") return fixtures::Chaptgen();
    return fixtures::Topicgen();
}

// A program started in the background, its console in a file.
struct Started {
    pid_t pid = -1;
    std::string consolePath;

    // Wait for the end: the exit status, or 128 + the signal.
    int Wait() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Console() const { return ReadFile(consolePath); }
};

// The program run from `exe` when given (else from the build), as user
// `asUser` when it is not 0.
Started Start(const std::string& program, const std::string& dir, const TempDir& scratch, const std::string& tag,
              uid_t asUser = 0, const std::string& exe = "") {
    Started s;
    s.consolePath = scratch / ("console-" + tag);
    s.pid = fork();
    if (s.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(s.consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        // As a user starts it, whatever this test was started with.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        if (asUser != 0 && (setgid(asUser) != 0 || setuid(asUser) != 0)) _exit(125);
        std::string path = exe.empty() ? Exe(program) : exe;
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return s;
}

bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 2000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Every entry of a folder with its bytes (entries that are no regular file
// with an empty text): the whole of what a run could have touched.
Files Entries(const std::string& dir) {
    Files all = testutil::Snapshot(dir);
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) all.emplace(e->d_name, "");
        closedir(d);
    }
    return all;
}

// ---- one run at a time ------------------------------------------------------

class Locked : public ::testing::TestWithParam<const char*> {};

TEST_P(Locked, ASecondRunEndsAtOnceAndTouchesNothing) {
    Fixture f = fixtures::Small(ProgramNamed(GetParam()));
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    Files before = Entries(dir.path());
    RunResult r = testutil::Run(Exe(GetParam()), dir.path(), "", Stdin::DevNull);
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Another run is working in " + Real(dir.path()) + "; nothing was changed.\r\n");
    EXPECT_TRUE(Entries(dir.path()) == before);
}

INSTANTIATE_TEST_SUITE_P(Programs, Locked, ::testing::Values("textgen", "bookgen", "chaptgen", "topicgen"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// topicgen waiting for a topic list that is a pipe with no writer: the run
// has made its temporaries and holds the folder.
struct Waiting {
    Fixture f = fixtures::Small(fixtures::Topicgen());
    TempDir dir, scratch;
    Started run;

    Waiting() {
        fixtures::Restore(dir.path(), f, true);
        unlink((dir / "TOPICS.OUT").c_str());
        mkfifo((dir / "TOPICS.OUT").c_str(), 0644);
        run = Start("topicgen", dir.path(), scratch, "waiting");
    }
    bool Ready() {
        return WaitFor([&] { return Leftovers(dir.path()).size() == 2; });
    }
};

TEST(Lock, IsFreedWhenTheRunIsKilled) {
    Waiting w;
    ASSERT_TRUE(w.Ready()) << w.run.Console();
    kill(w.run.pid, SIGKILL);
    EXPECT_EQ(w.run.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(fixtures::Outputs(w.dir.path(), fixtures::Topicgen()) == w.f.before);
    // The next run is not blocked, and removes what the killed one left.
    unlink((w.dir / "TOPICS.OUT").c_str());
    WriteFile(w.dir / "TOPICS.OUT", w.f.inputs.at("TOPICS.OUT"));
    RunResult r = testutil::Run(TOPICGEN_EXE, w.dir.path(), "", Stdin::DevNull);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fixtures::Outputs(w.dir.path(), fixtures::Topicgen()) == w.f.after);
    EXPECT_EQ(Leftovers(w.dir.path()), std::vector<std::string>{});
}

TEST(Lock, AnyProgramIsRefusedWhileARunWorks) {
    Waiting w;
    ASSERT_TRUE(w.Ready()) << w.run.Console();
    Files before = Entries(w.dir.path());
    RunResult r = testutil::Run(CHAPTGEN_EXE, w.dir.path(), "", Stdin::DevNull);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Another run is working in " + Real(w.dir.path()) + "; nothing was changed.\r\n");
    EXPECT_TRUE(Entries(w.dir.path()) == before);
    kill(w.run.pid, SIGKILL);
    w.run.Wait();
}

// ---- stop signals -------------------------------------------------------------

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, RemovesTheTemporariesAndSaysSo) {
    int sig = GetParam();
    Waiting w;
    ASSERT_TRUE(w.Ready()) << w.run.Console();
    kill(w.run.pid, sig);
    EXPECT_EQ(w.run.Wait(), 128 + sig);
    EXPECT_TRUE(fixtures::Outputs(w.dir.path(), fixtures::Topicgen()) == w.f.before);
    EXPECT_EQ(Leftovers(w.dir.path()), std::vector<std::string>{});
    // What the run had printed, then the line of the stop.
    std::string name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_EQ(w.run.Console(),
              "Building KJV.TOP\r\n\r\nStopped by " + name + "; KJV.TOP and KJV.TDX are unchanged.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// ---- runs that race -----------------------------------------------------------

bool Refused(const std::string& console) { return console.find("Another run is working in ") == 0; }

TEST(Race, TwoTextgenRunsAtOnce) {
    Fixture f = fixtures::TextgenSample();
    TempDir dir, scratch;
    fixtures::Restore(dir.path(), f, true);
    for (int round = 0; round < 4; ++round) {
        fixtures::Restore(dir.path(), f);
        Started a = Start("textgen", dir.path(), scratch, "a");
        Started b = Start("textgen", dir.path(), scratch, "b");
        int sa = a.Wait(), sb = b.Wait();
        for (auto [status, console] : {std::pair{sa, a.Console()}, std::pair{sb, b.Console()}}) {
            EXPECT_TRUE(status == 0 || (status == 1 && Refused(console))) << status << "\n" << console;
        }
        EXPECT_TRUE(sa == 0 || sb == 0);
        EXPECT_TRUE(fixtures::Outputs(dir.path(), fixtures::Textgen()) == f.after) << "round " << round;
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

TEST(Race, ChaptgenStartedWhileTextgenRuns) {
    Fixture f = fixtures::TextgenSample();
    TempDir dir, scratch;
    // The chapter index of the earlier verse index and of the new one.
    Files oldCdx, newCdx;
    for (auto [idx, cdx] : {std::pair{&f.before, &oldCdx}, std::pair{&f.after, &newCdx}}) {
        TempDir build;
        WriteFile(build / "KJV.IDX", idx->at("KJV.IDX"));
        ASSERT_EQ(testutil::Run(CHAPTGEN_EXE, build.path(), "", Stdin::DevNull).status, 0);
        (*cdx)["KJV.CDX"] = ReadFile(build / "KJV.CDX");
    }
    ASSERT_NE(oldCdx, newCdx);
    fixtures::Restore(dir.path(), f, true);
    for (int delay : {0, 1, 2, 4, 6, 8, 10, 14}) {
        fixtures::Restore(dir.path(), f);
        WriteFile(dir / "KJV.CDX", oldCdx.at("KJV.CDX"));
        Started t = Start("textgen", dir.path(), scratch, "textgen");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        Started c = Start("chaptgen", dir.path(), scratch, "chaptgen");
        int st = t.Wait(), sc = c.Wait();
        std::string cdx = ReadFile(dir / "KJV.CDX");
        if (sc == 0) {
            EXPECT_TRUE(cdx == oldCdx.at("KJV.CDX") || cdx == newCdx.at("KJV.CDX")) << "delay " << delay;
        } else {
            EXPECT_TRUE(Refused(c.Console())) << c.Console();
            EXPECT_EQ(cdx, oldCdx.at("KJV.CDX"));
        }
        Files set = fixtures::Outputs(dir.path(), fixtures::Textgen());
        EXPECT_TRUE(st == 0 ? set == f.after : (Refused(t.Console()) && set == f.before)) << t.Console();
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

// ---- what a replaced file keeps -----------------------------------------------

struct ModeCase {
    const char* program;
    const char* file;
    mode_t mode;
};

class KeepsMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(KeepsMode, PermissionBitsAndGroup) {
    const ModeCase& c = GetParam();
    Fixture f = fixtures::Small(ProgramNamed(c.program));
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    std::string path = dir / c.file;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    // A group other than the user's own that the user may give a file.
    gid_t group = getegid();
    if (geteuid() == 0) {
        group = 4321;
    } else {
        gid_t groups[64];
        int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != getegid()) group = groups[i];
    }
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    RunResult r = testutil::Run(Exe(c.program), dir.path(), "", Stdin::DevNull);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.after);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_gid, group);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepsMode,
                         ::testing::Values(ModeCase{"bookgen", "KJV.BOO", 0640}, ModeCase{"chaptgen", "KJV.CDX", 0600},
                                           ModeCase{"topicgen", "KJV.TDX", 0664}, ModeCase{"textgen", "KJV.IDX", 0640}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.program) + "_" + std::to_string(info.param.mode);
                         });

TEST(NewFile, GetsTheUsualModeOfANewFile) {
    Fixture f = fixtures::Small(fixtures::Chaptgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    unlink((dir / "KJV.CDX").c_str());
    ASSERT_EQ(testutil::Run(CHAPTGEN_EXE, dir.path(), "", Stdin::DevNull).status, 0);
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((dir / "KJV.CDX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// An output that is a link stays a link; the file it points at is replaced,
// its temporary made beside it.
TEST(Links, TheTargetIsReplacedAndTheLinkStays) {
    Fixture f = fixtures::Small(fixtures::Chaptgen());
    TempDir dir, elsewhere;
    struct Case {
        std::string link;    // what the link holds
        std::string target;  // the file it leads to
        bool exists;
    } cases[] = {
        {"sub/real.cdx", dir / "sub/real.cdx", true},
        {elsewhere / "far.cdx", elsewhere / "far.cdx", true},
        {"hop", dir / "sub/real.cdx", true},  // a link to a link
        {elsewhere / "new.cdx", elsewhere / "new.cdx", false},
    };
    fixtures::Restore(dir.path(), f, true);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub/real.cdx", (dir / "hop").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        unlink((dir / "KJV.CDX").c_str());
        unlink(c.target.c_str());
        if (c.exists) WriteFile(c.target, f.before.at("KJV.CDX"));
        ASSERT_EQ(symlink(c.link.c_str(), (dir / "KJV.CDX").c_str()), 0);
        RunResult r = testutil::Run(CHAPTGEN_EXE, dir.path(), "", Stdin::DevNull);
        EXPECT_EQ(r.status, 0) << r.out;
        struct stat st;
        ASSERT_EQ(lstat((dir / "KJV.CDX").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(ReadFile(c.target), f.after.at("KJV.CDX"));
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(dir / "sub"), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(elsewhere.path()), std::vector<std::string>{});
    }
}

TEST(Devices, ADeviceIsWrittenInPlace) {
    Fixture f = fixtures::Small(fixtures::Chaptgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    unlink((dir / "KJV.CDX").c_str());
    ASSERT_EQ(symlink("/dev/null", (dir / "KJV.CDX").c_str()), 0);
    RunResult r = testutil::Run(CHAPTGEN_EXE, dir.path(), "", Stdin::DevNull);
    EXPECT_EQ(r.status, 0) << r.out;
    struct stat st;
    ASSERT_EQ(lstat((dir / "KJV.CDX").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// No temporary can be made in a folder the user may not write: a clear line,
// nothing changed. Root may write anywhere, so the run is made as nobody,
// from a copy of the program in the scratch folder: the build may lie where
// nobody cannot enter (a checkout inside a private folder).
TEST(ReadOnlyFolder, NoTemporaryCanBeMade) {
    uid_t user = geteuid() == 0 ? 65534 : 0;
    for (const char* program : {"chaptgen", "topicgen"}) {
        SCOPED_TRACE(program);
        Fixture f = fixtures::Small(ProgramNamed(program));
        TempDir dir, scratch;
        fixtures::Restore(dir.path(), f, true);
        chmod(scratch.path().c_str(), 0777);
        const std::string exe = scratch / program;
        WriteFile(exe, ReadFile(Exe(program)));
        ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
        for (const auto& [name, bytes] : testutil::Snapshot(dir.path())) chmod((dir / name).c_str(), 0644);
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        Files before = Entries(dir.path());
        Started s = Start(program, dir.path(), scratch, "ro", user, exe);
        int status = s.Wait();
        chmod(dir.path().c_str(), 0700);
        ASSERT_NE(status, 125) << "cannot run as another user";
        ASSERT_NE(status, 127) << "user " << user << " cannot start " << exe;
        EXPECT_EQ(status, 1) << s.Console();
        std::vector<std::string> lines = Lines(s.Console());
        ASSERT_GE(lines.size(), 2u) << s.Console();
        EXPECT_EQ(lines[1], "Error creating file: Access denied");
        const std::string names = std::string(program) == "chaptgen" ? "KJV.CDX is unchanged." : "KJV.TOP and KJV.TDX are unchanged.";
        const std::string first = std::string(program) == "chaptgen" ? "KJV.CDX" : "KJV.TOP";
        EXPECT_EQ(lines.back(), first + " could not be created; " + names);
        EXPECT_TRUE(Entries(dir.path()) == before);
    }
}

// ---- what earlier runs left ---------------------------------------------------

TEST(Leftovers, TemporariesOfEndedRunsAreRemoved) {
    Fixture f = fixtures::Small(fixtures::Chaptgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    for (const char* name : {"KJV.DAT.999999-1.tmp", "kjv.tdx.77-3.tmp", "KJV.PENDING.5-2.tmp", "notes.tmp",
                             "KJV.DAT.tmp", "KJV.CDX.x-1.tmp"})
        WriteFile(dir / name, "left");
    ASSERT_EQ(testutil::Run(CHAPTGEN_EXE, dir.path(), "", Stdin::DevNull).status, 0);
    EXPECT_EQ(Leftovers(dir.path()), (std::vector<std::string>{"KJV.CDX.x-1.tmp", "KJV.DAT.tmp", "notes.tmp"}));
}

TEST(Leftovers, ADamagedCommitRecordStopsEveryRun) {
    Fixture f = fixtures::Small(fixtures::Chaptgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    WriteFile(dir / "KJV.PENDING", "KJV PENDING 1\n1\n3:a.b\n");
    Files before = Entries(dir.path());
    RunResult r = testutil::Run(CHAPTGEN_EXE, dir.path(), "", Stdin::DevNull);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "KJV.PENDING in " + Real(dir.path()) + " is damaged; nothing was changed. Remove it to go on.\r\n");
    EXPECT_TRUE(Entries(dir.path()) == before);
}

// A temporary is always made new: never through a name that exists, a link
// to another file least of all.
TEST(Temporaries, AreNeverMadeThroughAnExistingName) {
    TempDir dir;
    std::string target = dir / "KJV.CDX";
    WriteFile(dir / "victim", "victim");
    std::string first;
    int err = 0;
    int fd = replace::CreateTemp(target, nullptr, first, err);
    ASSERT_GE(fd, 0);
    close(fd);
    // The names the next temporaries would take.
    size_t dash = first.rfind('-');
    long n = std::atol(first.c_str() + dash + 1);
    for (long k = n + 1; k <= n + 3; ++k) {
        std::string next = first.substr(0, dash + 1) + std::to_string(k) + ".tmp";
        ASSERT_EQ(symlink((dir / "victim").c_str(), next.c_str()), 0);
    }
    std::string temp;
    fd = replace::CreateTemp(target, nullptr, temp, err);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    struct stat st;
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "victim"), "victim");
}

// ---- faults of the disk, through the system-call seam -------------------------

struct DiskCase {
    const char* program;
    const char* file;
};

class FullDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, EveryWriteOfOneFileFails) {
    const DiskCase& c = GetParam();
    Fixture f = fixtures::Small(ProgramNamed(c.program));
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    std::string file = c.file;
    sysfault::Outcome o = sysfault::RunInChild(dir.path(), f.program->run,
                                               [file] { sysfault::FailWritesTo(file, ENOSPC); });
    EXPECT_EQ(o.status, 1) << o.console;
    std::vector<std::string> lines = Lines(o.console);
    int reports = 0;
    for (const std::string& line : lines) reports += line == "Error writing file " + file + ": Write fault";
    EXPECT_EQ(reports, 1) << o.console;
    ASSERT_GE(lines.size(), 2u) << o.console;
    EXPECT_EQ(lines[lines.size() - 2], "All Done.");
    EXPECT_EQ(lines.back().rfind(file + " could not be written; ", 0), 0u) << lines.back();
    EXPECT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.before);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Values(DiskCase{"textgen", "KJV.DAT"}, DiskCase{"textgen", "KJV.IDX"},
                                           DiskCase{"textgen", "KJV.BOO"}, DiskCase{"bookgen", "KJV.BOO"},
                                           DiskCase{"chaptgen", "KJV.CDX"}, DiskCase{"topicgen", "KJV.TOP"},
                                           DiskCase{"topicgen", "KJV.TDX"}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                             std::string name = std::string(info.param.program) + "_" + info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// A book file that the directory search finds but whose open fails as if it
// had vanished in between.
TEST(VanishingBookFile, FoundButNotOpenedEndsTheRun) {
    Fixture f = fixtures::Small(fixtures::Textgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    sysfault::Outcome o = sysfault::RunInChild(dir.path(), f.program->run,
                                               [] { sysfault::FailOpensOf("EXO.TXT", ENOENT); });
    EXPECT_EQ(o.status, 1) << o.console;
    std::vector<std::string> lines = Lines(o.console);
    ASSERT_GE(lines.size(), 2u);
    std::string dos = "C:";
    for (char ch : Real(dir.path())) dos += ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lines[lines.size() - 2], "Unable to open " + dos + "\\EXO.TXT: File not found; aborting program.");
    EXPECT_EQ(lines.back(), "KJV.DAT, KJV.IDX and KJV.BOO are unchanged.");
    EXPECT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.before);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// ---- runs in two folders that a link joins -----------------------------------

// The last part of the path an open descriptor names.
std::string NameOf(int fd) {
    char buf[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

bool IsTempOf(const std::string& name, const std::string& file) {
    return name.rfind(file + ".", 0) == 0 && name.ends_with(".tmp");
}

// What a write hook of the run in the child does once, at the first write
// to a temporary of `file`.
struct WriteHook {
    std::string file;
    std::function<void()> action;
    bool done = false;
};
WriteHook writeHook;

ssize_t HookedWrite(int fd, const void* bytes, size_t n) {
    if (!writeHook.done && IsTempOf(NameOf(fd), writeHook.file)) {
        writeHook.done = true;
        writeHook.action();
    }
    return sys::Host().write(fd, bytes, n);
}

void HookFirstWrite(const std::string& file, std::function<void()> action) {
    writeHook = {file, std::move(action)};
    sys::calls.write = HookedWrite;
}

// KJV.DAT a link into folder Y; while textgen writes its temporary there,
// chaptgen runs in Y (it holds Y's lock and tidies Y). The live temporary
// stays, and textgen puts the whole new set in place.
TEST(Links, ARunInTheFolderALinkLeadsToKeepsTheLiveTemporary) {
    Fixture f = fixtures::Small(fixtures::Textgen());
    TempDir dir, y, scratch;
    fixtures::Restore(dir.path(), f, true);
    unlink((dir / "KJV.DAT").c_str());
    WriteFile(y / "KJV.DAT", f.before.at("KJV.DAT"));
    WriteFile(y / "KJV.IDX", f.before.at("KJV.IDX"));
    ASSERT_EQ(symlink((y / "KJV.DAT").c_str(), (dir / "KJV.DAT").c_str()), 0);
    std::string statusPath = scratch / "chaptgen-status";
    sysfault::Outcome o = sysfault::RunInChild(dir.path(), f.program->run, [&] {
        HookFirstWrite("KJV.DAT", [&] {
            Started c = Start("chaptgen", y.path(), scratch, "chaptgen");
            WriteFile(statusPath, std::to_string(c.Wait()));
        });
    });
    EXPECT_EQ(ReadFile(statusPath), "0") << ReadFile(scratch / "console-chaptgen");
    EXPECT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(Lines(o.console).back(), "All Done.");
    struct stat st;
    ASSERT_EQ(lstat((dir / "KJV.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(fixtures::Outputs(dir.path(), fixtures::Textgen()) == f.after);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(y.path()), std::vector<std::string>{});
}

// A temporary that is gone when its run commits is a failure, never taken
// for one already renamed: nothing is replaced.
TEST(Temporaries, OneGoneAtTheCommitFailsTheRun) {
    Fixture f = fixtures::Small(fixtures::Textgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    std::string folder = dir.path();
    sysfault::Outcome o = sysfault::RunInChild(folder, f.program->run, [folder] {
        HookFirstWrite("KJV.IDX", [folder] {
            for (const std::string& name : Leftovers(folder)) {
                if (IsTempOf(name, "KJV.DAT")) unlink((folder + "/" + name).c_str());
            }
        });
    });
    EXPECT_EQ(o.status, 1) << o.console;
    std::vector<std::string> lines = Lines(o.console);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error replacing file KJV.DAT: File not found"), 1) << o.console;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "KJV.DAT could not be replaced; KJV.DAT, KJV.IDX and KJV.BOO are unchanged.");
    EXPECT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.before);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// ---- limits and folder syncs ---------------------------------------------------

// A file-size limit (ulimit -f) below KJV.DAT's size: the write beyond it
// fails as on a full disk, and the run ends in its usual way.
TEST(FileSizeLimit, AWriteBeyondItIsAWriteFault) {
    Fixture f = fixtures::TextgenSample();
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    sysfault::Outcome o = sysfault::RunInChild(dir.path(), f.program->run, [] {
        struct rlimit limit = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(o.status, 1) << o.console.substr(0, 2000);
    std::vector<std::string> lines = Lines(o.console);
    int reports = 0;
    for (const std::string& line : lines) reports += line == "Error writing file KJV.DAT: Write fault";
    EXPECT_EQ(reports, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "KJV.DAT could not be written; KJV.DAT, KJV.IDX and KJV.BOO are unchanged.");
    EXPECT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.before);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

int FailFolderSyncs(int fd) {
    struct stat st;
    if (sys::Host().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return sys::Host().fsync(fd);
}

// A folder whose sync keeps failing is named as the folder. Before a commit
// (a set of several) nothing is replaced; after the one rename of a set of
// one the new file is in place. Either way the status is 1.
TEST(FolderSync, AFailingOneNamesTheFolder) {
    struct Case {
        const fixtures::Program& program;
        bool replaced;
    } cases[] = {{fixtures::Textgen(), false}, {fixtures::Topicgen(), false}, {fixtures::Chaptgen(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name);
        Fixture f = fixtures::Small(c.program);
        TempDir dir;
        fixtures::Restore(dir.path(), f, true);
        sysfault::Outcome o = sysfault::RunInChild(dir.path(), f.program->run, [] { sys::calls.fsync = FailFolderSyncs; });
        EXPECT_EQ(o.status, 1) << o.console;
        std::vector<std::string> lines = Lines(o.console);
        std::string line = "Error syncing folder " + Real(dir.path()) + ": Write fault";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << o.console;
        for (const std::string& l : lines) EXPECT_EQ(l.rfind("Error writing file", 0), std::string::npos) << l;
        EXPECT_TRUE(fixtures::Outputs(dir.path(), c.program) == (c.replaced ? f.after : f.before));
        if (!c.replaced) {
            EXPECT_EQ(lines.back(), replace::ListOfNames(c.program.outputs) + " are unchanged.");
        }
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
