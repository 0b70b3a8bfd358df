// Every system call of a run made to fail in turn, and the process ended at
// every call in turn: a run either ends in order with the new set, or leaves
// the earlier set byte for byte (or, once the set was committed, the complete
// new one), never a mix, and never a temporary that the next run keeps.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "fixtures.h"
#include "replace.h"
#include "sysfault.h"
#include "testutil.h"

using fixtures::Files;
using fixtures::Fixture;
using fixtures::Program;
using sysfault::Action;
using sysfault::Outcome;
using testutil::Leftovers;
using testutil::TempDir;

namespace {

constexpr long kMaxCalls = 100000;

// The folder of a loop: in memory where the host has it (thousands of runs,
// each of dozens of files), else where the other tests' folders are.
std::string LoopBase() {
    if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

std::string LastLine(const std::string& console) {
    std::vector<std::string> lines = testutil::Lines(console);
    return lines.empty() ? std::string() : lines.back();
}

// Make the nth call fail for n = 1, 2, ... until a run no longer reaches it.
// Returns the number of failing runs.
long IoErrorLoop(const Fixture& f) {
    TempDir dir(LoopBase());
    fixtures::Restore(dir.path(), f, true);
    const Program& p = *f.program;
    for (long n = 1; n < kMaxCalls; ++n) {
        fixtures::Restore(dir.path(), f);
        Outcome o = sysfault::RunInChild(dir.path(), p.run, [n] { sysfault::Arm(n, Action::Fail); });
        Files now = fixtures::Outputs(dir.path(), p);
        std::string where = std::string(p.name) + ", call " + std::to_string(n) + " failing:\n" + o.console;
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << where;
        if (!o.fired) {
            EXPECT_EQ(o.status, 0) << where;
            EXPECT_TRUE(now == f.after) << where;
            return n - 1;
        }
        if (o.status == 0) {
            // A fault the run could get over (a lookup, a call tried again).
            EXPECT_TRUE(now == f.after) << where;
            continue;
        }
        EXPECT_EQ(o.status, 1) << where;
        if (now == f.before) {
            std::string last = LastLine(o.console);
            // A tool that fails before its set begins (its input cannot be
            // read) says so in a line of its own.
            bool toolsLine = p.tool && last.rfind(std::string(p.name).substr(0, std::string(p.name).find(' ')) + ": ", 0) == 0;
            EXPECT_TRUE(last.ends_with("unchanged.") || last.ends_with("nothing was changed.") || toolsLine) << where;
        } else {
            // Failed after the set was committed: the complete new set.
            EXPECT_TRUE(now == f.after) << where << "\nneither the earlier set nor the new one";
            EXPECT_NE(o.console.find("Error "), std::string::npos) << where;
        }
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the run did not end";
    return kMaxCalls;
}

// The state a crash left, as the next run takes it up: a pending set is
// finished (in a copy of the folder), then the files must be the earlier set
// or the new one.
void ExpectOldOrNew(const std::string& crashed, const Fixture& f, const std::string& where) {
    TempDir probe(LoopBase());
    for (const auto& [name, bytes] : testutil::Snapshot(crashed)) {
        if (!f.inputs.count(name)) testutil::WriteFile(probe / name, bytes);
    }
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    int found = replace::ReadRecord(probe.path(), pairs, failure);
    ASSERT_GE(found, 0) << where << "\na damaged commit record";
    if (found == 1) {
        int renamed = 0;
        ASSERT_TRUE(replace::FinishRecord(probe.path(), pairs, renamed, failure)) << where;
    }
    Files now = fixtures::Outputs(probe.path(), *f.program);
    EXPECT_TRUE(now == f.before || now == f.after) << where << "\na mix of the earlier set and the new one";
}

// End the process at the nth call for n = 1, 2, ... After each: the earlier
// set or the new one; the next run ends in order, with the new set and no
// temporaries. Returns the number of runs ended.
long CrashLoop(const Fixture& f) {
    TempDir dir(LoopBase());
    fixtures::Restore(dir.path(), f, true);
    const Program& p = *f.program;
    for (long n = 1; n < kMaxCalls; ++n) {
        fixtures::Restore(dir.path(), f);
        Outcome o = sysfault::RunInChild(dir.path(), p.run, [n] { sysfault::Arm(n, Action::Exit); });
        std::string where = std::string(p.name) + ", ended at call " + std::to_string(n);
        if (o.status != sysfault::kExitStatus) {
            EXPECT_EQ(o.status, 0) << where << o.console;
            EXPECT_TRUE(fixtures::Outputs(dir.path(), p) == f.after) << where;
            return n - 1;
        }
        ExpectOldOrNew(dir.path(), f, where);
        bool pending = testutil::FileExists(dir / replace::kRecordName);
        Outcome next = sysfault::RunInChild(dir.path(), p.run, [] {});
        EXPECT_EQ(next.status, 0) << where << "\nthe next run:\n" << next.console;
        EXPECT_TRUE(fixtures::Outputs(dir.path(), p) == f.after) << where;
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << where;
        if (!pending) {
            EXPECT_EQ(next.console.find("Finished replacing"), std::string::npos) << where;
        }
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the run did not end";
    return kMaxCalls;
}

class Loops : public ::testing::TestWithParam<const Program*> {};

TEST_P(Loops, EveryCallFailingInTurn) {
    long runs = IoErrorLoop(fixtures::Small(*GetParam()));
    std::cout << "[ loops    ] " << GetParam()->name << ": " << runs << " runs with a failing call\n";
}

TEST_P(Loops, TheProcessEndingAtEveryCall) {
    long runs = CrashLoop(fixtures::Small(*GetParam()));
    std::cout << "[ loops    ] " << GetParam()->name << ": " << runs << " runs ended at a call\n";
}

INSTANTIATE_TEST_SUITE_P(Programs, Loops,
                         ::testing::Values(&fixtures::Textgen(), &fixtures::Bookgen(), &fixtures::Chaptgen(),
                                           &fixtures::Topicgen(), &fixtures::Kjvimport(), &fixtures::KjvreadExport(),
                                           &fixtures::Kjvtopics()),
                         [](const ::testing::TestParamInfo<const Program*>& info) {
                             std::string name = info.param->name;
                             return name == "kjvread --export books" ? std::string("kjvreadExportBooks") : name;
                         });

TEST(SampleLoop, TextgenWithEveryCallFailingInTurn) {
    long runs = IoErrorLoop(fixtures::TextgenSample());
    std::cout << "[ loops    ] textgen on the sample: " << runs << " runs with a failing call\n";
}

// The first call after which an ended run leaves a commit record with every
// temporary still beside it.
long FirstCommittedCall(const Fixture& f, const std::string& dir) {
    for (long n = 1; n < kMaxCalls; ++n) {
        fixtures::Restore(dir, f);
        Outcome o = sysfault::RunInChild(dir, f.program->run, [n] { sysfault::Arm(n, Action::Exit); });
        if (o.status != sysfault::kExitStatus) break;
        if (testutil::FileExists(dir + "/" + replace::kRecordName)) return n;
    }
    return 0;
}

// A set left pending is finished by whichever program runs next in the
// folder, with one line that says so; kjvcheck would see the new set.
TEST(PendingSet, FinishedByTheNextProgramThatRuns) {
    Fixture f = fixtures::Small(fixtures::Textgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    long n = FirstCommittedCall(f, dir.path());
    ASSERT_GT(n, 0);
    ASSERT_TRUE(fixtures::Outputs(dir.path(), fixtures::Textgen()) == f.before) << "nothing is renamed yet";
    CheckReport pending = CheckFolder(dir.path());
    ASSERT_TRUE(pending.Has("pending"));
    EXPECT_EQ(pending.problems.back().shown.at(0),
              "KJV.PENDING: the replacement of KJV.DAT, KJV.IDX and KJV.BOO is pending (a run stopped while it "
              "put them in place); the next run of a program in this folder finishes it");
    Outcome o = sysfault::RunInChild(dir.path(), fixtures::Chaptgen().run, [] {});
    EXPECT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(testutil::Lines(o.console).at(0),
              "Finished replacing KJV.DAT, KJV.IDX and KJV.BOO, left pending by an earlier run.");
    EXPECT_EQ(testutil::Lines(o.console).at(1), "Building chapter index KJV.CDX");
    EXPECT_TRUE(fixtures::Outputs(dir.path(), fixtures::Textgen()) == f.after);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(CheckFolder(dir.path()).Has("pending"));
}

// The process ended at every call of the run that finishes a pending set:
// still the earlier set or the new one, and the run after it finishes.
TEST(PendingSet, EndingTheRunThatFinishesIt) {
    Fixture f = fixtures::Small(fixtures::Topicgen());
    TempDir dir;
    fixtures::Restore(dir.path(), f, true);
    long n = FirstCommittedCall(f, dir.path());
    ASSERT_GT(n, 0);
    Files pendingState = testutil::Snapshot(dir.path());
    for (long m = 1; m < kMaxCalls; ++m) {
        fixtures::Restore(dir.path(), f);
        for (const auto& [name, bytes] : pendingState) testutil::WriteFile(dir / name, bytes);
        Outcome o = sysfault::RunInChild(dir.path(), fixtures::Bookgen().run, [m] { sysfault::Arm(m, Action::Exit); });
        if (o.status != sysfault::kExitStatus) break;
        std::string where = "the finishing run ended at call " + std::to_string(m);
        ExpectOldOrNew(dir.path(), f, where);
        Outcome next = sysfault::RunInChild(dir.path(), f.program->run, [] {});
        EXPECT_EQ(next.status, 0) << where << next.console;
        EXPECT_TRUE(fixtures::Outputs(dir.path(), *f.program) == f.after) << where;
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << where;
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
