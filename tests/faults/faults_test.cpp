// The four programs run end to end under faults of the disk and of their
// surroundings: a full disk, read-only files, a folder where a file should be,
// standard input closed, a deep working directory, lower-case names and a
// stray argument. Each must say what went wrong and exit with its status.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::FileExists;
using testutil::FileSize;
using testutil::kDataFiles;
using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;

namespace {

const std::map<std::string, std::string>& Programs() {
    static const std::map<std::string, std::string> programs = {
#ifdef TEXTGEN_EXE
        {"textgen", TEXTGEN_EXE},
#endif
#ifdef BOOKGEN_EXE
        {"bookgen", BOOKGEN_EXE},
#endif
#ifdef CHAPTGEN_EXE
        {"chaptgen", CHAPTGEN_EXE},
#endif
#ifdef TOPICGEN_EXE
        {"topicgen", TOPICGEN_EXE},
#endif
#ifdef KJVTOPICS_EXE
        {"kjvtopics", KJVTOPICS_EXE},
#endif
    };
    return programs;
}

// Compares whole lines of standard output only: "All Done." inside a longer line does not count,
// nor does anything on standard error.
bool HasLine(const RunResult& r, const std::string& line) {
    for (const std::string& l : Lines(r.out))
        if (l == line) return true;
    return false;
}

using testutil::Snapshot;

// The files a program writes, as its last line names them when it changed none.
const std::map<std::string, std::string>& Unchanged() {
    // All four names are listed whether or not the programs are built, so at() finds an entry for
    // each program in the case tables.
    static const std::map<std::string, std::string> lines = {
        {"textgen", "KJV.DAT, KJV.IDX and KJV.BOO are unchanged."},
        {"bookgen", "KJV.BOO is unchanged."},
        {"chaptgen", "KJV.CDX is unchanged."},
        {"topicgen", "KJV.TOP and KJV.TDX are unchanged."},
    };
    return lines;
}

// The inputs of every program, and the database as a clean build leaves it.
class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest calls this once for each suite derived from the fixture, so FullDisk,
        // ReadOnly and StrayArgument each make a clean folder of their own and delete it again.
        clean_ = new TempDir;
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", clean_->path());
        testutil::WriteFile(*clean_ / "TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
        // The order matters: textgen writes the KJV.IDX that bookgen and chaptgen open.
        for (const char* program : {"textgen", "bookgen", "chaptgen", "topicgen"})
            if (Programs().count(program))
                testutil::Run(Programs().at(program), clean_->path(), "", Stdin::DevNull);
    }
    static void TearDownTestSuite() {
        delete clean_;
        clean_ = nullptr;
    }

    void SetUp() override {
        // The skip returns from SetUp at once and the test body does not run. All four programs
        // are required even by a test that runs one, because the clean folder needs the output of
        // each.
        for (const char* program : {"textgen", "bookgen", "chaptgen", "topicgen"})
            if (!Programs().count(program)) GTEST_SKIP() << program << " is not built";
        // Each test spoils its own copy, so the clean folder stays fit for comparison and for the
        // next test.
        testutil::CopyFolder(clean_->path(), dir_.path());
    }

    RunResult RunIn(const std::string& program, Stdin mode = Stdin::DevNull,
                    const std::vector<std::string>& args = {}) {
        return testutil::Run(Programs().at(program), dir_.path(), "", mode, args);
    }

    // Shared by the tests of one suite and valid only between SetUpTestSuite and
    // TearDownTestSuite. Tests read from it and must not write to it.
    static TempDir* clean_;
    TempDir dir_;
};

TempDir* Faults::clean_ = nullptr;

// One row of a case table, used for both full disks and read-only files. The program must be a key
// of Programs().
struct ProgramFile {
    const char* program;
    const char* file;      // the file that the fault hits
    int status;
    const char* message;   // a console line the run must print
    bool allDone;          // whether the run still ends with "All Done."
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case as, say, "textgen
// KJV.DAT" instead of the raw bytes of the struct.
void PrintTo(const ProgramFile& c, std::ostream* os) { *os << c.program << " " << c.file; }

// Test names must be unique and may hold no dots, so textgen with KJV.DAT becomes
// "textgen_KJV_DAT". The program in front keeps the two KJV.BOO rows of the full-disk table apart.
// The cast is needed because isalnum is undefined for negative char values.
std::string CaseName(const ProgramFile& c) {
    std::string name = std::string(c.program) + "_" + c.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// ---- a full disk: each output in turn a link to /dev/full (a device is
// written in place) ---------------------------------------------------------

const ProgramFile kFullDisk[] = {
    {"textgen", "KJV.DAT", 1, "Error writing file KJV.DAT: Write fault", true},
    {"textgen", "KJV.IDX", 1, "Error writing file KJV.IDX: Write fault", true},
    {"textgen", "KJV.BOO", 1, "Error writing file KJV.BOO: Write fault", true},
    {"bookgen", "KJV.BOO", 1, "Error writing file KJV.BOO: Write fault", true},
    {"chaptgen", "KJV.CDX", 1, "Error writing file KJV.CDX: Write fault", true},
    {"topicgen", "KJV.TOP", 1, "Error writing file KJV.TOP: Write fault", true},
    {"topicgen", "KJV.TDX", 1, "Error writing file KJV.TDX: Write fault", true},
};

class FullDisk : public Faults, public ::testing::WithParamInterface<ProgramFile> {};

TEST_P(FullDisk, WriteFaultIsReportedOnceAndNothingElseChanges) {
    const ProgramFile& c = GetParam();
    // Taken before the link is put in place, so it describes the undamaged folder.
    auto before = Snapshot(dir_.path());
    ::unlink((dir_ / c.file).c_str());
    // symlink fails when the name exists, hence the unlink before it. /dev/full can be opened but
    // refuses every write with ENOSPC, so the fault strikes at the write and not at the create.
    ASSERT_EQ(::symlink("/dev/full", (dir_ / c.file).c_str()), 0);
    RunResult r = RunIn(c.program);
    EXPECT_EQ(r.status, c.status) << r.out;
    // Counts any line that starts with the error text, whichever file it names, so a second report
    // about another file fails the test too.
    int reports = 0;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("Error writing file", 0) == 0) ++reports;
    EXPECT_EQ(reports, 1) << r.out;
    EXPECT_TRUE(HasLine(r, c.message)) << r.out;
    EXPECT_EQ(HasLine(r, "All Done."), c.allDone) << r.out;
    // For KJV.IDX this is "KJV.IDX could not be written; KJV.DAT, KJV.IDX and KJV.BOO are
    // unchanged." As it must be the last line, "All Done." has to come before it.
    EXPECT_EQ(Lines(r.out).back(), std::string(c.file) + " could not be written; " + Unchanged().at(c.program));
    auto after = Snapshot(dir_.path());
    // The target was swapped for a link by the test itself, so it is taken out of both snapshots
    // before they are compared.
    before.erase(c.file);
    after.erase(c.file);
    EXPECT_TRUE(after == before) << "every other file must keep its bytes";
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kFullDisk),
                         [](const ::testing::TestParamInfo<ProgramFile>& info) { return CaseName(info.param); });

// The same for the tools that write into the folder, their lines on standard
// error: the output a link to /dev/full.
struct ToolFile {
    const char* program;
    std::vector<std::string> args;
    const char* file;
    const char* message;  // the line of the failed write
};

void PrintTo(const ToolFile& c, std::ostream* os) { *os << c.program << " " << c.file; }

const ToolFile kToolFullDisk[] = {
    {"kjvtopics", {"source.csv"}, "TOPICS.OUT", "kjvtopics: Error writing file /dev/full: No space left on device"},
};

class ToolFullDisk : public Faults, public ::testing::WithParamInterface<ToolFile> {};

TEST_P(ToolFullDisk, WriteFaultIsReportedOnceAndNothingElseChanges) {
    const ToolFile& c = GetParam();
    if (!Programs().count(c.program)) GTEST_SKIP() << c.program << " is not built";
    testutil::WriteFile(dir_ / "source.csv", "topic,reference\nFAITH,Heb 11:1\n");
    auto before = Snapshot(dir_.path());
    ::unlink((dir_ / c.file).c_str());
    ASSERT_EQ(::symlink("/dev/full", (dir_ / c.file).c_str()), 0);
    RunResult r = RunIn(c.program, Stdin::DevNull, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, std::string(c.message) + "\n" + c.program + ": " + c.file + " could not be written; " + c.file +
                         " is unchanged.\n");
    auto after = Snapshot(dir_.path());
    before.erase(c.file);
    after.erase(c.file);
    EXPECT_TRUE(after == before) << "every other file must keep its bytes";
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolFullDisk, ::testing::ValuesIn(kToolFullDisk),
                         [](const ::testing::TestParamInfo<ToolFile>& info) {
                             return CaseName({info.param.program, info.param.file, 1, "", false});
                         });

// ---- missing and read-only files, and folders where files should be -------
//
// One table for the four builders: the file the fault hits, the lines the
// run must print, its status, and the folder as it was after a failed run
// (an output is never made where none was, and a read-only one keeps its
// bytes).

enum class Fault { Missing, ReadOnly, Folder };

struct FileFault {
    const char* program;
    Fault fault;
    const char* file;  // the file that the fault hits
    int status;
    // The lines the console must show: the whole console in order, or
    // (`whole` false) each at its place (a negative place counts from the
    // end); `anywhere`, a line it must print somewhere.
    std::vector<std::string> lines;
    bool whole = true;
    std::vector<std::pair<int, std::string>> at = {};
    const char* anywhere = nullptr;
    int allDone = -1;  // 1, 0: whether the run ends with "All Done."; -1: either
    std::map<std::string, std::string> writes = {};  // files written before the run
    std::vector<std::string> absent = {};            // files removed before the run
};

// A topic's name as topicgen prints it.
std::string Topic(const std::string& name) { return (name + std::string(30, ' ')).substr(0, 30); }

const char kTwoTopics[] = "INDEX A\n01 001 001\nINDEX B\n02 002 002\n";

const std::vector<FileFault>& FileFaultCases() {
    static const std::vector<FileFault> cases = {
        // Text inputs are only read.
        {"textgen", Fault::ReadOnly, "GEN.TXT", 0, {}, false, {}, "All Done.", 1},
        {"topicgen", Fault::ReadOnly, "TOPICS.OUT", 0, {}, false, {}, "All Done.", 1},
        // textgen and topicgen go on after a failed create, then replace nothing.
        {"textgen", Fault::ReadOnly, "KJV.DAT", 1, {}, false, {}, "Error creating file: Access denied", 1},
        {"textgen", Fault::ReadOnly, "KJV.IDX", 1, {}, false,
         {{1, "Error creating file: Access denied"}, {-2, "All Done."},
          {-1, "KJV.IDX could not be created; KJV.DAT, KJV.IDX and KJV.BOO are unchanged."}},
         nullptr, 1, {{"KJV.IDX", "old"}}, {"KJV.DAT", "KJV.BOO"}},
        {"textgen", Fault::ReadOnly, "KJV.BOO", 1, {}, false, {}, "Error creating file: Access denied", 1},
        {"topicgen", Fault::ReadOnly, "KJV.TOP", 1,
         {"Building KJV.TOP", "Error creating file: Access denied", Topic("A") + " 1 ", Topic("B") + " 1 ",
          " 2 indices built.", "", "All Done.", "KJV.TOP could not be created; KJV.TOP and KJV.TDX are unchanged."},
         true, {}, nullptr, 1, {{"TOPICS.OUT", kTwoTopics}, {"KJV.TOP", "old"}}, {"KJV.TDX"}},
        {"topicgen", Fault::ReadOnly, "KJV.TDX", 1, {}, false, {}, "Error creating file: Access denied", 1},
        // A topic's count is of the references taken; a run that failed
        // keeps none of them.
        {"topicgen", Fault::Folder, "KJV.TDX", 1,
         {"Building KJV.TOP", "Error creating file: Access denied", Topic("A") + " 1 ", Topic("B") + " 1 ",
          " 2 indices built.", "", "All Done.", "KJV.TDX could not be created; KJV.TOP and KJV.TDX are unchanged."},
         true, {}, nullptr, 1, {{"TOPICS.OUT", kTwoTopics}, {"KJV.TOP", "old"}}},
        {"topicgen", Fault::Missing, "TOPICS.OUT", 1,
         {"Building KJV.TOP", "Error opening file TOPICS.OUT: File not found", "KJV.TOP and KJV.TDX are unchanged."}},
        // A run that never had earlier files leaves none.
        {"topicgen", Fault::Missing, "TOPICS.OUT", 1,
         {"Building KJV.TOP", "Error opening file TOPICS.OUT: File not found", "KJV.TOP and KJV.TDX are unchanged."},
         true, {}, nullptr, 0, {}, {"KJV.TOP", "KJV.TDX"}},
        {"topicgen", Fault::Folder, "TOPICS.OUT", 1,
         {"Building KJV.TOP", "Error opening file TOPICS.OUT: Access denied", "KJV.TOP and KJV.TDX are unchanged."}},
        // bookgen and chaptgen open their inputs for reading and writing, and end.
        {"bookgen", Fault::ReadOnly, "KJV.BOO", 1,
         {"Rebuilding book index KJV.BOO", "Error creating file: Access denied", "KJV.BOO is unchanged."}},
        {"bookgen", Fault::Missing, "KJV.BOO", 1,
         {"Rebuilding book index KJV.BOO", "Error creating file: File not found", "KJV.BOO is unchanged."}},
        {"bookgen", Fault::ReadOnly, "KJV.IDX", 1,
         {"Rebuilding book index KJV.BOO", "Error Opening file: Access denied", "KJV.BOO is unchanged."}},
        {"bookgen", Fault::Missing, "KJV.IDX", 1,
         {"Rebuilding book index KJV.BOO", "Error Opening file: File not found", "KJV.BOO is unchanged."}},
        {"bookgen", Fault::Folder, "KJV.IDX", 1,
         {"Rebuilding book index KJV.BOO", "Error Opening file: Access denied", "KJV.BOO is unchanged."}},
        {"chaptgen", Fault::ReadOnly, "KJV.IDX", 1,
         {"Building chapter index KJV.CDX", "Error Opening file: Access denied", "KJV.CDX is unchanged."},
         true, {}, nullptr, 0, {}, {"KJV.CDX"}},
        {"chaptgen", Fault::Missing, "KJV.IDX", 1,
         {"Building chapter index KJV.CDX", "Error Opening file: File not found", "KJV.CDX is unchanged."},
         true, {}, nullptr, 0, {{"KJV.CDX", "old contents"}}},
        {"chaptgen", Fault::Folder, "KJV.IDX", 1,
         {"Building chapter index KJV.CDX", "Error Opening file: Access denied", "KJV.CDX is unchanged."}},
        {"chaptgen", Fault::ReadOnly, "KJV.CDX", 1,
         {"Building chapter index KJV.CDX", "Error creating file: Access denied",
          "KJV.CDX could not be created; KJV.CDX is unchanged."},
         true, {}, nullptr, 0, {{"KJV.CDX", "kept"}}},
    };
    return cases;
}

std::string FaultName(const FileFault& c, size_t index) {
    const char* fault = c.fault == Fault::Missing ? "Missing" : c.fault == Fault::ReadOnly ? "ReadOnly" : "Folder";
    std::string name = std::string(c.program) + "_" + fault + "_" + c.file + "_" + std::to_string(index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class FileFaults : public Faults, public ::testing::WithParamInterface<size_t> {};

TEST_P(FileFaults, StatusLinesAndTheFolderAsItWas) {
    const FileFault& c = FileFaultCases().at(GetParam());
    for (const auto& [name, bytes] : c.writes) testutil::WriteFile(dir_ / name, bytes);
    for (const std::string& name : c.absent) ::unlink((dir_ / name).c_str());
    std::string path = dir_ / c.file;
    if (c.fault == Fault::ReadOnly) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    } else {
        ::unlink(path.c_str());
        if (c.fault == Fault::Folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        }
    }
    auto before = Snapshot(dir_.path());
    RunResult r = RunIn(c.program);
    EXPECT_EQ(r.status, c.status) << r.out;
    std::vector<std::string> lines = Lines(r.out);
    if (c.whole) {
        std::string console;
        for (const std::string& line : c.lines) console += line + "\r\n";
        EXPECT_EQ(r.out, console);
    }
    for (const auto& [place, line] : c.at) {
        long i = place < 0 ? static_cast<long>(lines.size()) + place : place;
        ASSERT_TRUE(i >= 0 && i < static_cast<long>(lines.size())) << r.out;
        EXPECT_EQ(lines[static_cast<size_t>(i)], line) << r.out;
    }
    if (c.anywhere != nullptr) {
        EXPECT_TRUE(HasLine(r, c.anywhere)) << r.out;
    }
    if (c.allDone >= 0) {
        EXPECT_EQ(HasLine(r, "All Done."), c.allDone == 1) << r.out;
    }
    if (c.status == 0) {
        // A run that ends in order renews its outputs; its input stays.
        EXPECT_EQ(testutil::ReadFile(path), before.at(c.file)) << c.file << " must not change";
    } else {
        EXPECT_TRUE(Snapshot(dir_.path()) == before) << "every file must keep its bytes, and none be made";
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(FileExists(dir_ / name)) << name;
    EXPECT_EQ(testutil::Leftovers(dir_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FileFaults, ::testing::Range<size_t>(0, FileFaultCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return FaultName(FileFaultCases().at(info.param), info.param);
                         });

TEST_F(Faults, BookFileThatIsAFolderIsNotFound) {
    // The directory search looks for files, so a folder of that name is not
    // a book file.
    ::unlink((dir_ / "EXO.TXT").c_str());
    ASSERT_EQ(::mkdir((dir_ / "EXO.TXT").c_str(), 0755), 0);
    RunResult r = RunIn("textgen");
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = Lines(r.out);
    // Must be an ASSERT: with fewer than two lines, size() - 2 would wrap around and index far
    // outside the vector.
    ASSERT_GE(lines.size(), 2u) << r.out;
    // Only the start and the end of the line are checked, because the path between them contains
    // the temporary folder, which is not fixed.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Unable to find C:\\", 0), 0u) << r.out;
    EXPECT_NE(lines[lines.size() - 2].find("\\EXO.TXT; aborting program."), std::string::npos) << r.out;
    EXPECT_EQ(lines.back(), Unchanged().at("textgen"));
    EXPECT_FALSE(HasLine(r, "All Done."));
    EXPECT_EQ(FileSize(dir_ / "KJV.BOO"), 2112);
}

// ---- surroundings that must not matter ------------------------------------

// The full build in build order; each run must succeed and the files come
// out as in the clean build.
void ExpectCleanBuild(const std::string& dir, const std::string& clean, Stdin mode) {
    // textgen has to come first, since the later programs read what it writes; KJV.BOO is written
    // by textgen and again by bookgen.
    for (const char* program : {"textgen", "bookgen", "chaptgen", "topicgen"}) {
        RunResult r = testutil::Run(Programs().at(program), dir, "", mode);
        EXPECT_EQ(r.status, 0) << program << "\n" << r.out << r.err;
        // Guards back(), which is undefined on an empty vector. A failing ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_FALSE(Lines(r.out).empty()) << program;
        EXPECT_EQ(Lines(r.out).back(), "All Done.") << program;
    }
    // Compared only after the last program, when every file has reached its final state.
    for (const char* name : kDataFiles)
        EXPECT_TRUE(ReadFile(dir + "/" + name) == ReadFile(clean + "/" + name)) << name << " differs";
}

TEST_F(Faults, StandardInputClosed) {
    // SetUp has copied finished outputs into the folder. Without removing them, a build that wrote
    // nothing could still pass the comparison.
    for (const char* name : kDataFiles) ::unlink((dir_ / name).c_str());
    ExpectCleanBuild(dir_.path(), clean_->path(), Stdin::Closed);
}

TEST_F(Faults, WorkingDirectoryDeeperThan200Characters) {
    // The four names have 55, 56, 55 and 56 characters; with their slashes that makes 226, over
    // the limit of 200 whatever the temporary folder is called.
    std::string deep = dir_.path();
    for (const char* part : {"first-level-folder-of-a-long-path-name-for-the-programs",
                             "second-level-folder-of-a-long-path-name-for-the-programs",
                             "third-level-folder-of-a-long-path-name-for-the-programs",
                             "fourth-level-folder-of-a-long-path-name-for-the-programs"}) {
        deep += std::string("/") + part;
        // mkdir creates only the last part of a path, so the levels are made one at a time.
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    // realpath needs a buffer of PATH_MAX bytes. The expected console line is built from this
    // resolved path, so symbolic links above the temporary folder do not upset the comparison.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(deep.c_str(), real), nullptr);
    ASSERT_GT(std::string(real).size(), 200u);
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", deep);
    testutil::WriteFile(deep + "/TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
    ExpectCleanBuild(deep, clean_->path(), Stdin::DevNull);

    // The book files are named with the whole path, never cut.
    std::string dos = "C:" + std::string(real);
    // Turns a path such as /tmp/ab into C:\TMP\AB; toupper leaves the backslashes as they are.
    for (char& ch : dos) {
        if (ch == '/') ch = '\\';
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // ExpectCleanBuild does not hand back its console output, so textgen runs once more to get it.
    RunResult r = testutil::Run(Programs().at("textgen"), deep, "", Stdin::DevNull);
    EXPECT_TRUE(HasLine(r, "Reading " + dos + "\\GEN.TXT")) << Lines(r.out)[1];
}

TEST_F(Faults, BookFilesAndTopicListInLowerCase) {
    for (const char* name : kDataFiles) ::unlink((dir_ / name).c_str());
    // Entered by hand because the scan below picks up only names ending in ".TXT".
    std::vector<std::string> inputs = {"TOPICS.OUT"};
    DIR* folder = ::opendir(dir_.path().c_str());
    ASSERT_NE(folder, nullptr);
    // Names are gathered first and renamed after the folder is closed, as readdir may miss or
    // repeat entries that change during the scan.
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        // The book files (the sample's TITLE.TXT is no input of the builders).
        if (name.size() > 4 && name.substr(name.size() - 4) == ".TXT" && name != "TITLE.TXT") inputs.push_back(name);
    }
    ::closedir(folder);
    // TOPICS.OUT and 66 book files. The check stops the test from passing with some inputs still
    // in upper case.
    ASSERT_EQ(inputs.size(), 67u);
    for (const std::string& name : inputs) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ASSERT_EQ(::rename((dir_ / name).c_str(), (dir_ / lower).c_str()), 0);
    }
    ExpectCleanBuild(dir_.path(), clean_->path(), Stdin::DevNull);
    // The book file is reported under its DOS name.
    RunResult r = RunIn("textgen");
    // The temporary path in the middle is not compared: the line must start with "Reading C:\" and
    // its last 8 characters must be "\GEN.TXT".
    bool named = false;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("Reading C:\\", 0) == 0 && line.size() > 8 && line.substr(line.size() - 8) == "\\GEN.TXT")
            named = true;
    EXPECT_TRUE(named) << r.out.substr(0, 200);
}

// ---- a stray argument -----------------------------------------------------

class StrayArgument : public Faults, public ::testing::WithParamInterface<const char*> {};

TEST_P(StrayArgument, UsageErrorAndFolderUnchanged) {
    std::string program = GetParam();
    auto before = Snapshot(dir_.path());
    // The argument names a file that exists in the folder, so a program that acted on it could
    // show up in the snapshot.
    RunResult r = RunIn(program, Stdin::DevNull, {"KJV.DAT"});
    // Status 2 sets a usage error apart from the 1 that the file faults give.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Only the beginning is fixed, so more text may follow the message.
    EXPECT_EQ(r.err.rfind(program + ": unexpected argument 'KJV.DAT'", 0), 0u) << r.err;
    EXPECT_TRUE(Snapshot(dir_.path()) == before) << "the folder must not change";
}

// The program names are already valid test names and need no CaseName.
INSTANTIATE_TEST_SUITE_P(Programs, StrayArgument, ::testing::Values("textgen", "bookgen", "chaptgen", "topicgen"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
