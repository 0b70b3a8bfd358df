// kjvimport's XML readers beside OSIS: Zefania XML and USFX, each with a
// table of the traps of its format and the book-file lines they must give;
// the format found from the XML root element; the Cherokee New Testament,
// whose script code page 437 lacks; the sample read as VPL, Zefania and
// USFX giving the same book files; the source's title.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "formats.h"
#include "importtest.h"
#include "sampledb.h"
#include "testutil.h"
#include "verses.h"

using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::kFixtures;
using importtest::Line;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A trap of a format: a document, the lines of Genesis it gives and a note
// it must print ("" for none).
struct Trap {
    // The label gtest prints when the row fails.
    const char* what;
    std::string xml;
    // The whole of the Genesis file, in order: a line too many fails as well as a missing one.
    std::vector<std::string> genesis;
    // Given without "kjvimport: note: " before it and the line's end after it; CheckTraps adds
    // both.
    const char* note;
};

// Takes a pointer and a count so that tables of different lengths can share it. The name matters
// for its extension, which the callers choose to suit their format.
void CheckTraps(const Trap* traps, size_t count, const char* name) {
    for (size_t k = 0; k < count; ++k) {
        const Trap& t = traps[k];
        SCOPED_TRACE(t.what);
        TempDir dir;
        RunResult r = ImportText(dir, name, t.xml);
        // An ASSERT returns from this helper, so a document that fails to import ends the run
        // through its table, while a wrong line or note is recorded and the next trap still runs.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(BookLines(dir, "GEN"), t.genesis);
        // A row with no note is not checked for notes at all; one that was printed unasked would
        // not fail it.
        if (*t.note != '\0') {
            EXPECT_NE(r.err.find(std::string("kjvimport: note: ") + t.note + "\n"), std::string::npos) << r.err;
        }
    }
}

// ---- Zefania ---------------------------------------------------------------

// Genesis 1 in a Zefania document, with `after` after the book.
std::string Zefania(const std::string& verses, const std::string& after = "") {
    // The INFORMATION block is there as a trap for every document: its title and description must
    // not reach a verse. The verses stand inside CHAPTER 1, so a row can close that chapter and
    // open another itself, and the wrapper's closing tag then ends the row's last chapter.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<XMLBIBLE xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" biblename=\"A Bible\">\n"
           "<INFORMATION><title>A Bible</title><description>Not text</description></INFORMATION>\n"
           "<BIBLEBOOK bnumber=\"1\" bname=\"Genesis\" bsname=\"Gen\">\n<CHAPTER cnumber=\"1\">\n" +
           verses + "\n</CHAPTER>\n</BIBLEBOOK>\n" + after + "</XMLBIBLE>\n";
}

// A note leaves a blank between two words ("God created.") but none before a full stop
// ("beginning."). BR gives a blank, and with art="x-p" it marks the next verse as a paragraph's
// beginning. The letter in sup is text, hence "createda". The 's of a divine name stays small,
// inside the tag or after it. A book past 66 is noted by its bname, or by its number where it has
// none. Element names may be in either case.
const Trap kZefaniaTraps[] = {
    {"a note inside a verse", Zefania("<VERS vnumber=\"1\">In the<NOTE type=\"x-studynote\">Hebrew: b're'shit</NOTE> "
                                      "beginning<NOTE>n</NOTE>.</VERS>"),
     {Line("GEN", "1:1", "In the beginning.")}, ""},
    {"a note in a DIV", Zefania("<VERS vnumber=\"1\">God<DIV><NOTE type=\"x-studynote\">Elohim</NOTE></DIV>created."
                                "</VERS>"),
     {Line("GEN", "1:1", "God created.")}, ""},
    {"BR", Zefania("<VERS vnumber=\"1\">light<BR art=\"x-nl\"/>and<BR/>dark</VERS>"),
     {Line("GEN", "1:1", "light and dark")}, ""},
    {"gr, STYLE, sup", Zefania("<VERS vnumber=\"1\">In the <gr str=\"7225\">beginning</gr> <STYLE css=\"color:#ff0000\">"
                               "God</STYLE> <gr str=\"1254\" rmac=\"x\"><STYLE fs=\"italic\">created</STYLE></gr>"
                               "<sup>a</sup></VERS>"),
     {Line("GEN", "1:1", "In the beginning God createda")}, ""},
    {"a divine name with 's", Zefania("<VERS vnumber=\"1\">The <STYLE fs=\"divineName\">Lord's</STYLE> and the "
                                      "<STYLE fs=\"divineName\">Lord</STYLE>'s</VERS>"),
     {Line("GEN", "1:1", "The LORD's and the LORD's")}, ""},
    {"captions, prologs, remarks and cross references", Zefania(
         "<CAPTION vref=\"1\">The Creation</CAPTION><PROLOG vref=\"1\">Intro</PROLOG>"
         "<VERS vnumber=\"1\">One<XREF vref=\"1\" fscope=\"Joh 1:1\"/> two<REMARK>r</REMARK></VERS>"
         "<REMARK vref=\"1\">Not text</REMARK><VERS vnumber=\"2\">Three</VERS>"),
     {Line("GEN", "1:1", "One two"), Line("GEN", "1:2", "Three")}, ""},
    {"a paragraph break", Zefania("<VERS vnumber=\"1\">One.<BR art=\"x-p\"/></VERS>\n<VERS vnumber=\"2\">Two.</VERS>"),
     {Line("GEN", "1:1", "One."), Line("GEN", "1:2", "Two.", true)}, ""},
    {"a book past 66", Zefania("<VERS vnumber=\"1\">One.</VERS>",
                               "<BIBLEBOOK bnumber=\"67\" bname=\"Tobit\"><CHAPTER cnumber=\"1\">"
                               "<VERS vnumber=\"1\">Not kept.</VERS></CHAPTER></BIBLEBOOK>\n"
                               "<BIBLEBOOK bnumber=\"70\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">x</VERS>"
                               "</CHAPTER></BIBLEBOOK>\n"),
     {Line("GEN", "1:1", "One.")}, "skipped 2 books outside the 66: Tobit, book 70"},
    {"names in lower case, white space", Zefania("<vers vnumber=\"1\">\n  In   the\tbeginning\n</vers>"
                                                 "</CHAPTER><CHAPTER cnumber=\"2\"><vers vnumber=\"1\">"
                                                 "<style fs=\"divineName\">Lord</style></vers>"),
     {Line("GEN", "1:1", "In the beginning"), Line("GEN", "2:1", "LORD")}, ""},
};

TEST(KjvimportZefania, TrapsGiveTheseLines) {
    // std::size takes the count from the array itself, so a new row is run without a number to
    // change here.
    CheckTraps(kZefaniaTraps, std::size(kZefaniaTraps), "bible.xml");
}

// ---- USFX ------------------------------------------------------------------

// Genesis 1 in a USFX document (its header, which is no text, first), with
// `after` after the book.
std::string Usfx(const std::string& verses, const std::string& after = "") {
    // The id, h and toc elements and the title paragraph come before the first verse, so none of
    // their words may appear in one. The chapter is a milestone and not a container: the verses
    // follow it and nothing closes it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<usfx xmlns:xsi=\"http://eBible.org/usfx.xsd\" xsi:noNamespaceSchemaLocation=\"usfx.xsd\">\n"
           "<languageCode>eng</languageCode>\n"
           "<book id=\"GEN\"><id id=\"GEN\">A Bible</id><h>Genesis</h><toc level=\"1\">The First Book</toc>"
           "<p sfm=\"mt\">Genesis</p>\n<c id=\"1\"/>\n" +
           verses + "\n</book>\n" + after + "</usfx>\n";
}

// A paragraph that opens inside a verse joins its words with a blank ("two three") and marks
// neither that verse nor the next; a verse that opens with the paragraph is marked. Poetry (q) and
// sfm="m" mark none, sfm="pi" does. Headings inside a verse are dropped. The range 2-3 puts its
// text at verse 2 and gives verse 3 an empty line, so the numbering has no gap.
const Trap kUsfxTraps[] = {
    {"a note inside a verse", Usfx("<p><v id=\"1\"/>In the<f caller=\"+\"><fr>1:1 </fr><ft>Or, at first</ft></f> "
                                   "beginning<x caller=\"-\"><xo>1:1</xo><xt>John 1:1</xt></x>.<ve/></p>"),
     {Line("GEN", "1:1", "In the beginning.", true)}, ""},
    {"milestones across paragraphs", Usfx("<p><v id=\"1\"/>One <ve/><v id=\"2\"/>two</p>\n<p>three<ve/>"
                                          "<v id=\"3\"/>four<ve/></p>\n<p><v id=\"4\"/>five<ve/></p>"),
     {Line("GEN", "1:1", "One", true), Line("GEN", "1:2", "two three"), Line("GEN", "1:3", "four"),
      Line("GEN", "1:4", "five", true)}, ""},
    {"poetry and continuing paragraphs mark none", Usfx("<q level=\"1\"><v id=\"1\"/>One<ve/></q><q level=\"2\">"
                                                        "<v id=\"2\"/>two<ve/></q><p sfm=\"m\"><v id=\"3\"/>three<ve/>"
                                                        "</p><b/><p sfm=\"pi\"><v id=\"4\"/>four<ve/></p>"),
     {Line("GEN", "1:1", "One"), Line("GEN", "1:2", "two"), Line("GEN", "1:3", "three"),
      Line("GEN", "1:4", "four", true)}, ""},
    {"a divine name with 's, words of Jesus, added words", Usfx(
         "<v id=\"1\"/>The <nd>Lord</nd>'s and the <nd>Lord's</nd> <wj><w s=\"G2424\">words</w> <add>added</add>"
         "</wj><ve/>"),
     {Line("GEN", "1:1", "The LORD's and the LORD's words added")}, ""},
    {"a heading inside a verse, a range", Usfx("<v id=\"1\"/>One<s>The Heading</s><d>A title</d><v id=\"2-3\"/>"
                                               "Two and three<ve/>"),
     {Line("GEN", "1:1", "One"), Line("GEN", "1:2", "Two and three"), Line("GEN", "1:3", "")}, ""},
    {"a book outside the 66", Usfx("<v id=\"1\"/>One<ve/>",
                                   "<book id=\"TOB\"><c id=\"1\"/><v id=\"1\"/>Not kept.<ve/></book>\n"
                                   "<book id=\"FRT\"><p>Front matter</p></book>\n"),
     {Line("GEN", "1:1", "One")}, "skipped 2 books outside the 66: TOB, FRT"},
};

TEST(KjvimportUsfx, TrapsGiveTheseLines) { CheckTraps(kUsfxTraps, std::size(kUsfxTraps), "bible.usfx"); }

// The first verses of the Cherokee New Testament (public domain, from the
// open-bibles collection): its syllabary is not in code page 437.
TEST(KjvimportUsfx, CherokeeIsRefusedNamingACharacterAndAVerse) {
    // The full path of the fixture, which is why the error below repeats it in front of the line
    // and column.
    const std::string file = kFixtures + "/chr-mat1.usfx.xml";
    TempDir dir;
    RunResult r = Import(dir.path(), {file});
    EXPECT_EQ(r.status, 1);
    // One character is named with its place, and the others are counted: 78 more makes 79 in the
    // file. The import has to read on to the end after the first to know that.
    EXPECT_EQ(r.err, "kjvimport: " + file + ":1:187: U+13AF CHEROKEE LETTER HI in Matthew 1:1 is not in code page 437; "
                         "78 more such characters (--lossy writes letters as their base letters)\n"
                         "kjvimport: the 66 book files are unchanged.\n");
    // Matthew is the book the text belongs to; a refused import must not leave even that file.
    EXPECT_FALSE(testutil::FileExists(dir / "MAT.TXT"));
    // --lossy writes what has no base letter as ?, and says so.
    RunResult lossy = Import(dir.path(), {"--lossy", file});
    // The same file is accepted once losses are allowed.
    EXPECT_EQ(lossy.status, 0) << lossy.err;
    EXPECT_NE(lossy.out.find("as ?"), std::string::npos) << lossy.out;
}

// Once a character the code page lacks has ended the import, the verses
// after are still counted exactly: a letter and its combining mark composed
// into one (counted once, or not at all where the code page has the
// composition), a divine name's letters in capitals (y with diaeresis is in
// the code page, its capital is not).
TEST(KjvimportZefania, CharactersThatCannotBeWrittenAreCountedAfterTheFirst) {
    TempDir dir;
    // The first character, U+0150, is the one named. In verse 2 e and its acute compose to a
    // letter the code page has and are not counted; O and its double acute compose to U+0150 and
    // count once; the two Cherokee letters count twice: 1 + 2 = 3 more. The y with diaeresis and
    // the ellipsis add nothing. "es" is a literal of its own because its e would otherwise be read
    // as another digit of the \x escape.
    WriteFile(dir / "a.xml", Zefania("<VERS vnumber=\"1\">\xC5\x90ne</VERS>\n"
                                     "<VERS vnumber=\"2\">Cafe\xCC\x81 O\xCC\x8B \xE1\x8E\xAF\xE1\x8E\xB0 "
                                     "<STYLE fs=\"divineName\">\xC3\xBF" "es</STYLE> \xC3\xBF \xE2\x80\xA6</VERS>\n"
                                     "<VERS vnumber=\"3\">plain</VERS>"));
    RunResult r = Import(dir.path(), {"a.xml"});
    EXPECT_EQ(r.status, 1);
    // The divine name's y with diaeresis stays small: its capital is not in
    // the code page.
    EXPECT_NE(r.err.find("U+0150 LATIN CAPITAL LETTER O WITH DOUBLE ACUTE in Genesis 1:1 is not in code page 437; "
                         "3 more such characters (--lossy"),
              std::string::npos)
        << r.err;
}

// ---- detection and faults --------------------------------------------------

struct Detected {
    const char* what;
    // Put on the command line together with the file; most rows have none, so the root element has
    // to tell the format.
    std::vector<std::string> options;
    // Written to a.xml in every row, so the extension cannot tell one XML format from another.
    std::string text;
    // Also decides what the result field is compared with: Genesis for 0, the error output for
    // anything else.
    int status;
    std::string result;  // the line of Genesis 1:1, or the error after "kjvimport: a.xml:"
};

// What stands before the root must be passed over: a byte order mark, a stylesheet instruction, a
// comment with a tag in it, a DOCTYPE with its own "<". --from usfx wins over a root named bible.
// Places are line:column of the tag at fault: <XMLBIBLE> is 10 characters and <BIBLEBOOK
// bnumber="1"> 23, so a VERS directly after them is at 1:34, and one after a further 21 characters
// of CHAPTER at 1:55.
const Detected kDetected[] = {
    {"osis", {}, "<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<!DOCTYPE osis [ <!ENTITY e \"x\"> ]>\n"
                 "<osis xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"><verse osisID=\"Gen.1.1\">A"
                 "</verse></osis>", 0, Line("GEN", "1:1", "A")},
    {"XMLBIBLE", {}, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\">"
                     "<VERS vnumber=\"1\">B</VERS></CHAPTER></BIBLEBOOK></XMLBIBLE>", 0, Line("GEN", "1:1", "B")},
    {"usfx", {}, "<?xml-stylesheet href=\"usfx.css\"?>\n<usfx><book id=\"GEN\"><c id=\"1\"/><v id=\"1\"/>C<ve/></book>"
                 "</usfx>", 0, Line("GEN", "1:1", "C")},
    {"another root", {}, "<?xml version=\"1.0\"?>\n<scripture><b n=\"1\"><c n=\"1\"><v n=\"1\">D</v></c></b></scripture>\n", 1,
     "2:1: an XML file whose root is `<scripture>`: not OSIS, Zefania, USFX, USX or <bible>"},
    {"bible", {}, "<?xml version=\"1.0\"?>\n<bible><b n=\"Genesis\"><c n=\"1\"><v n=\"1\">D</v></c></b></bible>\n", 0,
     Line("GEN", "1:1", "D")},
    {"usx", {}, "\xEF\xBB\xBF<usx version=\"3.0\"><book code=\"GEN\" style=\"id\">Genesis</book><chapter number=\"1\"/>"
                "<para style=\"p\"><verse number=\"1\" sid=\"GEN 1:1\"/>D<verse eid=\"GEN 1:1\"/></para></usx>", 0,
     Line("GEN", "1:1", "D", true)},
    {"told by --from", {"--from", "usfx"}, "<bible><book id=\"GEN\"><c id=\"1\"/><v id=\"1\"/>E<ve/></book></bible>", 0,
     Line("GEN", "1:1", "E")},
    {"Zefania, malformed", {}, "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">F"
                               "</CHAPTER></BIBLEBOOK></XMLBIBLE>", 1,
     "1:84: malformed XML: Opening and ending tag mismatch: VERS line 1 and CHAPTER (--recover reads past such faults)"},
    {"Zefania, recovering", {"--recover"}, "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\">"
                                           "<VERS vnumber=\"1\">F</CHAPTER></BIBLEBOOK></XMLBIBLE>", 0,
     Line("GEN", "1:1", "F")},
    {"Zefania, a verse number", {}, "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1a\">G"
                                    "</VERS></CHAPTER></BIBLEBOOK></XMLBIBLE>", 1,
     "1:55: the vnumber '1a' is not a number"},
    {"Zefania, a verse outside a chapter", {}, "<XMLBIBLE><BIBLEBOOK bnumber=\"1\"><VERS vnumber=\"1\">G</VERS>"
                                               "</BIBLEBOOK></XMLBIBLE>", 1, "1:34: a VERS outside a CHAPTER"},
    {"Zefania, book 0", {}, "<XMLBIBLE><BIBLEBOOK bnumber=\"0\"></BIBLEBOOK></XMLBIBLE>", 1,
     "1:11: the bnumber '0' is no book (1 to 66 in the usual order)"},
    {"USFX, a verse before the first chapter", {}, "<usfx><book id=\"GEN\"><v id=\"1\"/>H<ve/></book></usfx>", 1,
     "1:22: a verse before the book's first chapter (c)"},
    {"USFX, an unknown book", {}, "<usfx><book id=\"XYZ\"><c id=\"1\"/></book></usfx>", 1, "1:7: unknown book 'XYZ'"},
};

TEST(KjvimportXml, TheFormatFromTheRootElement) {
    for (const Detected& d : kDetected) {
        SCOPED_TRACE(d.what);
        TempDir dir;
        RunResult r = ImportText(dir, "a.xml", d.text, d.options);
        EXPECT_EQ(r.status, d.status) << r.err;
        if (d.status == 0) {
            // One line is the whole of Genesis: nothing from the prolog or the book's heading may
            // come with it.
            EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{d.result});
        } else {
            // No blank follows "a.xml:" because the result begins with the line and column. The
            // whole error output must match.
            EXPECT_EQ(r.err, "kjvimport: a.xml:" + d.result + "\nkjvimport: the 66 book files are unchanged.\n");
        }
    }
}

// The source's title: Zefania's biblename, else its INFORMATION title; the
// title of OSIS's first work.
TEST(KjvimportXml, TheSourceTitle) {
    struct Case {
        const char* xml;
        // The readers share one signature, so the table can hold ReadZefania and ReadOsis as plain
        // function pointers.
        void (*read)(Input&, Collector&, bool);
        const char* title;
    };
    // A biblename wins over the INFORMATION title, and runs of blanks and line ends become one
    // blank in either. For OSIS the title must stand in a work of the header: the one in
    // revisionDesc is passed over, the first of the first work is taken with the words of its
    // inner tags, and later ones do not replace it. A book's own title is never the source's, so
    // the last case gives none.
    const Case cases[] = {
        {"<XMLBIBLE biblename=\" King  James \"><INFORMATION><title>Other</title></INFORMATION></XMLBIBLE>",
         ReadZefania, "King James"},
        {"<XMLBIBLE><INFORMATION><subject>Bible</subject><title>The\n Bible</title></INFORMATION>"
         "<BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\"><title>no</title></VERS></CHAPTER>"
         "</BIBLEBOOK></XMLBIBLE>",
         ReadZefania, "The Bible"},
        {"<osis><osisText><header><revisionDesc><title>no</title></revisionDesc><work osisWork=\"A\">"
         "<title>A <hi>Bible</hi></title><title>no</title></work><work><title>no</title></work></header>"
         "<div type=\"book\" osisID=\"Gen\"><title>Genesis</title></div></osisText></osis>",
         ReadOsis, "A Bible"},
        {"<osis><osisText><div type=\"book\" osisID=\"Gen\"><title>Genesis</title></div></osisText></osis>", ReadOsis,
         ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.xml);
        // A new Collector for each case, so that a title from the one before cannot stand in for a
        // missing one.
        Collector c(false);
        c.SetFile("a.xml");
        Input in;
        in.name = "a.xml";
        // The whole document is handed over in memory as the input's head; no a.xml exists on
        // disk, and the name serves for messages.
        in.head = k.xml;
        k.read(in, c, false);
        EXPECT_FALSE(c.Failed());
        EXPECT_EQ(c.Title(), k.title);
    }
}

// ---- the same text as VPL, Zefania and USFX --------------------------------

class KjvimportXmlRoundTrip : public SampleDatabases {};

// Makes a verse fit to stand between two tags: "a<b&c" becomes "a&lt;b&amp;c". Quotation marks are
// left alone, so the result is not for use inside an attribute. The text is copied byte by byte
// into a new string, so the "&" of an entity just written is not escaped again, and the bytes of a
// UTF-8 character pass unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '&') out += "&amp;";
        else if (ch == '<') out += "&lt;";
        else if (ch == '>') out += "&gt;";
        else out += ch;
    }
    return out;
}

// The sample exported as VPL (its runs of blanks made one, as XML reads
// them), and the same verses written as Zefania and as USFX, give the same
// 66 book files byte for byte.
TEST_F(KjvimportXmlRoundTrip, TheSampleAsZefaniaAndUsfxGivesTheBookFilesOfVpl) {
    // Starts from the program's own export of the sample, so the three documents have one source
    // and differ in their format alone.
    RunResult e = testutil::Run(KJVREAD_EXE, textgenOnly_->path(), "", Stdin::DevNull, {"--export", "vpl"});
    ASSERT_EQ(e.status, 0) << e.err;
    // The three documents grow side by side in one pass over the export. The two XML ones begin
    // with their root already open, which is closed after the loop.
    std::string vpl, zefania = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLBIBLE biblename=\"KJV\">\n",
                     usfx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<usfx>\n";
    // Empty until the first line, which is how the loop knows that there is no earlier book to
    // close.
    std::string book;
    long chapter = 0;
    for (const std::string& line : testutil::Lines(e.out, "\n")) {
        // For "GEN 1:1 In the" the blank is at 3, the colon at 5 and the text's blank at 7, so the
        // chapter is the 5 - 3 - 1 = 1 character from 4 and the verse the 7 - 5 - 1 = 1 character
        // from 6. The first colon is the reference's own, since colons in the text come later.
        size_t blank = line.find(' '), colon = line.find(':'), text = line.find(' ', blank + 1);
        // A line without all three marks would give nonsense lengths to the substr calls below, so
        // the test ends here and shows the line.
        ASSERT_TRUE(blank != std::string::npos && colon != std::string::npos && text != std::string::npos) << line;
        std::string b = line.substr(0, blank), words;
        long c = std::stol(line.substr(blank + 1, colon - blank - 1));
        std::string v = line.substr(colon + 1, text - colon - 1);
        // A blank is dropped at the start and after another blank, and those left at the end are
        // then taken off: " a  b " becomes "a b". The VPL is written from the result as well,
        // since its reader could otherwise keep runs that the XML readers make one.
        for (char ch : line.substr(text + 1))
            if (!(ch == ' ' && (words.empty() || words.back() == ' '))) words += ch;
        while (!words.empty() && words.back() == ' ') words.pop_back();
        vpl += b + " " + std::to_string(c) + ":" + v + " " + words + "\n";
        // The export gives a book's verses together, so a change of name is where one book ends
        // and the next begins.
        if (b != book) {
            // In Zefania the chapter has to be closed before its book; in USFX there is no open
            // chapter to close.
            if (!book.empty()) {
                zefania += "</CHAPTER></BIBLEBOOK>\n";
                usfx += "</book>\n";
            }
            // 0 stands for not found and books count from 1, so the number can go straight into
            // bnumber, while the tables are read at number - 1.
            int number = 0;
            for (int k = 0; k < kBookCount; ++k)
                if (b == kBookAbbrevs[k]) number = k + 1;
            // Ends the test before number - 1 could become -1 in the table of USFM codes.
            ASSERT_GT(number, 0) << b;
            // Chapter 1 is opened together with the book, and chapter is set to 1 below, so the
            // first verse does not open it a second time.
            zefania += "<BIBLEBOOK bnumber=\"" + std::to_string(number) + "\">\n<CHAPTER cnumber=\"1\">\n";
            // USFX names books by their USFM codes and not by the abbreviations of the export. The
            // heading in h repeats the abbreviation and must not end up in a verse.
            usfx += "<book id=\"" + std::string(kBookUsfmCodes[number - 1]) + "\"><h>" + b + "</h>\n<c id=\"1\"/>\n";
            book = b;
            chapter = 1;
        }
        // Zefania's chapters are containers, so the old one is closed before the new one opens;
        // USFX needs only the next milestone.
        if (c != chapter) {
            zefania += "</CHAPTER>\n<CHAPTER cnumber=\"" + std::to_string(c) + "\">\n";
            usfx += "<c id=\"" + std::to_string(c) + "\"/>\n";
            chapter = c;
        }
        // The verse number stays the text it was in the export; only the words need escaping.
        zefania += "<VERS vnumber=\"" + v + "\">" + Escaped(words) + "</VERS>\n";
        usfx += "<v id=\"" + v + "\"/>" + Escaped(words) + "<ve/>\n";
    }
    // The last book has no later one to close it in the loop, so its chapter and book are closed
    // here, and then the root.
    zefania += "</CHAPTER></BIBLEBOOK>\n</XMLBIBLE>\n";
    usfx += "</book>\n</usfx>\n";
    // A folder for each format, since all three imports write the same 66 file names.
    TempDir fromVpl, fromZefania, fromUsfx;
    // The folder is "." because each import writes where it runs, which lets one sentence serve
    // for all three. "0 notes" also requires that no reader found anything to remark on.
    const std::string summary = "66 books, 1189 chapters and 31102 verses written to the 66 book files in .; 0 notes\n";
    RunResult r = ImportText(fromVpl, "kjv.vpl", vpl);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary);
    r = ImportText(fromZefania, "kjv.xml", zefania);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary);
    r = ImportText(fromUsfx, "kjv.usfx", usfx);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary);
    for (const char* abbrev : kBookAbbrevs) {
        SCOPED_TRACE(abbrev);
        std::string name = std::string(abbrev) + ".TXT";
        std::string expected = ReadFile(fromVpl / name);
        // Two empty files would compare as equal, so the VPL's file must hold something before the
        // others are measured against it.
        EXPECT_FALSE(expected.empty());
        // Comparing inside EXPECT_TRUE keeps a difference from printing two whole books; the trace
        // above names the book.
        EXPECT_TRUE(ReadFile(fromZefania / name) == expected);
        EXPECT_TRUE(ReadFile(fromUsfx / name) == expected);
    }
}

}  // namespace
