// SWORD module libraries: the .conf files, a zip unpacked into its own
// temporary folder and nothing outside it, a folder used where it is, and
// the tools run with a fixed argument list, their output a stream, their
// failures errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "conf.h"
#include "library.h"
#include "makezip.h"
#include "sysfault.h"
#include "testutil.h"
#include "tool.h"
#include "unzip.h"

namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

const std::string kFixtures = SWORD_FIXTURES;
// Built from kFixtures, so it has to stay below it: globals of one source file are initialised in
// the order of their definitions.
const std::string kModuleZip = kFixtures + "/GerElbAuszug.zip";

// lstat looks at the name itself and does not follow a link, so a link that leads nowhere still
// counts as there. A failure of lstat for whatever reason reads as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

using testutil::MakeZip;

// A plain module description. The zips with an entry leading outside are built around it, so what
// gets them refused is the name of that other entry and not this text.
const char* const kConf =
    "[Probe]\n"
    "Description=A probe\n"
    "DataPath=./modules/texts/ztext/probe/\n"
    "ModDrv=zText\n"
    "Versification=NRSV\n";

// PATH set for one test, and back after.
class PathFor {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may no longer
    // hold once the environment is changed.
    explicit PathFor(const std::string& path) {
        const char* old = std::getenv("PATH");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() {
        if (had_) setenv("PATH", old_.c_str(), 1);
        else unsetenv("PATH");
    }

private:
    // Tells a PATH that was not set from one that was set but empty; old_ is the empty string in
    // both cases, and the destructor has to unset the one and set the other.
    bool had_ = false;
    std::string old_;
};

// A stand-in for a tool: a shell script of that name in `dir`.
void StandIn(const std::string& dir, const std::string& name, const std::string& body) {
    // The mode is set by chmod after the write, so the umask has no say in it and the script can
    // be executed. The interpreter is named by its full path and the bodies keep to what the shell
    // has built in, such as echo, read and kill, since the tests cut PATH down.
    std::string path = dir + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// Collects until read gives 0 or an error, and both end the loop alike. Whether the tool did its
// work is therefore learned from FinishTool afterwards, not from this result. The descriptor is
// left open for the caller.
std::string ReadAllOf(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

TEST(SwordConf, KeysSectionsContinuationsAndComments) {
    std::vector<sword::Conf> confs;
    std::string error;
    ASSERT_TRUE(sword::ParseConf(ReadFile(kFixtures + "/gerelbauszug.conf"), "gerelbauszug.conf", confs, error))
        << error;
    ASSERT_EQ(confs.size(), 1u);
    const sword::Conf& c = confs[0];
    EXPECT_EQ(c.name, "GerElbAuszug");
    EXPECT_EQ(c.Get("Description"), "Elberfelder 1905 (Auszug)");
    EXPECT_EQ(c.Get("Versification"), "NRSV");
    EXPECT_EQ(c.Get("DistributionLicense"), "Public Domain");
    // The continued line is joined with a line break, and \par stays as its four characters.
    EXPECT_EQ(c.Get("About"), "Seven verses of the German Darby Unrevidierte Elberfelder (1905),\\par\nas a small module for tests.");
    EXPECT_EQ(c.Get("Missing"), "");
    EXPECT_EQ(sword::KindOf(c), sword::Kind::Text);

    // Emptied so that the count of two below speaks of this text alone, whether the parser appends
    // or replaces.
    confs.clear();
    ASSERT_TRUE(sword::ParseConf("\xEF\xBB\xBF# a comment\r\n[A]\r\nFeature=One\r\n\r\nFeature=Two\r\n[B]\r\nModDrv=RawLD4\r\n",
                                 "two.conf", confs, error))
        << error;
    ASSERT_EQ(confs.size(), 2u);
    EXPECT_EQ(confs[0].Get("Feature"), "One");
    // A repeated key is kept, giving two entries in keys, while Get answers with the first of
    // them.
    EXPECT_EQ(confs[0].keys.size(), 2u);
    EXPECT_EQ(confs[1].name, "B");
    EXPECT_EQ(sword::KindOf(confs[1]), sword::Kind::Dictionary);
}

TEST(SwordConf, FaultsNameTheFileAndLine) {
    // Lines are counted from 1. The last case holds a raw escape byte, which must come out in the
    // message as the characters \x1B and not as the byte itself.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Description=x\n[A]\n", "x.conf:1: a key before the first section ([Name])"},
        {"[A]\nDescription\n", "x.conf:2: neither a section, a key nor a comment: 'Description'"},
        {"[A\n", "x.conf:1: a section name without its ']': '[A'"},
        {"[A]\n\x1b[31m\n", "x.conf:2: neither a section, a key nor a comment: '\\x1B[31m'"},
    };
    for (const auto& k : cases) {
        std::vector<sword::Conf> confs;
        std::string error;
        EXPECT_FALSE(sword::ParseConf(k.text, "x.conf", confs, error)) << k.text;
        EXPECT_EQ(error, k.error);
    }
}

TEST(SwordConf, TextIsUtf8) {
    sword::Conf c;
    // The byte F1 followed by "ol" is not UTF-8, so it is taken as the single-byte character
    // U+00F1 and written as C3 B1: the top two bits give C0|3, the low six 80|31. The second value
    // is UTF-8 already and must come back unchanged, not be converted twice.
    c.keys = {{"Description", "Biblia Reina-Valera (Espa\xF1ol)"}, {"About", "Gro\xC3\x9F"}};
    EXPECT_EQ(c.Text("Description"), "Biblia Reina-Valera (Espa\xC3\xB1ol)");
    EXPECT_EQ(c.Text("About"), "Gro\xC3\x9F");
}

TEST(SwordConf, NamesAndPathsTheToolsMayBeGiven) {
    for (const char* good : {"KJV", "GerElb1905", "2TGreek", "Vulgate_HebPs", "NET-1"})
        EXPECT_TRUE(sword::ValidModuleName(good)) << good;
    // A name becomes an argument of a tool, where a leading '-' would read as an option. A digit
    // may come first, as in 2TGreek above, but '_' may not. The last name has nothing but allowed
    // characters and fails by its length.
    for (const char* bad : {"", "-v", "--help", "a b", "a/b", "../x", "x;rm", "_x", "Name\n",
                            "a1234567890123456789012345678901234567890123456789012345678901234"})
        EXPECT_FALSE(sword::ValidModuleName(bad)) << bad;

    // A path may begin with "./" or with a folder name, not with a separator. The backslash counts
    // as a separator too, so "..\" leads out just as "../" does.
    const struct {
        const char* path;
        bool ok;
    } paths[] = {
        {"./modules/texts/ztext/kjv/", true}, {"modules/lexdict/rawld/naves/naves", true},
        {"", false}, {"/usr/share/sword/modules/", false}, {"./modules/../../etc/", false},
        {"..", false}, {"\\modules", false}, {"./modules/..\\..\\x", false},
    };
    for (const auto& p : paths) {
        sword::Conf c;
        c.file = "m.conf";
        c.name = "M";
        c.keys = {{"DataPath", p.path}};
        std::string error;
        EXPECT_EQ(sword::CheckDataPath(c, error), p.ok) << p.path;
        if (!p.ok) {
            // rfind with position 0 can match only at the start, so this is a test for the prefix;
            // the rest of the message differs from path to path.
            EXPECT_EQ(error.rfind("m.conf: the module M's DataPath", 0), 0u) << error;
        }
    }
}

TEST(SwordZip, EntryNamesThatStayInside) {
    for (const char* good : {"mods.d/kjv.conf", "modules/texts/ztext/kjv/ot.bzz", "a/./b", "mods.d/", "x..y"})
        EXPECT_TRUE(sword::SafeEntryName(good)) << good;
    // ".." is refused as a whole part of the name, even in "a/..", which would not leave the
    // folder; inside a longer part, as in "x..y" above, it is harmless. Backslashes, drive letters
    // and control characters are refused as well.
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", "..\\x", "\\x", "C:/x", "C:x", "a\x01"})
        EXPECT_FALSE(sword::SafeEntryName(bad)) << bad;
}

TEST(SwordLibrary, ZipUnpackedIntoATemporaryFolderRemovedAtClose) {
    TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    std::string scratch;
    {
        sword::Library lib;
        std::string error;
        ASSERT_TRUE(sword::Open(kModuleZip, lib, error)) << error;
        // Copied out because lib, and with it the folder, is gone at the end of this block; the
        // check after the block needs the name.
        scratch = lib.scratch;
        EXPECT_EQ(scratch.rfind(tmp.path() + "/kjv-sword-", 0), 0u) << scratch;
        EXPECT_TRUE(Exists(lib.root + "/mods.d/gerelbauszug.conf"));
        EXPECT_TRUE(Exists(lib.root + "/modules/texts/ztext/gerelbauszug/nt.bzz"));
        ASSERT_EQ(lib.modules.size(), 1u);
        EXPECT_EQ(lib.modules[0].name, "GerElbAuszug");
        EXPECT_EQ(lib.modules[0].Text("Description"), "Elberfelder 1905 (Auszug)");
        EXPECT_EQ(sword::ModulesOf(lib, sword::Kind::Text).size(), 1u);
        EXPECT_TRUE(sword::ModulesOf(lib, sword::Kind::Dictionary).empty());
        EXPECT_TRUE(sword::IsLibrary(kModuleZip));
    }
    unsetenv("TMPDIR");
    EXPECT_FALSE(Exists(scratch));
}

TEST(SwordLibrary, ZipWithItsModuleInOneFolder) {
    TempDir tmp;
    MakeZip(tmp / "m.zip", {{"Probe/mods.d/probe.conf", kConf}, {"Probe/modules/texts/ztext/probe/ot.bzs", "x"}});
    sword::Library lib;
    std::string error;
    ASSERT_TRUE(sword::Open(tmp / "m.zip", lib, error)) << error;
    // The archive is unpacked into "library" below the scratch folder, and the root moves one
    // level down to the folder that holds mods.d.
    EXPECT_EQ(lib.root, lib.scratch + "/library/Probe");
    ASSERT_EQ(lib.modules.size(), 1u);
    EXPECT_EQ(lib.modules[0].name, "Probe");
}

TEST(SwordLibrary, ZipEntriesNamedOutsideAreRefusedBeforeAnythingIsWritten) {
    TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    for (const char* evil : {"../escaped", "mods.d/../../escaped", "/tmp/escaped-absolute"}) {
        // The good entry comes first on purpose: code that checked names while unpacking would
        // already have written it when it met the bad one. All names have to be checked before the
        // first write.
        MakeZip(tmp / "evil.zip", {{"mods.d/probe.conf", kConf}, {evil, "owned"}});
        sword::Library lib;
        std::string error;
        EXPECT_FALSE(sword::Open(tmp / "evil.zip", lib, error)) << evil;
        // The operator / binds tighter than +, so the path is put together first and the message
        // appended to it. The same holds for the expected texts in the tests below.
        EXPECT_EQ(error, tmp / "evil.zip" + ": the entry '" + evil +
                             "' would be written outside the folder it is unpacked into (an absolute name or \"..\"); "
                             "nothing was unpacked");
        EXPECT_TRUE(lib.scratch.empty());
    }
    unsetenv("TMPDIR");
    EXPECT_FALSE(Exists(tmp / "escaped"));
    EXPECT_FALSE(Exists("/tmp/escaped-absolute"));
    // Only the archive is left in the folder: each temporary folder went.
    std::vector<std::string> left;
    for (const auto& [name, bytes] : testutil::Snapshot(tmp.path())) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{"evil.zip"});
}

TEST(SwordLibrary, FaultsOfTheLibraryNameIt) {
    TempDir tmp;
    // Begins with the signature of a zip entry but lacks the directory at the end of the file, so
    // a look at the first bytes alone would take it for an archive.
    WriteFile(tmp / "notzip.zip", "PK\3\4 but nothing more");
    MakeZip(tmp / "nomods.zip", {{"readme.txt", "x"}});
    MakeZip(tmp / "noconf.zip", {{"mods.d/readme.txt", "x"}});
    MakeZip(tmp / "badname.zip", {{"mods.d/x.conf", "[--help]\nDataPath=./m/\n"}});
    MakeZip(tmp / "outside.zip", {{"mods.d/x.conf", "[X]\nDataPath=./modules/../../../etc/\n"}});
    // The first entry makes x.conf a file and the second needs a folder of that very name.
    MakeZip(tmp / "clash.zip", {{"mods.d/x.conf", kConf}, {"mods.d/x.conf/y", kConf}});
    mkdir((tmp / "plain").c_str(), 0700);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {tmp / "missing.zip", "cannot open " + tmp / "missing.zip" + ": No such file or directory"},
        {tmp / "notzip.zip", tmp / "notzip.zip" + ": not a zip archive libzip can read: Not a zip archive"},
        {tmp / "nomods.zip", tmp / "nomods.zip" + ": no mods.d/ folder in the archive: not a SWORD module"},
        {tmp / "noconf.zip", tmp / "noconf.zip" + ": its mods.d holds no module (.conf file)"},
        {tmp / "badname.zip", tmp / "badname.zip" + ": mods.d/x.conf: the module name '--help' is not one of letters, digits, '_' and '-'"},
        {tmp / "outside.zip", tmp / "outside.zip" + ": mods.d/x.conf: the module X's DataPath './modules/../../../etc/' leads out of the module (\"..\"): its files must lie inside it"},
        {tmp / "plain", tmp / "plain" + ": a folder without mods.d/: not a module library"},
    };
    for (const auto& k : cases) {
        sword::Library lib;
        std::string error;
        EXPECT_FALSE(sword::Open(k.path, lib, error)) << k.path;
        EXPECT_EQ(error, k.error);
        // Speaks about the plain folder alone: for the other paths the second half is false and
        // the check passes whatever IsLibrary says.
        EXPECT_FALSE(sword::IsLibrary(k.path) && k.path == tmp / "plain");
    }
    // A folder in the place of a file unpacked before is not made.
    sword::Library lib;
    std::string error;
    EXPECT_FALSE(sword::Open(tmp / "clash.zip", lib, error));
    // Searched for in part, since the message starts with a temporary folder whose name is not
    // known beforehand.
    EXPECT_NE(error.find("/library/mods.d/x.conf: a file of that name is there"), std::string::npos) << error;
}

TEST(SwordLibrary, AFullDiskWhileUnpackingIsAnErrorAndLeavesNothing) {
    TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    sysfault::FailWritesTo("ot.bzv", ENOSPC);
    sword::Library lib;
    std::string error;
    // The result is kept and the fault and TMPDIR are cleared before the first check, so nothing
    // that follows runs under them.
    bool opened = sword::Open(kModuleZip, lib, error);
    sysfault::Disarm();
    unsetenv("TMPDIR");
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("ot.bzv: No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(testutil::Snapshot(tmp.path()).empty());
}

TEST(SwordLibrary, AFolderIsUsedWhereItIsAndKept) {
    TempDir tmp;
    mkdir((tmp / "lib").c_str(), 0700);
    mkdir((tmp / "lib/mods.d").c_str(), 0700);
    WriteFile(tmp / "lib/mods.d/probe.conf", kConf);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    std::string old = here;
    // Moves into the scratch folder so that "lib" can be given as a relative name; the root must
    // still come out as a full path. The old folder is restored below because later tests run in
    // the same process.
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    {
        sword::Library lib;
        std::string error;
        EXPECT_TRUE(sword::IsLibrary("lib"));
        ASSERT_TRUE(sword::Open("lib", lib, error)) << error;
        EXPECT_EQ(lib.root, tmp / "lib");
        EXPECT_EQ(lib.modules.size(), 1u);
    }
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_TRUE(Exists(tmp / "lib/mods.d/probe.conf"));
}

class SwordTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sword::Open(kModuleZip, lib_, error)) << error;
        mkdir((bin_ / "bin").c_str(), 0700);
    }
    sword::Library lib_;
    TempDir bin_;
};

TEST_F(SwordTool, RunWithAFixedArgumentListInTheLibrary) {
    // Shows what the tool is given: the module name first, then the extra arguments, so "$#" is 2.
    // With nothing on standard input, read fails and no "stdin:" line appears. The warning goes to
    // standard error and must neither turn up in the output nor count as a failure.
    StandIn(bin_ / "bin", "mod2osis",
            "echo \"args:$#:$1:$2\"\necho \"path:$SWORD_PATH\"\necho \"home:$HOME\"\necho \"here:$(pwd)\"\n"
            "read line && echo \"stdin:$line\"\necho 'a warning' >&2\n");
    PathFor path(bin_ / "bin");
    sword::ToolRun run;
    std::string error;
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2osis, "GerElbAuszug", {"-s"}, run, error)) << error;
    std::string out = ReadAllOf(run.out);
    EXPECT_TRUE(sword::FinishTool(run, error)) << error;
    EXPECT_EQ(out, "args:2:GerElbAuszug:-s\npath:" + lib_.root + "\nhome:" + lib_.scratch + "\nhere:" + lib_.scratch +
                       "\n");
}

TEST_F(SwordTool, AFailedToolIsAnErrorWithItsLastLine) {
    // The last line on standard error is empty, so the message has to take the last one with text
    // in it, not "banner" and not the blank.
    StandIn(bin_ / "bin", "mod2imp", "echo 'half of it'\necho 'banner' >&2\necho 'error: no such module' >&2\necho >&2\nexit 3\n");
    StandIn(bin_ / "bin", "mod2osis", "kill -9 $$\n");
    PathFor path(bin_ / "bin");
    sword::ToolRun run;
    std::string error;
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2imp, "GerElbAuszug", {}, run, error)) << error;
    // Output written before the failure still arrives like any other. A caller must wait for
    // FinishTool before it relies on what it has read.
    EXPECT_EQ(ReadAllOf(run.out), "half of it\n");
    EXPECT_FALSE(sword::FinishTool(run, error));
    EXPECT_EQ(error, "mod2imp GerElbAuszug failed (exit status 3): error: no such module");
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2osis, "GerElbAuszug", {}, run, error)) << error;
    ReadAllOf(run.out);
    EXPECT_FALSE(sword::FinishTool(run, error));
    EXPECT_EQ(error, "mod2osis GerElbAuszug ended by signal 9");
}

TEST_F(SwordTool, AMissingToolNamesThePackageAndRelativeFoldersAreNotSearched) {
    // A tool in the working folder or a relative one of PATH is not taken.
    StandIn(lib_.scratch, "mod2osis", "echo taken\n");
    // An empty part of PATH stands for the working folder by convention, so the first three parts
    // are all relative. The one absolute folder holds no mod2osis, and the search must end with
    // nothing found.
    PathFor path(":.:bin:" + bin_ / "bin");
    EXPECT_EQ(sword::FindTool(sword::Tool::Mod2osis), "");
    sword::ToolRun run;
    std::string error;
    EXPECT_FALSE(sword::StartTool(lib_, sword::Tool::Mod2osis, "GerElbAuszug", {}, run, error));
    EXPECT_EQ(error, "mod2osis is not installed (Debian's package libsword-utils)");
    // The tool is still missing here, yet the message is about the name: the module name is
    // checked before the tool is looked for.
    EXPECT_FALSE(sword::StartTool(lib_, sword::Tool::Mod2osis, "-h", {}, run, error));
    EXPECT_EQ(error, "no module '-h' to run mod2osis on");
}

// Written a line at a time, handed on in blocks: every byte in its order.
TEST_F(SwordTool, TheOutputWholeAndInOrder) {
    // Makes 208890 bytes: 6 for "line " and the line end in each of 20000 lines, and 88890 digits.
    // That takes many reads of 4096 bytes, and the tool would stall if its output were not read
    // while it runs.
    StandIn(bin_ / "bin", "mod2imp", "i=0\nwhile [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done\n");
    PathFor path(bin_ / "bin");
    sword::ToolRun run;
    std::string error;
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2imp, "GerElbAuszug", {}, run, error)) << error;
    std::string out = ReadAllOf(run.out);
    EXPECT_TRUE(sword::FinishTool(run, error)) << error;
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += "line " + std::to_string(i) + "\n";
    // Compared as a truth value so that a failure prints two sizes and not two texts of 200 KB.
    EXPECT_TRUE(out == expected) << out.size() << " bytes against " << expected.size();
}

TEST_F(SwordTool, StoppedWhenTheReaderGivesUp) {
    StandIn(bin_ / "bin", "mod2osis", "while :; do echo y; done\n");
    PathFor path(bin_ / "bin");
    sword::ToolRun run;
    std::string error;
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2osis, "GerElbAuszug", {}, run, error)) << error;
    char buffer[16];
    // Two bytes prove that the tool is running and writing. It never ends of its own accord, so
    // StopTool has to end it, and must leave both fields at -1.
    EXPECT_EQ(read(run.out, buffer, 2), 2);
    sword::StopTool(run);
    EXPECT_EQ(run.pid, -1);
    EXPECT_EQ(run.out, -1);
}

TEST_F(SwordTool, DebiansToolsOnTheSampleModule) {
    if (sword::FindTool(sword::Tool::Mod2osis).empty()) GTEST_SKIP() << "mod2osis is not installed (libsword-utils)";
    sword::ToolRun run;
    std::string error;
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2osis, "GerElbAuszug", {}, run, error)) << error;
    std::string osis = ReadAllOf(run.out);
    EXPECT_TRUE(sword::FinishTool(run, error)) << error;
    EXPECT_NE(osis.find("<verse osisID=\"Gen.1.1\">Im Anfang schuf Gott die Himmel und die Erde.</verse>"),
              std::string::npos);
    EXPECT_NE(osis.find("<verse osisID=\"3John.1.15\">Friede dir!"), std::string::npos);

    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2imp, "GerElbAuszug", {}, run, error)) << error;
    std::string imp = ReadAllOf(run.out);
    EXPECT_TRUE(sword::FinishTool(run, error)) << error;
    EXPECT_NE(imp.find("$$$John 3:16\nDenn also hat Gott die Welt geliebt"), std::string::npos) << imp.substr(0, 300);

    // Only the library's modules: one the system may hold is not found.
    ASSERT_TRUE(sword::StartTool(lib_, sword::Tool::Mod2osis, "KJV", {}, run, error)) << error;
    ReadAllOf(run.out);
    EXPECT_FALSE(sword::FinishTool(run, error));
    // The number of the exit status is left open; only the start of the message and the tool's own
    // words are fixed.
    EXPECT_EQ(error.rfind("mod2osis KJV failed (exit status ", 0), 0u) << error;
    EXPECT_NE(error.find("couldn't find module: KJV"), std::string::npos) << error;
}

}  // namespace
