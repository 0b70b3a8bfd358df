// Texts that once landed a verse in another place, lost text or were
// refused against the rules, each in a few bytes: the input, and the verses
// of the book files it gives or the refusal; where the fault shows only in
// the built database, the verses kjvread gives after kjvbuild.

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "import.h"
#include "importtest.h"
#include "sysfault.h"
#include "testutil.h"

namespace {

using importtest::BookLines;
using importtest::Import;
using importtest::Line;
using testutil::RunResult;
using testutil::TempDir;

struct ReadBack {
    std::string reference;
    std::string out;  // kjvread's lines
};

struct Fault {
    const char* name;
    const char* file;  // a name ending in ".db": `input` is the SQL that makes the database
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string err;  // the first line of standard error (status 1), or a line of it
    const char* abbrev;              // the book file then checked, or nullptr
    std::vector<std::string> lines;  // its lines
    std::vector<ReadBack> built;     // after kjvbuild
};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void MakeDatabase(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A table of the public collection's layout whose books are numbered in the
// order of the Hebrew Bible.
const char kHebrewOrder[] =
    "CREATE TABLE translations (translation TEXT, title TEXT, license TEXT);"
    "INSERT INTO translations VALUES ('H', 'Hebrew order', 'Public Domain');"
    "CREATE TABLE H_books (id INTEGER PRIMARY KEY, name TEXT);"
    "INSERT INTO H_books VALUES (8, 'I Samuel'), (12, 'Isaiah'), (30, 'Ruth'), (39, 'II Chronicles');"
    "CREATE TABLE H_verses (id INTEGER PRIMARY KEY, book_id INTEGER, chapter INTEGER, verse INTEGER, text TEXT);"
    "INSERT INTO H_verses (book_id, chapter, verse, text) VALUES (8, 1, 1, 'Now there was a certain man'),"
    "(12, 1, 1, 'The vision of Isaiah'), (30, 1, 1, 'And it came to pass in the days'),"
    "(39, 1, 1, 'And Solomon the son of David');";

std::string Osis(const std::string& verse) {
    return "<osis><osisText><div type=\"book\" osisID=\"Gen\"><chapter osisID=\"Gen.1\"><verse osisID=\"Gen.1.1\">" +
           verse + "</verse></chapter></div></osisText></osis>\n";
}

const char kDaniel3[] =
    "DAN 3:23 Et viri.\nDAN 3:24 Et ambulabant.\nDAN 3:25 Stans.\nDAN 3:90 Omnes.\nDAN 3:91 Tunc Nabuchodonosor.\n"
    "DAN 3:92 Respondit.\n";

const Fault kFaults[] = {
    {"a books table in another order", "h.db", kHebrewOrder, {}, 0,
     "kjvimport: note: h.db: H_books names 4 books otherwise than its number says (book 8 is named 'I Samuel', which "
     "is 1 Samuel); read as their names say",
     "RTH", {Line("RTH", "1:1", "And it came to pass in the days")}, {}},
    {"a JSON book numbered otherwise than named", "a.json",
     "[{\"book\": 2, \"name\": \"Leviticus\", \"chapters\": [[\"And the LORD called.\"]]}]", {}, 0,
     "kjvimport: note: 1 book is named otherwise than numbered (the first: a.json:1:11: book 2 is named 'Leviticus', "
     "which is Leviticus); read as their names say",
     "LEV", {Line("LEV", "1:1", "And the LORD called.")}, {}},
    // The Prayer of Azariah and the Song of the Three, which the Vulgate
    // counts in Daniel 3 and the mapping in a book of their own.
    {"Daniel's additions of the Vulgate", "d.vpl", kDaniel3, {"--versification", "vul"}, 0,
     "kjvimport: note: skipped 3 verses that vul counts in books outside the 66 (S3Y): Daniel 3:24, Daniel 3:25, "
     "Daniel 3:90",
     "DAN", {Line("DAN", "3:23", "Et viri."), Line("DAN", "3:24", "Tunc Nabuchodonosor."), Line("DAN", "3:25", "Respondit.")},
     {}},
    {"Daniel's additions of the Synodal", "d.vpl", kDaniel3, {"--versification", "rso"}, 0,
     "kjvimport: note: skipped 3 verses that rso counts in books outside the 66 (DAG): Daniel 3:24, Daniel 3:25, "
     "Daniel 3:90",
     "DAN", {Line("DAN", "3:23", "Et viri."), Line("DAN", "3:24", "Tunc Nabuchodonosor."), Line("DAN", "3:25", "Respondit.")},
     {}},
    {"a chapter longer than its numbering counts it", "d.vpl", kDaniel3, {"--versification", "rsc"}, 0,
     "kjvimport: note: 1 chapter of the source longer than rsc counts it (the first: Daniel 3 (92 verses; rsc: 33)): is "
     "the text numbered otherwise there?",
     nullptr, {}, {}},
    // The Hebrew's 1 Samuel 20:42 and 21:1 are the two halves of the KJV's 20:42.
    {"two verses in one place", "s.vpl", "1SA 20:41 And as soon.\n1SA 20:42 And Jonathan said.\n1SA 21:1 And he arose.\n"
     "1SA 21:2 Then came David.\n", {"--versification", "org"}, 0, "", "SA1",
     {Line("SA1", "20:41", "And as soon."), Line("SA1", "20:42", "And Jonathan said. And he arose."),
      Line("SA1", "21:1", "Then came David.")}, {}},
    // The Hebrew's Numbers 25:19 is the start of the KJV's 26:1.
    {"a verse past its chapter's end in the KJV", "n.vpl", "NUM 25:18 For they vex you.\nNUM 25:19 And it came to pass "
     "after the plague,\nNUM 26:1 that the LORD spake.\nNUM 26:2 Take the sum.\n", {"--versification", "org"}, 0, "",
     "NUM", {Line("NUM", "25:18", "For they vex you."), Line("NUM", "26:1", "And it came to pass after the plague, that "
     "the LORD spake."), Line("NUM", "26:2", "Take the sum.")}, {}},
    // An empty verse has no line of its own in the database; after a gap
    // its number would be lost.
    {"an empty verse after a gap", "a.vpl", "GEN 1:1 In the beginning.\nGEN 1:5\nGEN 1:7 And God made.\nGEN 2:1\n"
     "GEN 2:2 And on the seventh day.\n", {}, 0, "kjvimport: note: 2 empty verses in books with text: Genesis 1:5, Genesis 2:1", "GEN",
     {Line("GEN", "1:1", "In the beginning."), Line("GEN", "1:5", " "), Line("GEN", "1:7", "And God made."),
      Line("GEN", "2:1", ""), Line("GEN", "2:2", "And on the seventh day.")},
     {{"Gen 1:5", "Genesis 1:5\n"}, {"Gen 1:7", "Genesis 1:7 And God made.\n"}, {"Gen 2:1-2", "Genesis 2:1\nGenesis 2:2 And on the seventh day.\n"}}},
    // A lone CR ends a line.
    {"a lone CR in VPL", "a.vpl", "GEN 1:1 a\rGEN 1:2 b\r\nGEN 1:3 c\r", {}, 0, "", "GEN",
     {Line("GEN", "1:1", "a"), Line("GEN", "1:2", "b"), Line("GEN", "1:3", "c")}, {}},
    {"a lone CR in USFM", "a.usfm", "\\id GEN\r\\c 1\r\\v 1 a\r\\v 2 b\r", {}, 0, "", "GEN",
     {Line("GEN", "1:1", "a"), Line("GEN", "1:2", "b")}, {}},
    {"a lone CR in CSV", "a.csv", "book,chapter,verse,text\rGen,1,1,a\rGen,1,2,\"b\"\rGen,1,3,c", {}, 0, "", "GEN",
     {Line("GEN", "1:1", "a"), Line("GEN", "1:2", "b"), Line("GEN", "1:3", "c")}, {}},
    {"a lone CR at its line in USFM", "a.usfm", "\\id GEN\r\\c 1\r\\v x a\r", {}, 1,
     "kjvimport: a.usfm:3:4: the verse number 'x' is not a number", nullptr, {}, {}},
    {"line ends in a quoted CSV text", "a.csv", "book,chapter,verse,text\nGen,1,1,\"a\r\nb\"\nGen,1,2,\"c\rd\ne\"\n", {}, 0,
     "kjvimport: note: 2 quoted fields hold a line end, read as a blank (the first at a.csv:2)", "GEN",
     {Line("GEN", "1:1", "a b"), Line("GEN", "1:2", "c d e")}, {}},
    // The text rules.
    {"a USFM marker left in XML text between words", "a.xml", Osis("naye. ic\\is Ndani the \\nd LORD\\nd*'s (\\w word\\w*)."),
     {}, 0, "", "GEN", {Line("GEN", "1:1", "naye. ic Ndani the LORD's (word).")}, {}},
    {"every space of Unicode a blank", "a.vpl", "GEN 1:1 a\xE3\x80\x80" "b\xE2\x80\x82" "c\xE1\x9A\x80" "d\n", {"--lossy"}, 0,
     "", "GEN", {Line("GEN", "1:1", "a b c d")}, {}},
    {"a capital the code page lacks", "a.xml", Osis("<divineName>Gro\xC3\x9F</divineName>"), {}, 0, "", "GEN",
     {Line("GEN", "1:1", "GRO\xE1")}, {}},
    {"an entity of the internal subset", "a.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE osis [\n<!ENTITY lord \"LORD\">\n]>\n" +
     Osis("the &lord; God"), {}, 0, "", "GEN", {Line("GEN", "1:1", "the LORD God")}, {}},
    {"an external entity is not read", "a.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE osis [\n<!ENTITY x SYSTEM \"/etc/hostname\">\n]>\n" +
     Osis("&x;"), {}, 1, "kjvimport: a.xml:5:98: malformed XML: Entity 'x' not defined (--recover reads past such faults)",
     nullptr, {}, {}},
    {"a quoted CSV header", "a.txt", "\"book\",\"chapter\",\"verse\",\"text\"\n\"Gen\",\"1\",\"1\",\"In the beginning\"\n", {}, 0, "",
     "GEN", {Line("GEN", "1:1", "In the beginning")}, {}},
    // Messages: the input's bytes escaped, columns of the file's characters,
    // the encoding named.
    {"control bytes of a JSON key", "a.json", "{\"a\\nb\\u001b[31m\": []}", {}, 1,
     "kjvimport: a.json:1:1: a JSON object of unknown keys (\"a\\x0Ab\\x1B[31m\"); expected \"books\", or a book's "
     "\"chapters\"", nullptr, {}, {}},
    {"a column after an escape", "a.json",
     "[{\"book\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": \"\\u00e9\\u00e9 \xC5\x93\"}]", {}, 1,
     "kjvimport: a.json:1:66: U+0153 LATIN SMALL LIGATURE OE in Genesis 1:1 is not in code page 437 (--lossy writes "
     "letters as their base letters)", nullptr, {}, {}},
    {"a name of bytes that are not UTF-8", "a.vpl", "G\xC3\x28N 1:1 a\n", {}, 1,
     "kjvimport: a.vpl:1:1: unknown book 'G\\xC3(N'",
     nullptr, {}, {}},
    {"VPL in UTF-16", "a.vpl", std::string("\xFF\xFEG\0E\0N\0 \0" "1\0:\0" "1\0 \0a\0\n\0", 22), {}, 1,
     "kjvimport: a.vpl: the file is in UTF-16 (it begins with the byte-order mark of UTF-16); vpl is read in UTF-8: "
     "convert it first (iconv -f UTF-16 -t UTF-8)", nullptr, {}, {}},
    {"an empty file", "a.vpl", "", {}, 1, "kjvimport: a.vpl: empty file", nullptr, {}, {}},
    // Mending many faults of one line keeps the line's columns the input's.
    {"stray tags on one line", "a.xml", Osis("a</q> b</q> c</q></verse><verse osisID=\"Gen.1.2\">\xC3\x81"), {"--recover"},
     1, "kjvimport: a.xml:1:144: U+00C1 LATIN CAPITAL LETTER A WITH ACUTE in Genesis 1:2 is not in code page 437 (--lossy "
     "writes letters as their base letters)", nullptr, {}, {}},
    {"a verse number of four digits", "a.vpl", "GEN 1:1 a\nGEN 1:1000 b\n", {}, 1,
     "kjvimport: a.vpl:2:5: Genesis 1:1000: the verse number does not fit the files (1 to 999)", nullptr, {}, {}},
    {"a verse number of four digits in another numbering", "a.vpl", "PSA 2:1 a\nPSA 2:4097 b\n",
     {"--versification", "org"}, 1,
     "kjvimport: a.vpl:2:5: Psalms 2:4097: the verse number does not fit the files (1 to 999)", nullptr, {}, {}},
};

TEST(KjvimportPlaces, EachFault) {
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        if (EndsWith(f.file, ".db")) MakeDatabase(dir / f.file, f.input);
        else testutil::WriteFile(dir / f.file, f.input);
        std::vector<std::string> args = f.options;
        args.push_back(f.file);
        RunResult r = Import(dir.path(), args);
        importtest::ExpectRun(dir, r, f.status, f.err, f.abbrev, f.lines);
        if (r.status != 0 || f.built.empty()) continue;
        RunResult b = testutil::Run(KJVBUILD_EXE, dir.path(), "", testutil::Stdin::DevNull, {});
        ASSERT_EQ(b.status, 0) << b.err;
        for (const ReadBack& read : f.built) {
            RunResult k = testutil::Run(KJVREAD_EXE, dir.path(), "", testutil::Stdin::DevNull, {read.reference});
            EXPECT_EQ(k.out, read.out) << read.reference << "\n" << k.err;
        }
    }
}

// The files of a folder of books in JSON: an index of the books' names and
// a description among them are no books, skipped with a note.
TEST(KjvimportPlaces, FilesOfAFolderOfBooksThatAreNoBook) {
    TempDir dir;
    testutil::WriteFile(dir / "Books.json", "[\"Genesis\", \"Exodus\"]\n");
    testutil::WriteFile(dir / "Genesis.json", "{\"name\": \"Genesis\", \"chapters\": [[\"In the beginning.\"]]}\n");
    testutil::WriteFile(dir / "about.json", "{\"title\": \"Two books\", \"languages\": [\"en\"]}\n");
    testutil::WriteFile(dir / "Exodus.json", "{\"name\": \"Exodus\", \"chapters\": [[\"Now these.\"]]}\n");
    RunResult r = Import(dir.path(), {"Books.json", "Genesis.json", "about.json", "Exodus.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"Books.json", "about.json"})
        EXPECT_NE(r.err.find(std::string("kjvimport: note: ") + name +
                             " holds no book (a list of names, or no \"chapters\"): skipped\n"),
                  std::string::npos)
            << r.err;
    EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "In the beginning.")});
    EXPECT_EQ(BookLines(dir, "EXO"), std::vector<std::string>{Line("EXO", "1:1", "Now these.")});
    // Alone, such a file is refused as before.
    EXPECT_EQ(Import(dir.path(), {"Books.json"}).status, 1);
}

std::FILE* gOut = nullptr;  // the standard output of ImportToOut

int ImportToOut() {
    char program[] = "kjvimport", input[] = "bible.vpl";
    char* argv[] = {program, input, nullptr};
    return RunKjvimport(2, argv, gOut, stderr);
}

// Status 1 leaves the book files as they were, also when the summary cannot
// be written; a database built from the earlier ones is named as older.
TEST(KjvimportPlaces, WhatTheRunReportsIsOutBeforeTheBookFilesChange) {
    TempDir dir;
    testutil::WriteFile(dir / "bible.vpl", "GEN 1:1 In the beginning\nREV 22:21 Amen.\n");
    for (const char* abbrev : kBookAbbrevs) testutil::WriteFile(dir / (std::string(abbrev) + ".TXT"), "earlier");
    testutil::WriteFile(dir / "KJV.DAT", "built");
    testutil::WriteFile(dir / "KJV.IDX", "built");
    std::map<std::string, std::string> before = testutil::Snapshot(dir.path());
    gOut = std::fopen("/dev/full", "w");
    ASSERT_NE(gOut, nullptr);
    sysfault::Outcome full = sysfault::RunInChild(dir.path(), ImportToOut, [] {});
    std::fclose(gOut);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(testutil::Snapshot(dir.path()), before);
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});

    RunResult r = Import(dir.path(), {"bible.vpl"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; KJV.DAT and KJV.IDX in . are now older than the book files (kjvbuild -C . builds them "
                         "anew)\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
