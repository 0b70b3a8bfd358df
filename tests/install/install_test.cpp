// The installed tree: the programs and their manual pages under a scratch
// prefix, the full build on the sample with the installed programs, and a
// command line that never touches a database it was not asked to build.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::CopyFolder;
using testutil::FileExists;
using testutil::FileSize;
using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::SamplesDir;
using testutil::Stdin;
using testutil::TempDir;

namespace {

// The programs this build makes, in build order.
std::vector<std::string> Programs() {
    // KJV_PROGRAMS is one comma-separated string. Empty items are dropped, so an empty string
    // gives an empty list, which SetUp turns into a failure.
    std::vector<std::string> names;
    std::stringstream list(KJV_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

// Lets a test skip the checks on files whose generator is not among the programs of this build.
bool Built(const std::string& program) {
    for (const std::string& name : Programs())
        if (name == program) return true;
    return false;
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    // The -A option lists dot files too but leaves out "." and "..", so a hidden file left behind
    // also shows up when two snapshots are compared. Names are split at newlines, one file to a
    // line.
    RunResult ls = testutil::Run("/bin/ls", dir, "", Stdin::DevNull, {"-A"});
    std::stringstream names(ls.out);
    for (std::string name; std::getline(names, name);) files[name] = ReadFile(dir + "/" + name);
    return files;
}

// A program found on PATH, or "" when there is none.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty item in PATH means the current folder, as it does for a shell: "/usr/bin::/bin"
        // is tried as /usr/bin, "." and /bin, in that order.
        std::string exe = (dir.empty() ? "." : dir) + "/" + name;
        if (access(exe.c_str(), X_OK) == 0) return exe;
    }
    return "";
}

// Whether `text` holds `wanted` as consecutive lines (leading blanks aside).
bool HasLines(const std::string& text, const std::vector<std::string>& wanted) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    // For an empty or all-blank line find_first_not_of returns npos, and substr would throw on
    // that. The min turns it into the line's length, so such a line is stored as "".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
    // The sum is on the left because lines.size() - wanted.size() would wrap around when the text
    // is the shorter one. With 3 lines and 4 wanted, 0 + 4 <= 3 is false and the loop never
    // starts.
    for (size_t at = 0; at + wanted.size() <= lines.size(); ++at)
        if (std::equal(wanted.begin(), wanted.end(), lines.begin() + at)) return true;
    return false;
}

// Installs the build once into a scratch prefix that the tests of this suite share. A test that
// writes files should do so in a TempDir of its own, so that the others still see the tree as it
// was installed.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DESTDIR");  // the prefix alone decides where files go
        prefix_ = new TempDir;
        // Only the result is kept here. SetUp checks it before each test, so a failed install is
        // reported with its output by the tests themselves.
        install_ = testutil::Run(KJV_CMAKE, prefix_->path(), "", Stdin::DevNull,
                       {"--install", KJV_BINARY_DIR, "--prefix", prefix_->path()});
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(install_.status, 0) << install_.out << install_.err;
        // Most tests loop over Programs(), and with an empty list those loops would pass without
        // having checked anything.
        ASSERT_FALSE(Programs().empty());
    }

    static std::string Exe(const std::string& program) { return Bin() + "/" + program; }
    static std::string Bin() { return prefix_->path() + "/bin"; }
    static std::string Page(const std::string& program) {
        return prefix_->path() + "/share/man/man1/" + program + ".1.gz";
    }
    // The text of an installed page, which is compressed.
    static std::string PageText(const std::string& program) {
        // The shell takes the first argument after the script as $0, so the page's path needs no
        // quoting inside the script. With exec the status is that of gzip itself.
        RunResult r = testutil::Run("/bin/sh", prefix_->path(), "", Stdin::DevNull,
                                    {"-c", "exec gzip -dc \"$0\"", Page(program)});
        // An ASSERT macro can stand only in a function returning void, so a failure is recorded
        // here and whatever text was unpacked is still returned.
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        return r.out;
    }

    // The sample book files and topic list in `dir`, built there by the
    // installed programs in build order.
    static void BuildSample(const std::string& dir) {
        CopyFolder(SamplesDir() + "/kjv", dir);
        CopyFolder(SamplesDir() + "/topics", dir);
        for (const std::string& program : Programs()) {
            RunResult r = testutil::Run(Exe(program), dir, "", Stdin::DevNull);
            ASSERT_EQ(r.status, 0) << program << "\n" << r.out << r.err;
            std::vector<std::string> lines = Lines(r.out);
            // Calling back() on an empty vector is undefined, so a program that printed nothing
            // has to stop here.
            ASSERT_FALSE(lines.empty()) << program;
            EXPECT_EQ(lines.back(), "All Done.") << program;
            EXPECT_EQ(r.err, "") << program;
        }
    }

    // A pointer, so that the folder is made when the suite starts and not during static
    // initialization. It is valid only between SetUpTestSuite and TearDownTestSuite.
    static TempDir* prefix_;
    static RunResult install_;
};

TempDir* Installed::prefix_ = nullptr;
RunResult Installed::install_;

TEST_F(Installed, ProgramsInBinAndAPageForEachInMan1) {
    for (const std::string& program : Programs()) {
        struct stat st;
        ASSERT_EQ(stat(Exe(program).c_str(), &st), 0) << program;
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR)) << program;
        ASSERT_TRUE(FileExists(Page(program))) << program;
        std::string page = PageText(program);
        EXPECT_NE(page.find(std::string("kjvdata ") + KJV_VERSION), std::string::npos) << program;
        // This refuses every at sign, not just a placeholder, so the text of a page cannot use one
        // for anything else.
        EXPECT_EQ(page.find('@'), std::string::npos) << program << ": a placeholder left";
    }
    EXPECT_TRUE(Built("textgen"));
#ifdef KJV_HAS_KJVCHECK
    EXPECT_EQ(access(Exe("kjvcheck").c_str(), X_OK), 0);
    EXPECT_TRUE(FileExists(Page("kjvcheck")));
#endif
#ifdef KJV_HAS_KJVREAD
    EXPECT_EQ(access(Exe("kjvread").c_str(), X_OK), 0);
    EXPECT_TRUE(FileExists(Page("kjvread")));
#endif
#ifdef KJV_HAS_KJVSERVE
    // Running the program shows that it starts from the installed place, which a check of the file
    // alone would not. The whole output is compared, newline included.
    RunResult serve = testutil::Run(Exe("kjvserve"), prefix_->path(), "", Stdin::DevNull, {"--version"});
    EXPECT_EQ(serve.out, std::string("kjvserve ") + KJV_VERSION + "\n") << serve.err;
    EXPECT_TRUE(FileExists(Page("kjvserve")));
#endif
#ifdef KJV_HAS_KJVIMPORT
    EXPECT_EQ(access(Exe("kjvimport").c_str(), X_OK), 0);
    EXPECT_TRUE(FileExists(Page("kjvimport")));
#endif
#ifdef KJV_HAS_KJVTOPICS
    RunResult topics = testutil::Run(Exe("kjvtopics"), prefix_->path(), "", Stdin::DevNull, {"--version"});
    EXPECT_EQ(topics.out, std::string("kjvtopics ") + KJV_VERSION + "\n") << topics.err;
    EXPECT_TRUE(FileExists(Page("kjvtopics")));
#endif
}

TEST_F(Installed, FullBuildOfTheSample) {
    TempDir dir;
    BuildSample(dir.path());
    if (Built("textgen")) {
        EXPECT_GT(FileSize(dir / "KJV.DAT"), 77);
        // The size must be checked as well as the remainder, because 0 % 8 is 0 and an empty file
        // would pass the next line. A file cut short at 20 bytes fails there, as 20 % 8 is 4.
        EXPECT_GT(FileSize(dir / "KJV.IDX"), 0);
        EXPECT_EQ(FileSize(dir / "KJV.IDX") % 8, 0);
        // One 32-byte record for each of 66 books, 2112 bytes in all.
        EXPECT_EQ(FileSize(dir / "KJV.BOO"), 66 * 32);
    }
    if (Built("bookgen")) {
        // Genesis starts at the first verse line and the first record.
        std::string boo = ReadFile(dir / "KJV.BOO");
        // DatOffset is a floating-point field. A float holds 77 exactly, so plain equality is
        // enough.
        EXPECT_EQ(testutil::RecordAt<rec::BookRecord>(boo, 0).DatOffset, 77.0f);
        EXPECT_EQ(testutil::RecordAt<rec::BookRecord>(boo, 0).IdxOffset, 0u);
    }
#ifdef KJV_HAS_KJVREAD
    if (Built("textgen")) {
        RunResult read = testutil::Run(Exe("kjvread"), dir.path(), "", Stdin::DevNull, {"John 11:35"});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, "John 11:35 Jesus wept.\n");
    }
#endif
    if (Built("chaptgen")) {
        EXPECT_GT(FileSize(dir / "KJV.CDX"), 0);
        EXPECT_EQ(FileSize(dir / "KJV.CDX") % 8, 0);
    }
    if (Built("topicgen")) {
        EXPECT_GT(FileSize(dir / "KJV.TOP"), 0);
        EXPECT_EQ(FileSize(dir / "KJV.TOP") % 36, 0);
        EXPECT_EQ(FileSize(dir / "KJV.TDX") % 4, 0);
    }
}

// --help and --version answer on standard output; anything else is a usage
// error on standard error. None of them touches a file of the folder.
TEST_F(Installed, CommandLineLeavesACompleteDatabaseUnchanged) {
    TempDir dir;
    BuildSample(dir.path());
    const std::map<std::string, std::string> before = Snapshot(dir.path());
    // A failed ASSERT inside BuildSample leaves only that function and not this test. Without this
    // check the cases below could run on a folder that has no database.
    ASSERT_TRUE(before.count("KJV.DAT"));

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // An option counts only when it is spelled exactly and stands alone. The pairs catch a program
    // that looks at its first argument and ignores the rest, and the empty string is an argument
    // like the others.
    const std::vector<Case> cases = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"KJV.DAT"}, 2},
        {{"-f"}, 2},
        {{"-"}, 2},
        {{""}, 2},
        {{"--HELP"}, 2},
        {{"--help", "--version"}, 2},
        {{"--version", "x"}, 2},
        {{"/?"}, 2},
    };
    for (const std::string& program : Programs()) {
        for (const Case& c : cases) {
            std::string label = program;
            // The quotes make an empty argument visible in a failure message, where it appears as
            // ''.
            for (const std::string& a : c.args) label += " '" + a + "'";
            RunResult r = testutil::Run(Exe(program), dir.path(), "\x1b", Stdin::Bytes, c.args);
            EXPECT_EQ(r.status, c.status) << label << "\n" << r.out << r.err;
            if (c.status == 2) {
                EXPECT_EQ(r.out, "") << label;
                EXPECT_NE(r.err.find(program), std::string::npos) << label << ": " << r.err;
            } else {
                EXPECT_EQ(r.err, "") << label;
            }
            // Compared after each case and not once at the end, so that a failure names the
            // arguments that changed, added or removed a file.
            EXPECT_EQ(Snapshot(dir.path()), before) << label;
        }
        RunResult help = testutil::Run(Exe(program), dir.path(), "", Stdin::DevNull, {"--help"});
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // test for a prefix.
        EXPECT_EQ(help.out.rfind("Usage: " + program, 0), 0u) << help.out;
        RunResult version = testutil::Run(Exe(program), dir.path(), "", Stdin::DevNull, {"--version"});
        EXPECT_EQ(version.out, program + " " + KJV_VERSION + "\n");
    }
}

// --help and --version on a standard output that cannot be written (a full
// disk): one line on standard error and status 1, for every program.
TEST_F(Installed, HelpThatCannotBeWrittenIsAnError) {
    // Opening /dev/full succeeds and each write to it fails with ENOSPC. Output this short usually
    // stays in the stdio buffer, so the error may appear only at the flush, and a program has to
    // check that too.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::vector<std::string> programs = Programs();
#ifdef KJV_HAS_KJVCHECK
    programs.push_back("kjvcheck");
#endif
#ifdef KJV_HAS_KJVREAD
    programs.push_back("kjvread");
#endif
#ifdef KJV_HAS_KJVTOPICS
    programs.push_back("kjvtopics");
#endif
    TempDir dir;
    for (const std::string& program : programs) {
        for (const char* option : {"--help", "--version"}) {
            // The shell does the redirection, and exec then puts the program in its place, so the
            // status and the standard error are the program's own. Program and option arrive as $0
            // and $1.
            RunResult r = testutil::Run("/bin/sh", dir.path(), "", Stdin::DevNull,
                                        {"-c", "exec \"$0\" \"$1\" >/dev/full", Exe(program), option});
            EXPECT_EQ(r.status, 1) << program << " " << option;
            EXPECT_EQ(r.err, program + ": cannot write standard output: No space left on device\n")
                << program << " " << option;
        }
    }
}

// A stray argument in an empty folder creates no file there.
TEST_F(Installed, UsageErrorComesBeforeAnyFileIsOpened) {
    TempDir dir;
    for (const std::string& program : Programs()) {
        RunResult r = testutil::Run(Exe(program), dir.path(), "", Stdin::Closed, {"--force"});
        EXPECT_EQ(r.status, 2) << program;
        EXPECT_EQ(r.out, "") << program;
        RunResult ls = testutil::Run("/bin/ls", dir.path(), "", Stdin::DevNull, {"-A"});
        EXPECT_EQ(ls.out, "") << program << " left files behind";
    }
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings) {
    std::string groff = OnPath("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed (bash scripts/deps.sh installs it)";
    std::vector<std::string> pages = Programs();
#ifdef KJV_HAS_KJVCHECK
    pages.push_back("kjvcheck");
#endif
#ifdef KJV_HAS_KJVREAD
    pages.push_back("kjvread");
#endif
#ifdef KJV_HAS_KJVSERVE
    pages.push_back("kjvserve");
#endif
#ifdef KJV_HAS_KJVIMPORT
    pages.push_back("kjvimport");
#endif
#ifdef KJV_HAS_KJVTOPICS
    pages.push_back("kjvtopics");
#endif
    for (const std::string& program : pages) {
        std::string page = PageText(program);
        // The -z option drops the formatted output and -ww turns on all warnings. A warning goes
        // to standard error and need not change the exit status, hence the separate check that
        // r.err is empty.
        RunResult r = testutil::Run(groff, prefix_->path(), page, Stdin::Bytes,
                          {"-man", "-Tutf8", "-ww", "-z"});
        EXPECT_EQ(r.status, 0) << program << "\n" << r.err;
        EXPECT_EQ(r.err, "") << program;
        // The page as text names the program and the build order.
        RunResult text = testutil::Run(groff, prefix_->path(), page, Stdin::Bytes,
                             {"-man", "-Tascii", "-P-c", "-P-b", "-P-u"});
        EXPECT_NE(text.out.find("EXIT STATUS"), std::string::npos) << program;
        // The four names are written out here and not taken from Programs(), so each page must
        // list the full order on consecutive lines whatever this build contains. A change to the
        // order has to be made here too.
        EXPECT_TRUE(HasLines(text.out, {"textgen", "bookgen", "chaptgen", "topicgen"}))
            << program << "\n" << text.out;
    }
}

}  // namespace
