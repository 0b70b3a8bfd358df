// kjvimport's tables and JSON: the shapes JSON Bibles come in, the public
// collections' CSV, the names books go by (and the codes that could be two
// books), lists of the 66 read by places, and the format found from the
// content.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bookname.h"
#include "catalog.h"
#include "importtest.h"
#include "testutil.h"

using importtest::BookLines;
using importtest::Import;
using importtest::ImportText;
using importtest::Line;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// The folder comes from the build as a macro. It must stay above kShapes, which reads files from
// it while the globals are being set up: within one source file they are initialised in the order
// they are written.
const std::string kFixtures = KJVIMPORT_FIXTURES;

using Lines = std::vector<std::string>;

// A book file and the complete list of lines it must have, in order.
struct Expected {
    const char* abbrev;
    Lines lines;
};

struct ShapeCase {
    const char* name;
    // Written to the folder and given on the command line in this order, so a row with several
    // files is one import of them all.
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::vector<Expected> books;
    // The empty string is found in any output, so a row with "" makes no demand on the notes.
    const char* note;  // a part of the notes, or ""
};

const ShapeCase kShapes[] = {
    {"positional books, a missing chapter as an empty array",
     {{"bible",
       "\xEF\xBB\xBF[{\"abbrev\": \"gn\", \"name\": \"Genesis\", \"chapters\": [\n"
       "  [\"In the beginning\", \"And the earth caf\\u00e9\"], [], [\"Third \\\"one\\\"\"]]},\n"
       " {\"name\": \"Exodus\", \"abbrev\": \"ex\", \"chapters\": [[\"Now these\"]]}]\n"}},
     {{"GEN", {Line("GEN", "1:1", "In the beginning"), Line("GEN", "1:2", "And the earth caf\x82"),
               Line("GEN", "3:1", "Third \"one\"")}},
      {"EXO", {Line("EXO", "1:1", "Now these")}}},
     "kjvimport: note: bible:2:52: chapter 2 of Genesis holds no verse (an empty array)\n"},
    {"nested objects, their keys in any order",
     {{"bible",
       "{\"translation\": \"x\", \"books\": [\n"
       " {\"chapters\": [{\"verses\": [{\"text\": \"One\", \"verse\": 1}, {\"verse\": 2, \"text\": \"Two\"}],"
       " \"chapter\": 3}], \"name\": \"II Kings\"},\n"
       " {\"book\": \"1st John\", \"chapters\": [{\"chapter\": 1, \"verses\": [\"Position\", {\"text\": \"Five\","
       " \"verse\": 5}]}]}]}\n"}},
     {{"KI2", {Line("KI2", "3:1", "One"), Line("KI2", "3:2", "Two")}},
      {"JO1", {Line("JO1", "1:1", "Position"), Line("JO1", "1:5", "Five")}}},
     ""},
    {"one book a file, several files",
     {{"gen.json", "{\"book\": \"Genesis\", \"chapters\": [[\"In the beginning\"]]}"},
      {"rev.json", "{\"chapters\": [[\"The Revelation\"]], \"book\": \"Revelation of John\"}"}},
     {{"GEN", {Line("GEN", "1:1", "In the beginning")}}, {"REV", {Line("REV", "1:1", "The Revelation")}}},
     ""},
    {"our own export's verse objects",
     {{"bible", "[{\"book\": \"III John\", \"chapter\": 1, \"verse\": 2, \"text\": \"Beloved\"}]"}},
     {{"JO3", {Line("JO3", "1:2", "Beloved")}}},
     ""},
    {"the collection's CSV, by names",
     {{"tyndale.csv", ReadFile(kFixtures + "/tyndale-cut.csv")}},
     {{"GEN", {Line("GEN", "1:1", "In the begynnynge God created heaven and erth."),
               Line("GEN", "1:2", "The erth was voyde and emptie ad darcknesse was vpon the depe and the spirite of god "
                                  "moved vpon the water")}},
      {"CO1", {Line("CO1", "1:1", "Paul by vocacion an Apostle of Iesus Christ thorow the will of God and brother "
                                  "Sostenes.")}},
      {"REV", {Line("REV", "22:21", "The grace of oure lorde Iesu Christ be with you all. Amen.")}}},
     ""},
    {"the collection's CSV, quoted, roman numerals",
     {{"jps.csv", ReadFile(kFixtures + "/jps-cut.csv")}},
     {{"SA1", {Line("SA1", "1:1", "NOW THERE was a certain man of Ramathaim-zophim, of the hill-country of Ephraim, and "
                                  "his name was Elkanah, the son of Jeroham, the son of Elihu, the son of Tohu, the son "
                                  "of Zuph, an Ephraimite.")}},
      {"KI2", {Line("KI2", "2:11", "And it came to pass, as they still went on, and talked, that, behold, there "
                                   "appeared a chariot of fire, and horses of fire, which parted them both assunder; and "
                                   "Elijah went up by a whirlwind into heaven.")}},
      {"SON", {Line("SON", "2:1", "I am a rose of Sharon, a lily of the valleys.")}}},
     ""},
    {"the deuterocanon by full names, skipped",
     {{"bible.csv",
       "Book,Chapter,Verse,Text\nTobit,1,1,a\nGenesis,1,1,In\nWisdom of Solomon,1,1,b\nEcclesiasticus,1,1,c\n"
       "1 Maccabees,1,1,d\nIV Maccabees,1,1,e\nII Esdras,1,1,f\nPrayer of Manasseh,1,1,g\nAdditions to Esther,1,1,h\n"
       "Bel and the Dragon,1,1,i\nBaruch,1,1,j\nJudith,1,1,k\nSirach,1,1,l\n"}},
     {{"GEN", {Line("GEN", "1:1", "In")}}},
     "kjvimport: note: skipped 12 books outside the 66: Tobit, Wisdom of Solomon, Ecclesiasticus, 1 Maccabees, "
     "IV Maccabees, II Esdras, Prayer of Manasseh, Additions to Esther, Bel and the Dragon, Baruch, Judith, Sirach\n"},
};

TEST(KjvimportJsonAndTables, ShapesGiveTheseLines) {
    for (const ShapeCase& s : kShapes) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        std::vector<std::string> args;
        for (const auto& [name, text] : s.files) {
            // The files go into the same folder that receives the books; their names do not clash
            // with names such as GEN.TXT.
            WriteFile(dir / name, text);
            args.push_back(name);
        }
        RunResult r = Import(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Checks the books that the row names, line for line; a book written beyond those would
        // not be noticed here.
        for (const Expected& e : s.books) EXPECT_EQ(BookLines(dir, e.abbrev), e.lines) << e.abbrev;
        EXPECT_NE(r.err.find(s.note), std::string::npos) << r.err;
    }
}

// ---- book names --------------------------------------------------------------

// A code that could be two books is refused where nothing else tells which,
// naming the line and the books.
TEST(KjvimportBookNames, ACodeOfTwoBooksIsRefused) {
    // The place in each error is where the code stands, not where the verse does: 1:55 in the JSON
    // row is the opening quote of "hb". The clear names before the codes do not help, because a
    // list this short gives no order to judge by.
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"a.vpl", "Gen 1:1 a\njn 1:1 b\n", "a.vpl:2:1: the book 'jn' could be Jonah or John; name it in full"},
        {"a.csv", "book,chapter,verse,text\njud,1,1,a\n", "a.csv:2:1: the book 'jud' could be Judges or Jude; name it in full"},
        {"a.json", "[{\"name\": \"Genesis\", \"chapters\": [[\"a\"]]}, {\"abbrev\": \"hb\", \"chapters\": [[\"b\"]]}]",
         "a.json:1:55: the book 'hb' could be Habakkuk or Hebrews; name it in full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = ImportText(dir, c.name, c.text);
        EXPECT_EQ(r.status, 1);
        // Compared in full: one line for the fault, one for the unchanged files, and no note
        // beside them.
        EXPECT_EQ(r.err, std::string("kjvimport: ") + c.error + "\nkjvimport: the 66 book files are unchanged.\n");
    }
}

// The 66 books of a Portuguese Bible by their codes, in the usual order.
const char* const kPortuguese[kBookCount] = {
    "gn",  "ex",  "lv",  "nm",  "dt",  "js",  "jud", "rt",   "1sm", "2sm", "1rs", "2rs", "1cr", "2cr",
    "ed",  "ne",  "et",  "job", "sl",  "pv",  "ec",  "ct",   "is",  "jr",  "lm",  "ez",  "dn",  "os",
    "jl",  "am",  "ob",  "jn",  "mq",  "na",  "hc",  "sf",   "ag",  "zc",  "ml",  "mt",  "mc",  "lc",
    "jo",  "atos", "rm", "1co", "2co", "gl",  "ef",  "fp",   "cl",  "1ts", "2ts", "1tm", "2tm", "tt",
    "fm",  "hb",  "tg",  "1pe", "2pe", "1jo", "2jo", "3jo",  "jd",  "ap",
};

// A list of exactly the 66 books in the usual order is read by places,
// whatever its codes would read as by themselves, and says so.
TEST(KjvimportBookNames, AListOfTheSixtySixIsReadByPlaces) {
    // The same 66 books are built in three formats side by side, so that reading by places is
    // tested in each reader with the same codes.
    std::string json = "[", csv = "Book,Chapter,Verse,Text\n", vpl;
    for (int b = 0; b < kBookCount; ++b) {
        // The text carries the book's place counted from 1, so a line in the output tells which
        // entry of the source it came from.
        std::string text = "Texto " + std::to_string(b + 1);
        // The "name" is the same word for each book and so tells nothing; what is left to go by is
        // the code and the place.
        json += std::string(b ? ",\n" : "") + "{\"abbrev\": \"" + kPortuguese[b] + "\", \"name\": \"Livro\", " +
                "\"chapters\": [[\"" + text + "\"]]}";
        // Two verses for each book, so its code stands on two lines running. A place is thus a run
        // of lines with the same code, and 132 lines still make 66 books.
        vpl += std::string(kPortuguese[b]) + " 1:1 " + text + "\n" + kPortuguese[b] + " 1:2 more\n";
        csv += std::string(kPortuguese[b]) + ",1,1," + text + "\n" + kPortuguese[b] + ",1,2,\"more, and more\"\n";
    }
    json += "]\n";
    // These four codes are the seventh, 26th, 32nd and 41st of the list, and their places settle
    // them as Judges, Ezekiel, Jonah and Mark. The search is for a part of the output, so the note
    // may go on after them.
    const std::string note =
        "'jud' as Judges (it could be Judges or Jude), 'ez' as Ezekiel (it could be Ezra or Ezekiel), 'jn' as Jonah "
        "(it could be Jonah or John), 'mc' as Mark (it could be Micah or Mark)";
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"pt.json", json}, {"pt.vpl", vpl}, {"pt.csv", csv}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        RunResult r = ImportText(dir, name, text);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("kjvimport: note: " + name + ": the 66 books read by their places in the source, "
                             "Genesis to Revelation; " + note),
                  std::string::npos)
            << r.err;
        // Places whose codes would mislead or be unclear by themselves: 7 is 'jud', 32 'jn', 41
        // 'mc' and 58 'hb'. If 'jn' were read as John, "Texto 32" would be missing from Jonah. The
        // first line is enough, as the VPL and CSV sources add a second verse.
        for (int b : {7, 32, 33, 35, 41, 43, 58, 65})
            EXPECT_EQ(BookLines(dir, kBookAbbrevs[b - 1]).at(0), Line(kBookAbbrevs[b - 1], "1:1", "Texto " + std::to_string(b)));
    }
    {
        // Books without names: the 27 are the New Testament.
        TempDir dir;
        std::string nt = "[";
        // The texts are numbered from 0 here, so Matthew must get "Text 0" and Revelation "Text
        // 26". Nothing but the count of 27 tells which books these are.
        for (int b = 0; b < 27; ++b) nt += std::string(b ? ", " : "") + "{\"chapters\": [[\"Text " + std::to_string(b) + "\"]]}";
        RunResult r = ImportText(dir, "nt.json", nt + "]");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(BookLines(dir, "MAT"), Lines{Line("MAT", "1:1", "Text 0")});
        EXPECT_EQ(BookLines(dir, "REV"), Lines{Line("REV", "1:1", "Text 26")});
        EXPECT_NE(r.err.find("nt.json: the 27 books read by their places in the source, Matthew to Revelation; 27 books "
                             "without a name\n"),
                  std::string::npos)
            << r.err;
    }
    // Out of the usual order (Jude in full where Judges stands) the list is
    // read by names, and a code that no rule reads is refused.
    TempDir dir;
    // A copy of the VPL text, in which both lines of the seventh book are changed. Changing one
    // alone would split the book in two and test something else.
    std::string swapped = vpl;
    swapped.replace(swapped.find("jud 1:1"), 3, "Jude");
    swapped.replace(swapped.find("jud 1:2"), 3, "Jude");
    RunResult r = ImportText(dir, "pt.vpl", swapped);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kjvimport: pt.vpl:21:1: unknown book '1rs'\n"), std::string::npos) << r.err;
}

// ---- the format found from the content ---------------------------------------

struct DetectCase {
    const char* text;
    int status;
    // Empty where the import succeeds; it is then found in any output.
    const char* err;  // a part of the error output
};

// Blanks and line ends before the first bracket do not hide JSON. A first line of column names
// with commas makes a CSV, and what is neither is tried as VPL. The header with semicolons
// therefore ends in a VPL error, which says that the format was guessed and how to name it. JSON
// without a verse is an error and not an empty success.
const DetectCase kDetect[] = {
    {"[{\"book\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": \"a\"}]", 0, ""},
    {"  [{\"name\": \"Genesis\", \"chapters\": [[\"a\"]]}]", 0, ""},
    {"{\"books\": [{\"name\": \"Genesis\", \"chapters\": [{\"chapter\": 1, \"verses\": [{\"verse\": 1, \"text\": \"a\"}]}]}]}",
     0, ""},
    {"\n{\"book\": \"Genesis\", \"chapters\": [[\"a\"]]}", 0, ""},
    {"Book,Chapter,Verse,Text\nGenesis,1,1,a\n", 0, ""},
    {"Genesis 1:1 a\n", 0, ""},
    {"{\"books\": []}", 1, "kjvimport: bible:1:1: a JSON object that holds no verse\n"},
    {"[]", 1, "kjvimport: bible:1:1: a JSON array that holds no verse\n"},
    {"{\"metadata\": {\"name\": \"x\"}, \"verses\": [1]}", 1,
     "kjvimport: bible:1:1: a JSON object of unknown keys (\"metadata\", \"verses\"); expected \"books\", or a "
     "book's \"chapters\"\n"},
    {"In the beginning God\n", 1,
     "kjvimport: bible:1:1: expected BOOK CHAPTER:VERSE TEXT; read as VPL (guessed from the content; --from names the "
     "format)\n"},
    {"Book;Chapter;Verse;Text\n", 1, "; read as VPL (guessed from the content; --from names the format)\n"},
};

TEST(KjvimportDetection, TheFormatFromTheContent) {
    for (const DetectCase& d : kDetect) {
        SCOPED_TRACE(d.text);
        TempDir dir;
        // The file is called "bible", with no extension, so nothing but its content can decide the
        // format.
        RunResult r = ImportText(dir, "bible", d.text);
        EXPECT_EQ(r.status, d.status) << r.err;
        // The rows that succeed all hold the same single verse, Genesis 1:1 with the text "a", so
        // one expected line serves them; a new row of this kind must hold it too.
        if (d.status == 0) {
            EXPECT_EQ(BookLines(dir, "GEN"), Lines{Line("GEN", "1:1", "a")});
        }
        EXPECT_NE(r.err.find(d.err), std::string::npos) << r.err;
    }
}

// Faults of the JSON shapes: one line naming the place.
TEST(KjvimportJsonAndTables, FaultsOfTheShapes) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[{\"name\": \"Genesis\", \"chapters\": [[\"a\", 5]]}]", "1:41: a verse that is neither a string nor an object"},
        {"[{\"name\": \"Genesis\", \"chapters\": [7]}]", "1:35: a chapter that is neither an array nor an object"},
        {"[{\"chapters\": [[\"a\"]]}]", "1:2: a book without a name (\"name\", \"book\" or \"abbrev\")"},
        {"{\"name\": \"Genesis\", \"chapters\": [{\"chapter\": 1}]}", "1:34: a chapter without the field \"verses\""},
        {"{\"name\": \"Genesis\", \"chapters\": [{\"chapter\": \"x\", \"verses\": []}]}",
         "1:46: the chapter 'x' is not a number"},
        {"{\"name\": \"Genesis\", \"chapters\": [[{\"verse\": 1}]]}", "1:35: a verse without the field \"text\""},
        {"{\"name\": \"Genesis\", \"chapters\": [[\"\\ud83d\"]]}", "1:36: a lone surrogate in a \\u escape"},
        {"{\"name\": \"Genesis\", \"chapters\": [[\"\\ud83d\\ude00\"]]}",
         "1:36: U+1F600 GRINNING FACE in Genesis 1:1 is not in code page 437"},
        {"{\"name\": \"Genesis\", \"chapters\": [[\"a\"]]} x", "1:42: more text after the JSON value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        RunResult r = ImportText(dir, "a.json", c.text);
        EXPECT_EQ(r.status, 1);
        // A prefix is enough, as the line may go on with advice and the line about the unchanged
        // files follows it.
        EXPECT_EQ(r.err.rfind(std::string("kjvimport: a.json:") + c.error, 0), 0u) << r.err;
    }
}

// Tables are read exactly, and a column names the character itself: each
// fault one line naming the line (and column), nothing written.
TEST(KjvimportJsonAndTables, TablesAreReadExactly) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"a.csv", "book,chapter,verse,text\nGen,1,1,a, b\n",
         "2:1: a row of 5 fields; the header has 4 (a comma in a text that is not quoted?)"},
        {"a.csv", "book,chapter,verse,text,osis\nGen,1,1,a\n", "2:1: a row of 4 fields; the header has 5"},
        {"a.csv", "Book,Text,Chapter,Verse,text\nGen,a,1,1,b\n",
         "1:25: the header names the column 'text' twice (columns 2 and 5)"},
        {"a.csv", "book,chapter,verse,text\nGen,1,1,\"open\nGen,1,2,\"next\"\n",
         "3:10: text after the closing quote of a field that began at line 2 (a quote inside a quoted field is "
         "written \"\")"},
        {"a.csv", "book,chapter,verse,text\nGen,1,1,\"a\" b\n",
         "2:12: text after the closing quote of a field (a quote inside a quoted field is written \"\")"},
        {"a.csv", "book,chapter,verse,text\nGen,1,1,\"open\n", "2:9: a quoted field that does not end"},
        // Columns: characters, not bytes; a quoted text from its first character.
        {"a.csv", "book,chapter,verse,text\nGen,1,1,\"\xC3\xA9\xC3\xA9 \xE2\x98\x83\"\n",
         "2:13: U+2603 SNOWMAN in Genesis 1:1 is not in code page 437"},
        {"a.csv", "book,chapter,verse,text\n\xC3\x89xode,1,1,a\n", "2:1: unknown book '\xC3\x89xode'"},
        {"a.json", "[{\"book\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": \"\xC3\xA9 \xE2\x98\x83\"}]",
         "1:55: U+2603 SNOWMAN in Genesis 1:1 is not in code page 437"},
        {"a.json", "[{\"\xC3\xA9\xC3\xA9\": 1, \"book\": \"Xyz\", \"chapter\": 1, \"verse\": 1, \"text\": \"a\"}]",
         "1:20: unknown book 'Xyz'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        // Most of these sources name Genesis, so a reader that wrote its rows as they came could
        // replace this file before it met the fault.
        WriteFile(dir / "GEN.TXT", "earlier");
        RunResult r = ImportText(dir, c.name, c.text);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(std::string("kjvimport: ") + c.name + ":" + c.error, 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(dir / "GEN.TXT"), "earlier");
    }
}

}  // namespace
