// kjvcheck on the database built from the sample, on damaged copies of it and
// on small hand-made folders.

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

RunResult Check(const std::string& cwd, const std::vector<std::string>& args = {}) {
    return testutil::Run(KJVCHECK_EXE, cwd, "", testutil::Stdin::DevNull, args);
}

int CountLinesWith(const std::string& out, const std::string& part) {
    int n = 0;
    for (const std::string& line : Lines(out))
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

void Put16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& bytes, size_t at, uint32_t v) {
    Put16(bytes, at, static_cast<uint16_t>(v & 0xFFFF));
    Put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

// The sample built in build order: after textgen alone, and complete.
class SampleDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        textgenOnly_ = new TempDir;
        full_ = new TempDir;
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", textgenOnly_->path());
        testutil::Run(TEXTGEN_EXE, textgenOnly_->path(), "", testutil::Stdin::DevNull);
        for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"})
            WriteFile(*full_ / name, ReadFile(*textgenOnly_ / name));
        WriteFile(*full_ / "TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
        testutil::Run(BOOKGEN_EXE, full_->path(), "", testutil::Stdin::DevNull);
        testutil::Run(CHAPTGEN_EXE, full_->path(), "", testutil::Stdin::DevNull);
        testutil::Run(TOPICGEN_EXE, full_->path(), "", testutil::Stdin::DevNull);
    }
    static void TearDownTestSuite() {
        delete textgenOnly_;
        delete full_;
    }

    // A copy of the complete database with `name` changed by `edit`.
    static void CopyWith(const TempDir& to, const std::string& name, void (*edit)(std::string&)) {
        for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX", "KJV.TOP", "KJV.TDX"}) {
            std::string bytes = ReadFile(*full_ / file);
            if (name == file) edit(bytes);
            WriteFile(to / file, bytes);
        }
    }

    static TempDir* textgenOnly_;
    static TempDir* full_;
};

TempDir* SampleDatabase::textgenOnly_ = nullptr;
TempDir* SampleDatabase::full_ = nullptr;

TEST_F(SampleDatabase, FindsExactlyTheThreeSlipsOfTheTopicList) {
    RunResult r = Check(full_->path());
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[1], "Books: 66  chapters: 1189  verses: 31102  topics: 500  references: 176761");
    std::vector<std::string> faults;
    for (const std::string& line : lines)
        if (line.rfind("KJV.", 0) == 0) faults.push_back(line);
    ASSERT_EQ(faults.size(), 3u) << r.out;
    EXPECT_NE(faults[0].find("(topic MIRACLES): 02 003 029 names no verse"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("(topic MUSIC): 13 022 027 names no verse"), std::string::npos) << faults[1];
    EXPECT_NE(faults[2].find("(topic MUSIC): 13 022 030 names no verse"), std::string::npos) << faults[2];
    EXPECT_EQ(lines.back(), "3 problems found.");
    EXPECT_EQ(CountLinesWith(r.out, "Note:"), 0) << r.out;
}

TEST_F(SampleDatabase, DatabaseWithoutTopicFilesPasses) {
    TempDir dir;
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"})
        WriteFile(dir / file, ReadFile(*full_ / file));
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.TOP not found"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.TDX not found"), 1) << r.out;
    EXPECT_EQ(Lines(r.out).back(), "No problems found.");
}

TEST_F(SampleDatabase, AfterTextgenAloneTheProvisionalBookFieldsHold) {
    RunResult r = Check(textgenOnly_->path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: bookgen not run"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: KJV.CDX not found"), 1) << r.out;
}

TEST_F(SampleDatabase, FolderArgumentAndCurrentFolderAgree) {
    TempDir elsewhere;
    RunResult byArg = testutil::Run(KJVCHECK_EXE, elsewhere.path(), "", testutil::Stdin::DevNull, {full_->path()});
    RunResult here = Check(full_->path());
    EXPECT_EQ(byArg.status, 1);
    EXPECT_EQ(Lines(byArg.out).size(), Lines(here.out).size());
    EXPECT_EQ(Lines(byArg.out).back(), Lines(here.out).back());
}

struct Damage {
    const char* name;
    const char* file;
    void (*edit)(std::string&);
    const char* expected;  // part of the problem line
};

// Genesis 1:1 is record 0, its line "  1 In the beginning ..." at 77.
const Damage kDamages[] = {
    {"DatLineEnd", "KJV.DAT", [](std::string& b) { b[b.find("\r\n", 77)] = 'x'; },
     "KJV.IDX record 0 (book 1 chapter 1): the line at 77 does not end in CR LF"},
    {"DatVerseNumber", "KJV.DAT", [](std::string& b) { b[77 + 2] = 'I'; },
     "KJV.IDX record 0 (book 1 chapter 1): the line at 77 does not start with a right-aligned verse number"},
    {"DatTruncated", "KJV.DAT", [](std::string& b) { b.resize(b.size() - 3); },
     "runs beyond the end of KJV.DAT"},
    {"IdxOffsetChain", "KJV.IDX", [](std::string& b) { Put32(b, 8 * 5 + 2, 1000); },
     "KJV.IDX record 6: DatOffset"},
    {"IdxPartRecord", "KJV.IDX", [](std::string& b) { b.push_back('\0'); },
     "KJV.IDX: length 248817 is not a multiple of 8"},
    {"IdxBookOutOfRange", "KJV.IDX", [](std::string& b) { b[8 * 31101] = 67; },
     "KJV.IDX record 31101: book 67 is outside 1 to 66"},
    {"BooLength", "KJV.BOO", [](std::string& b) { b.resize(2080); }, "KJV.BOO: length 2080, expected 2112"},
    {"BooAbbrev", "KJV.BOO", [](std::string& b) { b[32 * 65] = 'X'; },
     "KJV.BOO record 66: Abbrev \"XEV\", expected \"REV\""},
    {"BooTestament", "KJV.BOO", [](std::string& b) { b[32 * 39 + 3] = 'O'; },
     "KJV.BOO record 40: Testament \"O\", expected \"N\""},
    {"BooVerseCount", "KJV.BOO", [](std::string& b) { Put16(b, 28, 1532); },
     "KJV.BOO: the VerseCounts add up to 31101, KJV.IDX holds 31102 records"},
    {"BooIdxOffset", "KJV.BOO", [](std::string& b) { Put32(b, 32 + 24, 0); },
     "KJV.BOO record 2: IdxOffset 0, expected 12264"},
    {"BooDatOffsetOutOfRange", "KJV.BOO", [](std::string& b) { Put32(b, 32 + 20, 0x7F000000); },
     "KJV.BOO record 2: DatOffset 1.70141183e+38, expected "},
    {"CdxVerseCount", "KJV.CDX", [](std::string& b) { Put16(b, 6, 30); },
     "KJV.CDX record 0: book 1 chapter 1 at 0 with 30 verses, KJV.IDX has book 1 chapter 1 at 0 with 31"},
    {"CdxMissingChapter", "KJV.CDX", [](std::string& b) { b.resize(b.size() - 8); },
     "KJV.CDX: 1188 chapter records, KJV.IDX holds 1189 chapters"},
    {"TopOffset", "KJV.TOP", [](std::string& b) { Put32(b, 36 + 30, 4); }, "KJV.TOP record 2 ("},
    {"TdxShort", "KJV.TDX", [](std::string& b) { b.resize(b.size() - 4); },
     "KJV.TOP record 500 (ZION): its references end at 707044, KJV.TDX is 707040 bytes"},
    {"TdxVerse", "KJV.TDX", [](std::string& b) { Put16(b, 2, 999); }, "KJV.TDX record 0 (topic "},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedSample : public SampleDatabase, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSample, ProblemIsNamed) {
    const Damage& d = GetParam();
    TempDir dir;
    CopyWith(dir, d.file, d.edit);
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_GE(CountLinesWith(r.out, d.expected), 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSample, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(SampleDatabase, ManyProblemsOfOneKindAreCut) {
    TempDir dir;
    // Every verse line moved one byte on: each record is a problem.
    CopyWith(dir, "KJV.DAT", [](std::string& b) { b.insert(70, "x"); });
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(CountLinesWith(r.out, "is not at the start of a line"), 20) << r.out;
    EXPECT_GE(CountLinesWith(r.out, "... 31082 more"), 1) << r.out;
    EXPECT_LT(Lines(r.out).size(), 200u);
}

TEST_F(SampleDatabase, LowerCaseNamesAreFound) {
    TempDir dir;
    for (const char* file : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"}) {
        std::string lower = file;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(dir / lower, ReadFile(*full_ / file));
    }
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out)[1], "Books: 66  chapters: 1189  verses: 31102  topics: 0  references: 0");
}

// A hand-made chapter of three verses, the second one empty, and topic
// references to each of them.
TEST(HandMade, EmptyVerseKeepsItsOffsetAndItsNumber) {
    TempDir dir;
    std::string dat = "Title\r\n  1 First.\r\n  3 Third.\r\n";
    WriteFile(dir / "KJV.DAT", dat);
    std::string idx(24, '\0');
    for (int n = 0; n < 3; ++n) {
        idx[8 * n] = 1;
        idx[8 * n + 1] = 1;
    }
    Put32(idx, 2, 7);
    Put16(idx, 6, 10);
    Put32(idx, 8 + 2, 19);  // the empty verse 2: no line, the next line's offset
    Put16(idx, 8 + 6, 0);
    Put32(idx, 16 + 2, 19);
    Put16(idx, 16 + 6, 10);
    WriteFile(dir / "KJV.IDX", idx);
    std::string top = std::string("ONE") + std::string(27, ' ') + std::string(6, '\0');
    Put16(top, 34, 3);
    WriteFile(dir / "KJV.TOP", top);
    std::string tdx = {1, 1, 1, 0, 1, 1, 2, 0, 1, 1, 3, 0};
    WriteFile(dir / "KJV.TDX", tdx);
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out)[1], "Books: 1  chapters: 1  verses: 3  topics: 1  references: 3");

    tdx += std::string{1, 1, 4, 0};  // verse 4 is not there
    WriteFile(dir / "KJV.TDX", tdx);
    r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "KJV.TDX record 3: 01 001 004 names no verse"), 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "its references end at 12, KJV.TDX is 16 bytes"), 1) << r.out;
}

TEST(HandMade, ReferencesBeforeTheFirstTopicAreAllowed) {
    TempDir dir;
    std::string top = std::string("ONE") + std::string(27, ' ') + std::string(6, '\0');
    Put32(top, 30, 8);
    Put16(top, 34, 1);
    WriteFile(dir / "KJV.TOP", top);
    WriteFile(dir / "KJV.TDX", std::string(12, '\1'));
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "Note: the references of KJV.TDX need KJV.IDX and KJV.DAT"), 1) << r.out;
}

TEST(HandMade, FolderWithoutDataFilesFails) {
    TempDir dir;
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "no data files in ."), 1) << r.out;
}

TEST(HandMade, DataFileThatIsAFolderIsAProblem) {
    TempDir dir;
    WriteFile(dir / "KJV.TDX", "");
    ASSERT_EQ(::mkdir((dir / "KJV.TOP").c_str(), 0755), 0);
    RunResult r = Check(dir.path());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(CountLinesWith(r.out, "KJV.TOP: cannot be read: Is a directory"), 1) << r.out;
}

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;  // start of standard output
    const char* err;  // start of standard error
};

const CommandLine kCommandLines[] = {
    {"Help", {"--help"}, 0, "Usage: kjvcheck [FOLDER]", ""},
    {"Version", {"--version"}, 0, "kjvcheck 1.0.0", ""},
    {"TwoFolders", {".", "."}, 2, "", "kjvcheck: too many arguments"},
    {"UnknownOption", {"-x"}, 2, "", "kjvcheck: unknown option '-x'"},
    {"HelpWithMore", {"--help", "."}, 2, "", "kjvcheck: too many arguments"},
    {"NoSuchFolder", {"no-such-folder"}, 2, "", "kjvcheck: no-such-folder is not a folder"},
};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class KjvcheckCommandLine : public ::testing::TestWithParam<CommandLine> {};

TEST_P(KjvcheckCommandLine, StatusAndMessage) {
    const CommandLine& c = GetParam();
    TempDir dir;
    RunResult r = Check(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    if (c.status == 2) {
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KjvcheckCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& info) { return info.param.name; });

}  // namespace
