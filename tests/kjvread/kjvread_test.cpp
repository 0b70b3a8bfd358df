// kjvread on the database built from the sample: references of every form
// and the bad ones, search counts, topics, the exports read back by real
// parsers, the round trip through textgen, and damaged files.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "kjvread.h"
#include "records.h"
#include "sampledb.h"
#include "sysfault.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// kjvread writes its lines with LF alone.
std::vector<std::string> LfLines(const std::string& out) { return testutil::Lines(out, "\n"); }

RunResult Read(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    return testutil::Run(KJVREAD_EXE, cwd, input, input.empty() ? testutil::Stdin::DevNull : testutil::Stdin::Bytes,
                         args);
}

// The sample built after textgen alone, and in full.
class Kjvread : public SampleDatabases {};

struct Lookup {
    std::vector<std::string> args;
    size_t lines;        // verse lines on standard output
    const char* first;   // the first of them, from its start
    const char* last;    // the last of them, from its start
};

const Lookup kLookups[] = {
    {{"John 3:16"}, 1, "John 3:16 For God so loved the world, that he gave", "John 3:16 "},
    {{"Jn 3:16-18"}, 3, "John 3:16 ", "John 3:18 He that believeth on him"},
    {{"Ps 23"}, 6, "Psalms 23:1 The LORD is my shepherd; I shall not want.", "Psalms 23:6 "},
    {{"Gen 1:1-2:3"}, 34, "Genesis 1:1 In the beginning God created", "Genesis 2:3 "},
    {{"Jude 5"}, 1, "Jude 1:5 I will therefore put you in remembrance", "Jude 1:5 "},
    {{"Jude 3-4"}, 2, "Jude 1:3 ", "Jude 1:4 "},
    {{"1 Cor 13:4"}, 1, "1 Corinthians 13:4 Charity suffereth long", "1 Corinthians 13:4 "},
    {{"1Co 13:4"}, 1, "1 Corinthians 13:4 ", "1 Corinthians 13:4 "},
    {{"I Cor. 13:4"}, 1, "1 Corinthians 13:4 ", "1 Corinthians 13:4 "},
    {{"1 Cor 13"}, 13, "1 Corinthians 13:1 ", "1 Corinthians 13:13 "},
    {{"Revelation 22:21"}, 1, "Revelation 22:21 The grace of our Lord Jesus Christ be with you all. Amen.", "Revelation 22:21 "},
    {{"JOH 1:1"}, 1, "John 1:1 ", "John 1:1 "},
    {{"joh 1:1"}, 1, "John 1:1 ", "John 1:1 "},
    {{"Song of Solomon 2:1"}, 1, "Song of Solomon 2:1 I am the rose of Sharon", "Song of Solomon 2:1 "},
    {{"Philippians 4:13"}, 1, "Philippians 4:13 I can do all things", "Philippians 4:13 "},
    {{"Obad 21"}, 1, "Obadiah 1:21 ", "Obadiah 1:21 "},
    {{"3 John"}, 14, "3 John 1:1 ", "3 John 1:14 "},
    {{"Ps 119:176"}, 1, "Psalms 119:176 ", "Psalms 119:176 "},
    {{"Lev 27"}, 34, "Leviticus 27:1 ", "Leviticus 27:34 "},
    {{"Ps 1-2"}, 18, "Psalms 1:1 ", "Psalms 2:12 "},
    {{"John", "3:16", "Rom", "8:28"}, 2, "John 3:16 ", "Romans 8:28 And we know that all things"},
    {{"John 11:35; Gen 1:1"}, 2, "John 11:35 Jesus wept.", "Genesis 1:1 "},
    {{"Mark 1:5"}, 1, "Mark 1:5 And there went out unto him all the land of Jud\xC3\xA6" "a, and", "Mark 1:5 "},
};

class References : public Kjvread, public ::testing::WithParamInterface<Lookup> {};

TEST_P(References, GiveTheirVerses) {
    const Lookup& c = GetParam();
    for (TempDir* dir : {full_, textgenOnly_}) {
        RunResult r = Read(dir->path(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines = LfLines(r.out);
        ASSERT_EQ(lines.size(), c.lines) << r.out;
        EXPECT_EQ(lines.front().rfind(c.first, 0), 0u) << lines.front();
        EXPECT_EQ(lines.back().rfind(c.last, 0), 0u) << lines.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, References, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<Lookup>& info) { return "Case" + std::to_string(info.index); });

struct BadReference {
    const char* reference;
    const char* error;  // the line on standard error
};

const BadReference kBadReferences[] = {
    {"John 99:1", "kjvread: John 99:1: John has no chapter 99 (its chapters: 1 to 21)"},
    {"John 3:37", "kjvread: John 3:37: John 3 has no verse 37 (its verses: 1 to 36)"},
    {"Jude 26", "kjvread: Jude 26: Jude 1 has no verse 26 (its verses: 1 to 25)"},
    {"Jude 2:1", "kjvread: Jude 2:1: Jude has no chapter 2 (its chapters: 1)"},
    {"Jo 3:16", "kjvread: Jo 3:16: \"Jo\" may be Joshua, Job, Joel, Jonah, John, 1 John, 2 John or 3 John"},
    {"Hezekiah 1:1", "kjvread: Hezekiah 1:1: no book is named \"Hezekiah\""},
    {"John 3:x", "kjvread: John 3:x: \"3:x\" is not a chapter or a verse"},
    {"John 3:18-16", "kjvread: John 3:18-16: the range ends before it starts"},
    {"3:16", "kjvread: 3:16: not a reference: no book is named before it"},
    {".", "kjvread: .: not a reference: no book is named before it"},
    {"..", "kjvread: ..: not a reference: no book is named before it"},
};

class BadReferences : public Kjvread, public ::testing::WithParamInterface<BadReference> {};

// Refused with status 1 and one line naming it; the references after it
// still print (before it, a place would go on with the reference before).
TEST_P(BadReferences, AreRefused) {
    const BadReference& c = GetParam();
    RunResult r = Read(full_->path(), {c.reference, "John 11:35", "Gen 1:1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.error) + "\n");
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "John 11:35 Jesus wept.");
    EXPECT_EQ(lines[1].rfind("Genesis 1:1 ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadReferences, ::testing::ValuesIn(kBadReferences),
                         [](const ::testing::TestParamInfo<BadReference>& info) { return "Case" + std::to_string(info.index); });

TEST_F(Kjvread, ReferencesFromStandardInput) {
    RunResult r = Read(full_->path(), {}, "John 11:35\n\nPs 117\nJohn 99:1\nGen 1:1");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "John 11:35 Jesus wept.");
    EXPECT_EQ(lines[1].rfind("Psalms 117:1 ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Genesis 1:1 ", 0), 0u);
    EXPECT_EQ(r.err, "kjvread: John 99:1: John has no chapter 99 (its chapters: 1 to 21)\n");
}

struct SearchCount {
    std::vector<std::string> args;  // after --search
    size_t verses;
};

const SearchCount kSearches[] = {
    {{"love"}, 281},  // with "love's" (Philemon 1:9)
    {{"LOVE"}, 281},
    {{"judaea"}, 43},
    {{"Jud\xC3\xA6" "a"}, 43},
    {{"caesarea"}, 17},
    {{"\"living water\""}, 3},
    {{"god", "love"}, 72},
    {{"living", "water"}, 7},
    {{"\"water living\""}, 0},
    {{"lov"}, 0},
    // A word holds its apostrophes: as many verses as grep -ciw "lord's" finds.
    {{"Lord's"}, 131},
    {{"s"}, 0},
    {{"\"love's sake\""}, 1},
    // A hyphen is not needed: "Beth-el" in 59 verses and in "El-beth-el"
    // (Genesis 35:7); not in "Beth-elite".
    {{"Bethel"}, 60},
    {{"Beth-el"}, 60},
    {{"Bethlehem"}, 47},
    {{"lov*"}, 471},
    {{"--case", "LORD"}, 5554},
    {{"Lord", "--case"}, 1079},
    {{"lord"}, 6748},
    // Quotation marks as a phone types them: ’ an apostrophe, “ ” a phrase.
    {{"Lord\xE2\x80\x99s"}, 131},
    {{"\xE2\x80\x9Cliving water\xE2\x80\x9D"}, 3},
    {{"\xE2\x80\x98love\xE2\x80\x99s sake\xE2\x80\x99"}, 1},
    // "Æ" is "AE" and "æ" is "ae", with --case as without (Acts 9:33-34).
    {{"--case", "\xC3\x86neas"}, 2},
    {{"--case", "AEneas"}, 2},
    {{"aeneas"}, 2},
    {{"C\xC3\x86SAR"}, 24},
    {{"--case", "C\xC3\xA6sar"}, 24},
    {{"--case", "Caesar"}, 24},
    {{"--case", "C\xC3\x86SAR"}, 0},
    {{"juda*"}, 846},
};

class Searches : public Kjvread, public ::testing::WithParamInterface<SearchCount> {};

// Standard output holds the verses only; the count is on standard error.
TEST_P(Searches, FindTheirVerses) {
    const SearchCount& c = GetParam();
    std::vector<std::string> args = {"--search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Read(full_->path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), c.verses) << r.out;
    EXPECT_EQ(r.err, "kjvread: " + std::to_string(c.verses) + (c.verses == 1 ? " verse found.\n" : " verses found.\n"));
}

INSTANTIATE_TEST_SUITE_P(Counts, Searches, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCount>& info) { return "Case" + std::to_string(info.index); });

// Index records that do not point at verse lines (a KJV.DAT of other bytes):
// the search fails as a lookup does, naming the file and record.
TEST_F(Kjvread, SearchOverTextThatIsNoVerseLinesFails) {
    TempDir dir;
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    std::string noise = ReadFile(*full_ / "KJV.DAT");
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>("x\r\n 0"[(i * 7919) % 5]);
    WriteFile(dir / "KJV.DAT", noise);
    RunResult r = Read(dir.path(), {"--search", "love"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("kjvread: KJV.DAT at offset ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(", where KJV.IDX record 1 (Genesis 1) points\n"), std::string::npos) << r.err;
}

// A KJV.DAT damaged where a verse line stands is named with the offset,
// and the KJV.IDX record that points there.
TEST_F(Kjvread, DamagedTextNamesKjvDatAndTheOffset) {
    TempDir dir;
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    std::string idx = ReadFile(*full_ / "KJV.IDX"), dat = ReadFile(*full_ / "KJV.DAT");
    rec::VerseRecord r = rec::DecodeVerseRecord(reinterpret_cast<const uint8_t*>(idx.data()) + 26136 * kVerseRecord);
    dat.replace(r.DatOffset, 4, "\x1a\x1a\x1a\x1a");
    WriteFile(dir / "KJV.DAT", dat);
    RunResult read = Read(dir.path(), {"John 3:15-17"});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(LfLines(read.out).size(), 2u) << read.out;
    EXPECT_EQ(read.err, "kjvread: KJV.DAT at offset " + std::to_string(r.DatOffset) +
                            ": no verse line (it does not start with a verse number and a blank), where KJV.IDX "
                            "record 26137 (John 3) points\n");
}

TEST_F(Kjvread, PhraseFindsItsWordsInOrder) {
    RunResult r = Read(full_->path(), {"--search", "\"living water\""});
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("John 4:10 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("John 7:38 ", 0), 0u);
}

TEST_F(Kjvread, Topics) {
    RunResult r = Read(full_->path(), {"--topics"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines[0], "AARON                          401");

    r = Read(full_->path(), {"--topic", "zio"});  // a unique prefix, in any case
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LfLines(r.out).size(), 68u);  // its 89 references name 68 verses

    r = Read(full_->path(), {"--topic", "music"});  // two references name no verse
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kjvread: topic MUSIC: KJV.TDX record 110112: 1 Chronicles 22:27 names no verse of the database\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);

    r = Read(full_->path(), {"--topic", "mi"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvread: \"mi\" may be \"MICAH\", \"MIDIANITES\", \"MINISTER, CHRISTIAN\" or \"MIRACLES\"\n");
    EXPECT_EQ(r.out, "");

    // A verse that the list names again is printed once, at its first place.
    r = Read(full_->path(), {"--topic", "faith"});
    EXPECT_EQ(r.status, 0) << r.err;
    lines = LfLines(r.out);
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Hebrews 11:32 ", 0) == 0; }),
              1);

    r = Read(textgenOnly_->path(), {"--topics"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvread: KJV.TOP not found in . (topicgen builds it)\n");
}

// A small script of python3 that reads an export with its csv or json
// module and prints the count of verses, the first and the verse of Mark 1:5.
const char kReadBack[] = R"(
import csv, json, sys
fmt, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8", newline="") as f:
    rows = list(csv.DictReader(f)) if fmt == "csv" else json.load(f)
print(len(rows))
for r in (rows[0], [x for x in rows if x["book"] == "Mark" and int(x["chapter"]) == 1 and int(x["verse"]) == 5][0],
          [x for x in rows if x["osis"] == "Phil"][0]):
    print(r["book"], r["osis"], r["chapter"], r["verse"], r["text"])
)";

TEST_F(Kjvread, ExportsReadBackByRealParsers) {
    RunResult vpl = Read(full_->path(), {"--export", "vpl"});
    EXPECT_EQ(vpl.status, 0);
    std::vector<std::string> lines = LfLines(vpl.out);
    ASSERT_EQ(lines.size(), 31102u);
    EXPECT_EQ(lines[0], "GEN 1:1 In the beginning God created the heaven and the earth.");
    EXPECT_EQ(lines.back(), "REV 22:21 The grace of our Lord Jesus Christ be with you all. Amen.");

    if (std::string(PYTHON3_EXE).empty()) GTEST_SKIP() << "no python3";
    TempDir scratch;
    WriteFile(scratch / "read.py", kReadBack);
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        RunResult r = Read(full_->path(), {"--export", format});
        EXPECT_EQ(r.status, 0);
        WriteFile(scratch / "export", r.out);
        RunResult parsed = testutil::Run(PYTHON3_EXE, scratch.path(), "", testutil::Stdin::DevNull,
                                         {"read.py", format, "export"});
        EXPECT_EQ(parsed.status, 0) << parsed.err;
        EXPECT_EQ(parsed.out,
                  "31102\n"
                  "Genesis Gen 1 1 In the beginning God created the heaven and the earth.\n"
                  "Mark Mark 1 5 And there went out unto him all the land of Jud\xC3\xA6"
                  "a, and they of Jerusalem, and were all baptized of him in the river of Jordan, confessing "
                  "their sins.\n"
                  "Philippians Phil 1 1 Paul and Timotheus, the servants of Jesus Christ, to all the saints in "
                  "Christ Jesus which are at Philippi, with the bishops and deacons:\n");
    }
}

// The book files written by --export books give textgen the same three
// files byte for byte; kjvread itself writes nothing else.
TEST_F(Kjvread, BookExportRebuildsTheDatabase) {
    TempDir out;
    std::string books = out / "books";
    RunResult r = Read(full_->path(), {"--export", "books", books});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(books + "/GEN.TXT").substr(0, 66),
              "\x1fGEN 1:1  In the beginning God created the heaven and the earth.\r\n");
    RunResult t = testutil::Run(TEXTGEN_EXE, books, "", testutil::Stdin::DevNull);
    EXPECT_EQ(t.status, 0);
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadFile(books + "/" + name) == ReadFile(*textgenOnly_ / name));
    }

    // A folder that holds book files already has them renewed as a set;
    // its other files stay as they are.
    WriteFile(books + "/GEN.TXT", "old");
    WriteFile(books + "/notes", "the user's");
    r = Read(full_->path(), {"--export", "books", books});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(books + "/GEN.TXT").substr(0, 66),
              "\x1fGEN 1:1  In the beginning God created the heaven and the earth.\r\n");
    EXPECT_EQ(ReadFile(books + "/notes"), "the user's");
}

std::string exportFrom;  // the database that ExportBooksHere exports

int ExportBooksHereWithLinesTo(std::FILE* err) {
    std::vector<std::string> args = {"kjvread", "-C", exportFrom, "--export", "books", "."};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunKjvread(static_cast<int>(args.size()), argv.data(), stdout, err);
}

int ExportBooksHere() { return ExportBooksHereWithLinesTo(stderr); }

// The same, its lines on the console (standard output) beside the rest.
int ExportBooksHereToConsole() { return ExportBooksHereWithLinesTo(stdout); }

// The book files of a folder, by name.
std::map<std::string, std::string> BookFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files[e->d_name] = ReadFile(dir + "/" + e->d_name);
    closedir(d);
    return files;
}

// A full disk half-way through the 66 files: the earlier book files stay as
// they were, nothing is left beside them, and the retry renews them all.
TEST_F(Kjvread, BookExportOnAFullDiskKeepsTheEarlierFiles) {
    TempDir books;
    exportFrom = full_->path();
    ASSERT_EQ(sysfault::RunInChild(books.path(), ExportBooksHere, [] {}).status, 0);
    WriteFile(books / "GEN.TXT", "an earlier Genesis");
    std::map<std::string, std::string> before = BookFiles(books.path());
    ASSERT_EQ(before.size(), 66u);

    sysfault::Outcome full = sysfault::RunInChild(books.path(), ExportBooksHere,
                                                  [] { sysfault::FailWritesTo("PSA.TXT", ENOSPC); });
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(BookFiles(books.path()) == before);

    EXPECT_EQ(sysfault::RunInChild(books.path(), ExportBooksHere, [] {}).status, 0);
    std::map<std::string, std::string> after = BookFiles(books.path());
    EXPECT_EQ(after.size(), 66u);
    EXPECT_EQ(after["GEN.TXT"].substr(0, 9), "\x1fGEN 1:1 ");
    EXPECT_EQ(after["PSA.TXT"], before["PSA.TXT"]);
}

// A host tool speaks the host: a full disk is the host's own text, with the
// file's path, not a DOS error.
TEST_F(Kjvread, BookExportOnAFullDiskSaysTheHostsText) {
    TempDir books;
    exportFrom = full_->path();
    sysfault::Outcome full = sysfault::RunInChild(books.path(), ExportBooksHereToConsole,
                                                  [] { sysfault::FailWritesTo("PSA.TXT", ENOSPC); });
    EXPECT_EQ(full.status, 1);
    std::vector<std::string> lines = testutil::Lines(full.console, "\n");
    ASSERT_GE(lines.size(), 2u) << full.console;
    EXPECT_EQ(lines[lines.size() - 2], "kjvread: Error writing file ./PSA.TXT: No space left on device") << full.console;
    EXPECT_EQ(lines.back(), "kjvread: PSA.TXT could not be written; the 66 book files are unchanged.");
    EXPECT_EQ(full.console.find("Write fault"), std::string::npos) << full.console;
}

TEST_F(Kjvread, WritesNoFileOfItsOwn) {
    TempDir dir;
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    for (std::vector<std::string> args : {std::vector<std::string>{"John 3:16"}, {"--search", "love"},
                                          {"--topics"}, {"--topic", "zion"}, {"--export", "json"}})
        Read(dir.path(), args);
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names.size(), 6u + 2);
    for (const char* file : testutil::kDataFiles) EXPECT_EQ(ReadFile(dir / file), ReadFile(*full_ / file));
}

struct DamagedFile {
    const char* name;
    const char* file;
    void (*edit)(std::string&);
    std::vector<std::string> args;
    const char* error;  // the start of the line on standard error
};

// John 3:16 is record 26137 of KJV.IDX (index 26136).
const DamagedFile kDamaged[] = {
    {"DatMissing", "KJV.DAT", nullptr, {"John 3:16"}, "kjvread: KJV.DAT not found in ."},
    {"IdxPartRecord", "KJV.IDX", [](std::string& b) { b.push_back('\0'); }, {"John 3:16"},
     "kjvread: KJV.IDX: length 248817 is not a multiple of 8; the file is damaged"},
    {"IdxLineBeyondTheText", "KJV.IDX",
     [](std::string& b) { testutil::EditRecord<rec::VerseRecord>(b, 26136, [](rec::VerseRecord& r) { r.DatOffset = 0xFFFFFF00u; }); },
     {"John 3:16"},
     "kjvread: John 3:16: KJV.IDX record 26137 (John 3): the line at 4294967040 of length 145 runs beyond the end of KJV.DAT"},
    {"IdxNegativeLength", "KJV.IDX",
     [](std::string& b) { testutil::EditRecord<rec::VerseRecord>(b, 0, [](rec::VerseRecord& r) { r.LineLength = -2; }); },
     {"--search", "beginning"}, "kjvread: KJV.IDX record 1 (Genesis 1): LineLength -2 is negative"},
    {"BooShort", "KJV.BOO", [](std::string& b) { b.resize(2080); }, {"John 3:16"},
     "kjvread: KJV.BOO: length 2080, expected 2112; the file is damaged"},
    {"BooEmpty", "KJV.BOO", [](std::string& b) { b.clear(); }, {"John 3:16"},
     "kjvread: KJV.BOO: length 0, expected 2112 (textgen did not finish)"},
    {"TopBeyondTheReferences", "KJV.TOP",
     [](std::string& b) { testutil::EditRecord<rec::TopicRecord>(b, 0, [](rec::TopicRecord& r) { r.TdxOffset = 0x7FFFFFF0u; }); },
     {"--topic", "AARON"}, "kjvread: KJV.TOP record 1 (AARON): 401 references at 2147483632 do not lie within KJV.TDX"},
    {"TdxPartRecord", "KJV.TDX", [](std::string& b) { b.pop_back(); }, {"--topics"},
     "kjvread: KJV.TDX: length 707043 is not a multiple of 4; the file is damaged"},
};

class DamagedFiles : public Kjvread, public ::testing::WithParamInterface<DamagedFile> {};

// Genesis 1:3 (record 2) cannot be read and 1:4 (record 3) has no line: 1:4
// keeps its number, found alone and in a range.
TEST_F(Kjvread, AVerseWithoutALineAfterOneThatCannotBeRead) {
    TempDir dir;
    CopyWith(dir, "KJV.IDX", [](std::string& b) {
        testutil::EditRecord<rec::VerseRecord>(b, 2, [](rec::VerseRecord& r) { r.DatOffset = 0xFFFFFF00u; });
        testutil::EditRecord<rec::VerseRecord>(b, 3, [](rec::VerseRecord& r) { r.LineLength = 0; });
    });
    RunResult one = Read(dir.path(), {"Gen 1:4"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "Genesis 1:4\n");
    RunResult range = Read(dir.path(), {"Gen 1:2-5"});
    EXPECT_EQ(range.status, 1);
    std::vector<std::string> lines = LfLines(range.out);
    ASSERT_EQ(lines.size(), 3u) << range.out;
    EXPECT_EQ(lines[0].rfind("Genesis 1:2 ", 0), 0u);
    EXPECT_EQ(lines[1], "Genesis 1:4");
    EXPECT_EQ(lines[2].rfind("Genesis 1:5 ", 0), 0u);
    EXPECT_EQ(range.err.rfind("kjvread: KJV.IDX record 3 (Genesis 1): the line at 4294967040", 0), 0u) << range.err;
}

TEST_P(DamagedFiles, AreNamed) {
    const DamagedFile& c = GetParam();
    TempDir dir;
    CopyWith(dir, c.file, c.edit ? c.edit : [](std::string&) {});
    if (!c.edit) unlink((dir / c.file).c_str());
    RunResult r = Read(dir.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFiles, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) { return info.param.name; });

struct CommandLine {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
};

const CommandLine kCommandLines[] = {
    {{"--help"}, 0, "Usage: kjvread [-C FOLDER] REFERENCE...", ""},
    {{"--version"}, 0, "kjvread 1.0.0\n", ""},
    {{"--help", "John 3:16"}, 2, "", "kjvread: --help takes no other argument"},
    {{"--search"}, 2, "", "kjvread: --search needs a word"},
    {{"--search", ",;"}, 2, "", "kjvread: --search: no word to search for"},
    {{"--search", "l*ve"}, 2, "", "kjvread: --search: \"*\" stands only at the end of a word (lov*)"},
    {{"--search", "*"}, 2, "", "kjvread: --search: \"*\" stands only at the end of a word (lov*)"},
    {{"--topic"}, 2, "", "kjvread: --topic needs a topic's name"},
    {{"--topics", "x"}, 2, "", "kjvread: --topics takes no other argument"},
    {{"--export"}, 2, "", "kjvread: --export needs one of vpl, csv, json or books"},
    {{"--export", "xml"}, 2, "", "kjvread: --export needs one of vpl, csv, json or books"},
    {{"--export", "books"}, 2, "", "kjvread: --export books needs one folder"},
    {{"--export", "csv", "x"}, 1, "book,osis,chapter,verse,text\n", "kjvread: x: no book is named \"x\""},
    {{"--export", "books", "a", "b"}, 2, "", "kjvread: --export books needs one folder"},
    // Options anywhere among the other arguments; -CFOLDER.
    {{"John 11:35", "-C", "."}, 0, "John 11:35 Jesus wept.\n", ""},
    {{"-C.", "John 11:35"}, 0, "John 11:35 Jesus wept.\n", ""},
    {{"love", "--search"}, 0, "", "kjvread: 281 verses found."},
    {{"--search", "love", "--topic", "faith"}, 2, "", "kjvread: only one of"},
    {{"--case", "John 3:16"}, 2, "", "kjvread: --case is for --search"},
    {{"--export", "vpl", "John 11:35-36"}, 0, "JOH 11:35 Jesus wept.\nJOH 11:36 Then said the Jews", ""},
    {{"--topics", "--search", "x"}, 2, "", "kjvread: only one of"},
    {{"-x"}, 2, "", "kjvread: unknown option '-x'"},
    {{"-C"}, 2, "", "kjvread: -C needs a folder"},
    {{"--", "--search"}, 1, "", "kjvread: --search: not a reference: no book is named before it"},
    {{"--", "-C"}, 1, "", "kjvread: -C: not a reference: no book is named before it"},
    {{"-C", "no-such-folder", "John 3:16"}, 2, "", "kjvread: no-such-folder is not a folder"},
    {{"--books", "x"}, 2, "", "kjvread: --books takes no other argument"},
    {{"--books", "--topics"}, 2, "", "kjvread: only one of"},
    // The catalogue is the programs' own: no folder is read for it.
    {{"-C", "no-such-folder", "--books"}, 0, "1\tGEN\tO\tGenesis\tGen\tGEN\tGenesis\n", ""},
};

// --books: the 66 books, each with its number, abbreviation, testament,
// name as stored, OSIS name, USFM code and usual name, in canonical order.
TEST_F(Kjvread, BooksListTheCatalogue) {
    RunResult r = Read(full_->path(), {"--books"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 66u) << r.out;
    for (int b = 1; b <= 66; ++b) {
        std::string expected = std::to_string(b) + "\t" + kBookAbbrevs[b - 1] + "\t" + (b < 40 ? "O" : "N") + "\t" +
                               kBookNames[b - 1] + "\t" + kBookOsisNames[b - 1] + "\t" + kBookUsfmCodes[b - 1] +
                               "\t" + kBookUsualNames[b - 1];
        EXPECT_EQ(lines[b - 1], expected);
    }
    EXPECT_EQ(lines[49], "50\tPHI\tN\tPhillipians\tPhil\tPHP\tPhilippians");
    EXPECT_EQ(lines[21], "22\tSON\tO\tSongs of Solomon\tSong\tSNG\tSong of Solomon");
}

class KjvreadCommandLine : public Kjvread, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(KjvreadCommandLine, StatusAndMessage) {
    const CommandLine& c = GetParam();
    RunResult r = Read(full_->path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    if (c.status == 2) {
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KjvreadCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLine>& info) { return "Case" + std::to_string(info.index); });

// Standard output on a full disk: an error, status 1, never success.
TEST_F(Kjvread, OutputThatCannotBeWrittenIsAnError) {
    const std::vector<std::vector<std::string>> kRuns = {{"John 3:16"}, {"--export", "json"}, {"--help"}};
    for (const std::vector<std::string>& args : kRuns) {
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >/dev/full", KJVREAD_EXE};
        shell.insert(shell.end(), args.begin(), args.end());
        RunResult r = testutil::Run("/bin/sh", full_->path(), "", testutil::Stdin::DevNull, shell);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "kjvread: cannot write standard output: No space left on device\n") << args[0];
    }
}

// Output beyond the file-size limit (ulimit -f, 8 blocks) is a failed write,
// reported, status 1: SIGXFSZ does not end the run without a word.
TEST_F(Kjvread, OutputBeyondTheFileSizeLimitIsAnError) {
    TempDir dir;
    const std::string out = dir / "out";
    const std::vector<std::vector<std::string>> kRuns = {{"Gen 1-50"}, {"--export", "json"}, {"--search", "the"}};
    for (const std::vector<std::string>& args : kRuns) {
        std::vector<std::string> shell = {"-c", "ulimit -f 8 && exec \"$0\" \"$@\" >'" + out + "'", KJVREAD_EXE};
        shell.insert(shell.end(), args.begin(), args.end());
        RunResult r = testutil::Run("/bin/sh", full_->path(), "", testutil::Stdin::DevNull, shell);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err.rfind("kjvread: cannot write standard output: File too large\n", 0), 0u) << args[0] << r.err;
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_GT(st.st_size, 0) << args[0];
        EXPECT_LE(st.st_size, 8 * 1024) << args[0];
    }
}

// A set that a builder left half put in place is read, with a warning.
TEST_F(Kjvread, WarnsOfAPendingReplacement) {
    TempDir dir;
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    WriteFile(dir / "KJV.PENDING", "damaged");
    RunResult r = Read(dir.path(), {"John 11:35"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "John 11:35 Jesus wept.\n");
    EXPECT_EQ(r.err, "kjvread: KJV.PENDING in .: a replacement of files is pending; they may not agree until the "
                     "next run of textgen, bookgen, chaptgen or topicgen there finishes it\n");
}

TEST_F(Kjvread, FolderByOption) {
    TempDir elsewhere;
    RunResult r = Read(elsewhere.path(), {"-C", full_->path(), "John 11:35"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "John 11:35 Jesus wept.\n");
}

}  // namespace

namespace {

// "-" among the references reads standard input in its place.
TEST_F(Kjvread, DashReadsReferencesFromStandardInput) {
    RunResult r = Read(full_->path(), {"John 11:35", "-", "Gen 1:1"}, "Ps 117:1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = LfLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[1].rfind("Psalms 117:1 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Genesis 1:1 ", 0), 0u);
}

// No reference, and standard input a terminal: the usage, status 2, rather
// than waiting without a word.
TEST_F(Kjvread, NoReferenceOnATerminalGivesTheUsage) {
    if (std::string(PYTHON3_EXE).empty()) GTEST_SKIP() << "no python3";
    const char* script =
        "import pty, subprocess, sys\n"
        "main, side = pty.openpty()\n"
        "p = subprocess.run([sys.argv[1]], stdin=side, capture_output=True, timeout=20)\n"
        "print(p.returncode, len(p.stdout), p.stderr.decode().splitlines()[0])\n";
    RunResult r = testutil::Run(PYTHON3_EXE, full_->path(), "", testutil::Stdin::DevNull, {"-c", script, KJVREAD_EXE});
    EXPECT_EQ(r.out, "2 0 Usage: kjvread [-C FOLDER] REFERENCE...\n") << r.err;
}

}  // namespace

namespace {

// One damaged record has one number in every program and tool, counted from
// 1 as lines are: the first verse of Exodus (index 1533) given book 67.
TEST_F(Kjvread, OneRecordHasOneNumberEverywhere) {
    TempDir dir;
    CopyWith(dir, "KJV.IDX", [](std::string& b) {
        testutil::EditRecord<rec::VerseRecord>(b, 1533, [](rec::VerseRecord& r) { r.Book = 67; });
    });
    const std::string record = "KJV.IDX record 1534";
    RunResult read = Read(dir.path(), {"--export", "vpl"});
    EXPECT_NE(read.err.find("kjvread: " + record + " (book 67 1): book 67 is outside 1 to 66"), std::string::npos)
        << read.err;
    RunResult check = testutil::Run(KJVCHECK_EXE, dir.path(), "", testutil::Stdin::DevNull);
    EXPECT_NE(check.out.find(record + ": book 67 is outside 1 to 66"), std::string::npos) << check.out;
    RunResult bookgen = testutil::Run(BOOKGEN_EXE, dir.path(), "", testutil::Stdin::DevNull);
    EXPECT_NE(bookgen.out.find(record + ": book 67, beyond the 66 books"), std::string::npos) << bookgen.out;
}

// A verse lost at a chapter's start (a byte-order mark before Jude's first
// verse line): the message gives the verses the chapter has.
TEST_F(Kjvread, MissingFirstVerseIsNamedWithTheVersesThatAre) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    WriteFile(dir / "JUD.TXT", "\xEF\xBB\xBF" + ReadFile(dir / "JUD.TXT"));
    testutil::Run(TEXTGEN_EXE, dir.path(), "", testutil::Stdin::DevNull);
    RunResult r = Read(dir.path(), {"Jude 1:1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvread: Jude 1:1: Jude 1 has no verse 1 (its verses: 2 to 25)\n");
}

}  // namespace
