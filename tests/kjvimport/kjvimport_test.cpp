// kjvimport end to end: per format a fixture with its traps and the
// book-file lines it must give, the characters (plain forms, errors,
// --lossy), bad input one row a fault, the round trip of kjvread's exports
// through textgen, a failed write, and the whole WEB from OSIS and USFM.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "import.h"
#include "importtest.h"
#include "sampledb.h"
#include "sysfault.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;
using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::Line;

namespace {

using importtest::AllBookFilesExist;
using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::kFixtures;
using importtest::Line;

// ---- OSIS ------------------------------------------------------------------

// Milestones for verses and chapters, a paragraph around verses, a note that
// stands between two words, a divine name with 's, added words, Strong's
// attributes, a range of verses in one element, a verse of a note alone, a
// section title, a book outside the 66.
const char kOsisTraps[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<osis><osisText><header><work><title>A Bible</title></work></header>\n"
    "<div type=\"book\" osisID=\"Gen\"><title>Genesis</title>\n"
    "<chapter sID=\"Gen.1\" osisID=\"Gen.1\"/>\n"
    "<p><verse sID=\"Gen.1.1\" osisID=\"Gen.1.1\"/>In the <transChange type=\"added\">beginning</transChange>\n"
    "   God<note type=\"study\">Hebrew: Elohim</note>created.<verse eID=\"Gen.1.1\"/>\n"
    "<verse sID=\"Gen.1.2\" osisID=\"Gen.1.2\"/>The <divineName>Lord</divineName>'s "
    "<w lemma=\"strong:H776\" morph=\"x\">earth</w> . <verse eID=\"Gen.1.2\"/></p>\n"
    "<verse osisID=\"Gen.1.3 Gen.1.4 Gen.1.5\">Three in one.</verse>\n"
    "<verse osisID=\"Gen.1.6\"><note>only a note</note></verse>\n"
    "<chapter eID=\"Gen.1\"/>\n"
    "<chapter osisID=\"Gen.2\"><div type=\"section\"><title>A heading</title>\n"
    "<verse osisID=\"Gen.2.1\"><milestone type=\"x-p\" marker=\"\xC2\xB6\"/>Thus <q who=\"Jesus\">the</q>\n"
    "end.</verse></div></chapter>\n"
    "</div>\n"
    "<div type=\"book\" osisID=\"Tob\"><chapter osisID=\"Tob.1\"><verse osisID=\"Tob.1.1\">Not kept.</verse>"
    "</chapter></div>\n"
    "</osisText></osis>\n";

// The 7 expected lines come from two chapters: Genesis 1:1 to 1:6 and 2:1. Notes leave no text,
// but the words on either side of one stay apart, so "God<note>...</note>created" reads "God
// created".
TEST(KjvimportOsis, MilestonesNotesAndNamesGiveTheseLines) {
    TempDir dir;
    RunResult r = ImportText(dir, "bible.xml", kOsisTraps);
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the first verse inside the <p> carries the paragraph mark, so 1:1 has it and 1:2 does
    // not; in 2:1 the pilcrow milestone sets it. The element for 1:3 to 1:5 puts its whole text in
    // 1:3 and leaves 1:4 and 1:5 as empty lines, which keeps the verse numbering without gaps. 1:6
    // holds only a note and is empty too.
    EXPECT_EQ(BookLines(dir, "GEN"), (std::vector<std::string>{
                                         Line("GEN", "1:1", "In the beginning God created.", true),
                                         Line("GEN", "1:2", "The LORD's earth ."),
                                         Line("GEN", "1:3", "Three in one."),
                                         Line("GEN", "1:4", ""),
                                         Line("GEN", "1:5", ""),
                                         Line("GEN", "1:6", ""),
                                         Line("GEN", "2:1", "Thus the end.", true),
                                     }));
    EXPECT_TRUE(AllBookFilesExist(dir));
    // A book the source lacks still gets its file, with no bytes in it.
    EXPECT_EQ(ReadFile(dir / "EXO.TXT"), "");
    EXPECT_NE(r.err.find("kjvimport: note: skipped 1 book outside the 66: Tob\n"), std::string::npos) << r.err;
    // One of the 66 books has verses here, so 65 are reported: 38 left of the 39 in the Old
    // Testament, plus 27.
    EXPECT_NE(r.err.find("kjvimport: note: the source has no verse of 65 books (38 of the Old Testament: Exodus ... "
                         "Malachi; all 27 of the New Testament: Matthew ... Revelation)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kjvimport: note: 3 empty verses in books with text: Genesis 1:4, Genesis 1:5, Genesis 1:6\n"),
              std::string::npos)
        << r.err;
    // The verse count takes in the empty ones: 4 with text and 3 without make 7. Tobit adds
    // nothing to the book, chapter or verse counts.
    EXPECT_EQ(r.out, "1 book, 2 chapters and 7 verses written to the 66 book files in .; 4 notes; 3 empty verses\n");
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

// A cut of the WEB module's export: Strong's numbers, a footnote between two
// words, Psalm titles and Selah, words of Jesus, a deuterocanonical book and
// the glossary inside the last verse of Revelation.
TEST(KjvimportOsis, CutOfTheWebModule) {
    // The fixture has typographic quotes, while the expected lines have plain ones, so this covers
    // the markup and the change of characters in a single run.
    TempDir dir;
    RunResult r = Import(dir.path(), {kFixtures + "/web-cut.osis.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only 1:3 has the paragraph mark here. The USFM cut of the same chapter also marks 1:1, so
    // the expected flags belong to each source and cannot be shared between the tests.
    EXPECT_EQ(BookLines(dir, "GEN"),
              (std::vector<std::string>{
                  Line("GEN", "1:1", "In the beginning, God created the heavens and the earth."),
                  Line("GEN", "1:2",
                       "The earth was formless and empty. Darkness was on the surface of the deep and God's Spirit "
                       "was hovering over the surface of the waters."),
                  Line("GEN", "1:3", "God said, \"Let there be light,\" and there was light.", true),
              }));
    EXPECT_EQ(BookLines(dir, "PSA"),
              (std::vector<std::string>{
                  Line("PSA", "3:1", "Yahweh, how my adversaries have increased! Many are those who rise up against me."),
                  Line("PSA", "3:2", "Many there are who say of my soul, \"There is no help for him in God.\" Selah."),
              }));
    EXPECT_EQ(BookLines(dir, "MAT"),
              (std::vector<std::string>{Line("MAT", "4:4",
                                             "But he answered, \"It is written, 'Man shall not live by bread alone, "
                                             "but by every word that proceeds out of God's mouth.'\"",
                                             true)}));
    EXPECT_EQ(BookLines(dir, "REV"),
              (std::vector<std::string>{
                  Line("REV", "22:21", "The grace of the Lord Jesus Christ be with all the saints. Amen.", true)}));
    EXPECT_NE(r.err.find("skipped 1 book outside the 66: Tob"), std::string::npos) << r.err;
    // The verses add up as 3 + 2 + 1 + 1 = 7. The quote counts can be checked against the lines
    // above: double quotes open and close once each in Genesis 1:3, Psalm 3:2 and Matthew 4:4. The
    // 3 closing single quotes are the apostrophe of "God's" in Genesis 1:2 and in Matthew 4:4 and
    // the end of the inner quotation there, whose start is the 1 opening single quote.
    EXPECT_EQ(r.out,
              "4 books, 4 chapters and 7 verses written to the 66 book files in .; 3 notes; in plain form: "
              "1 \xE2\x80\x98 as ', 3 \xE2\x80\x99 as ', 3 \xE2\x80\x9C as \", 3 \xE2\x80\x9D as \"\n");
}

// Lists that cross verses (Ezra 8 of the WEB module): a strict read stops at
// the first fault with its line and column; --recover reads past and counts.
TEST(KjvimportOsis, MalformedXmlStopsUnlessRecovering) {
    TempDir dir;
    // A known content in the book's own file shows whether the failed run touched it; an absent
    // file could only show that none was created.
    WriteFile(dir / "EZR.TXT", "earlier");
    std::string file = kFixtures + "/web-ezra8.osis.xml";
    RunResult r = Import(dir.path(), {file});
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so a strict read must report one fault and then the
    // line about the unchanged files, with nothing in between.
    EXPECT_EQ(r.err, "kjvimport: " + file +
                         ":23:351: malformed XML: Opening and ending tag mismatch: list line 23 and verse "
                         "(--recover reads past such faults)\n"
                         "kjvimport: the 66 book files are unchanged.\n");
    EXPECT_EQ(ReadFile(dir / "EZR.TXT"), "earlier");
    EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));

    // The same folder is used again, so this run has to replace the "earlier" text in EZR.TXT.
    r = Import(dir.path(), {"--recover", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = BookLines(dir, "EZR");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[1], Line("EZR", "8:2",
                             "Of the sons of Phinehas, Gershom. Of the sons of Ithamar, Daniel. Of the sons of David, "
                             "Hattush."));
    // The verse's text is left out of the check. The 11 bytes are everything ahead of it: the 0x1F
    // byte, "EZR", a blank, "8:14", a blank and the paragraph byte, 1 + 3 + 1 + 4 + 1 + 1. The
    // test thus pins that 8:14 is the 14th line and starts no paragraph.
    EXPECT_EQ(lines[13].substr(0, 11), Line("EZR", "8:14", "").substr(0, 11));
    // The recovering read gives column 343 for the fault that the strict read puts at 351. The two
    // differ by the 8 characters of "</verse>": one points at the start of the tag, the other just
    // past it. The second fault is the list's own end tag, which has nothing left to close once
    // the list was closed early.
    EXPECT_NE(r.err.find("kjvimport: note: " + file + ":23:343: <list> not closed before </verse>: closed there (Ezra 8:2)\n"
                         "kjvimport: note: " + file + ":47:249: the end tag </list> closes no open element: ignored (Ezra 8:14)\n"
                         "kjvimport: note: 2 faults of the XML read past (--recover), 2 in verses\n"),
              std::string::npos)
        << r.err;
}

// ---- USFM ------------------------------------------------------------------

// Licence lines before \id, header lines, a heading, a word with attributes,
// a divine name with 's, a footnote between two words, a cross reference,
// added words, words of Jesus, "\c  2" with two blanks, a paragraph that
// starts inside a verse, a verse range and an empty verse.
const char kUsfmTraps[] =
    "This text is given to the public domain.\n"
    "Share it.\n"
    "\\id RUT A test\n"
    "\\h Ruth\n"
    "\\mt1 Ruth\n"
    "\\c 1\n"
    "\\s1 A heading\n"
    "\\p\n"
    "\\v 1 In the days \\w when|strong=\"H1961\"\\w* the \\nd Lord\\nd*'s judges\\f + \\fr 1:1 \\ft A note.\\f*judged,"
    "\\x - \\xo 1:1 \\xt Jdg 2:16\\x* there\n"
    "was a famine.\n"
    "\\v 2 The name of the man was \\add Elimelech\\add*.\n"
    "\\c  2\n"
    "\\q1\n"
    "\\v 1 \\wj Words\\wj* here.\n"
    "\\p and more.\n"
    "\\v 2-3 A range.\n"
    "\\v 4\n";

// The input has no --from option, and its first two lines are plain prose, so the format must be
// recognised although the file does not open with a marker.
TEST(KjvimportUsfm, MarkersGiveTheseLines) {
    TempDir dir;
    RunResult r = ImportText(dir, "ruth.usfm", kUsfmTraps);
    ASSERT_EQ(r.status, 0) << r.err;
    // A \p before a verse marks that verse, as in 1:1. The \p inside 2:1 only separates "here."
    // from "and more.": it marks neither 2:1, which has already begun, nor 2:2, which follows it.
    // The range 2-3 puts its text in 2:2 and leaves 2:3 empty, and \v 4 with no text still gives a
    // line.
    EXPECT_EQ(BookLines(dir, "RTH"), (std::vector<std::string>{
                                         Line("RTH", "1:1", "In the days when the LORD's judges judged, there was a famine.", true),
                                         Line("RTH", "1:2", "The name of the man was Elimelech."),
                                         Line("RTH", "2:1", "Words here. and more."),
                                         Line("RTH", "2:2", "A range."),
                                         Line("RTH", "2:3", ""),
                                         Line("RTH", "2:4", ""),
                                     }));
    // The two licence lines are dropped but reported, and the note names the file, which matters
    // when several are given at once.
    EXPECT_NE(r.err.find("kjvimport: note: 2 lines of text before \\id ignored in ruth.usfm\n"), std::string::npos)
        << r.err;
}

// Cuts of the WEB's USFM files, all given at once: 39 lines of licence before
// \id, a Psalm title (\d) and Selah (\qs), "\c  6", a speaker (\sp).
TEST(KjvimportUsfm, CutsOfTheWebFiles) {
    TempDir dir;
    // The files are given out of Bible order, with Psalms ahead of Job. Each one goes to the book
    // that it names itself, and the names need not match those of the output: web-SNG.usfm fills
    // SON.TXT.
    RunResult r = Import(dir.path(), {kFixtures + "/web-GEN.usfm", kFixtures + "/web-PSA.usfm",
                                      kFixtures + "/web-JOB.usfm", kFixtures + "/web-SNG.usfm"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> gen = BookLines(dir, "GEN");
    // The size is asserted before the lines are indexed, since reading past the end of the vector
    // would be undefined behaviour.
    ASSERT_EQ(gen.size(), 5u);
    EXPECT_EQ(gen[0], Line("GEN", "1:1", "In the beginning, God created the heavens and the earth.", true));
    EXPECT_EQ(gen[2], Line("GEN", "1:3", "God said, \"Let there be light,\" and there was light.", true));
    EXPECT_EQ(BookLines(dir, "PSA"),
              (std::vector<std::string>{
                  Line("PSA", "3:1", "Yahweh, how my adversaries have increased! Many are those who rise up against me."),
                  Line("PSA", "3:2", "Many there are who say of my soul, \"There is no help for him in God.\" Selah."),
              }));
    // The speaker line and the Psalm title are headings and leave no trace in the verses, whereas
    // Selah is part of the verse text and stays.
    EXPECT_EQ(BookLines(dir, "JOB"), (std::vector<std::string>{Line("JOB", "6:1", "Then Job answered,", true),
                                                               Line("JOB", "6:2",
                                                                    "\"Oh that my anguish were weighed, and all my "
                                                                    "calamity laid in the balances!")}));
    EXPECT_EQ(BookLines(dir, "SON"),
              (std::vector<std::string>{
                  Line("SON", "1:1", "The Song of songs, which is Solomon's.", true),
                  Line("SON", "1:2", "Let him kiss me with the kisses of his mouth; for your love is better than wine."),
              }));
    EXPECT_NE(r.err.find("kjvimport: note: 39 lines of text before \\id ignored in " + kFixtures + "/web-GEN.usfm\n"),
              std::string::npos)
        << r.err;
}

// ---- VPL, CSV, JSON ----------------------------------------------------------

struct TableCase {
    // Shown by SCOPED_TRACE when a row fails, because the rows share one set of expected lines and
    // would look alike in the output.
    const char* name;
    // The whole content of the input file. Each row must hold Song of Solomon 2:1, Genesis 1:1 and
    // Philippians 4:13 with the same words, or the shared checks fail.
    const char* input;
};

// The same three verses in each layout, with books named every way, text
// taken as it stands (two blanks kept), other columns and fields ignored.
const TableCase kTables[] = {
    {"vpl", "Song of Solomon 2:1 I am the rose  of Sharon\r\n\ngen 1:1 In the beginning\nPHP 4:13 I can, do\n"},
    // Names only a reader's table knows: the style guides' short forms.
    {"vpl names", "Cant 2:1 I am the rose  of Sharon\nGn 1:1 In the beginning\nPhilip 4:13 I can, do\n"},
    {"csv",
     "book,chapter,verse,text,osis\nSong of Solomon,2,1,I am the rose  of Sharon,Song.2.1\n"
     "Gen,1,1,In the beginning,Gen.1.1\nPhillipians,4,13,\"I can, do\",Phil.4.13\n"},
    {"csv multiline", "osis,text,verse,chapter,book\nx,\"I am the rose  of\nSharon\",1,2,SNG\nx,In the beginning,1,1,Genesis\n"
                      "x,\"I can, do\",13,4,Philippians\n"},
    {"json",
     "[\n  {\"book\": \"Songs of Solomon\", \"chapter\": 2, \"verse\": 1, \"text\": \"I am the rose  of Sharon\", "
     "\"osis\": \"Song.2.1\"},\n  {\"book\": 1, \"chapter\": 1, \"verse\": 1, \"extra\": [1, {\"a\": null}], "
     "\"text\": \"In the \\u0062eginning\"},\n  {\"text\": \"I can, do\", \"verse\": 13, \"chapter\": 4, \"book\": \"Phil\"}\n]\n"},
};

TEST(KjvimportTables, EachLayoutGivesTheSameLines) {
    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        // The file name has no extension and no --from is given, so the layout can only be told
        // from the content.
        RunResult r = ImportText(dir, "bible", t.input);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing the full vector also shows that the file holds this one line and nothing else.
        // In the multiline CSV row the line break inside the quoted field has to become a blank
        // for the Song's line to match.
        EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "In the beginning")});
        EXPECT_EQ(BookLines(dir, "SON"), std::vector<std::string>{Line("SON", "2:1", "I am the rose  of Sharon")});
        EXPECT_EQ(BookLines(dir, "PHI"), std::vector<std::string>{Line("PHI", "4:13", "I can, do")});
    }
}

// A verse out of order within a chapter would be out of reach in the book
// file: an error naming both lines, nothing written.
TEST(KjvimportTables, VersesOutOfOrderAreAnError) {
    TempDir dir;
    // The position 2:5 is that of the reference and not of the line's start: "GEN " takes 4
    // columns, so "1:1" begins at column 5. The third verse is in order again and does not change
    // the outcome.
    RunResult r = ImportText(dir, "bible.vpl", "GEN 1:2 Second\nGEN 1:1 First\nGEN 1:3 Third\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "kjvimport: bible.vpl:2:5: GEN 1:1 at line 2 after GEN 1:2 at line 1: a chapter or verse that comes back "
              "is out of order");
    EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
}

// ---- characters --------------------------------------------------------------

struct CharCase {
    const char* text;      // UTF-8 after "GEN 1:1 "
    const char* written;   // the text of the verse line
};

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\x94b" would be read as one escape, while "\x94" "b" is the byte and then the letter. The
// expected strings hold single bytes of code page 437, such as 0x82 for é, and not UTF-8.
const CharCase kPlain[] = {
    {"\xE2\x80\x98one\xE2\x80\x99 \xE2\x80\x9Ctwo\xE2\x80\x9D", "'one' \"two\""},
    {"a\xE2\x80\x94" "b c\xE2\x80\x93" "d e\xE2\x80\x90" "f", "a--b c-d e-f"},
    {"wait\xE2\x80\xA6", "wait..."},
    {"no\xC2\xA0" "break thin\xE2\x80\x89space", "no break thin space"},
    {"Jud\xC3\xA6" "a \xC2\xB6 \xCE\xA9", "Jud\x91" "a \x14 \xEA"},            // in the code page
    {"cafe\xCC\x81 A\xCC\x8A", "caf\x82 \x8F"},                                 // NFC: é, Å
};

// Two kinds of change are covered: punctuation outside the code page turns into plain characters,
// possibly more than one, as with the ellipsis and its three dots; letters inside it become their
// one byte. A letter followed by a combining accent is composed first, so "e" and U+0301 end up as
// the same byte as é.
TEST(KjvimportCharacters, PlainFormsAndTheCodePage) {
    for (const CharCase& c : kPlain) {
        SCOPED_TRACE(c.text);
        // A new folder for each row keeps a book file of the row before from passing for this
        // one's result.
        TempDir dir;
        RunResult r = ImportText(dir, "bible.vpl", std::string("GEN 1:1 ") + c.text + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", c.written)});
    }
    // With a byte-order mark at the start, and the summary's counts.
    TempDir dir;
    // The mark must vanish and must not hide the book name "GEN" behind it. The two em dashes in a
    // row give four hyphens, and the summary counts the characters replaced, 2, not the hyphens
    // written.
    RunResult r = ImportText(dir, "bible.vpl", "\xEF\xBB\xBF" "GEN 1:1 \xE2\x80\x9C" "a\xE2\x80\x9D b\xE2\x80\x94\xE2\x80\x94\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "\"a\" b----")});
    EXPECT_EQ(r.out, "1 book, 1 chapter and 1 verse written to the 66 book files in .; 2 notes; in plain form: "
                     "2 \xE2\x80\x94 as --, 1 \xE2\x80\x9C as \", 1 \xE2\x80\x9D as \"\n");
}

struct CharError {
    // Put ahead of the file name on the command line by ImportText; an empty list means a run with
    // the defaults.
    std::vector<std::string> options;
    const char* text;
    const char* error;  // after "kjvimport: bible.vpl:"
};

// A macro and not a constant, because the rows join it to the literal before it, and only literals
// can be joined that way. The bad-input table uses it as well.
#define LOSSY " (--lossy writes letters as their base letters)"
// "GEN 1:1 " fills columns 1 to 8, so a row's text starts at column 9: the second row has "x "
// before its letter and reports 11, and "bell" puts the control character at 13. When several
// characters do not fit, the first is named and the rest are counted, so two in a verse give "1
// more".
const CharError kCharErrors[] = {
    {{}, "\xC3\x81" "dam",
     "1:9: U+00C1 LATIN CAPITAL LETTER A WITH ACUTE in Genesis 1:1 is not in code page 437" LOSSY},
    {{}, "x \xC5\x90 y \xC5\x90",
     "1:11: U+0150 LATIN CAPITAL LETTER O WITH DOUBLE ACUTE in Genesis 1:1 is not in code page 437; 1 more such "
     "characters" LOSSY},
    // The sign of byte 26, which no text may hold; a control character; a
    // byte-order mark after the start.
    {{}, "to \xE2\x86\x92 there", "1:12: U+2192 RIGHTWARDS ARROW in Genesis 1:1 is not in code page 437" LOSSY},
    {{}, "bell\x07", "1:13: U+0007 <control-0007> in Genesis 1:1 is not in code page 437" LOSSY},
    {{}, "\xEF\xBB\xBF", "1:9: U+FEFF ZERO WIDTH NO-BREAK SPACE in Genesis 1:1 is not in code page 437" LOSSY},
    {{}, "ab\xFF", "1:11: the input is not UTF-8 (byte 0xFF)"},
};

// A byte that is no valid UTF-8 is a different fault from a character without a place in the code
// page, and its message does not offer --lossy.
TEST(KjvimportCharacters, WhatTheCodePageCannotHoldIsAnError) {
    for (const CharError& c : kCharErrors) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        RunResult r = ImportText(dir, "bible.vpl", std::string("GEN 1:1 ") + c.text + "\n", c.options);
        EXPECT_EQ(r.status, 1);
        // Only the first line is compared; the full output of a failed run is pinned by the
        // bad-input test.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("kjvimport: bible.vpl:") + c.error);
        EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
    }
}

// With --lossy, only letters missing from the code page lose their accents: Ő and Á become O and
// A, while é has a byte there, 0x82, and is kept. The summary counts each replaced letter, so Á,
// which occurs twice, shows 2.
TEST(KjvimportCharacters, LossyWritesBaseLetters) {
    TempDir dir;
    RunResult r = ImportText(dir, "bible.vpl", "GEN 1:1 \xC5\x90rs\xC3\xA9g \xC3\x81 \xC3\x81\n", {"--lossy"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "Ors\x82g A A")});
    EXPECT_NE(r.out.find("; as base letters: 2 \xC3\x81 as A, 1 \xC5\x90 as O\n"), std::string::npos) << r.out;
}

// ---- bad input -----------------------------------------------------------------

struct BadInput {
    const char* name;   // the input file's name (its format found from the content)
    // A std::string and not a literal pointer, since one row builds its text at run time to go one
    // byte over the limit: 32764 letters where 32763 fit.
    std::string text;
    const char* error;  // the line after "kjvimport: NAME:"
};

// An error that starts with a digit has a line and column; one that starts with a blank concerns
// the input as a whole and has no position. Columns count from 1: in "Gen,one,1,Text" the faulty
// field follows 4 characters and is reported at 5. Changing a row's text before its fault
// therefore means counting its column again.
const BadInput kBadInputs[] = {
    {"a.vpl", "XYZ 1:1 Text\n", "1:1: unknown book 'XYZ'"},
    // Nothing to write is no reason to empty every book file.
    {"a.vpl", "\n", " the input holds no verse of the 66 books"},
    {"a.vpl", "GEN 1:1 \nEXO 2:3\n", " the input holds no text of the 66 books: every verse is empty"},
    {"a.xml", "<osis><div type=\"book\" osisID=\"Tob\"><verse osisID=\"Tob.1.1\">a</verse></div></osis>",
     " the input holds no verse of the 66 books"},
    {"a.vpl", "GEN 1:x Text\n", "1:5: '1:x' is not CHAPTER:VERSE in numbers"},
    {"a.vpl", "In the beginning\n", "1:1: expected BOOK CHAPTER:VERSE TEXT"},
    {"a.vpl", "GEN 256:1 Text\n", "1:5: chapter 256 of Genesis does not fit the files (1 to 255)"},
    {"a.vpl", "GEN 0:1 Text\n", "1:5: chapter 0 of Genesis does not fit the files (1 to 255)"},
    {"a.vpl", "GEN 1:32768 Text\n", "1:5: Genesis 1:32768: the verse number does not fit the files (1 to 999)"},
    {"a.vpl", "GEN 1:1 One\nGEN 1:1 Two\n", "2:5: Genesis 1:1 again (first at a.vpl:1)"},
    {"a.vpl", "GEN 1:1 " + std::string(32764, 'x') + "\n",
     "1:5: Genesis 1:1: the text is longer than a verse line can hold (32763 bytes); is the end of a verse missing?"},
    {"a.vpl", "GEN 1:1 caf\xC3\n", "1:12: the input is not UTF-8 (byte 0xC3)"},
    {"a.usfm", "\\id GEN\n\\p\n\\v 1 Text\n", "3:1: a verse before the book's first chapter (\\c)"},
    {"a.usfm", "\\id GEN\n\\c one\n", "2:4: the chapter number 'one' is not a number"},
    {"a.usfm", "\\id GEN\n\\c 1\n\\v 1a Text\n", "3:4: the verse number '1a' is not a number"},
    {"a.usfm", "\\id XYZ\n\\c 1\n", "1:5: unknown book 'XYZ'"},
    {"a.xml", "<osis><verse osisID=\"Gen.1.1\">a</osis>\n",
     "1:39: malformed XML: Opening and ending tag mismatch: verse line 1 and osis (--recover reads past such faults)"},
    {"a.xml", "<osis><verse osisID=\"Gen.x.1\">a</verse></osis>\n",
     "1:7: the verse reference 'Gen.x.1' has a chapter or verse that is not a number"},
    {"a.xml", "<osis><verse osisID=\"Gen.1.1 Gen.1.3\">a</verse></osis>\n",
     "1:7: the verse references 'Gen.1.1' ... 'Gen.1.3' are not one range of verses"},
    {"a.xml", "<osis><verse osisID=\"Gen.1.1\">\xFF</verse></osis>\n",
     "1:31: the input is not UTF-8 (byte 0xFF)"},
    {"a.xml", "<osis><verse osisID=\"Gen.1.1\">\xC3\x81</verse></osis>\n",
     "1:31: U+00C1 LATIN CAPITAL LETTER A WITH ACUTE in Genesis 1:1 is not in code page 437" LOSSY},
    {"a.csv", "book,chapter,verse\nGen,1,1\n", "1:1: the header has no column 'text' (it must name book, chapter, verse and text)"},
    {"a.csv", "book,chapter,verse,text\nGen,1,1,\"open\n", "2:9: a quoted field that does not end"},
    {"a.csv", "book,chapter,verse,text\nGen,one,1,Text\n", "2:5: the chapter 'one' is not a number"},
    {"a.json", "[{\"book\": \"Gen\", \"chapter\": 1, \"text\": \"a\"}]\n", "1:2: a verse without the field \"verse\""},
    {"a.json", "[{\"book\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": \"a\"} 5]\n", "1:57: expected ']'"},
    {"a.json", "[{\"book\": 67, \"chapter\": 1, \"verse\": 1, \"text\": \"a\"}]\n", "1:11: unknown book '67'"},
};

// Every row has to fail before any book file is touched, including those where the fault comes
// after a good verse, such as the repeated Genesis 1:1.
TEST(KjvimportBadInput, OneLineStatusOneAndNothingWritten) {
    for (const BadInput& b : kBadInputs) {
        // Cut to 60 characters so that the row of more than 32000 letters does not flood the
        // test's output.
        SCOPED_TRACE(b.text.substr(0, 60));
        TempDir dir;
        WriteFile(dir / "GEN.TXT", "earlier");
        RunResult r = ImportText(dir, b.name, b.text);
        EXPECT_EQ(r.status, 1);
        // Equality over all of standard error allows exactly two lines, so a second message about
        // the same fault would fail the row.
        EXPECT_EQ(r.err, std::string("kjvimport: ") + b.name + ":" + b.error +
                             "\nkjvimport: the 66 book files are unchanged.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir / "GEN.TXT"), "earlier");
        // An existing file shows that nothing is overwritten; this one, absent at the start, shows
        // that nothing is created.
        EXPECT_FALSE(testutil::FileExists(dir / "EXO.TXT"));
        EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
    }
}

struct UsageCase {
    std::vector<std::string> args;
    int status;
    const char* err;
};

// Status 2 stands for a command line that cannot be carried out, and status 1 for an input that
// cannot be read. The line about the unchanged book files appears only in the last two rows;
// faults in the options and a missing folder are reported without it.
const UsageCase kUsage[] = {
    {{}, 2, "kjvimport: no input file (see kjvimport --help)\n"},
    {{"--from", "xml", "a"}, 2, "kjvimport: --from needs one of osis, zefania, usfx, usx, bible, usfm, vpl, csv, json, sqlite or sword (see kjvimport --help)\n"},
    {{"--fast", "a"}, 2, "kjvimport: unknown option '--fast' (see kjvimport --help)\n"},
    {{"-", "-"}, 2, "kjvimport: standard input (-) can be read once (see kjvimport --help)\n"},
    {{"-C"}, 2, "kjvimport: -C needs a folder (see kjvimport --help)\n"},
    {{"-C", "missing", "a.vpl"}, 2, "kjvimport: missing is not a folder\n"},
    {{"a.vpl", "b.vpl"}, 2,
     "kjvimport: only USFM, USX and JSON come in more than one file (a.vpl is vpl) (see kjvimport --help)\n"
     "kjvimport: the 66 book files are unchanged.\n"},
    {{"none.vpl"}, 1, "kjvimport: cannot open none.vpl: No such file or directory\nkjvimport: the 66 book files are unchanged.\n"},
};

TEST(KjvimportBadInput, UsageErrors) {
    for (const UsageCase& u : kUsage) {
        SCOPED_TRACE(::testing::PrintToString(u.args));
        TempDir dir;
        // Both files must exist and be recognised as vpl, or the row with two inputs would fail
        // for another reason. Other rows name a file "a" that does not exist, and must report the
        // option at fault instead.
        WriteFile(dir / "a.vpl", "GEN 1:1 a\n");
        WriteFile(dir / "b.vpl", "GEN 1:2 b\n");
        RunResult r = Import(dir.path(), u.args);
        EXPECT_EQ(r.status, u.status);
        EXPECT_EQ(r.err, u.err);
        EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
    }
    TempDir dir;
    RunResult help = Import(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the help text free to change.
    EXPECT_EQ(help.out.rfind("Usage: kjvimport [-C FOLDER] [--from osis|zefania|usfx|usx|bible|usfm|vpl|csv|json|sqlite|sword]", 0), 0u) << help.out;
    RunResult version = Import(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kjvimport ", 0), 0u);
}

// Standard input, into another folder.
TEST(KjvimportBadInput, StandardInputIntoAFolder) {
    // The program runs in the first folder and writes to the second, so the lines found below can
    // only have got there through -C.
    TempDir dir, out;
    RunResult r = Import(dir.path(), {"-C", out.path(), "-"}, "JOH 11:35 Jesus wept.\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(out, "JOH"), std::vector<std::string>{Line("JOH", "11:35", "Jesus wept.")});
    // "JOH 11:35 " is 10 characters long, which puts the letter at column 11. Messages say
    // "standard input" where a file's name would stand.
    r = Import(dir.path(), {"-C", out.path(), "-"}, "JOH 11:35 \xC3\x81\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kjvimport: standard input:1:11: U+00C1", 0), 0u) << r.err;
}

// ---- a failed write ------------------------------------------------------------

std::string gInput;  // the input of ImportInChild

// Calls the importer as a function in the current process, where injected write faults can reach
// it; a program started afresh would not have them. The arguments are copied to local buffers
// because argv takes pointers to writable characters, and the list ends with a null pointer as for
// main.
int ImportInChildWithLinesTo(std::FILE* err) {
    std::string input = gInput;
    char program[] = "kjvimport";
    std::vector<char*> argv = {program, input.data(), nullptr};
    return RunKjvimport(2, argv.data(), stdout, err);
}

// RunInChild is given a function without arguments, which is why the input's name travels in
// gInput and has to be set before the call.
int ImportInChild() { return ImportInChildWithLinesTo(stderr); }

// The disk fills while REV.TXT is written: every earlier book file stays.
TEST(KjvimportFaults, AFullDiskLeavesTheEarlierBookFiles) {
    TempDir dir;
    WriteFile(dir / "bible.vpl", "GEN 1:1 In the beginning\nREV 22:21 Amen.\n");
    // All 66 files exist beforehand, so any that was replaced, emptied or removed shows up in the
    // snapshot.
    for (const char* abbrev : kBookAbbrevs) WriteFile(dir / (std::string(abbrev) + ".TXT"), "earlier");
    std::map<std::string, std::string> before = testutil::Snapshot(dir.path());
    gInput = "bible.vpl";
    // Revelation is the last of the 66 books, so the fault strikes at the latest one. Genesis has
    // new text in this input, and a program that replaced each file as soon as it was written
    // would already have lost the earlier GEN.TXT.
    sysfault::Outcome o =
        sysfault::RunInChild(dir.path(), ImportInChild, [] { sysfault::FailWritesTo("REV.TXT", ENOSPC); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(testutil::Snapshot(dir.path()), before);
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

// Sends the messages to standard output, so that the test can find them in the outcome's console
// text.
int ImportInChildToConsole() { return ImportInChildWithLinesTo(stdout); }

// A host tool speaks the host: a full disk and a loop of links are the
// host's own texts, with the file's path, never "Write fault" or "Path not
// found".
TEST(KjvimportFaults, TheHostsTextsOfAFullDiskAndALoopOfLinks) {
    TempDir dir;
    WriteFile(dir / "bible.vpl", "GEN 1:1 In the beginning\nREV 22:21 Amen.\n");
    gInput = "bible.vpl";
    sysfault::Outcome full =
        sysfault::RunInChild(dir.path(), ImportInChildToConsole, [] { sysfault::FailWritesTo("REV.TXT", ENOSPC); });
    EXPECT_EQ(full.status, 1);
    // Two lines are expected: the system's reason with the path, then what it means for the user's
    // files.
    EXPECT_NE(full.console.find("kjvimport: Error writing file ./REV.TXT: No space left on device\n"), std::string::npos)
        << full.console;
    EXPECT_NE(full.console.find("kjvimport: REV.TXT could not be written; the 66 book files are unchanged.\n"),
              std::string::npos)
        << full.console;

    // The two links point at each other, so opening either fails with ELOOP. Making GEN.TXT a link
    // works only if the failed run before left no file of that name, since symlink does not
    // replace one.
    ASSERT_EQ(symlink("LOOP.TXT", (dir / "GEN.TXT").c_str()), 0);
    ASSERT_EQ(symlink("GEN.TXT", (dir / "LOOP.TXT").c_str()), 0);
    // The empty function injects no fault: this error comes from the file system itself.
    sysfault::Outcome loop = sysfault::RunInChild(dir.path(), ImportInChildToConsole, [] {});
    EXPECT_EQ(loop.status, 1);
    EXPECT_NE(loop.console.find("kjvimport: Error creating file ./GEN.TXT: Too many levels of symbolic links\n"),
              std::string::npos)
        << loop.console;
    for (const char* dos : {"Write fault", "Path not found"}) {
        EXPECT_EQ(full.console.find(dos), std::string::npos) << full.console;
        EXPECT_EQ(loop.console.find(dos), std::string::npos) << loop.console;
    }
}

// A stop signal while the input is read (standard input, a pipe): the
// import ends by the signal with its line, every earlier book file as it
// was.
TEST(KjvimportFaults, AStopWhileReadingLeavesTheEarlierBookFiles) {
    TempDir dir;
    for (const char* abbrev : kBookAbbrevs) WriteFile(dir / (std::string(abbrev) + ".TXT"), "earlier");
    std::map<std::string, std::string> before = testutil::Snapshot(dir.path());
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    // Kept outside the folder under test, where it would otherwise appear in the snapshot as a
    // difference.
    std::string errPath = dir.path() + "/../" + "kjvimport-stop.err";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit so that it does not run the test program's exit handlers or flush
    // its copied buffers. The codes 98 and 97 mean a failed setup and a failed exec; either one
    // fails the check for death by signal below.
    if (pid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || chdir(dir.path().c_str()) != 0) _exit(98);
        dup2(input[0], 0);
        dup2(err, 2);
        // Without this the import would itself hold a writing end of its own input, and such a
        // pipe never reports its end.
        close(input[1]);
        // The cast matters because execl takes a variable number of arguments, where a bare null
        // constant need not be passed as a pointer.
        execl(KJVIMPORT_EXE, "kjvimport", "-", static_cast<char*>(nullptr));
        _exit(97);
    }
    const char lines[] = "GEN 1:1 In the beginning\nGEN 1:2 And the earth\n";
    // The size leaves out the literal's closing NUL byte. The few bytes fit in the pipe's buffer,
    // so the write does not block even if the child has not started reading.
    ASSERT_EQ(write(input[1], lines, sizeof lines - 1), static_cast<ssize_t>(sizeof lines - 1));
    // The import has begun its run when it has taken the lines; it waits for more.
    int waiting = 1;
    // FIONREAD gives the number of bytes still unread in the pipe, asked through the parent's own
    // copy of the reading end. At 0 the import has taken both lines. The wait is bounded at 1000
    // rounds of 10 ms, about 10 seconds.
    for (int k = 0; k < 1000 && waiting > 0; ++k) {
        ASSERT_EQ(ioctl(input[0], FIONREAD, &waiting), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An empty pipe shows that the lines were taken, not that the import is back waiting for more;
    // this gives it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGTERM);
    int status = 0;
    // The pipe is closed only after the child has ended. Closing the writing end earlier would
    // signal the end of the input, and the import could finish normally with the two verses it
    // has.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input[0]);
    close(input[1]);
    // The process must be ended by SIGTERM itself; an ordinary exit, even with a status such as
    // 143, does not count. A shell or script that started the import can thus tell that it was
    // stopped.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(ReadFile(errPath), "kjvimport: Stopped by SIGTERM; the 66 book files are unchanged.\n");
    // The file lies outside the temporary folder, so it has to be removed by hand.
    unlink(errPath.c_str());
    EXPECT_EQ(testutil::Snapshot(dir.path()), before);
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

// ---- the round trip --------------------------------------------------------------

class KjvimportRoundTrip : public SampleDatabases {};

// kjvread's exports of the sample, imported and built again with textgen,
// give the same three files byte for byte (the format found from the content).
TEST_F(KjvimportRoundTrip, ExportsImportedRebuildTheSameFiles) {
    for (const char* format : {"json", "csv", "vpl"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        // kjvread runs in the sample's folder and prints the export to standard output, which the
        // test then saves as the import's input.
        RunResult e = testutil::Run(KJVREAD_EXE, textgenOnly_->path(), "", Stdin::DevNull, {"--export", format});
        ASSERT_EQ(e.status, 0) << e.err;
        WriteFile(dir / "export", e.out);
        RunResult r = Import(dir.path(), {"export"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The sum has to be complete and without a single note: an export of the program's own
        // data gives nothing to replace, skip or warn about.
        EXPECT_EQ(r.out, "66 books, 1189 chapters and 31102 verses written to the 66 book files in .; 0 notes\n");
        // textgen runs in the folder where the import left its book files and builds the three
        // database files beside them.
        RunResult t = testutil::Run(TEXTGEN_EXE, dir.path(), "", Stdin::DevNull);
        ASSERT_EQ(t.status, 0);
        for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"}) {
            SCOPED_TRACE(name);
            // Compared with == inside EXPECT_TRUE so that a difference does not print two whole
            // database files.
            EXPECT_TRUE(ReadFile(dir / name) == ReadFile(*textgenOnly_ / name));
        }
    }
}

// ---- the whole WEB ----------------------------------------------------------------

// A shell command's run; its standard output.
RunResult Shell(const std::string& cwd, const std::string& command) {
    // Needed for what a direct run of a program does not offer: pipes, redirection, && and file
    // name patterns.
    return testutil::Run("/bin/sh", cwd, "", Stdin::DevNull, {"-c", command});
}

// The WEB as OSIS and as USFM files in `dir` (web.osis.xml, usfm/), from
// the Debian packages that scripts/deps.sh --bibles installs; "" or why not.
std::string GetWeb(const TempDir& dir) {
    // The commands are chained with &&, so a missing tool, module or set of USFM files each gives
    // a non-zero status.
    RunResult r = Shell(dir.path(),
                        "command -v mod2osis && ls -d /usr/share/sword/modules/texts/ztext/* | grep -qi engweb && "
                        "ls /usr/share/bibledit/demo/*.usfm");
    if (r.status != 0)
        return "the WEB is not here (install sword-text-web, libsword-utils and bibledit-data: bash scripts/deps.sh "
               "--bibles)";
    // mod2osis writes to standard output, so the shell redirects it into the file. The USFM files
    // are copied to a folder of their own, where a pattern can pick them up.
    r = Shell(dir.path(), "mkdir usfm && cp /usr/share/bibledit/demo/*.usfm usfm/ && mod2osis engWEB2015eb > web.osis.xml");
    return r.status == 0 ? "" : "mod2osis failed: " + r.err;
}

// Verses a book, from its book file.
std::vector<size_t> VerseCounts(const TempDir& dir) {
    std::vector<size_t> counts;
    // The counts follow the order of kBookAbbrevs, so an index means the same book in the lists of
    // both sources.
    for (const char* abbrev : kBookAbbrevs) counts.push_back(BookLines(dir, abbrev).size());
    return counts;
}

void BuildAndCheck(const TempDir& dir) {
    // Builds the databases from the book files with the three generators in this order. The checks
    // are EXPECT, so a failing generator does not keep the later ones from running and reporting.
    for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE}) {
        RunResult b = testutil::Run(exe, dir.path(), "", Stdin::DevNull);
        EXPECT_EQ(b.status, 0) << exe << b.out;
    }
#ifdef KJVCHECK_EXE
    RunResult c = testutil::Run(KJVCHECK_EXE, dir.path(), "", Stdin::DevNull, {"."});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_NE(c.out.find("No problems found."), std::string::npos) << c.out;
#endif
}

TEST(KjvimportWeb, WholeWebFromOsisAndFromUsfm) {
    TempDir src;
    std::string why = GetWeb(src);
    // Missing packages skip the test rather than fail it, as the texts come from the system and
    // not from the fixtures.
    if (!why.empty()) GTEST_SKIP() << why;
    TempDir fromOsis, fromUsfm;
    // The module's export has tags that cross, as the Ezra 8 fixture shows, so a strict read would
    // stop; the check on standard error below confirms that faults were in fact read past.
    RunResult r = Import(fromOsis.path(), {"--recover", src / "web.osis.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("66 books, 1189 chapters and "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("faults of the XML read past (--recover)"), std::string::npos) << r.err;
    r = Shell(src.path(), "'" + std::string(KJVIMPORT_EXE) + "' -C '" + fromUsfm.path() + "' usfm/*.usfm");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("66 books, 1189 chapters and "), std::string::npos) << r.out;
    BuildAndCheck(fromOsis);
    BuildAndCheck(fromUsfm);
    // The two sources have the same verses in every book but Romans, whose
    // closing doxology the USFM has at 14:24-26 and the module lacks.
    std::vector<size_t> osis = VerseCounts(fromOsis), usfm = VerseCounts(fromUsfm);
    for (int b = 0; b < kBookCount; ++b) {
        SCOPED_TRACE(kBookAbbrevs[b]);
        // The counts are unsigned, so this one comparison bounds both sides: with 2 verses fewer
        // in the USFM the difference would wrap round to a huge number and fail, and only a
        // surplus of 0 to 3 passes.
        if (std::string(kBookAbbrevs[b]) == "ROM") EXPECT_LE(usfm[b] - osis[b], 3u);
        else EXPECT_EQ(osis[b], usfm[b]);
    }
}

}  // namespace
