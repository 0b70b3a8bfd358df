// kjvimport's rules over whole texts: a verse's text converted once whole
// (normal form C, capitals, --lossy), verses in order, a part never written
// over the whole, books without text, the KJV numbering and the
// versifications, and the title file.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "importtest.h"
#include "testutil.h"
#include "versification.h"

using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

using importtest::BookLines;
using importtest::Import;
using importtest::kFixtures;
using importtest::Line;
using importtest::ImportText;

std::string Osis(const std::string& verse) {
    return "<osis><osisText><div type=\"book\" osisID=\"Gen\"><chapter osisID=\"Gen.1\"><verse osisID=\"Gen.1.1\">" +
           verse + "</verse></chapter></div></osisText></osis>\n";
}

// One verse in each of the 27 books of the New Testament but Philippians.
std::string NewTestamentButPhilippians() {
    // Books are numbered from 1 and the tables of codes from 0, hence b - 1. The result is 26
    // lines, one verse for each book, which is the least that makes a book count as present.
    std::string text;
    for (int b = kFirstNewTestamentBook; b <= kBookCount; ++b)
        if (std::string(kBookUsfmCodes[b - 1]) != "PHP") text += std::string(kBookUsfmCodes[b - 1]) + " 1:1 Word.\n";
    return text;
}

// ---- the faults, each a text that was imported otherwise ---------------------------

struct Fault {
    // `name` is the trace of a failing case. `file` is the input's name, whose extension differs
    // with the format, and it comes back in the error messages.
    const char* name;
    const char* file;
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string err;                 // a line of standard error (its start for status 1)
    const char* abbrev;              // the book file then checked, or nullptr
    std::vector<std::string> lines;  // its lines
};

// An empty `lines` beside an `abbrev` means an empty book file: Genesis with nothing but empty
// verses is written without lines, while Acts 8:37 keeps its line since its book has text. The
// counts can be worked out: 3 John has 14 verses, one is given, so 13 are missing and five are
// named; 39 books of the Old Testament and Philippians make 40. Under --lossy the guillemets stay,
// as code page 437 has them (\xAE, \xAF), while the euro sign becomes a question mark.
const Fault kFaults[] = {
    {"a combining mark in the piece after the ASCII", "a.xml", Osis("cafe\xCC\x81 A\xCC\x8A"), {}, 0, "", "GEN",
     {Line("GEN", "1:1", "caf\x82 \x8F")}},
    {"an entity apostrophe in a divine name", "a.xml", Osis("the <divineName>Lord&apos;s</divineName> word"), {}, 0, "",
     "GEN", {Line("GEN", "1:1", "the LORD's word")}},
    {"a divine name in pieces", "a.xml", Osis("<divineName>Lo&#114;d</divineName>"), {}, 0, "", "GEN",
     {Line("GEN", "1:1", "LORD")}},
    {"a chapter that comes back", "a.vpl", "GEN 1:1 One\nGEN 2:1 Two\nGEN 1:2 Three\n", {}, 1,
     "kjvimport: a.vpl:3:5: GEN 1:2 at line 3 after GEN 2:1 at line 2: a chapter or verse that comes back is out of order",
     nullptr, {}},
    {"a verse that comes back, named as the source names the book", "a.csv",
     "book,chapter,verse,text\nGenesis,1,2,Two\nGenesis,1,1,One\n", {}, 1,
     "kjvimport: a.csv:3:9: Genesis 1:1 at line 3 after Genesis 1:2 at line 2: a chapter or verse that comes back is "
     "out of order",
     nullptr, {}},
    {"a range that runs backwards", "a.usfm", "\\id GEN\n\\c 1\n\\v 3-1 Text\n", {}, 1,
     "kjvimport: a.usfm:3:4: the verse range '3-1' runs backwards", nullptr, {}},
    {"--lossy is total", "a.vpl",
     "GEN 1:1 c\xC5\x93ur \xC5\x92 \xC4\xB3 \xEF\xAC\x81 \xEF\xAC\x82 \xE2\x80\x9E" "a\xE2\x80\x9C \xE2\x80\x9A" "b "
     "\xE2\x80\xB9" "c\xE2\x80\xBA 5\xE2\x82\xAC \xEF\xBF\xBD \xD7\x90 \xC2\xAB" "d\xC2\xBB\n",
     {"--lossy"}, 0, "", "GEN", {Line("GEN", "1:1", "coeur OE ij fi fl \"a\" 'b 'c' 5? ? ? \xAE" "d\xAF")}},
    {"a book of empty verses", "a.csv", "Book,Chapter,Verse,Text\nGenesis,1,1,\nGenesis,1,2,\nMatthew,1,1,The book.\n",
     {}, 0, "kjvimport: note: 1 book without text: Genesis", "GEN", {}},
    {"an empty verse in a book with text", "a.csv", "Book,Chapter,Verse,Text\nActs,8,36,Water.\nActs,8,37,\nActs,8,38,Down.\n",
     {}, 0, "kjvimport: note: 1 empty verse in books with text: Acts 8:37", "ACT",
     {Line("ACT", "8:36", "Water."), Line("ACT", "8:37", ""), Line("ACT", "8:38", "Down.")}},
    {"a verse outside the KJV numbering", "a.vpl", "MAL 3:18 Then.\nMAL 3:19 For.\n", {}, 0,
     "kjvimport: note: 1 verse has no place in the KJV numbering: Malachi 3:19 (--versification carries a text into it)",
     "MAL", {Line("MAL", "3:18", "Then."), Line("MAL", "3:19", "For.")}},
    {"the KJV places a text lacks", "a.vpl", "3JN 1:1 The elder.\n", {}, 0,
     "kjvimport: note: 13 KJV places without a verse in the books of the source: 3 John 1:2, 3 John 1:3, 3 John 1:4, "
     "3 John 1:5, 3 John 1:6, ...",
     nullptr, {}},
    {"more than ten missing books, each seen", "a.vpl", NewTestamentButPhilippians(), {}, 0,
     "kjvimport: note: the source has no verse of 40 books (all 39 of the Old Testament: Genesis ... Malachi; 1 of "
     "the New Testament: Philippians)",
     "PHP", {}},
};

TEST(KjvimportRules, EachFault) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.name);
        // A fresh folder for each fault, so that no book of an earlier case is there to be
        // protected from a part.
        TempDir dir;
        RunResult r = ImportText(dir, f.file, f.input, f.options);
        importtest::ExpectRun(dir, r, f.status, f.err, f.abbrev, f.lines);
    }
}

TEST(KjvimportRules, TheSummarySaysWhatLossyReplaced) {
    TempDir dir;
    // One character of each kind: œ twice, which has a spelling of two letters, the euro sign and
    // a control character, which have none, and Á, whose base letter is A.
    RunResult r = ImportText(dir, "a.vpl", "GEN 1:1 \xC5\x93 \xC5\x93 \xE2\x82\xAC \x07 \xC3\x81\n", {"--lossy"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "oe oe ? ? A")});
    // Replacements are counted by character and not by place, so œ appears once with a 2. The
    // control character is listed as U+0007, which keeps the raw byte out of the summary; Á stands
    // in a list of its own.
    EXPECT_NE(r.out.find("; as base letters: 1 \xC3\x81 as A; replaced: 1 U+0007 as ?, 2 \xC5\x93 as oe, "
                         "1 \xE2\x82\xAC as ?\n"),
              std::string::npos)
        << r.out;
    // Without --lossy the error stays: the first character, its verse, how many more.
    TempDir strict;
    // "GEN 1:1 c" takes nine characters, so the first œ is at column 10. The second one is not
    // listed but counted as "1 more".
    r = ImportText(strict, "a.vpl", "GEN 1:1 c\xC5\x93ur \xC5\x93\n");
    EXPECT_EQ(r.status, 1);
    // The comparison stops at the first newline and so leaves out the closing line about the
    // unchanged book files.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "kjvimport: a.vpl:1:10: U+0153 LATIN SMALL LIGATURE OE in Genesis 1:1 is not in code page 437; 1 more "
              "such characters (--lossy writes letters as their base letters)");
}

// An unwritable character's place is its own, whichever piece it came in.
TEST(KjvimportRules, AnUnwritableCharacterIsNamedAtItsPlace) {
    TempDir dir;
    RunResult r = ImportText(dir, "a.xml", Osis("ab <w>cd</w>\n  o\xCC\x8B"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "kjvimport: a.xml:2:3: U+0151 LATIN SMALL LETTER O WITH DOUBLE ACUTE in Genesis 1:1 is not in code page "
              "437" " (--lossy writes letters as their base letters)")
        << r.err;
}

// ---- one text in each format, in NFD and in NFC ---------------------------------

const char kNfc[] = "No\xC3\xABl caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m";
// The same words as kNfc with each accented letter written as a base letter and a combining mark:
// U+0308 for the diaeresis, U+0301 for the acute, U+030A for the ring.
const char kNfd[] = "Noe\xCC\x88l cafe\xCC\x81 A\xCC\x8Angstro\xCC\x88m";

// The text is pasted in as it stands, so it must hold no quotes, backslashes or markup. A name
// other than the first four gives OSIS.
std::string InFormat(const std::string& format, const std::string& text) {
    if (format == "vpl") return "GEN 1:1 " + text + "\n";
    if (format == "csv") return "book,chapter,verse,text\nGen,1,1,\"" + text + "\"\n";
    if (format == "json") return "[{\"book\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": \"" + text + "\"}]\n";
    if (format == "usfm") return "\\id GEN\n\\c 1\n\\v 1 " + text + "\n";
    return Osis(text);
}

TEST(KjvimportRules, NfdAndNfcGiveTheSameBookFiles) {
    for (const char* format : {"vpl", "csv", "json", "usfm", "osis"}) {
        SCOPED_TRACE(format);
        // Two folders, so that both results exist side by side and can be compared byte by byte.
        TempDir nfc, nfd;
        // The input is called "bible" without an extension, so the importer has to recognise each
        // format from the text itself.
        RunResult a = ImportText(nfc, "bible", InFormat(format, kNfc));
        RunResult b = ImportText(nfd, "bible", InFormat(format, kNfd));
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(ReadFile(nfd / "GEN.TXT"), ReadFile(nfc / "GEN.TXT"));
        // Equal files could be wrong in the same way; this pins the bytes of code page 437: \x89
        // for ë, \x82 for é, \x8F for Å and \x94 for ö.
        EXPECT_EQ(BookLines(nfc, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "No\x89l caf\x82 \x8Fngstr\x94m")});
    }
}

// ---- a part never written over the whole -----------------------------------------

TEST(KjvimportRules, APartIsRefusedUnlessTold) {
    // Three books go in first, then a part with one of them. Genesis and Matthew are therefore the
    // two whose verses would be lost.
    const std::string whole = "GEN 1:1 In the beginning.\nEXO 1:1 Now these.\nMAT 1:1 The book.\n";
    const std::string part = "EXO 1:1 These are the names.\n";
    TempDir dir;
    ASSERT_EQ(ImportText(dir, "whole.vpl", whole).status, 0);
    auto before = testutil::Snapshot(dir.path());
    RunResult r = ImportText(dir, "part.vpl", part);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: the input lacks 2 books whose book files in . hold verses (Genesis, Matthew); "
                     "--replace-all writes them empty, --only-these keeps them; nothing written\n"
                     "kjvimport: the 66 book files are unchanged.\n");
    // ImportText leaves its input in the folder, so part.vpl is the one change that the refused
    // run may show.
    before["part.vpl"] = part;
    EXPECT_EQ(testutil::Snapshot(dir.path()), before);

    // --only-these: the part's books and nothing else, the title kept.
    r = Import(dir.path(), {"--only-these", "part.vpl"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 66 less the two books kept: the empty files of books that are in neither text count as
    // written.
    EXPECT_NE(r.out.find("written to 64 book files in . (2 kept as they were)"), std::string::npos) << r.out;
    auto after = testutil::Snapshot(dir.path());
    // The literal is split after \x1f because E is a hex digit and would be taken into the escape.
    // The second blank after the place is the empty paragraph mark.
    EXPECT_EQ(after["EXO.TXT"], "\x1f" "EXO 1:1  These are the names.\r\n");
    // With the old Exodus put back, the folder must equal the earlier snapshot in full, which
    // covers the other book files and the title file in one comparison.
    after["EXO.TXT"] = before["EXO.TXT"];
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "whole\n");

    // --replace-all: the others empty.
    r = Import(dir.path(), {"--replace-all", "part.vpl"});
    // Here the part becomes the whole: the title changes with it, unlike under --only-these.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "GEN.TXT"), "");
    EXPECT_EQ(ReadFile(dir / "MAT.TXT"), "");
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "part\n");
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});

    // The two options contradict each other, so the pair is an error of usage and not settled by
    // their order.
    r = Import(dir.path(), {"--replace-all", "--only-these", "part.vpl"});
    EXPECT_EQ(r.status, 2);
}

// ---- the title file ----------------------------------------------------------------

TEST(KjvimportRules, TheTitleFile) {
    TempDir dir;
    // Only the last extension is taken off, so a dot inside the name stays.
    ASSERT_EQ(ImportText(dir, "my.bible.vpl", "GEN 1:1 Text.\n").status, 0);
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "my.bible\n");
    // Blanks at the start go and the tab becomes one blank, so the title is a single tidy line.
    // The é stays in UTF-8: the title file is not written in code page 437 as the verses are.
    ASSERT_EQ(ImportText(dir, "a.vpl", "GEN 1:1 Text.\n", {"--title", "  La Sainte\tBible \xC3\xA9"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "La Sainte Bible \xC3\xA9\n");
    // The source's own title.
    ASSERT_EQ(ImportText(dir, "a.xml",
                         "<osis><osisText><header><work><title>The Holy\nBible</title></work></header>"
                         "<div type=\"book\" osisID=\"Gen\"><chapter osisID=\"Gen.1\"><verse osisID=\"Gen.1.1\">a"
                         "</verse></chapter></div></osisText></osis>\n")
                  .status,
              0);
    std::string title = ReadFile(dir / "TITLE.TXT");
    EXPECT_TRUE(title == "a\n" || title == "The Holy Bible\n") << title;
    // Standard input names none: an empty line.
    RunResult r = Import(dir.path(), {"-"}, "GEN 1:1 Text.\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "\n");
    // An empty title and one that is not valid UTF-8 (a byte \xFF cannot occur in it) are errors
    // of usage. The file a.vpl is still there from the import above, so a missing input is not the
    // cause.
    EXPECT_EQ(Import(dir.path(), {"--title", "", "a.vpl"}).status, 2);
    EXPECT_EQ(Import(dir.path(), {"--title", "\xFF", "a.vpl"}).status, 2);
}

#ifdef KJVCHECK_EXE
// textgen and the checker read the 66 book files only: the title file beside
// them is no fault.
TEST(KjvimportRules, TheTitleFileIsNoFaultOfTheSources) {
    TempDir dir;
    // A copy, because the generators run in this folder and the samples must stay as they are.
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    WriteFile(dir / "TITLE.TXT", "King James Version\n");
    // The three generators run one after the other in the same folder and must each succeed before
    // the checker is run on it.
    for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE}) {
        RunResult b = testutil::Run(exe, dir.path(), "", Stdin::DevNull);
        ASSERT_EQ(b.status, 0) << exe << b.out;
    }
    RunResult c = testutil::Run(KJVCHECK_EXE, dir.path(), "", Stdin::DevNull, {"--sources", "."});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("No problems"), std::string::npos) << c.out;
}
#endif

// ---- the KJV numbering and the versifications ------------------------------------------

// The KJV numbering is that of the bundled sample, chapter by chapter.
TEST(KjvimportRules, TheKjvNumberingIsTheSample) {
    for (int b = 1; b <= kBookCount; ++b) {
        SCOPED_TRACE(kBookAbbrevs[b - 1]);
        // From each chapter to the highest verse number seen in it. A new entry starts at 0, so
        // the first verse of a chapter sets it.
        std::map<int, int> last;
        for (const std::string& line : testutil::Lines(ReadFile(testutil::SamplesDir() + "/kjv/" + kBookAbbrevs[b - 1] + ".TXT"))) {
            if (line.empty() || line[0] != '\x1f') continue;  // a verse's line goes on
            size_t colon = line.find(':');
            // In "\x1fGEN 1:1  In" the chapter runs from index 5 to the first colon. stoi stops at
            // the first character that is no digit, so the text after the verse number does no
            // harm.
            int chapter = std::stoi(line.substr(5, colon - 5));
            last[chapter] = std::max(last[chapter], std::stoi(line.substr(colon + 1)));
        }
        // The number of chapters is compared first: the loop below goes over the sample's chapters
        // and would not notice one that the table has beyond them.
        ASSERT_EQ(versification::KjvChapters(b), static_cast<int>(last.size()));
        for (auto [chapter, verses] : last) EXPECT_EQ(versification::KjvVerses(b, chapter), verses) << chapter;
    }
}

// The JPS 1917 in the Hebrew numbering: Psalms 3 and 51 (their titles verse
// 1, and 2 as well), Joel 2 to 4 and Malachi 3.
TEST(KjvimportRules, TheHebrewNumberingCarriedIntoTheKjvs) {
    const std::string jps = ReadFile(kFixtures + "/jps-org.csv");
    // Given by name or found by auto, the scheme must lead to the same lines; the note about the
    // choice is expected from auto alone.
    for (const char* scheme : {"org", "auto"}) {
        SCOPED_TRACE(scheme);
        TempDir dir;
        RunResult r = ImportText(dir, "jps.csv", jps, {"--versification", scheme});
        ASSERT_EQ(r.status, 0) << r.err;
        if (std::string(scheme) == "auto") {
            // The six chapters are Psalms 3 and 51, Joel 2, 3 and 4 and Malachi 3.
            EXPECT_NE(r.err.find("kjvimport: note: versification: org, whose chapter lengths fit 6 of the source's 6 "
                                 "chapters best\n"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_NE(r.out.find("; carried from org into the KJV numbering"), std::string::npos) << r.out;
        std::vector<std::string> joel = BookLines(dir, "JOE");
        // The Hebrew Joel has 27, 5 and 21 verses in chapters 2 to 4. The KJV counts the five as
        // 2:28 to 2:32 and the 21 as chapter 3, so the indexes 27 and 32 below are the places
        // where the numbering turns.
        ASSERT_EQ(joel.size(), 27u + 5u + 21u);
        // Each count given to substr is the length of the literal beside it. Eleven characters
        // take in the place and the blank for no paragraph; where the count stops one short, as
        // for Joel 3:21, the mark is left open.
        EXPECT_EQ(joel[26].substr(0, 11), "\x1fJOE 2:27  ");
        EXPECT_EQ(joel[27].substr(0, 60), "\x1fJOE 2:28  And it shall come to pass afterward, that I will ");
        EXPECT_EQ(joel[31].substr(0, 11), "\x1fJOE 2:32  ");
        EXPECT_EQ(joel[32].substr(0, 40), "\x1fJOE 3:1  For, behold, in those days, an");
        EXPECT_EQ(joel.back().substr(0, 10), "\x1fJOE 3:21 ");
        std::vector<std::string> mal = BookLines(dir, "MAL");
        // Hebrew Malachi 3 has 24 verses: the first 18 keep their numbers and the last six become
        // 4:1 to 4:6. Those checked in chapter 4 are expected without text, but with their lines.
        ASSERT_EQ(mal.size(), 18u + 6u);
        EXPECT_EQ(mal[17].substr(0, 11), "\x1fMAL 3:18  ");
        EXPECT_EQ(mal[18], Line("MAL", "4:1", ""));
        EXPECT_EQ(mal[23], Line("MAL", "4:6", ""));
        std::vector<std::string> psalm = BookLines(dir, "PSA");
        // The titles take one verse of Psalm 3 and two of Psalm 51 in the Hebrew numbering, so 9
        // and 21 verses become 8 and 19. Index 8 is therefore the start of Psalm 51.
        ASSERT_EQ(psalm.size(), 8u + 19u);
        EXPECT_EQ(psalm[0], Line("PSA", "3:1",
                                 "A Psalm of David, when he fled from Absalom his son. HaShem, how many are mine "
                                 "adversaries become! Many are they that rise up against me."));
        EXPECT_EQ(psalm[7].substr(0, 9), "\x1fPSA 3:8 ");
        // A title of two verses.
        EXPECT_EQ(psalm[8].substr(0, 136),
                  "\x1fPSA 51:1  For the Leader. A Psalm of David; When Nathan the prophet came unto him, after he had "
                  "gone in to Bath-sheba. Be gracious unto");
    }
    // Without it: the verses outside the KJV numbering said.
    TempDir dir;
    RunResult r = ImportText(dir, "jps.csv", jps);
    ASSERT_EQ(r.status, 0) << r.err;
    // The 30 are Psalm 3:9, Psalm 51:20 and 51:21, the 21 verses of Joel 4 and Malachi 3:19 to
    // 3:24. The run still succeeds, as such verses are worth a note and not an error; the note
    // names the first five.
    EXPECT_NE(r.err.find("kjvimport: note: 30 verses have no place in the KJV numbering: Psalms 3:9, Psalms 51:20, "
                         "Psalms 51:21, Joel 4:1, Joel 4:2, ... (--versification carries a text into it)\n"),
              std::string::npos)
        << r.err;
}

// Carried through org and eng: the KJV's 3 John 1:14 holds eng's 1:15, its
// Revelation 13:1 starts with eng's 12:18; a verse 0 joins verse 1.
TEST(KjvimportRules, TheEnglishNumberingCarriedIntoTheKjvs) {
    TempDir dir;
    // The three ways in which a verse is joined, in one text: a title to the verse after it, a
    // last verse to the one before it, and the last verse of a chapter to the start of the next.
    RunResult r = ImportText(dir, "eng.vpl",
                             "PSA 3:0 A Psalm.\nPSA 3:1 LORD, how.\n3JN 1:14 I trust.\n3JN 1:15 Peace.\n"
                             "REV 12:17 And the dragon.\nREV 12:18 And he stood.\nREV 13:1 And I saw.\n",
                             {"--versification", "eng"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "PSA"), std::vector<std::string>{Line("PSA", "3:1", "A Psalm. LORD, how.")});
    EXPECT_EQ(BookLines(dir, "JO3"), std::vector<std::string>{Line("JO3", "1:14", "I trust. Peace.")});
    // Revelation 12 must end at verse 17, and eng's 12:18 must stand in front of the words of
    // 13:1, so the order of the source is kept inside a joined verse.
    EXPECT_EQ(BookLines(dir, "REV"), (std::vector<std::string>{Line("REV", "12:17", "And the dragon."),
                                                               Line("REV", "13:1", "And he stood. And I saw.")}));
}

// A verse given twice is named with the place of its first, in the KJV's
// order and out of it, under a versification (where any order is read) as
// without one; a chapter that comes back without a verse twice is out of
// order only without one.
TEST(KjvimportRules, AVerseGivenTwice) {
    // `args` are the options after the file, and `error` is what follows "kjvimport: b.vpl:" on
    // the first line of standard error.
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string error;  // "" where the import succeeds
    };
    std::string many;
    for (int c = 1; c <= 50; ++c)
        for (int v = 1; v <= 20; ++v) many += "GEN " + std::to_string(c) + ":" + std::to_string(v) + " t\n";
    // The first text breaks both rules, as 1:2 comes after 2:1 and was given before; the
    // repetition is what gets reported. The third and fourth cases are one text, refused without a
    // versification and read with one. The last adds 50:21, which follows the 20 verses given for
    // that chapter and so is new.
    const Case cases[] = {
        {"GEN 1:1 a\nGEN 1:2 b\nGEN 2:1 c\nGEN 1:2 d\n", {}, "4:5: Genesis 1:2 again (first at b.vpl:2)"},
        {"GEN 1:1 a\nGEN 1:2 b\nGEN 2:1 c\nGEN 1:2 d\n", {"--versification", "org"},
         "4:5: Genesis 1:2 again (first at b.vpl:2)"},
        {"GEN 1:1 a\nGEN 2:1 b\nGEN 1:2 c\n", {},
         "3:5: GEN 1:2 at line 3 after GEN 2:1 at line 2: a chapter or verse that comes back is out of order"},
        {"GEN 1:1 a\nGEN 2:1 b\nGEN 1:2 c\n", {"--versification", "org"}, ""},
        {many + "GEN 3:7 again\n", {}, "1001:5: Genesis 3:7 again (first at b.vpl:47)"},
        {many + "GEN 3:7 again\n", {"--versification", "org"}, "1001:5: Genesis 3:7 again (first at b.vpl:47)"},
        {many + "GEN 50:21 more\n", {"--versification", "org"}, ""},
    };
    for (const Case& k : cases) {
        // The trace shows the last 60 characters at most, because the fault is in the last line
        // and the long texts have a thousand.
        SCOPED_TRACE(k.text.substr(k.text.size() > 60 ? k.text.size() - 60 : 0));
        TempDir dir;
        RunResult r = ImportText(dir, "b.vpl", k.text, k.args);
        if (k.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kjvimport: b.vpl:" + k.error);
        }
    }
}

TEST(KjvimportRules, VersificationUsage) {
    TempDir dir;
    // A readable input, so that the status 2 below comes from the option and not from a missing
    // file.
    WriteFile(dir / "a.vpl", "GEN 1:1 a\n");
    // The KJV's own numbering is no name that the option takes; the second run lacks the option's
    // value altogether.
    EXPECT_EQ(Import(dir.path(), {"--versification", "kjv", "a.vpl"}).status, 2);
    EXPECT_EQ(Import(dir.path(), {"--versification"}).status, 2);
    // Verse 0 is read only under a versification, and joins verse 1 even
    // where auto finds the KJV's own numbering.
    RunResult r = ImportText(dir, "b.vpl", "PSA 3:0 A Psalm.\nPSA 3:1 LORD.\n");
    // Status 1 and not 2: the command line is in order, and it is the text that cannot be read
    // without the option.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "kjvimport: b.vpl:1:5: Psalms 3:0: verse 0 (a Psalm's title in some numberings) is read only with "
              "--versification");
    // The chapter has but one numbered verse, so its length fits no scheme: 0 of 1. The KJV's
    // numbering is then used, the run succeeds with a note, and the title must still reach verse
    // 1.
    r = ImportText(dir, "b.vpl", "PSA 3:0 A Psalm.\nPSA 3:1 LORD.\n", {"--versification", "auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: versification: the KJV's, whose chapter lengths fit 0 of the source's 1 chapters best"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(BookLines(dir, "PSA"), std::vector<std::string>{Line("PSA", "3:1", "A Psalm. LORD.")});
}

}  // namespace
