// scripts/run-sample.sh with OUT set, on the programs of this build (BIN):
// it runs in a new, an empty or an earlier run's folder, and refuses any
// other without changing a byte of it; it prints one line a program and the
// database's figures, and the whole console with -v or VERBOSE=1.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::FileExists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Snapshot;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// `env`: settings such as VERBOSE=1 for the script; `options`: its arguments.
RunResult RunSample(const std::string& out, const std::vector<std::string>& env = {},
                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"OUT=" + out, std::string("BIN=") + KJV_BINARY_DIR};
    args.insert(args.end(), env.begin(), env.end());
    args.push_back("bash");
    args.push_back("scripts/run-sample.sh");
    args.insert(args.end(), options.begin(), options.end());
    return testutil::Run("/usr/bin/env", KJV_SOURCE_DIR, "", Stdin::DevNull, args);
}

// The figures of the sample's database, the script's last line.
std::string Figures(const std::string& out) {
    return "database in " + out + ": 66 books, 1189 chapters, 31102 verses, 500 topics\n";
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The folder `out` as an earlier run of the script left it.
void EarlierRun(const std::string& out) {
    RunResult first = RunSample(out);
    ASSERT_EQ(first.status, 0) << first.err;
}

struct Refusal {
    const char* name;
    std::function<void(const std::string& out, const std::string& outside)> setUp;
    const char* why;  // in the line on standard error
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SampleScriptRefuses : public ::testing::TestWithParam<Refusal> {};

const Refusal kRefusals[] = {
    {"FolderWithAUsersFile",
     [](const std::string& out, const std::string&) {
         mkdir(out.c_str(), 0755);
         WriteFile(out + "/notes.txt", "my own notes\n");
         WriteFile(out + "/GEN.TXT", "my own Genesis\r\n");
     },
     "is not empty and was not made by this script"},
    {"UsersFileBesideAnEarlierRun",
     [](const std::string& out, const std::string&) {
         EarlierRun(out);
         WriteFile(out + "/notes.txt", "my own notes\n");
     },
     "holds files that no sample run made: notes.txt"},
    {"LinkUnderADatabaseName",
     [](const std::string& out, const std::string& outside) {
         EarlierRun(out);
         WriteFile(outside + "/KJV.DAT", "the user's database\n");
         unlink((out + "/KJV.DAT").c_str());
         ASSERT_EQ(symlink((outside + "/KJV.DAT").c_str(), (out + "/KJV.DAT").c_str()), 0);
     },
     "holds files that no sample run made: KJV.DAT"},
    {"FileThatIsNoFolder",
     [](const std::string& out, const std::string&) { WriteFile(out, "a file of the user's\n"); },
     "is not a folder"},
};

TEST_P(SampleScriptRefuses, AndChangesNothing) {
    TempDir parent, outside;
    const std::string out = parent / "out";
    GetParam().setUp(out, outside.path());
    const std::map<std::string, std::string> before = Snapshot(parent.path()), inside = Snapshot(out),
                                             beyond = Snapshot(outside.path());

    RunResult r = RunSample(out);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("run-sample: " + out + " " + GetParam().why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Snapshot(parent.path()), before);
    EXPECT_EQ(Snapshot(out), inside);
    EXPECT_EQ(Snapshot(outside.path()), beyond);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleScriptRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A new folder (two levels deep), an empty one, and one of an earlier run
// (whose database the new run renews byte for byte).
TEST(SampleScript, RunsInANewAnEmptyOrAnEarlierRunsFolder) {
    TempDir parent;
    const std::string fresh = parent / "new/out", empty = parent / "empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    std::map<std::string, std::string> first;
    for (const std::string& out : {fresh, empty, fresh}) {
        SCOPED_TRACE(out);
        RunResult r = RunSample(out);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // One line a program, then the figures.
        EXPECT_EQ(r.out,
                  "textgen: KJV.DAT, KJV.IDX and KJV.BOO: 31102 verses\n"
                  "bookgen: KJV.BOO: the first verse of 66 books\n"
                  "chaptgen: KJV.CDX: 1189 chapters\n"
                  "topicgen: KJV.TOP and KJV.TDX: 500 topics, 176761 references\n" +
                      Figures(out));
        EXPECT_EQ(r.err, "");
        for (const char* name : testutil::kDataFiles) EXPECT_TRUE(FileExists(out + "/" + name)) << name;
        EXPECT_EQ(testutil::Leftovers(out), std::vector<std::string>{});
        std::map<std::string, std::string> files = Snapshot(out);
        if (first.empty()) {
            first = files;
        } else {
            EXPECT_EQ(files, first);
        }
    }
}

// -v and VERBOSE=1 give each program's whole console (four runs to "All
// Done.", every book read), the figures still last, and the same files.
TEST(SampleScript, VerboseGivesTheWholeConsole) {
    TempDir parent;
    const std::string quiet = parent / "quiet";
    ASSERT_EQ(RunSample(quiet).status, 0);
    const std::map<std::string, std::string> files = Snapshot(quiet);
    struct Way {
        const char* name;
        std::vector<std::string> env, options;
    };
    for (const Way& way : {Way{"option", {}, {"-v"}}, Way{"variable", {"VERBOSE=1"}, {}}}) {
        SCOPED_TRACE(way.name);
        const std::string out = parent / way.name;
        RunResult r = RunSample(out, way.env, way.options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "All Done.\r\n"), 4u) << r.out;
        EXPECT_EQ(Count(r.out, "Reading C:\\"), 66u);
        EXPECT_NE(r.out.find("Building KJV.TOP"), std::string::npos);
        EXPECT_NE(r.out.find(Figures(out)), std::string::npos) << r.out;
        EXPECT_EQ(Snapshot(out), files);
    }
}

// An argument the script does not take: status 2, no folder made.
TEST(SampleScript, RefusesAnUnknownArgument) {
    TempDir parent;
    const std::string out = parent / "out";
    RunResult r = RunSample(out, {}, {"--fast"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: bash scripts/run-sample.sh [-v]"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(FileExists(out));
}

}  // namespace
