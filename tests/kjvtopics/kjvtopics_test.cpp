// kjvtopics end to end: the program run in scratch folders on small
// fixtures of each source shape, on the sample's book files and database,
// and on Debian's Nave module where it is installed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog.h"
#include "testutil.h"

using testutil::FileExists;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// The program runs with a scratch folder as its current directory, so this path has to be
// absolute: a relative one would be looked up inside that folder.
const std::string kFixtures = KJVTOPICS_FIXTURES;

// An empty `input` gives the program /dev/null, so this helper cannot stand for a pipe that
// carries no bytes.
RunResult Topics(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    return testutil::Run(KJVTOPICS_EXE, cwd, input, input.empty() ? Stdin::DevNull : Stdin::Bytes, args);
}

// The source `text` written to `name` in `dir`, and the program run there.
RunResult TopicsOf(const TempDir& dir, const std::string& name, const std::string& text,
                   std::vector<std::string> options = {}) {
    // The source stays in the folder after the run, so a test can call Topics again on the same
    // name with other options, as the --lossy tests do after a first run that fails. The name goes
    // last, behind the options and their values.
    WriteFile(dir / name, text);
    options.push_back(name);
    return Topics(dir.path(), options);
}

// The list the three entries give by the KJV numbering: a range across
// chapters, a whole chapter, each verse once, the verses in canonical order,
// the topics alphabetical; Exodus 3:29, Tobit and "See GOD" left out.
const char kThree[] =
    "INDEX CREATION\r\n01 001 030\r\n01 001 031\r\n01 002 001\r\n01 002 002\r\n01 002 003\r\n19 117 001\r\n19 117 002\r\n"
    "INDEX MIRACLES\r\n02 003 002\r\n43 002 011\r\n"
    "INDEX SALT & LIGHT\r\n40 005 013\r\n40 005 014\r\n40 005 015\r\n40 005 016\r\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sample's book files of the New Testament only (Matthew on).
void NewTestament(const TempDir& dir) {
    // Books are numbered from 1 and the abbreviations from 0, hence b - 1. No database is written,
    // so the program has only these book files to take its chapters from.
    for (int b = kFirstNewTestamentBook; b <= kBookCount; ++b) {
        std::string name = std::string(kBookAbbrevs[b - 1]) + ".TXT";
        WriteFile(dir / name, ReadFile(testutil::SamplesDir() + "/kjv/" + name));
    }
}

// ---- the source shapes ---------------------------------------------------------

struct Shape {
    const char* file;
    const char* from;        // --from, or "" to find the kind from the content
    bool crossReference;     // the shape carries "See GOD"
};

// GoogleTest finds this by the type's namespace and uses it to show the parameter; without it a
// failure would print the bytes of the struct, pointers among them.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.file << " " << s.from; }

class SourceShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(SourceShapes, GiveTheSameList) {
    const Shape& s = GetParam();
    TempDir dir;
    // The full path given to -C comes back in the summary and in its advice on kjvbuild, which the
    // test compares below. The runs without -C name the folder as "." instead.
    std::vector<std::string> args = {"-C", dir.path()};
    if (*s.from) args.insert(args.end(), {"--from", s.from});
    args.push_back(kFixtures + "/" + s.file);
    RunResult r = Topics(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), kThree);
    // Exodus 3 ends at verse 22, so 3:29 is dropped with a note and the run still succeeds. The
    // newline in the expected text makes sure that no second reference follows in the list.
    EXPECT_TRUE(Has(r.err, "kjvtopics: note: 1 reference names verses the text lacks, not written: Exodus 3:29 (MIRACLES)\n"))
        << r.err;
    std::vector<std::string> lines = testutil::Lines(r.err, "\n");
    // back() on an empty vector is undefined, so the test has to end here if the program said
    // nothing.
    ASSERT_FALSE(lines.empty());
    const std::string& summary = lines.back();
    // rfind from position 0 can match only at the start, so this is a test of the prefix. The 13
    // verses are the 7 of CREATION, the 2 of MIRACLES and the 4 of SALT & LIGHT.
    EXPECT_EQ(summary.rfind("kjvtopics: 3 topics and 13 verses written to " + dir.path() + "/TOPICS.OUT, by the KJV numbering", 0), 0u)
        << summary;
    EXPECT_TRUE(Has(summary, "1 reference to books outside the 66")) << summary;
    // Compared both ways: a shape without "See GOD" must not report a cross reference, just as one
    // that has it must.
    EXPECT_EQ(Has(summary, "1 cross reference"), s.crossReference) << summary;
    EXPECT_TRUE(summary.ends_with("Next: kjvbuild -C " + dir.path() + " builds KJV.TOP and KJV.TDX.")) << summary;
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SourceShapes,
                         ::testing::Values(Shape{"three.imp", "", true}, Shape{"three.tei.xml", "", true},
                                           Shape{"three.csv", "", false}, Shape{"three.topics", "", false},
                                           Shape{"three.imp", "imp", true}, Shape{"three.csv", "csv", false}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             std::string name = std::string(info.param.file) + (*info.param.from ? "_from" : "");
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST(Kjvtopics, StandardInputAndSeveralSourcesMerged) {
    TempDir dir;
    // The CSV's rows join the export's topics of the same name.
    RunResult r = Topics(dir.path(), {kFixtures + "/three.imp", "-"},
                         "topic,reference\nMIRACLES,John 2:1-2\nFAITH,Heb 11:1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string list = ReadFile(dir / "TOPICS.OUT");
    // MIRACLES takes Exodus 3:2 and John 2:11 from the export and John 2:1-2 from standard input,
    // and the merged verses are sorted as one list: 2:1 and 2:2 come before 2:11. FAITH is in the
    // CSV alone and becomes a topic of its own.
    EXPECT_TRUE(Has(list, "INDEX FAITH\r\n58 011 001\r\nINDEX MIRACLES\r\n02 003 002\r\n43 002 001\r\n43 002 002\r\n43 002 011\r\n"))
        << list;
}

TEST(Kjvtopics, KeepOrderKeepsTheSourcesOrder) {
    // The fixture gives John 2:11 ahead of Exodus 3:2. Without the option the verses would be
    // sorted and book 02 would come before book 43, as in kThree.
    TempDir dir;
    RunResult r = Topics(dir.path(), {"--keep-order", kFixtures + "/three.topics"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The source's order, each verse once (at its first place).
    EXPECT_TRUE(Has(ReadFile(dir / "TOPICS.OUT"), "INDEX MIRACLES\r\n43 002 011\r\n02 003 002\r\nINDEX SALT"));
}

TEST(Kjvtopics, FollowSeeAddsTheOtherTopicsVerses) {
    TempDir dir;
    // This run is there to put see.csv in the folder; its list is replaced by the next run. GOD
    // needs a topic of its own here, since the export only points to it.
    RunResult r = TopicsOf(dir, "see.csv", "topic,reference\nGOD,Gen 1:1\nCREATION,Ps 117\n", {});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Topics(dir.path(), {"--follow-see", kFixtures + "/three.imp", "see.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Genesis 1:1 is in neither source's own CREATION entry, so it can have come only through "See
    // GOD". It is sorted in with the topic's verses and so stands before 1:30.
    EXPECT_TRUE(Has(ReadFile(dir / "TOPICS.OUT"), "INDEX CREATION\r\n01 001 001\r\n01 001 030\r\n"));
}

// ---- choosing the topics ---------------------------------------------------------

TEST(Choosing, TopKeepsTheTopicsWithTheMostVerses) {
    TempDir dir;
    // By verses the fixture has CREATION with 7, SALT & LIGHT with 4 and MIRACLES with 2, so a
    // limit of 2 drops MIRACLES.
    RunResult r = Topics(dir.path(), {"--top", "2", kFixtures + "/three.imp"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string list = ReadFile(dir / "TOPICS.OUT");
    EXPECT_TRUE(Has(list, "INDEX CREATION\r\n") && Has(list, "INDEX SALT & LIGHT\r\n")) << list;
    EXPECT_FALSE(Has(list, "MIRACLES"));
    EXPECT_TRUE(Has(r.err, "kjvtopics: note: 1 topic left out: the 2 with the most verses kept (--top)")) << r.err;
    EXPECT_TRUE(Has(r.err, "left out: 1 topic of 3")) << r.err;
}

TEST(Choosing, MoreThan500TopicsKeepsThe500WithTheMostVerses) {
    TempDir dir;
    std::string csv = "topic,reference\n";
    // The names run from T1001 to T1520, all of one width, so their alphabetical order is their
    // numerical order. The twenty with a single verse come first, which shows that the choice goes
    // by verses and not by place: keeping the first 500 would begin at T1001.
    for (int t = 1; t <= 520; ++t) {
        csv += "T" + std::to_string(1000 + t) + ",Gen 1:1\n";
        if (t > 20) csv += "T" + std::to_string(1000 + t) + ",Gen 1:2\n";  // the last 500 have two verses
    }
    RunResult r = TopicsOf(dir, "many.csv", csv);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = testutil::Lines(ReadFile(dir / "TOPICS.OUT"));
    // 500 topics of three lines each: the INDEX line and two verses.
    EXPECT_EQ(lines.size(), 1500u);
    EXPECT_EQ(lines.front(), "INDEX T1021");
    EXPECT_TRUE(Has(r.err, "20 topics left out: the 500 with the most verses kept (a topic list holds at most 500)"))
        << r.err;
}

TEST(Choosing, TopicsFileNamesExactlyThoseInAnyCase) {
    TempDir dir;
    // The names differ from the source in case, and the file has a blank line and spaces around a
    // name; none of these may matter.
    WriteFile(dir / "names", "salt & light\n\n  Creation \n");
    RunResult r = Topics(dir.path(), {"--topics", "names", "--keep-order", kFixtures + "/three.tei.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> topics;
    // Lines splits the CR LF lines of a list when no separator is given; the program's messages
    // end in a bare LF, so the tests pass "\n" for those.
    for (const std::string& line : testutil::Lines(ReadFile(dir / "TOPICS.OUT")))
        if (line.rfind("INDEX ", 0) == 0) topics.push_back(line);
    // SALT & LIGHT comes first as in the names file, where the alphabet would put CREATION first.
    // The names are written in the source's spelling, not in that of the file.
    EXPECT_EQ(topics, (std::vector<std::string>{"INDEX SALT & LIGHT", "INDEX CREATION"}));
}

TEST(Choosing, TopicsFileNameNotFoundIsNamedAndChangesNothing) {
    TempDir dir;
    WriteFile(dir / "TOPICS.OUT", "INDEX OLD\r\n01 001 001\r\n");
    WriteFile(dir / "names", "CREATION\nGRACE\n");
    // CREATION would be found, but one unknown name is enough to refuse the whole run, so that a
    // misspelt topic does not go missing unnoticed.
    RunResult r = Topics(dir.path(), {"--topics", "names", kFixtures + "/three.imp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvtopics: names: 1 name is no topic of the sources: GRACE\nkjvtopics: TOPICS.OUT is unchanged.\n");
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), "INDEX OLD\r\n01 001 001\r\n");
}

TEST(Choosing, MinVersesLeavesOutSmallTopics) {
    TempDir dir;
    // MIRACLES has 2 verses and falls below the limit; the next smallest, SALT & LIGHT, has 4.
    RunResult r = Topics(dir.path(), {"--min-verses", "3", kFixtures + "/three.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(ReadFile(dir / "TOPICS.OUT"), "MIRACLES"));
    EXPECT_TRUE(Has(r.err, "note: 1 topic with fewer than 3 verses left out")) << r.err;
}

// Two names the same in their first 30 characters (in any case, as readers
// find topics): the second is told by a number, and a note names both.
TEST(Names, ClashAtThirtyCharactersGivesTheSecondANumber) {
    TempDir dir;
    RunResult r = TopicsOf(dir, "long.csv",
                           "topic,reference\n"
                           "THE KINGDOM OF GOD AND OF HEAVEN IN PARABLES,Matt 13:24\n"
                           "The kingdom of God and of heaven in prophecy,Dan 2:44\n"
                           "The kingdom of God and of heaven in prophecy,Dan 7:14\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = testutil::Lines(ReadFile(dir / "TOPICS.OUT"));
    // The numbered name is also 30 characters long: 27 of the original and the three of " #2". A
    // number put after the full 30 would be lost to a reader that compares only those. The list is
    // sorted by the names as written, which puts the numbered one first although it was chosen
    // second.
    EXPECT_EQ(lines, (std::vector<std::string>{"INDEX THE KINGDOM OF GOD AND OF H #2", "40 013 024",
                                               "INDEX The kingdom of God and of heav", "27 002 044", "27 007 014"}));
    // The one with more verses is chosen first and keeps its name.
    EXPECT_TRUE(Has(r.err, "note: \"The kingdom of God and of heaven in prophecy\" and \"THE KINGDOM OF GOD AND OF HEAVEN "
                           "IN PARABLES\" are the same in their first 30 characters; the second is written as \"THE "
                           "KINGDOM OF GOD AND OF H #2\""))
        << r.err;
}

TEST(Names, CodePage437AndLossy) {
    TempDir dir;
    // The literals are split because a hex escape takes every hex digit that follows: "\x93D"
    // would be read as one escape too large for a char. The same holds before the B, F and A of
    // the names in the tests below.
    std::string csv = "topic,reference\n\xC3\x89LIE \xE2\x80\x9CTHE PROPHET\xE2\x80\x9D,Mal 4:5\n\xC5\x81\xC3\x93" "D\xC5\xB9,Acts 1:8\n";
    RunResult r = TopicsOf(dir, "names.csv", csv);
    EXPECT_EQ(r.status, 1);
    // The message names the first character that has no place in the code page. The É and the
    // curly quotes of the other topic are no obstacle even without --lossy.
    EXPECT_TRUE(Has(r.err, "the topic name \"\xC5\x81\xC3\x93" "D\xC5\xB9\" holds U+0141 (\xC5\x81), which code page 437 lacks; --lossy"))
        << r.err;
    // A refused name stops the run before a list is made, so the topic that could have been
    // written is not there either.
    EXPECT_FALSE(FileExists(dir / "TOPICS.OUT"));
    r = Topics(dir.path(), {"--lossy", "names.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // É is byte 144 of the code page; curly quotes plain; Ł, Ó and Ź their base letters.
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), "INDEX \x90LIE \"THE PROPHET\"\r\n39 004 005\r\nINDEX LODZ\r\n44 001 008\r\n");
    // Ł, Ó and Ź are the three. The curly quotes become plain ones as a matter of course and are
    // not counted as a loss.
    EXPECT_TRUE(Has(r.err, "note: 3 characters of topic names that code page 437 lacks replaced (--lossy)")) << r.err;
}

// A name's characters written as the importer writes a verse's: a
// no-break space a blank, a non-breaking hyphen plain, a letter with a
// stroke (which does not decompose) its base letter.
TEST(Names, WrittenAsTheImporterWritesVerses) {
    TempDir dir;
    RunResult r = TopicsOf(dir, "names.csv", "topic,reference\nNO\xC2\xA0" "BREAK\xE2\x80\x91HYPHEN \xC3\x98,Gen 1:1\n");
    EXPECT_EQ(r.status, 1);
    // The no-break space and the non-breaking hyphen stand earlier in the name, yet the message is
    // about the Ø: those two have a plain form that needs no --lossy. The count of 1 below says
    // the same.
    EXPECT_TRUE(Has(r.err, "holds U+00D8 (\xC3\x98), which code page 437 lacks")) << r.err;
    r = Topics(dir.path(), {"--lossy", "names.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), "INDEX NO BREAK-HYPHEN O\r\n01 001 001\r\n");
    EXPECT_TRUE(Has(r.err, "note: 1 character of topic names that code page 437 lacks replaced (--lossy)")) << r.err;
}

// Spaces of the source at a name's edges, a no-break space among them, are
// no part of the name written, so that the list reads back as the same
// topics.
TEST(Names, SpacesAtTheEdgesLeftOut) {
    TempDir dir;
    RunResult r = TopicsOf(dir, "names.csv", "topic,reference\n\xC2\xA0" "FAITH\xC2\xA0\xC2\xA0" "AND HOPE\xC2\xA0,Heb 11:1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Inside the name the run of two no-break spaces comes out as a single blank.
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), "INDEX FAITH AND HOPE\r\n58 011 001\r\n");
}

// A text of more verses than RefCount holds: the topic keeps its first 32767.
TEST(Names, TopicOfMoreThan32767VersesIsCut) {
    TempDir dir;
    std::string gen;
    // Two chapters of 20000 verses make 40000, and the cut falls inside the second one: 32767 -
    // 20000 = 12767, the last verse expected below.
    for (int c = 1; c <= 2; ++c)
        for (int v = 1; v <= 20000; ++v) gen += "\x1fGEN " + std::to_string(c) + ":" + std::to_string(v) + "  x\r\n";
    // With a book file in the folder its chapters count instead of the KJV numbering, under which
    // Genesis has far fewer verses than the limit.
    WriteFile(dir / "GEN.TXT", gen);
    RunResult r = TopicsOf(dir, "all.csv", "topic,reference\nALL,Genesis\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = testutil::Lines(ReadFile(dir / "TOPICS.OUT"));
    // One INDEX line and 32767 verses. The last verse number has five digits, so the field of
    // three is a least width and not a fixed one.
    ASSERT_EQ(lines.size(), 32768u);
    EXPECT_EQ(lines.back(), "01 002 12767");
    EXPECT_TRUE(Has(r.err, "note: \"ALL\" has 40000 verses; its first 32767 are written")) << r.err;
    EXPECT_TRUE(Has(r.err, "by the chapters of the book files in")) << r.err;
}

// ---- the folder's text -------------------------------------------------------------

TEST(Text, NewTestamentFolderLeavesOutTheOldTestament) {
    TempDir dir;
    NewTestament(dir);
    RunResult r = Topics(dir.path(), {kFixtures + "/three.imp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // CREATION has verses of Genesis and Psalms only, so the whole topic goes, while MIRACLES
    // loses Exodus and keeps John 2:11.
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"),
              "INDEX MIRACLES\r\n43 002 011\r\nINDEX SALT & LIGHT\r\n40 005 013\r\n40 005 014\r\n40 005 015\r\n40 005 016\r\n");
    EXPECT_TRUE(Has(r.err, "note: 1 topic without a verse of the text left out")) << r.err;
    EXPECT_TRUE(Has(r.err, "by the chapters of the book files in .")) << r.err;
    // Each reference counts (Exodus 3:2 stands twice in the entry).
    EXPECT_TRUE(Has(r.err, "note: 3 references name verses the text lacks, not written: Exodus 3:2 (MIRACLES), "
                           "Exodus 3:29 (MIRACLES), Exodus 3:2 (MIRACLES)\n"))
        << r.err;
}

TEST(Text, NoVerseOfTheTextChangesNothing) {
    TempDir dir;
    NewTestament(dir);
    // A topic left empty earns only a note as long as another has verses; when none is left the
    // run fails and writes no list, not an empty one.
    RunResult r = TopicsOf(dir, "old.csv", "topic,reference\nLAW,Exod 20:1-17\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "kjvtopics: no topic of the sources names a verse of the text")) << r.err;
    EXPECT_FALSE(FileExists(dir / "TOPICS.OUT"));
}

// The list made for the sample's text, then kjvbuild in the folder, and the
// checks of the database and of its sources find nothing.
TEST(Text, KjvbuildAfterItAndTheChecksPass) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    RunResult r = Topics(dir.path(), {kFixtures + "/three.imp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "by the chapters of the book files in .")) << r.err;
    RunResult build = testutil::Run(KJVBUILD_EXE, dir.path(), "", Stdin::DevNull, {});
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    // The sizes follow from the list: 3 topics at 36 bytes each, and 13 verses at 4 bytes each.
    // They would show a topic or a verse lost or doubled by the build.
    EXPECT_EQ(testutil::FileSize(dir / "KJV.TOP"), 3 * 36);
    EXPECT_EQ(testutil::FileSize(dir / "KJV.TDX"), 13 * 4);
    RunResult check = testutil::Run(KJVCHECK_EXE, dir.path(), "", Stdin::DevNull, {"--sources", "."});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // Made again, now by the database.
    r = Topics(dir.path(), {kFixtures + "/three.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "by the chapters of the database in .")) << r.err;
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), kThree);
}

// ---- bad sources ---------------------------------------------------------------------

struct Bad {
    // Used three times: as the name of the source file, as the name of the test, and to pick out
    // the one case that is run with an option.
    const char* name;
    const char* text;
    const char* line;  // the error line
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class BadSources : public ::testing::TestWithParam<Bad> {};

TEST_P(BadSources, NamedAndTheEarlierListKept) {
    const Bad& b = GetParam();
    TempDir dir;
    const std::string old = "INDEX OLD\r\n01 001 001\r\n";
    WriteFile(dir / "TOPICS.OUT", old);
    std::vector<std::string> options;
    // header.csv and told.csv hold the same text. Left to find the kind, the program does not know
    // topic,verse as a source at all; told that it is a CSV, it can name the header it misses.
    if (std::string(b.name) == "told.csv") options = {"--from", "csv"};
    RunResult r = TopicsOf(dir, b.name, b.text, options);
    EXPECT_EQ(r.status, 1);
    // Only the start is compared, as some of the expected lines stop before the end of the
    // message.
    EXPECT_EQ(r.err.rfind(std::string("kjvtopics: ") + b.line, 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("\nkjvtopics: TOPICS.OUT is unchanged.\n")) << r.err;
    // Exactly two lines, the error and the assurance: a bad source must not bring notes or a
    // summary with it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), old);
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSources,
    ::testing::Values(
        Bad{"cut.imp", "$$$A\n<entryFree n=\"A\"> <ref osisRef=\"Gen.1.1\">x</ref>\n$$$B\n<entryFree n=\"B\"><def></entryFree>\n",
            "cut.imp:4: Opening and ending tag mismatch: def line 4 and entryFree"},
        Bad{"ref.imp", "$$$A\n<entryFree n=\"A\"> <ref osisRef=\"Gen.x.1\">x</ref> </entryFree>\n",
            "ref.imp:2: osisRef=\"Gen.x.1\" is no reference"},
        Bad{"none.xml", "<TEI><text><body></body></text></TEI>\n", "none.xml: no entry (<entryFree n=...>) in the TEI"},
        Bad{"bad.csv", "topic,reference\nA,Gen 1:1\nB,Zzz 1:1\n", "bad.csv:3: \"Zzz 1:1\": "},
        Bad{"header.csv", "topic,verse\nA,Gen 1:1\n", "header.csv: not a source kjvtopics reads"},
        Bad{"told.csv", "topic,verse\nA,Gen 1:1\n", "told.csv:1: a CSV of topics needs the header topic,reference"},
        Bad{"list.topics", "INDEX A\r\n01 001 001\r\n01 0x1 002\r\n",
            "list.topics:3: neither a topic line (INDEX NAME) nor a reference (BB CCC VVV)"},
        Bad{"what.txt", "Some words\n", "what.txt: not a source kjvtopics reads"},
        Bad{"spaces.csv", "topic,reference\n\xC2\xA0\xC2\xA0,Gen 1:1\n",
            "the topic name \"\xC2\xA0\xC2\xA0\" holds nothing but spaces"}),
    [](const ::testing::TestParamInfo<Bad>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

TEST(Kjvtopics, UsageErrors) {
    TempDir dir;
    // In order: no source; --top outside 1 to 500, on either side; two ways of choosing at once;
    // an unknown kind; an unknown option; --check with two folders or with an option for making
    // lists; and standard input named twice, which can be read only once. Status 2 sets these
    // apart from the 1 of a bad source.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--top", "501", "x"}, {"--top", "0", "x"}, {"--top", "2", "--topics", "n", "x"}, {"--from", "pdf", "x"},
             {"--bogus", "x"}, {"--check", "a", "b"}, {"--check", "--top", "3"}, {"-", "-"}}) {
        RunResult r = Topics(dir.path(), args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args) << r.err;
        EXPECT_TRUE(Has(r.err, "(see kjvtopics --help)")) << r.err;
    }
    RunResult r = Topics(dir.path(), {"-C", dir / "none", kFixtures + "/three.imp"});
    EXPECT_EQ(r.status, 2);
    // Checked once for all the runs above: none may leave a file in the folder, and the missing
    // one given to -C is not created.
    EXPECT_EQ(testutil::Snapshot(dir.path()).size(), 0u);
}

// ---- --check -----------------------------------------------------------------------

TEST(Check, FindsTheSamplesThreeSlipsAndChangesNothing) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    WriteFile(dir / "TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
    // Taken after the list is put in place and compared before the run further down, which writes
    // a list of its own.
    auto before = testutil::Snapshot(dir.path());
    RunResult r = Topics(dir.path(), {"--check", dir.path()});
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> lines = testutil::Lines(r.out, "\n");
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The slips go to standard output, one to a line, and the count to standard error. Exodus 3
    // has 22 verses and 1 Chronicles 22 has 19, so all three references point past the end of a
    // chapter.
    EXPECT_TRUE(lines[0].ends_with(": MIRACLES: Exodus 3:29 is not in the text")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(": MUSIC: 1 Chronicles 22:27 is not in the text")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(": MUSIC: 1 Chronicles 22:30 is not in the text")) << lines[2];
    EXPECT_EQ(r.err, "kjvtopics: 3 of 176761 references name verses the text lacks, by the chapters of the book files in " +
                         dir.path() + "; nothing was changed.\n");
    // Compared with == inside EXPECT_TRUE, so a failure does not print two whole snapshots.
    EXPECT_TRUE(testutil::Snapshot(dir.path()) == before);
    // A list made by kjvtopics for the same text passes.
    ASSERT_EQ(Topics(dir.path(), {kFixtures + "/three.imp"}).status, 0);
    // Without a folder --check takes the current one. Status 0 and no output mean that nothing was
    // found, against the 1 above.
    r = Topics(dir.path(), {"--check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// ---- a SWORD module through mod2imp (Debian's sword-dict-naves) --------------------

TEST(Module, NavesModuleAsAFolderAndAsAZip) {
    const std::string conf = "/usr/share/sword/mods.d/nave.conf";
    if (!FileExists(conf) || access("/usr/bin/mod2imp", X_OK) != 0)
        GTEST_SKIP() << "needs sword-dict-naves and libsword-utils";
    // A library with this one module, laid out as SWORD expects: the configuration in mods.d, and
    // the data at the path it gives relative to the same root. That is why cp keeps the parent
    // folders.
    TempDir lib;
    ASSERT_EQ(mkdir((lib / "mods.d").c_str(), 0755), 0);
    WriteFile(lib / "mods.d/nave.conf", ReadFile(conf));
    ASSERT_EQ(system(("cd /usr/share/sword && cp -r --parents modules/lexdict/zld/nave " + lib.path()).c_str()), 0);
    TempDir dir;
    RunResult r = Topics(dir.path(), {lib.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string fromModule = ReadFile(dir / "TOPICS.OUT");
    // The module has more topics than a list may hold, so the count is the limit of 500.
    EXPECT_TRUE(Has(r.err, "kjvtopics: 500 topics and ")) << r.err;
    EXPECT_TRUE(Has(fromModule, "INDEX AARON\r\n")) << fromModule.substr(0, 200);
    // The export gives the same list.
    ASSERT_EQ(system(("SWORD_PATH=" + lib.path() + " HOME=" + dir.path() + " mod2imp Nave > " + (dir / "nave.imp")).c_str()), 0);
    r = Topics(dir.path(), {"nave.imp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), fromModule);
    if (access("/usr/bin/zip", X_OK) == 0) {
        // Zipped from inside the library so that mods.d and modules stand at the top of the
        // archive. Without zip installed this part is passed over and the test still counts as
        // passed.
        ASSERT_EQ(system(("cd " + lib.path() + " && zip -qr " + (dir / "nave.zip") + " mods.d modules").c_str()), 0);
        r = Topics(dir.path(), {"nave.zip"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "TOPICS.OUT"), fromModule);
    }
}

}  // namespace
