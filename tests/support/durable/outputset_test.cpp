// The output set on its own, as a tool uses it: many files written into a
// folder other than the current one, its lines said through a channel of the
// test's own (in the builders' texts, or the host's), and every end that is
// not in order leaving the folder as it was.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "dosoutput.h"
#include "fail.h"
#include "outputset.h"
#include "sysfault.h"
#include "testutil.h"

using testutil::Leftovers;
using testutil::ReadFile;
using testutil::Snapshot;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

std::vector<std::string> said;

void Say(const std::string& line) { said.push_back(line); }

std::vector<std::string> BookFiles() {
    std::vector<std::string> names;
    for (const char* abbrev : kBookAbbrevs) names.push_back(std::string(abbrev) + ".TXT");
    return names;
}

const char kLabel[] = "the 66 book files";

// A folder with an earlier export (GEN.TXT only) and a file of the user's.
struct Folder {
    TempDir dir;
    Folder() {
        WriteFile(dir / "GEN.TXT", "old Genesis");
        WriteFile(dir / "notes", "the user's");
        said.clear();
    }
};

// Create and write every book file; `stop` ends the loop before the book
// file of that name is created.
void WriteBooks(OutputSet& set, const std::string& stop = {}) {
    for (const std::string& name : BookFiles()) {
        if (name == stop) return;
        OutFile& file = set.Create(name);
        ASSERT_GE(file.fd, 0) << name;
        ASSERT_EQ(file.error, 0) << name;
        std::string text = "text of " + name + "\r\n";
        set.Write(file, text.data(), text.size());
        set.Close(file);
    }
}

TEST(OutputSet, ReplacesManyFilesInAnotherFolderAsOne) {
    Folder f;
    OutputSet set(BookFiles(), BuilderVoice(kLabel, Say));
    ASSERT_TRUE(set.Begin(f.dir.path()));
    EXPECT_EQ(set.Folder(), f.dir.path());
    EXPECT_EQ(set.Label(), kLabel);
    WriteBooks(set);
    EXPECT_TRUE(set.Replace());
    EXPECT_EQ(set.End(), 0);
    EXPECT_EQ(said, std::vector<std::string>{});
    auto files = Snapshot(f.dir.path());
    EXPECT_EQ(files.size(), 67u);
    EXPECT_EQ(files.at("GEN.TXT"), "text of GEN.TXT\r\n");
    EXPECT_EQ(files.at("REV.TXT"), "text of REV.TXT\r\n");
    EXPECT_EQ(files.at("notes"), "the user's");
    EXPECT_EQ(Leftovers(f.dir.path()), std::vector<std::string>{});
}

// Every end that is not in order: the folder byte for byte as it was, the
// lines that name what failed and the set, status 1.
TEST(OutputSet, AnyOtherEndLeavesTheFolderAsItWas) {
    struct Case {
        const char* what;
        void (*run)(OutputSet& set);
        bool ended;  // End is called; else the set is destroyed without it
        std::vector<std::string> lines;
    } cases[] = {
        {"abandoned",
         [](OutputSet& set) {
             WriteBooks(set, "MAT.TXT");
             set.Abandon();
             EXPECT_FALSE(set.Replace());
         },
         true, {"the 66 book files are unchanged."}},
        {"a write fails",
         [](OutputSet& set) {
             sysfault::FailWritesTo("EXO.TXT", ENOSPC);
             WriteBooks(set);
             sysfault::Disarm();
             EXPECT_FALSE(set.Replace());
         },
         true, {"Error writing file EXO.TXT: Write fault", "EXO.TXT could not be written; the 66 book files are unchanged."}},
        {"stopped", [](OutputSet& set) { EXPECT_EQ(set.Stop("Error reading the input"), 1); }, false,
         {"Error reading the input", "the 66 book files are unchanged."}},
        {"destroyed before its end", [](OutputSet& set) { WriteBooks(set, "LEV.TXT"); }, false,
         {"the 66 book files are unchanged."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        auto before = Snapshot(f.dir.path());
        auto set = std::make_unique<OutputSet>(BookFiles(), BuilderVoice(kLabel, Say));
        ASSERT_TRUE(set->Begin(f.dir.path()));
        c.run(*set);
        if (c.ended) {
            EXPECT_EQ(set->End(), 1);
        }
        set.reset();
        EXPECT_EQ(said, c.lines);
        EXPECT_TRUE(Snapshot(f.dir.path()) == before);
        EXPECT_EQ(Leftovers(f.dir.path()), std::vector<std::string>{});
    }
}

// A block of a builder's file cut short without a failed call is a write
// fault all the same.
TEST(OutputSet, ABuildersBlockCutShortFailsTheSet) {
    Folder f;
    auto before = Snapshot(f.dir.path());
    {
        DosOutputSet set(BookFiles(), BuilderVoice(kLabel, Say));
        ASSERT_TRUE(set.Begin(f.dir.path()));
        DosErrorCode error = 0;
        DosOutFile& file = set.CreateOrReport("GEN.TXT", error);
        ASSERT_EQ(error, 0);
        set.CheckBlock(file, 10, 4);
        EXPECT_FALSE(set.Replace());
        EXPECT_EQ(set.End(), 1);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"Error writing file GEN.TXT: Write fault",
                                              "GEN.TXT could not be written; the 66 book files are unchanged."}));
    EXPECT_TRUE(Snapshot(f.dir.path()) == before);
    EXPECT_EQ(Leftovers(f.dir.path()), std::vector<std::string>{});
}

// A host tool's set names a file by its host path and gives the host's text.
TEST(OutputSet, AHostToolsLinesGiveTheHostsTextsAndPaths) {
    Folder f;
    Voice voice = HostVoice(kLabel);
    voice.say = Say;
    OutputSet set(BookFiles(), voice);
    ASSERT_TRUE(set.Begin(f.dir.path()));
    sysfault::FailWritesTo("EXO.TXT", ENOSPC);
    WriteBooks(set);
    sysfault::Disarm();
    EXPECT_FALSE(set.Replace());
    EXPECT_EQ(set.End(), 1);
    EXPECT_EQ(said, (std::vector<std::string>{"Error writing file " + (f.dir / "EXO.TXT") + ": No space left on device",
                                              "EXO.TXT could not be written; the 66 book files are unchanged."}));
}

// One set at a time in a folder, whichever program or tool holds it.
TEST(OutputSet, ASecondSetInTheFolderIsRefused) {
    Folder f;
    OutputSet first({"GEN.TXT"}, BuilderVoice({}, Say));
    ASSERT_TRUE(first.Begin(f.dir.path()));
    OutputSet second({"GEN.TXT"}, BuilderVoice({}, Say));
    EXPECT_FALSE(second.Begin(f.dir.path()));
    EXPECT_EQ(second.End(), 1);
    EXPECT_EQ(said, std::vector<std::string>{"Another run is working in " + f.dir.path() + "; nothing was changed."});
    EXPECT_EQ(first.End(), 1);
}

// A stop signal while a tool's set is written: its temporaries go, and the
// line goes to standard error behind the tool's prefix.
TEST(OutputSet, AToolsStopLineGoesToStandardError) {
    Folder f;
    auto before = Snapshot(f.dir.path());
    std::string errPath = f.dir / "stderr";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0) _exit(126);
        dup2(err, 2);
        fail::SetProgramName("tool");
        OutputSet set(BookFiles(), HostVoice(kLabel));
        if (!set.Begin(f.dir.path())) _exit(125);
        WriteBooks(set, "JOB.TXT");
        raise(SIGTERM);
        _exit(124);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(errPath), "tool: Stopped by SIGTERM; the 66 book files are unchanged.\n");
    unlink(errPath.c_str());
    EXPECT_TRUE(Snapshot(f.dir.path()) == before);
    EXPECT_EQ(Leftovers(f.dir.path()), std::vector<std::string>{});
}

}  // namespace
