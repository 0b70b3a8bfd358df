// kjvimport's USX, plain <bible> XML and SWORD modules: the fixtures and the
// book-file lines they give, a table of the traps of each form, a SWORD
// module's zip and folder through Debian's mod2osis (a zip with a name
// outside its folder refused, the tool missing one line), and the real
// samples where KJV_BIBLES_DIR names their folder: the KJV in USX against
// the sample's book files, the Chinese New Version, the German Elberfelder.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "importtest.h"
#include "library.h"
#include "makezip.h"
#include "testutil.h"
#include "tool.h"

using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::kFixtures;
using importtest::Line;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// SWORD_FIXTURES must expand to a string literal, since the path is joined to it by the compiler.
// The module is a short extract: its runs below expect 3 books and 5 verses.
const std::string kModuleZip = SWORD_FIXTURES "/GerElbAuszug.zip";

// The closing line of each refused run. The tests that compare the whole of standard error append
// it to the error they expect, so a change of its wording shows in many cases at once.
const std::string kUnchanged = "kjvimport: the 66 book files are unchanged.\n";

// The notes of a run's standard error.
bool Noted(const RunResult& r, const std::string& note) {
    // The prefix and the newline are part of the search, so the note must fill its whole line: a
    // note that goes on after the expected words does not match. Other notes may stand before or
    // after it.
    return r.err.find("kjvimport: note: " + note + "\n") != std::string::npos;
}

// ---- USX -------------------------------------------------------------------------

const std::vector<std::string> kGenesis = {
    Line("GEN", "1:1", "In the beginning God created the heaven and the earth.", true),
    Line("GEN", "1:2",
         "And the earth was without form, and void; and darkness was upon the face of the deep. And the Spirit of God "
         "moved upon the face of the waters."),
    Line("GEN", "1:3", "And God said, Let there be light: and there was light.", true),
};
// The Psalm as it reads without a versification: its title is dropped. The run with
// --versification eng below expects the same verse 3:1 with the title in front of it.
const std::vector<std::string> kPsalm3 = {
    Line("PSA", "3:1", "LORD, how are they increased that trouble me! many are they that rise up against me."),
    Line("PSA", "3:2", "Many there be which say of my soul, There is no help for him in God. Selah."),
};

// Two books in milestone form, a book outside the 66 beside them: headings,
// a note, a verse over two paragraphs, a pilcrow, a Psalm's title, a divine
// name over indented lines; as a folder and as a list of files.
TEST(KjvimportUsx, TwoBooksAsAFolderOrAList) {
    // The folder and the list hold the same books, and the list names Psalms before Genesis, so
    // the expected files do not depend on the order of the arguments.
    const std::string folder = kFixtures + "/kjv-usx";
    // The first element spells out its vector type because the type of the range is deduced from
    // it; a bare braced list such as the second gives the compiler nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{folder}, {folder + "/019PSA.usx", folder + "/001GEN.usx", folder + "/067TOB.usx"}}) {
        // The trace tells the two forms apart by their number of arguments: 1 for the folder, 3
        // for the list.
        SCOPED_TRACE(args.size());
        TempDir dir;
        RunResult r = Import(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        // rfind with position 0 tests for a prefix, so the rest of the summary may vary. The 5
        // verses are the 3 of kGenesis and the 2 of kPsalm3; Tobit is in none of the counts and
        // shows up in a note instead.
        EXPECT_EQ(r.out.rfind("2 books, 2 chapters and 5 verses written to the 66 book files in .; 3 notes", 0), 0u)
            << r.out;
        EXPECT_EQ(BookLines(dir, "GEN"), kGenesis);
        EXPECT_EQ(BookLines(dir, "PSA"), kPsalm3);
        EXPECT_TRUE(Noted(r, "skipped 1 book outside the 66: TOB")) << r.err;
    }
    // A numbering that counts a Psalm's title: verse 0, joined to verse 1.
    TempDir dir;
    // The same folder again under the eng numbering, in which the title counts as verse 0. The KJV
    // has no such place, so the title goes in front of verse 1, with one blank between them.
    RunResult r = Import(dir.path(), {"--versification", "eng", folder});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "PSA")[0],
              Line("PSA", "3:1", "A Psalm of David, when he fled from Absalom his son. LORD, how are they increased "
                                 "that trouble me! many are they that rise up against me."));
    // A folder of no USX file.
    TempDir empty;
    // The command runs inside the temporary folder, so "." is that empty folder, and the error
    // repeats the argument as it was given.
    r = Import(empty.path(), {"."});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: . is a folder without USX files (*.usx) or a SWORD module (mods.d/); nothing written\n" +
                         kUnchanged);
}

// A book's USX around `body` (after its first chapter's milestone).
std::string Usx(const std::string& body, const std::string& version = "3.0") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<usx version=\"" + version +
           "\"><book code=\"GEN\" style=\"id\">Genesis</book>\n<chapter number=\"1\" style=\"c\" sid=\"GEN 1\"/>\n" +
           body + "\n</usx>\n";
}

// Each case is a whole small book of Genesis, compared with the complete list of its lines, so a
// verse too many fails as well as a wrong one.
TEST(KjvimportUsx, TheTrapsOfTheForm) {
    // `what` serves as the trace of a failing case, `usx` is the input, and `genesis` holds the
    // lines GEN.TXT must then have.
    struct Case {
        const char* what;
        std::string usx;
        std::vector<std::string> genesis;
    };
    // Pieces of a verse from two paragraphs or two table cells are joined by one blank: "One " and
    // "more" give "One more", x and y give "x y". The range 1-2 puts its text at 1:1 and leaves
    // 1:2 an empty line. The nd span comes out in capitals, wj and the +add inside it keep their
    // words, while va, the figure and the sidebar vanish. Lines are expected with `true` where the
    // verse opens in a p paragraph, not in q1, m, li1, d or a cell.
    const Case cases[] = {
        {"USX 2: a verse ends at the next, a chapter at the next",
         Usx("<para style=\"p\"><verse number=\"1\" style=\"v\"/>One <para style=\"s\">Heading</para>"
             "</para><para style=\"q1\">more<verse number=\"2\" style=\"v\"/>Two</para>"
             "<chapter number=\"2\" style=\"c\"/><para style=\"m\"><verse number=\"1\" style=\"v\"/>Three</para>",
             "2.0"),
         {Line("GEN", "1:1", "One more", true), Line("GEN", "1:2", "Two"), Line("GEN", "2:1", "Three")}},
        {"a range, spans kept and dropped, a figure, a sidebar, a table",
         Usx("<para style=\"li1\"><verse number=\"1-2\" sid=\"GEN 1:1-2\"/>A <char style=\"nd\">Lord</char>'s "
             "<char style=\"va\">2</char><char style=\"wj\">word<char style=\"+add\">s</char></char>"
             "<figure style=\"fig\" file=\"a.jpg\">A picture</figure> here.<sidebar style=\"esb\">Aside</sidebar>"
             "<verse eid=\"GEN 1:1-2\"/></para><table><row style=\"tr\"><cell style=\"tc1\">"
             "<verse number=\"3\" sid=\"GEN 1:3\"/>x</cell><cell style=\"tc2\">y</cell></row></table>"),
         {Line("GEN", "1:1", "A LORD's words here."), Line("GEN", "1:2", ""), Line("GEN", "1:3", "x y")}},
        {"a verse that starts in a Psalm's title is kept",
         Usx("<para style=\"d\">Title <verse number=\"1\" sid=\"GEN 1:1\"/>of a verse.</para>"
             "<para style=\"p\">On.<verse eid=\"GEN 1:1\"/></para>"),
         {Line("GEN", "1:1", "of a verse. On.")}},
        {"text outside verses and the book's header are no verse's",
         Usx("<para style=\"ide\">UTF-8</para><para style=\"ip\">An introduction.</para>"
             "<para style=\"p\">Before <verse number=\"1\" sid=\"GEN 1:1\"/>In.<verse eid=\"GEN 1:1\"/> after"
             "</para><chapter eid=\"GEN 1\"/><para style=\"p\">outside</para>"),
         {Line("GEN", "1:1", "In.", true)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets a folder of its own, so the book files of one import cannot decide how
        // the next one goes.
        TempDir dir;
        RunResult r = ImportText(dir, "a.usx", k.usx);
        ASSERT_EQ(r.status, 0) << r.err;
        // Text before a verse's start and after its eid belongs to no verse: "Before" and " after"
        // in the last case must both be gone. In the third, "Title " is dropped with the heading,
        // yet the words after the verse's start stay although they stand in the same d paragraph.
        EXPECT_EQ(BookLines(dir, "GEN"), k.genesis);
    }
}

// An error gives line and column of the element at fault, counted from 1, not of the attribute
// inside it.
TEST(KjvimportUsx, FaultsNameTheLine) {
    // `<usx>` is five characters long, so the element after it stands at 1:6. In the fourth case
    // the closing chapter milestone takes 22 characters, which puts the verse at 4:23; that
    // milestone also ends the chapter opened by Usx(), and so the verse is outside one.
    const struct {
        std::string usx;
        const char* error;
    } cases[] = {
        {"<usx><book style=\"id\"/></usx>", "1:6: a book without a code"},
        {"<usx><chapter number=\"1\"/></usx>", "1:6: a chapter before the book's code (<book code=\"...\">)"},
        {Usx("<chapter number=\"x\"/>"), "4:1: the chapter number 'x' is not a number"},
        {Usx("<chapter eid=\"GEN 1\"/><verse number=\"2\"/>"), "4:23: a verse outside a chapter (<chapter number=\"...\">)"},
        {Usx("<verse number=\"2a\"/>"), "4:1: the verse number '2a' is not a number"},
        {Usx("<verse number=\"3-2\"/>"), "4:1: the verse range '3-2' runs backwards"},
        {"<usx><book code=\"XYZ\"/></usx>", "1:6: unknown book 'XYZ'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.usx);
        TempDir dir;
        RunResult r = ImportText(dir, "a.usx", k.usx);
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so one fault gives one message and the closing
        // line, with no notes before them.
        EXPECT_EQ(r.err, "kjvimport: a.usx:" + std::string(k.error) + "\n" + kUnchanged);
        // The folder held no book files at the start, and a refused run must not create one, not
        // even an empty one.
        EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
    }
}

// The KJV in USX (Paratext, from eBible.org's text) against the sample's
// book files: every verse at its place, every paragraph the sample marks
// (its pilcrows) marked, the words the same but where the editions differ:
// the sample writes compounds apart ("where in", "can not", "foot stool"),
// and one divine name ("JAH") in small letters. The USX has paragraphs of
// its own besides (at each chapter's start and elsewhere).
TEST(KjvimportUsx, TheKjvInUsxGivesTheSampleWhereTheEditionsAgree) {
    // getenv gives null where the variable is not set; the path then stays empty and the test is
    // skipped instead of failing. The same holds for the other tests on real texts below.
    const char* bibles = std::getenv("KJV_BIBLES_DIR");
    std::string tar = bibles != nullptr ? std::string(bibles) + "/kjb-usx.tar.xz" : "";
    // tar's -J runs xz as a program of its own, so its absence is looked for here; otherwise
    // unpacking would fail the test on a machine that merely lacks the tool.
    if (tar.empty() || !testutil::FileExists(tar) || system("command -v xz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the KJV in USX is not here (KJV_BIBLES_DIR names the folder of kjb-usx.tar.xz)";
    TempDir src, out;
    // The single quotes keep a path with blanks one word for the shell. The archive must unpack
    // into a folder named kjb, which is the argument of the import.
    ASSERT_EQ(system(("tar -xJf '" + tar + "' -C '" + src.path() + "'").c_str()), 0);
    RunResult r = Import(out.path(), {src / "kjb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("66 books, 1189 chapters and 31102 verses written to the 66 book files in .; 1 note", 0), 0u)
        << r.out;
    // Both counters run over all the books and are compared after the loop, so the numbers are
    // totals for the whole Bible.
    long differ = 0, paragraphs = 0;
    for (const char* abbrev : kBookAbbrevs) {
        SCOPED_TRACE(abbrev);
        // From a verse's place, such as "3:16", to its paragraph mark and its text. The book is
        // left out of the key because the maps are made anew for each book.
        std::map<std::string, std::pair<char, std::string>> sample, imported;
        // Reads a book file back into places. It is used for both sides, so the sample's wrapped
        // lines and the importer's lines reach the comparison in the same form.
        auto read = [&](const std::string& file, std::map<std::string, std::pair<char, std::string>>& verses) {
            std::string place;
            for (const std::string& line : testutil::Lines(ReadFile(file))) {
                if (!line.empty() && line[0] == '\x1f') {
                    // In "\x1fGEN 1:1  A word" the place starts at index 5, after the marker,
                    // three letters and a blank. The next blank is at 8, so the place is "1:1",
                    // the character at 9 is the paragraph mark (here a blank for none) and the
                    // text starts at 10.
                    size_t blank = line.find(' ', 5);
                    place = line.substr(5, blank - 5);
                    verses[place] = {line[blank + 1], line.substr(blank + 2)};
                } else if (!place.empty() && line.find_first_not_of(' ') != std::string::npos) {
                    // A line without the marker carries on the verse before it. Its indentation is
                    // dropped and one blank put in its place. Blank lines, and text before the
                    // first verse, are passed over.
                    verses[place].second += " " + line.substr(line.find_first_not_of(' '));
                }
            }
        };
        read(testutil::SamplesDir() + "/kjv/" + abbrev + ".TXT", sample);
        read(out / (std::string(abbrev) + ".TXT"), imported);
        // Equal sizes, together with each place of the sample being found below, mean that the two
        // sets of places are the same. This must be an ASSERT, as the lookups that follow build on
        // it.
        ASSERT_EQ(imported.size(), sample.size());
        for (auto& [place, verse] : sample) {
            SCOPED_TRACE(place);
            ASSERT_EQ(imported.count(place), 1u);
            const auto& [mark, text] = imported[place];
            // The check goes one way: a paragraph of the sample must be in the import, while one
            // that the import has alone is counted and no fault.
            if (verse.first == '\x14') EXPECT_EQ(mark, '\x14');
            else paragraphs += mark == '\x14';
            // Blanks at the end are trimmed from the sample's text only, so one written by the
            // importer would still count as a difference.
            std::string s = verse.second, i = text;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            if (s == i) continue;
            ++differ;
            // Takes out blanks and lowers capitals, so "can not" equals "cannot" and "JAH" equals
            // "Jah"; any other change of a letter or a stop still fails. The cast to unsigned char
            // is needed because tolower is undefined for negative values, which bytes above 0x7F
            // have where char is signed.
            auto squeezed = [](std::string t) {
                t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
                for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                return t;
            };
            EXPECT_EQ(squeezed(s), squeezed(i)) << s << "\n" << i;
        }
    }
    // The exact numbers guard what the loose comparison lets through: an importer that lost a
    // blank between words would pass squeezed(), but raise this count.
    EXPECT_EQ(differ, 38);
    // The paragraphs that the USX has and the sample lacks. A change here means that the importer
    // marks paragraphs by other rules than before, even if each pilcrow of the sample is still
    // matched.
    EXPECT_EQ(paragraphs, 1665);
}

// ---- the plain <bible> XML -----------------------------------------------------------

TEST(KjvimportBible, BooksByNameElseByTheCollectionsCode) {
    TempDir dir;
    // The fixture's third book is named 3 John but carries the code 1jo. Its verse must land in
    // JO3.TXT, since the name wins over the code, and a note must tell of the disagreement.
    RunResult r = Import(dir.path(), {kFixtures + "/collection.bible.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "JON"),
              (std::vector<std::string>{
                  Line("JON", "1:1", "Now the word of the LORD came unto Jonah the son of Amittai, saying,"),
                  Line("JON", "1:2", "Arise, go to Nineveh, that great city, and cry against it;")}));
    EXPECT_EQ(BookLines(dir, "JOH"),
              std::vector<std::string>{Line("JOH", "3:16", "For God so loved the world, that he gave his only begotten Son,")});
    EXPECT_EQ(BookLines(dir, "JO3"),
              std::vector<std::string>{
                  Line("JO3", "1:14", "But I trust I shall shortly see thee, and we shall speak face to face.")});
    EXPECT_EQ(BookLines(dir, "REV"),
              (std::vector<std::string>{
                  Line("REV", "22:20", "He which testifieth these things saith, Surely I come quickly. Amen."),
                  Line("REV", "22:21", "")}));
    EXPECT_TRUE(Noted(r, kFixtures + "/collection.bible.xml:3:1: the book code '1jo' is 1 John in the collection's codes; read as "
                         "its name '3 John' says, 3 John"))
        << r.err;
    EXPECT_TRUE(Noted(r, "skipped 1 book outside the 66: Tobit")) << r.err;
    // No title is given by an option, so the file's name serves, without its last extension:
    // collection.bible.xml gives "collection.bible".
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "collection.bible\n");

    // One table for both outcomes: `status` decides whether `result` is read as a line of GEN.TXT
    // or as an error.
    const struct {
        std::string xml;
        int status;
        const char* result;  // the line of the verse, or the error after "a.xml:"
    } cases[] = {
        {"<bible><b n=\"Genesis\" id=\"ex\"><c n=\"1\"><v n=\"1\">A <i>word</i></v></c></b></bible>", 0,
         "\x1fGEN 1:1  A word"},
        {"<bible><b n=\"Nonesuch\" id=\"gn\"><c n=\"1\"><v n=\"1\">A</v></c></b></bible>", 0, "\x1fGEN 1:1  A"},
        {"<bible><b id=\"gn\"><c n=\"1\"><v n=\"1\">A</v></c></b></bible>", 0, "\x1fGEN 1:1  A"},
        {"<bible><b><c n=\"1\"/></b></bible>", 1, "1:8: a book (b) without a name (n) or a code (id)"},
        {"<bible><c n=\"1\"/></bible>", 1, "1:8: a chapter (c) outside a book (b)"},
        {"<bible><b n=\"Genesis\"><v n=\"1\"/></b></bible>", 1, "1:23: a verse (v) outside a chapter (c)"},
        {"<bible><b n=\"Genesis\"><c n=\"i\"/></b></bible>", 1, "1:23: the chapter number 'i' is not a number"},
        {"<bible><b n=\"Genesis\"><c n=\"1\"><v n=\"\"/></c></b></bible>", 1, "1:32: the verse number '' is not a number"},
        {"<bible><b n=\"Nonesuch\" id=\"xx\"/></bible>", 1, "1:8: unknown book 'Nonesuch'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.xml);
        TempDir d;
        // The format is told with --from, so these cases test the reader and not how a format is
        // recognised from the text.
        RunResult x = ImportText(d, "a.xml", k.xml, {"--from", "bible"});
        EXPECT_EQ(x.status, k.status) << x.err;
        if (k.status == 0) EXPECT_EQ(BookLines(d, "GEN"), std::vector<std::string>{k.result});
        else EXPECT_EQ(x.err, "kjvimport: a.xml:" + std::string(k.result) + "\n" + kUnchanged);
    }
}

TEST(KjvimportBible, TheChineseNewVersion) {
    const char* bibles = std::getenv("KJV_BIBLES_DIR");
    std::string xz = bibles != nullptr ? std::string(bibles) + "/zh_ncv.xml.xz" : "";
    if (xz.empty() || !testutil::FileExists(xz) || system("command -v xz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the Chinese New Version is not here (KJV_BIBLES_DIR names the folder of zh_ncv.xml.xz)";
    TempDir dir;
    // The slash binds tighter than the plus signs, so the folder and the file's name are joined
    // first and the quotes then go around the whole path.
    ASSERT_EQ(system(("xz -dc '" + xz + "' > '" + dir / "zh_ncv.xml" + "'").c_str()), 0);
    // Its script is not in code page 437: refused, naming the first.
    RunResult r = Import(dir.path(), {"zh_ncv.xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kjvimport: zh_ncv.xml:1:87: U+5275 CJK UNIFIED IDEOGRAPH-5275 in Genesis 1:1 is not in code "
                          "page 437; ", 0), 0u) << r.err;
    // Every verse at its place all the same; the Song of Solomon has none.
    r = Import(dir.path(), {"--lossy", "zh_ncv.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("65 books, 1179 chapters and 30915 verses written to the 66 book files in .", 0), 0u) << r.out;
    EXPECT_TRUE(Noted(r, "the source has no verse of 1 book (Song of Solomon)")) << r.err;
}

// ---- SWORD modules ---------------------------------------------------------------------

bool HaveMod2osis() { return !sword::FindTool(sword::Tool::Mod2osis).empty(); }

using testutil::MakeZip;

// \x81 is the letter ü in code page 437. The literals are split after it where a b follows,
// because a hex escape takes in each hex digit that comes next: \x81 and "ber" written together
// would be read as \x81be and an r. In "w\x81st" the s is no hex digit, so no split is needed.
const std::vector<std::string> kGermanGenesis = {
    Line("GEN", "1:1", "Im Anfang schuf Gott die Himmel und die Erde."),
    Line("GEN", "1:2", "Und die Erde war w\x81st und leer, und Finsternis war \x81" "ber der Tiefe; und der Geist Gottes "
                       "schwebte \x81" "ber den Wassern."),
    Line("GEN", "1:3", "Und Gott sprach: Es werde Licht! und es ward Licht."),
};

TEST(KjvimportSword, AModulesZipAndFolderThroughMod2osis) {
    if (!HaveMod2osis()) GTEST_SKIP() << "mod2osis is not installed (libsword-utils: bash scripts/deps.sh --bibles)";
    // The zip: the title from the module's Description, its NRSV numbering
    // read as eng (3 John 1:15 joins the KJV's 1:14).
    TempDir dir;
    RunResult r = Import(dir.path(), {kModuleZip});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of standard output is compared here, so the number of notes and the source of the
    // numbering are checked along with the counts.
    EXPECT_EQ(r.out,
              "3 books, 3 chapters and 5 verses written to the 66 book files in .; 2 notes; carried from eng into the "
              "KJV numbering; numbering: the module's Versification=NRSV (eng)\n");
    EXPECT_EQ(BookLines(dir, "GEN"), kGermanGenesis);
    // The expected line holds two verses of the module: the words from "Friede dir!" on are its
    // 1:15, added after 1:14 with one blank. \xE1 is ß in code page 437, split from the e for the
    // same reason as above.
    EXPECT_EQ(BookLines(dir, "JO3"),
              std::vector<std::string>{Line("JO3", "1:14",
                                            "sondern ich hoffe, dich bald zu sehen, und wir wollen m\x81ndlich miteinander "
                                            "reden. Friede dir! Es gr\x81\xE1" "en dich die Freunde. Gr\x81\xE1" "e die "
                                            "Freunde mit Namen.")});
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "Elberfelder 1905 (Auszug)\n");
    // --versification over the module's; the zip found without --from or
    // told; nothing left in the temporary folder.
    TempDir tmp;
    // The command inherits TMPDIR, so what it unpacks or converts goes into a folder that this
    // test can look into afterwards.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    r = Import(dir.path(), {"--from", "sword", "--versification", "org", kModuleZip});
    // Unset before the first ASSERT, which leaves the function on failure; the variable would
    // otherwise stay set for the later tests.
    unsetenv("TMPDIR");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; carried from org into the KJV numbering; numbering: --versification org over the module's "
                         "Versification=NRSV\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(testutil::Snapshot(tmp.path()).empty());
    // The module unpacked in a folder that holds mods.d/.
    sword::Library lib;
    std::string error;
    // Opening the zip through the library gives an unpacked copy, and its root serves as the
    // folder argument. The result must equal that of the zip itself.
    ASSERT_TRUE(sword::Open(kModuleZip, lib, error)) << error;
    TempDir fromFolder;
    r = Import(fromFolder.path(), {lib.root});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(fromFolder, "GEN"), kGermanGenesis);
}

TEST(KjvimportSword, RefusedModulesAndAMissingTool) {
    TempDir dir;
    // A book file that already holds a verse, so the snapshots can show that a refused run leaves
    // it alone. It has the very name that the entry in evil.zip aims at.
    WriteFile(dir / "GEN.TXT", Line("GEN", "1:1", "Kept.") + "\r\n");
    // A valid description of a Bible text, so evil.zip is refused for the name of its other entry
    // and not for its module.
    const char* conf = "[Probe]\nDataPath=./modules/texts/ztext/probe/\nModDrv=zText\n";
    MakeZip(dir / "evil.zip", {{"mods.d/probe.conf", conf}, {"../GEN.TXT", "owned"}});
    MakeZip(dir / "dict.zip", {{"mods.d/nave.conf", "[Nave]\nDataPath=./modules/lexdict/rawld/nave/nave\nModDrv=RawLD\n"}});
    MakeZip(dir / "two.zip", {{"mods.d/a.conf", "[A]\nDataPath=./a/\nModDrv=zText\n"},
                              {"mods.d/b.conf", "[B]\nDataPath=./b/\nModDrv=RawText\n"}});
    // Taken after the zips are made, since they lie in the same folder and are part of each later
    // comparison.
    std::map<std::string, std::string> before = testutil::Snapshot(dir.path());
    // Status 1 stands for input that was read and refused, 2 for a wrong command line: two SWORD
    // modules at once are a matter of usage, so the message points to --help.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"evil.zip"}, 1,
         "kjvimport: evil.zip: the entry '../GEN.TXT' would be written outside the folder it is unpacked into "
         "(an absolute name or \"..\"); nothing was unpacked\n"},
        {{"dict.zip"}, 1, "kjvimport: dict.zip: no Bible text module among its modules: Nave (RawLD)\n"},
        {{"two.zip"}, 1,
         "kjvimport: two.zip: more than one Bible text module: A (zText), B (RawText); give a library of one\n"},
        {{"--from", "sword", "GEN.TXT"}, 1, "kjvimport: GEN.TXT: not a zip archive libzip can read: Not a zip archive\n"},
        {{"two.zip", "dict.zip"}, 2, "kjvimport: a SWORD module comes in one zip or folder (two.zip is one) (see kjvimport --help)\n"},
    };
    // The cases share one folder on purpose: each must leave it as it was, or the snapshot check
    // of that case fails.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args[0]);
        RunResult r = Import(dir.path(), k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.err, k.err + kUnchanged);
        EXPECT_EQ(testutil::Snapshot(dir.path()), before);
    }
    // mod2osis missing: one line naming the package.
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The folder holds no program named mod2osis, so the lookup fails even where the tool is
    // installed. The old value is put back straight after the run, before any check.
    setenv("PATH", dir.path().c_str(), 1);
    RunResult r = Import(dir.path(), {kModuleZip});
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: " + kModuleZip + ": mod2osis is not installed (Debian's package libsword-utils)\n" +
                         kUnchanged);
    EXPECT_EQ(testutil::Snapshot(dir.path()), before);
}

// The same steps as for the extract, on a complete module: no book is missing and no verse lacks a
// place, hence "0 notes".
TEST(KjvimportSword, TheWholeGermanElberfelder) {
    const char* bibles = std::getenv("KJV_BIBLES_DIR");
    std::string zip = bibles != nullptr ? std::string(bibles) + "/GerElb1905.zip" : "";
    if (zip.empty() || !testutil::FileExists(zip) || !HaveMod2osis())
        GTEST_SKIP() << "the module or mod2osis is not here (KJV_BIBLES_DIR names the folder of GerElb1905.zip)";
    TempDir dir;
    RunResult r = Import(dir.path(), {zip});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "66 books, 1189 chapters and 31102 verses written to the 66 book files in .; 0 notes; carried from "
                     "eng into the KJV numbering; numbering: the module's Versification=NRSV (eng)\n");
    // The extract's first verse must be that of the full module, which ties the fixture to the
    // real text.
    EXPECT_EQ(BookLines(dir, "GEN")[0], kGermanGenesis[0]);
    EXPECT_EQ(ReadFile(dir / "TITLE.TXT"), "German Darby Unrevidierte Elberfelder (1905)\n");
}

}  // namespace
