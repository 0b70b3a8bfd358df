// scripts/run-sample.sh with OUT set, on the programs of this build (BIN):
// it runs in a new, an empty or an earlier run's folder, and refuses any
// other without changing a byte of it.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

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

RunResult RunSample(const std::string& out) {
    return testutil::Run("/usr/bin/env", KJV_SOURCE_DIR, "", Stdin::DevNull,
                         {"OUT=" + out, std::string("BIN=") + KJV_BINARY_DIR, "bash", "scripts/run-sample.sh"});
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
        EXPECT_NE(r.out.find("== topicgen"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("== database in " + out + ":"), std::string::npos) << r.out;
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

}  // namespace
