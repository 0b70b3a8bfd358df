// kjvbuild end to end: the database it builds against the four programs run
// by hand on the same folder, its lines and their whole console (-v), the
// stop at the first program that fails, and its command line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testutil.h"

using testutil::CopyFolder;
using testutil::FileExists;
using testutil::ReadFile;

using testutil::RunResult;
using testutil::Snapshot;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A folder of the sample's book files, with its topic list or without.
void Sample(const TempDir& dir, bool topics) {
    CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    // The topic list goes into the same folder as the book files. Left out, the folder has no
    // TOPICS.OUT, the case in which kjvbuild does not run topicgen.
    if (topics) CopyFolder(testutil::SamplesDir() + "/topics", dir.path());
}

// Starts in `/` unless told otherwise, so a build given -C has to reach its folder through that
// option and cannot find the book files by way of the current folder.
RunResult Build(const std::vector<std::string>& args, const std::string& cwd = "/") {
    return testutil::Run(KJVBUILD_EXE, cwd, "", Stdin::DevNull, args);
}

// Two folders get the same source files, one for the programs run singly and one for kjvbuild, and
// their snapshots must then agree. The second round covers a database that has no topic files.
TEST(Kjvbuild, TheSameFilesAsTheFourByHand) {
    for (bool topics : {true, false}) {
        SCOPED_TRACE(topics ? "with TOPICS.OUT" : "without TOPICS.OUT");
        TempDir byHand, built;
        Sample(byHand, topics);
        Sample(built, topics);
        std::string console;
        // The order is the build order: textgen writes the verse files and a first KJV.BOO, which
        // bookgen then completes.
        for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE}) {
            // The std::string makes this compare the text of the paths; two `const char*` would
            // compare addresses.
            if (!topics && std::string(exe) == TOPICGEN_EXE) continue;
            RunResult r = testutil::Run(exe, byHand.path(), "", Stdin::DevNull);
            ASSERT_EQ(r.status, 0) << exe << "\n" << r.out;
            console += r.out;
        }
        RunResult r = Build({"-C", built.path()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Compared before the -v run below, which builds once more in `byHand`.
        EXPECT_EQ(Snapshot(built.path()), Snapshot(byHand.path()));
        std::vector<std::string> expected = {
            "textgen: KJV.DAT, KJV.IDX and KJV.BOO: 31102 verses",
            "bookgen: KJV.BOO: the first verse of 66 books",
            "chaptgen: KJV.CDX: 1189 chapters",
            topics ? "topicgen: KJV.TOP and KJV.TDX: 500 topics, 176761 references"
                   : "topicgen: not run, the folder has no TOPICS.OUT",
        };
        EXPECT_EQ(testutil::Lines(r.out, "\n"), expected);
        EXPECT_EQ(r.err, "");

        // -v: the programs' whole console, byte for byte, and nothing else
        // (in the same folder: the console names it).
        RunResult verbose = Build({"-v"}, byHand.path());
        ASSERT_EQ(verbose.status, 0) << verbose.err;
        EXPECT_EQ(verbose.out, console);
    }
}

// Its lines count what there is: a New Testament alone has 27 books.
TEST(Kjvbuild, CountsTheBooksWithVerses) {
    TempDir dir;
    testutil::NewTestamentBooks(dir.path());
    RunResult r = Build({"-C", dir.path()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = testutil::Lines(r.out, "\n");
    // An assertion that ends the test, because the indexing below needs these lines to exist.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "textgen: KJV.DAT, KJV.IDX and KJV.BOO: 7957 verses");
    EXPECT_EQ(lines[1], "bookgen: KJV.BOO: the first verse of 27 books");
    EXPECT_EQ(lines[2], "chaptgen: KJV.CDX: 260 chapters");
}

TEST(Kjvbuild, StopsAtTheFirstThatFails) {
    TempDir dir;
    Sample(dir, true);
    // A complete first build gives the failing run a database to leave alone, so the last
    // comparison can show that the old files survive.
    ASSERT_EQ(Build({"-C", dir.path()}).status, 0);
    std::map<std::string, std::string> before = Snapshot(dir.path());
    // A book file that is gone: textgen refuses, and nothing after it runs.
    ASSERT_EQ(std::remove((dir / "OBA.TXT").c_str()), 0);
    // The test itself removed this file, so it leaves the expected state too; what remains must
    // match the folder after the failed run.
    before.erase("OBA.TXT");
    RunResult r = Build({"-C", dir.path()});
    EXPECT_EQ(r.status, 1);
    // The failing program's own console reaches standard output here although -v was not given, so
    // the user sees why the build stopped.
    EXPECT_NE(r.out.find("OBA.TXT; aborting program."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("KJV.DAT, KJV.IDX and KJV.BOO are unchanged."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("bookgen"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "kjvbuild: textgen failed (status 1); the programs after it were not run\n");
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(Kjvbuild, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"-x"}, 2, "kjvbuild: unexpected argument '-x' (see kjvbuild --help)\n"},
        {{"-C"}, 2, "kjvbuild: -C needs a folder (see kjvbuild --help)\n"},
        {{"-C", "/", "-C", "/"}, 2, "kjvbuild: -C is given once (see kjvbuild --help)\n"},
        {{"-C", "/nonexistent/folder"}, 2,
         "kjvbuild: cannot enter the folder /nonexistent/folder: No such file or directory\n"},
        {{"--version"}, 0, ""},
        {{"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        RunResult r = Build(c.args);
        EXPECT_EQ(r.status, c.status);
        // The whole text is compared, so the two cases with status 0 also require an empty
        // standard error.
        EXPECT_EQ(r.err, c.err);
    }
    // `rfind` with position 0 tests for a prefix, which leaves the version number open.
    EXPECT_EQ(Build({"--version"}).out.rfind("kjvbuild ", 0), 0u);
    EXPECT_NE(Build({"--help"}).out.find("Usage: kjvbuild [-C FOLDER] [-v]"), std::string::npos);
}

TEST(Kjvbuild, AFullStandardOutputIsAFailure) {
    if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    Sample(dir, false);
    // A write to /dev/full fails with ENOSPC. The redirection is the shell's work, hence
    // std::system here and not Build.
    std::string command = std::string(KJVBUILD_EXE) + " -C " + dir.path() + " > /dev/full 2>/dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is taken out with the macros; a death by
    // signal does not pass for status 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    command = std::string(KJVBUILD_EXE) + " --version > /dev/full 2>/dev/null";
    status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
