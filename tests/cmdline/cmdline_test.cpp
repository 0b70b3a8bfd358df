// Standard output that cannot be written (a full disk: /dev/full) is a
// failure of every program, whatever the run wrote there (the help, the
// version, a report, a summary): status 1 and one line that says so, never
// the status of a run that ended in order.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;

namespace {

// What the folder of a run holds before it.
enum class Folder { Empty, Books, Database, Verses };

// One command line to try. The folder tells which files the program needs so that it gets as far
// as writing its output.
struct Case {
    const char* program;
    const char* exe;  // nullptr when this build lacks the program
    std::vector<std::string> args;
    Folder folder;
};

// How a case is named in the test's name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.program;
    // The words are joined without quotes, so this is for reading and not for pasting into a
    // shell.
    for (const std::string& arg : c.args) *os << " " << arg;
}

#ifndef KJVBUILD_EXE
// The build defines these names for the programs it makes. The fallback keeps the table below
// compiling for the others, and the test skips a case whose path is null. The four generators have
// no fallback and must be defined.
#define KJVBUILD_EXE nullptr
#endif
#ifndef KJVCHECK_EXE
#define KJVCHECK_EXE nullptr
#endif
#ifndef KJVREAD_EXE
#define KJVREAD_EXE nullptr
#endif
#ifndef KJVIMPORT_EXE
#define KJVIMPORT_EXE nullptr
#endif
#ifndef KJVSERVE_EXE
#define KJVSERVE_EXE nullptr
#endif
#ifndef KJVTOPICS_EXE
#define KJVTOPICS_EXE nullptr
#endif

// The help and the version need no files, so they run in an empty folder. The other cases give
// each program what it needs to reach its normal output, since a failure before that would test
// something else.
const std::vector<Case> kCases = {
    {"textgen", TEXTGEN_EXE, {"--help"}, Folder::Empty},
    {"textgen", TEXTGEN_EXE, {"--version"}, Folder::Empty},
    {"bookgen", BOOKGEN_EXE, {"--help"}, Folder::Empty},
    {"bookgen", BOOKGEN_EXE, {"--version"}, Folder::Empty},
    {"chaptgen", CHAPTGEN_EXE, {"--help"}, Folder::Empty},
    {"chaptgen", CHAPTGEN_EXE, {"--version"}, Folder::Empty},
    {"topicgen", TOPICGEN_EXE, {"--help"}, Folder::Empty},
    {"topicgen", TOPICGEN_EXE, {"--version"}, Folder::Empty},
    {"kjvbuild", KJVBUILD_EXE, {"--help"}, Folder::Empty},
    {"kjvbuild", KJVBUILD_EXE, {"--version"}, Folder::Empty},
    {"kjvbuild", KJVBUILD_EXE, {}, Folder::Books},
    {"kjvcheck", KJVCHECK_EXE, {"--help"}, Folder::Empty},
    {"kjvcheck", KJVCHECK_EXE, {"--version"}, Folder::Empty},
    {"kjvcheck", KJVCHECK_EXE, {}, Folder::Database},
    {"kjvread", KJVREAD_EXE, {"--help"}, Folder::Empty},
    {"kjvread", KJVREAD_EXE, {"--version"}, Folder::Empty},
    {"kjvread", KJVREAD_EXE, {"John 3:16"}, Folder::Database},
    {"kjvread", KJVREAD_EXE, {"--search", "light"}, Folder::Database},
    {"kjvread", KJVREAD_EXE, {"--topics"}, Folder::Database},
    {"kjvread", KJVREAD_EXE, {"--export", "vpl"}, Folder::Database},
    {"kjvimport", KJVIMPORT_EXE, {"--help"}, Folder::Empty},
    {"kjvimport", KJVIMPORT_EXE, {"--version"}, Folder::Empty},
    {"kjvimport", KJVIMPORT_EXE, {"bible.vpl"}, Folder::Verses},
    {"kjvserve", KJVSERVE_EXE, {"--help"}, Folder::Empty},
    {"kjvserve", KJVSERVE_EXE, {"--version"}, Folder::Empty},
    {"kjvtopics", KJVTOPICS_EXE, {"--help"}, Folder::Empty},
    {"kjvtopics", KJVTOPICS_EXE, {"--version"}, Folder::Empty},
    {"kjvtopics", KJVTOPICS_EXE, {"--check", "."}, Folder::Database},
};

// The sample files are prepared once for the whole suite and copied for each case, so the costly
// build of the databases is not repeated and no case sees what another has written.
class FullOutput : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        books_ = new TempDir;
        database_ = new TempDir;
        // The build takes this folder as well, but no case uses it, so it lasts only as long as
        // the setup.
        TempDir textgenOnly;
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", books_->path());
        testutil::BuildSampleDatabases({TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE}, textgenOnly.path(),
                                       database_->path());
    }
    static void TearDownTestSuite() {
        delete books_;
        delete database_;
    }
    // Static, because the test library makes a new object for each test while these folders must
    // last from the first case to the last.
    static TempDir* books_;
    static TempDir* database_;
};

TempDir* FullOutput::books_ = nullptr;
TempDir* FullOutput::database_ = nullptr;

TEST_P(FullOutput, OneLineAndStatus1) {
    const Case& c = GetParam();
    if (c.exe == nullptr) GTEST_SKIP() << c.program << " is not built";
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // Each case works on its own copy, as some of the programs write into the folder they run in.
    TempDir dir;
    if (c.folder == Folder::Books) testutil::CopyFolder(books_->path(), dir.path());
    if (c.folder == Folder::Database) testutil::CopyFolder(database_->path(), dir.path());
    if (c.folder == Folder::Verses) testutil::WriteFile(dir / "bible.vpl", "GEN 1:1 In the beginning\nJOH 3:16 For God\n");
    // The shell takes the program's path as $0 and its arguments as "$@", so "John 3:16" stays one
    // argument. exec puts the program in the shell's place, so the status is the program's own.
    // Only standard output goes to the full device; standard error is still read by the test.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.exe};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    RunResult r = testutil::Run("/bin/sh", dir.path(), "", Stdin::DevNull, shell);
    std::string what = std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]);
    EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
    // The lost output's one line; a run's notes and counts stand beside it.
    std::string line = std::string(c.program) + ": cannot write standard output: No space left on device";
    std::vector<std::string> lines = testutil::Lines(r.err, "\n");
    // Exactly one: a program that reported the loss at each write or not at all would fail here.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << what << "\n" << r.err;
    // Help and version have nothing else to say, so here the line must be all of standard error.
    if (c.folder == Folder::Empty) {
        EXPECT_EQ(r.err, line + "\n") << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FullOutput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // rest is dropped: "John 3:16" gives "kjvreadJohn316_16". The index
                             // at the end keeps names apart that would otherwise come out the
                             // same.
                             std::string name = info.param.program;
                             for (const std::string& arg : info.param.args)
                                 for (char ch : arg)
                                     if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name + "_" + std::to_string(info.index);
                         });

}  // namespace
