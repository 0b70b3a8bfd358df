// kjvimport on SQLite Bible databases: each layout's fixture (SQL text in
// fixtures/sqlite-*.sql, made into a database by the test) and the lines it
// gives, --query, the faults one row each, the database left as it was
// (bytes and folder) and never locked, and the collection's real databases
// where they can be had.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats.h"
#include "importtest.h"
#include "sqlite.h"
#include "testutil.h"
#include "verses.h"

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

// An open connection, closed when it goes.
struct Db {
    // Starts null so the destructor has a defined value to close whatever the open call does. The
    // struct owns the handle, so a Db must not be copied: two copies would close the same
    // connection twice.
    sqlite3* db = nullptr;
    // By default a missing file is created, which MakeDatabase relies on. A failed open is
    // recorded with EXPECT because a constructor has no return value and gtest's ASSERT macros
    // need a plain void function to return from.
    explicit Db(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, flags, nullptr), SQLITE_OK) << path;
    }
    // SQLite can hand back a handle even when opening fails, and that handle must be closed too;
    // closing a null one does nothing. In WAL mode, closing the last connection also copies the
    // log into the database and removes it, which the tests below depend on.
    ~Db() { sqlite3_close(db); }
    // Runs every statement of the text in order and stops at the first that fails. The failure is
    // recorded but does not end the test, so later checks may fail because of it.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // SQLite allocates the message itself, so it must go back through sqlite3_free; when
        // nothing failed the pointer is still null and the call does nothing.
        sqlite3_free(error);
    }
};

// The database at `path` made from SQL text (a fixture's name, or the text).
void MakeDatabase(const std::string& path, const std::string& sqlOrFixture) {
    // A blank tells the two apart: a fixture's name has none, while SQL such as "CREATE TABLE ..."
    // has. A fixture whose name held a blank would be run as SQL.
    std::string sql = sqlOrFixture.find(' ') == std::string::npos ? ReadFile(kFixtures + "/" + sqlOrFixture)
                                                                   : sqlOrFixture;
    // The connection closes when the function returns, so the import that follows meets a finished
    // file with no open transaction beside it.
    Db db(path);
    db.Exec(sql);
}

// ---- the layouts -----------------------------------------------------------

TEST(KjvimportSqlite, TheCollectionsLayout) {
    // The database lies in one folder and -C sends the book files to another, so neither can be
    // mistaken for the other.
    TempDir src, out;
    MakeDatabase(src / "tiny.db", "sqlite-collection.sql");
    RunResult r = Import(src.path(), {"-C", out.path(), "tiny.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A verse whose text is empty still has its line, here 1:2; dropping it would also lower the
    // verse count checked below.
    EXPECT_EQ(BookLines(out, "GEN"), (std::vector<std::string>{
                                         Line("GEN", "1:1", "In the begynnynge God created heaven and erth."),
                                         Line("GEN", "1:2", ""),
                                     }));
    EXPECT_EQ(BookLines(out, "SA1"), std::vector<std::string>{Line("SA1", "1:1", "There was a man of Ramathaim")});
    // The two blanks between "rose" and "of" are kept: white space in a database's text is not
    // collapsed into one blank as it is for the XML formats.
    EXPECT_EQ(BookLines(out, "SON"), std::vector<std::string>{Line("SON", "2:1", "I am the rose  of Sharon")});
    EXPECT_EQ(BookLines(out, "JO3"), std::vector<std::string>{Line("JO3", "1:14", "But I trust I shall shortly see thee")});
    EXPECT_EQ(BookLines(out, "REV"),
              std::vector<std::string>{Line("REV", "22:21", "The grace of oure Lorde Iesu Christ be with you all. Amen.")});
    EXPECT_NE(r.err.find("Tobit"), std::string::npos) << r.err;  // skipped, with a note
    // Book 2 would be Exodus by its number, but its name says Leviticus and the name wins. The
    // verse therefore lands in LEV, and the next check sees that EXO received nothing.
    EXPECT_EQ(BookLines(out, "LEV"), std::vector<std::string>{Line("LEV", "1:1", "These are the names")});
    EXPECT_EQ(ReadFile(out / "EXO.TXT"), "");
    EXPECT_NE(r.err.find("kjvimport: note: tiny.db: Tiny_books names 1 book otherwise than its number says (book 2 is "
                         "named 'Leviticus', which is Leviticus); read as their names say\n"),
              std::string::npos)
        << r.err;
    // The count is that of the lines above: two verses in Genesis and one each in SA1, SON, JO3,
    // REV and LEV make 7 verses in 6 books, one chapter apiece. Tobit is not in it. rfind with
    // position 0 tests that the output begins with the words.
    EXPECT_EQ(r.out.rfind("6 books, 6 chapters and 7 verses written", 0), 0u) << r.out;

    // The translation's own title, without the heading's "#".
    Collector c(false);
    // The title is asked of a Collector filled by the reader directly, without running the
    // program. The order is SetFile, read, Finish, and an empty string from Finish means that no
    // fault was met.
    c.SetFile("tiny.db");
    ReadSqlite(src / "tiny.db", "", c);
    EXPECT_EQ(c.Finish(), "");
    EXPECT_EQ(c.Title(), "Tiny: A Tiny Translation");
}

TEST(KjvimportSqlite, ThePhoneAppLayoutAndItsMarkup) {
    TempDir src, out;
    MakeDatabase(src / "marked.sqlite3", "sqlite-phone.sql");
    RunResult r = Import(src.path(), {"-C", out.path(), "marked.sqlite3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last argument of Line marks a verse that begins a paragraph, as 1:2 and 1:3 do here. The
    // markup in the fixture must leave that mark and no trace in the words.
    EXPECT_EQ(BookLines(out, "GEN"), (std::vector<std::string>{
                                         Line("GEN", "1:1", "In the beginning God created the heaven and the earth."),
                                         Line("GEN", "1:2", "And the earth was without form, and void.", true),
                                         Line("GEN", "1:3", "And God said, Let there be light: and there was light.", true),
                                     }));
    // James and Romans are both checked because this layout puts James to Jude before Romans;
    // counting its books in the usual order would swap text between the letters.
    EXPECT_EQ(BookLines(out, "JAM"), std::vector<std::string>{Line("JAM", "1:1", "James, a servant of God")});
    EXPECT_EQ(BookLines(out, "ROM"), std::vector<std::string>{Line("ROM", "1:1", "Paul, a servant of Jesus Christ")});
    EXPECT_EQ(BookLines(out, "REV"),
              std::vector<std::string>{Line("REV", "22:21", "The grace of our Lord Jesus Christ be with you all. Amen.")});
    // 780 is no number of the 66; its name in the books table is a book
    // outside them.
    EXPECT_NE(r.err.find("kjvimport: note: skipped 2 books outside the 66: Tob, Laodiceans\n"), std::string::npos)
        << r.err;

    Collector c(false);
    c.SetFile("marked.sqlite3");
    ReadSqlite(src / "marked.sqlite3", "", c);
    EXPECT_EQ(c.Finish(), "");
    EXPECT_EQ(c.Title(), "A Marked Translation");
}

// Every book of the 66 at its number, in the layout's own order.
TEST(KjvimportSqlite, ThePhoneAppNumbersOfTheBooks) {
    // The ends of the stretches where the order departs from the usual one: Acts is 510, the seven
    // letters James to Jude run from 520 to 580, Romans to Hebrews from 590 to 720, and Revelation
    // is 730.
    const std::pair<int, const char*> kSome[] = {{10, "GEN"}, {190, "EST"}, {220, "JOB"}, {290, "ISA"}, {460, "MAL"},
                                                 {470, "MAT"}, {510, "ACT"}, {520, "JAM"}, {580, "JUD"}, {590, "ROM"},
                                                 {720, "HEB"}, {730, "REV"}};
    // BookOfPhoneNumber counts books from 1 and the table of abbreviations from 0, hence the - 1.
    // Making one side a std::string compares the letters and not two addresses.
    for (auto [number, abbrev] : kSome) EXPECT_EQ(kBookAbbrevs[BookOfPhoneNumber(number) - 1], std::string(abbrev));
    // 0 is the answer for a number that is none of the 66: below the first (0, 5), above
    // Revelation's 730 (740, 780), between two tens (462), or in a gap within the range, such as
    // 170 and 180 before Esther's 190.
    for (int number : {0, 5, 170, 180, 270, 280, 320, 462, 740, 780}) EXPECT_EQ(BookOfPhoneNumber(number), 0) << number;
    // Going from book to number and back must give the same book, which also proves that no two
    // books share a number.
    for (int b = 1; b <= kBookCount; ++b) EXPECT_EQ(BookOfPhoneNumber(PhoneBookNumber(b)), b);
}

struct MarkupCase {
    // The text column as the database holds it, tags included.
    const char* text;
    // The text the Collector holds after EndVerse, before anything is turned into a line of a book
    // file.
    const char* written;
};

// Tags for style go and their words stay; f, m, n and h go with their contents. The nested f needs
// a count of depth: stopping at the first </f> would leave " tags" in the verse. A br becomes a
// blank. In "a < b and c<3 <" no "<" opens a tag, so each is kept as text. A note that is not
// closed takes the rest of the verse, and the blank before it goes as well.
const MarkupCase kMarkup[] = {
    {"a <i>b</i> c", "a b c"},
    {"word<S>1234</S> next<S>5</S>", "word next"},
    {"a<f>note <i>with</i> <f>inner</f> tags</f> b", "a b"},
    {"end<f>[1]</f>.", "end."},
    {"one<br/>two<br />three", "one two three"},
    {"<J>red</J> <e>letters</e> <t>poem</t>", "red letters poem"},
    {"x <m>V-PAI-3S</m>y <n>a note</n>z <h>Heading</h>w", "x y z w"},
    {"a < b and c<3 <", "a < b and c<3 <"},
    {"open <f>never closed", "open"},
};

TEST(KjvimportSqlite, MarkupOfThePhoneAppText) {
    for (const MarkupCase& m : kMarkup) {
        SCOPED_TRACE(m.text);
        // A new Collector for each row, so that the row's verse is the first one of its book and
        // no earlier row can fail it.
        Collector c(false);
        c.SetFile("t");
        // PutMarkedText adds to the verse that is open, so StartVerse must come before it and
        // EndVerse after it; the text is looked at once the verse is closed.
        c.StartVerse(1, 1, 1, 1, SourcePlace{});
        bool ended = PutMarkedText(m.text, SourcePlace{}, c);
        c.EndVerse();
        // PutMarkedText returns false when a note is still open at the end of the text. The row
        // for that is known by the word "never" in it, so another row containing that word would
        // be expected to return false too.
        EXPECT_EQ(ended, std::string(m.text).find("never") == std::string::npos);
        EXPECT_EQ(c.Finish(), "");
        // Book 1 is index 0 of Books(), and at(0) is the first verse stored for it.
        EXPECT_EQ(c.Books()[0].at(0).text, m.written);
    }
}

TEST(KjvimportSqlite, TheBibleLayoutAndQueries) {
    struct Case {
        // A fixture's name, made into a file called "bible" without an extension, so the name
        // gives no hint of the format.
        const char* fixture;
        std::vector<std::string> options;
    };
    // For a ref such as "4:13" instr gives 2, so the chapter is substr(ref, 1, 1), "4", and the
    // verse substr(ref, 3), "13". The verse is not cast, so digits held as text must be taken as a
    // number. The semicolon and the comment after that query must not count as a second statement.
    const Case kCases[] = {
        {"sqlite-bible.sql", {}},
        {"sqlite-bible.sql", {"--from", "sqlite"}},
        {"sqlite-other.sql",
         {"--query",
          "SELECT bk, CAST(substr(ref, 1, instr(ref, ':') - 1) AS INTEGER), substr(ref, instr(ref, ':') + 1), words "
          "FROM scripture;  -- its own layout"}},
        // A query wins over the layout.
        {"sqlite-bible.sql", {"--query", "SELECT Book, Chapter, Verse, upper(Scripture) FROM Bible WHERE Book = 1"}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.fixture + ::testing::PrintToString(k.options));
        TempDir dir;
        MakeDatabase(dir / "bible", k.fixture);
        std::vector<std::string> args = k.options;
        // The options come first and the path last, as on a command line.
        args.push_back("bible");
        RunResult r = Import(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Finds the last case by the "upper" in its query. Capitals in Genesis show that the query
        // was run and not the known layout, and its WHERE Book = 1 leaves the Song of Solomon
        // without lines.
        if (k.options.size() == 2 && k.options[0] == "--query" && k.options[1].find("upper") != std::string::npos) {
            EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "IN THE BEGINNING")});
            EXPECT_EQ(BookLines(dir, "SON"), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(BookLines(dir, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "In the beginning")});
        EXPECT_EQ(BookLines(dir, "SON"), std::vector<std::string>{Line("SON", "2:1", "I am the rose  of Sharon")});
        EXPECT_EQ(BookLines(dir, "PHI"), std::vector<std::string>{Line("PHI", "4:13", "I can, do")});
    }
}

// ---- faults ------------------------------------------------------------------

struct BadCase {
    const char* fixture;            // or SQL text
    // Put before "bible.db" on the command line; an empty list reads the database by its layout.
    std::vector<std::string> options;
    // 1 in every row here; the faults of usage, with status 2, have their own test below.
    int status;
    const char* error;              // after "kjvimport: bible.db: "; "" for a usage error's whole line
};

const BadCase kBad[] = {
    {"sqlite-other.sql", {"--query", "SELECT bk, ref, words FROM nowhere"}, 1,
     "the query fails: no such table: nowhere"},
    {"sqlite-other.sql", {"--query", "SELECT bk, 1, 1 FROM scripture"}, 1,
     "the query gives 3 columns; --query takes four: \"SELECT book, chapter, verse, text FROM ...\""},
    {"sqlite-other.sql", {"--query", "DELETE FROM scripture"}, 1,
     "the query does more than read; --query takes one statement \"SELECT book, chapter, verse, text FROM ...\", "
     "which is run read-only"},
    {"sqlite-other.sql", {"--query", "INSERT INTO scripture SELECT * FROM scripture"}, 1,
     "the query does more than read; --query takes one statement \"SELECT book, chapter, verse, text FROM ...\", "
     "which is run read-only"},
    {"sqlite-other.sql", {"--query", "ATTACH 'other.db' AS other"}, 1,
     "the query does more than read; --query takes one statement \"SELECT book, chapter, verse, text FROM ...\", "
     "which is run read-only"},
    {"sqlite-other.sql", {"--query", "PRAGMA journal_mode = WAL"}, 1,
     "the query does more than read; --query takes one statement \"SELECT book, chapter, verse, text FROM ...\", "
     "which is run read-only"},
    {"sqlite-other.sql", {"--query", "SELECT 1, 1, 1, 'a'; DELETE FROM scripture"}, 1,
     "the query holds more than one statement; --query takes one: \"SELECT book, chapter, verse, text FROM ...\""},
    {"sqlite-other.sql", {"--query", "-- nothing"}, 1,
     "the query is empty; --query takes \"SELECT book, chapter, verse, text FROM ...\""},
    {"sqlite-other.sql", {"--query", "SELECT 'Gen', 1, 1, 'a' UNION ALL SELECT 'John', 1, 'x', 'b'"}, 1,
     "query result row 2: the verse 'x' is not a number"},
    {"sqlite-other.sql", {"--query", "SELECT 67, 1, 1, 'a'"}, 1,
     "query result row 1: unknown book '67' (a book is a number 1 to 66 or a name)"},
    {"sqlite-other.sql", {"--query", "SELECT 'Gen', 1, 1, 'a' UNION ALL SELECT 'Nowhere', 1, 1, 'b'"}, 1,
     "query result row 2: unknown book 'Nowhere'"},
    {"sqlite-other.sql", {}, 1,
     "a SQLite database of a layout kjvimport does not know (its tables: scripture); --query \"SELECT book, "
     "chapter, verse, text FROM ...\" reads it"},
    {"CREATE TABLE t_verses (x);", {"--from", "sqlite"}, 1,
     "a SQLite database of a layout kjvimport does not know (its tables: t_verses); --query \"SELECT book, "
     "chapter, verse, text FROM ...\" reads it"},
    {"CREATE TABLE verses (book_number, chapter, verse, text); INSERT INTO verses VALUES (10, 1, 1, 'a'), (10, 1, 1, 'b');",
     {}, 1, "verses row 2: Genesis 1:1 again (first at bible.db verses row 1)"},
    {"CREATE TABLE Bible (Book, Chapter, Verse, Scripture); INSERT INTO Bible VALUES (1, 1, 1, 'a'), (2, 'one', 1, 'b');",
     {}, 1, "Bible row 2: the chapter 'one' is not a number"},
    {"CREATE TABLE Bible (Book, Chapter, Verse, Scripture); INSERT INTO Bible VALUES (1, 256, 1, 'a');", {}, 1,
     "Bible row 1: chapter 256 of Genesis does not fit the files (1 to 255)"},
    {"CREATE TABLE Bible (Book, Chapter, Verse, Scripture); INSERT INTO Bible VALUES (NULL, 1, 1, 'a');", {}, 1,
     "Bible row 1: a verse without a book (the book is NULL)"},
    {"CREATE TABLE Bible (Book, Chapter, Verse, Scripture); INSERT INTO Bible VALUES (1, 1, 1, 'caf' || char(233) || "
     "char(12354));",
     {}, 1,
     "Bible row 1: U+3042 HIRAGANA LETTER A in Genesis 1:1 is not in code page 437 (--lossy writes letters as "
     "their base letters)"},
    {"CREATE TABLE Bible (Book, Chapter, Verse, Scripture); INSERT INTO Bible VALUES (1, 1, 1, CAST(x'ff41' AS TEXT));",
     {}, 1, "Bible row 1: the input is not UTF-8 (byte 0xFF)"},
    {"CREATE TABLE a_books (id, name); CREATE TABLE a_verses (book_id, chapter, verse, text); CREATE TABLE "
     "b_books (id, name); CREATE TABLE b_verses (book_id, chapter, verse, text);",
     {}, 1,
     "the database holds 2 translations (a, b); --query \"SELECT book_id, chapter, verse, text FROM a_verses\" reads one"},
};

TEST(KjvimportSqlite, FaultsOneLineStatusOneAndNothingWritten) {
    for (const BadCase& b : kBad) {
        SCOPED_TRACE(b.error);
        TempDir dir;
        MakeDatabase(dir / "bible.db", b.fixture);
        // A book file from an earlier import lies where the new one would go; if it still reads
        // "earlier" afterwards, the failed import wrote nothing over it.
        WriteFile(dir / "GEN.TXT", "earlier");
        std::vector<std::string> args = b.options;
        args.push_back("bible.db");
        RunResult r = Import(dir.path(), args);
        EXPECT_EQ(r.status, b.status);
        // The whole of the error output is compared, so a second message or an added note fails
        // the row as surely as a wrong one.
        EXPECT_EQ(r.err, std::string("kjvimport: bible.db: ") + b.error + "\nkjvimport: the 66 book files are unchanged.\n");
        EXPECT_EQ(ReadFile(dir / "GEN.TXT"), "earlier");
        // For the ATTACH row: attaching a missing file on a writable connection could create it.
        EXPECT_FALSE(testutil::FileExists(dir / "other.db"));
    }
}

TEST(KjvimportSqlite, UsageFaults) {
    TempDir dir;
    MakeDatabase(dir / "bible.db", "sqlite-bible.sql");
    WriteFile(dir / "a.vpl", "GEN 1:1 a\n");
    // The database's own bytes, given as standard input in the next call: the header is recognised
    // there, and the answer is to ask for a path.
    std::string db = ReadFile(dir / "bible.db");
    RunResult r = Import(dir.path(), {"-"}, db);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kjvimport: a SQLite database is read from its file, not from standard input: give its path (see "
                     "kjvimport --help)\nkjvimport: the 66 book files are unchanged.\n");
    // The query is refused once the file is known to be VPL, and the status is 2 because the
    // options do not fit the file.
    r = Import(dir.path(), {"--query", "SELECT 1, 1, 1, 'a'", "a.vpl"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kjvimport: --query reads a SQLite database (a.vpl is vpl) (see kjvimport --help)\n"
                     "kjvimport: the 66 book files are unchanged.\n");
    // Status 1 and not 2: the command is well formed, but the file's contents are not what --from
    // says.
    r = Import(dir.path(), {"--from", "sqlite", "a.vpl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: a.vpl: not a SQLite database (it does not begin \"SQLite format 3\")\n"
                     "kjvimport: the 66 book files are unchanged.\n");
    // A damaged database: SQLite's word for it.
    WriteFile(dir / "cut.db", ReadFile(dir / "bible.db").substr(0, 4096));
    // The length 16 is needed because the header ends in a zero byte, at which a string made from
    // the bare literal would stop. The file passes for SQLite by its header, and the 4000 x's
    // after it make no database.
    WriteFile(dir / "noise.db", std::string("SQLite format 3\0", 16) + std::string(4000, 'x'));
    r = Import(dir.path(), {"cut.db"});
    EXPECT_EQ(r.status, 1);
    // The cut leaves the header whole, so the file is still taken for a database and the fault
    // comes up in reading it. Part of the message is enough here; the words around it are not
    // fixed.
    EXPECT_NE(r.err.find("database disk image is malformed"), std::string::npos) << r.err;
    r = Import(dir.path(), {"noise.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kjvimport: noise.db: cannot read the database: file is not a database\n"
                     "kjvimport: the 66 book files are unchanged.\n");
    // The missing value is found while the options are read, so the closing line about the 66 book
    // files is not printed.
    r = Import(dir.path(), {"--query"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kjvimport: --query needs a SELECT statement (see kjvimport --help)\n");
    // None of the runs above, whichever way it failed, left a book file behind.
    EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
}

// ---- the database as it was ----------------------------------------------------

// The file's bytes and its folder's listing are the same after an import,
// in either journal mode, under a name that a URI would read otherwise.
TEST(KjvimportSqlite, TheDatabaseAndItsFolderStayAsTheyWere) {
    // WAL is the harder mode: the setting is stored in the file, and an ordinary connection to
    // such a database makes -wal and -shm files beside it.
    for (const char* mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        TempDir src, out;
        // In a URI "?" would begin the parameters, "#" a fragment, and "%41" would be read as "A",
        // so a name passed on unescaped would open another file.
        const std::string name = "a bible?#%41.db";
        {
            // The block closes the connection before the folder is recorded. In WAL mode that last
            // close copies the log into the file and removes it, which leaves the single file that
            // the ASSERT below counts.
            Db db(src / name);
            db.Exec(std::string("PRAGMA journal_mode = ") + mode + ";" + ReadFile(kFixtures + "/sqlite-phone.sql"));
        }
        std::map<std::string, std::string> before = testutil::Snapshot(src.path());
        ASSERT_EQ(before.size(), 1u);
        RunResult r = Import(src.path(), {"-C", out.path(), name});
        ASSERT_EQ(r.status, 0) << r.err;
        // The import did read the database; without this the unchanged folder would prove little.
        EXPECT_EQ(BookLines(out, "JAM").size(), 1u);
        EXPECT_EQ(testutil::Snapshot(src.path()), before);
    }
}

// Another program holds the database: it is read without a lock, so that
// program is never kept waiting, and what it has not committed is not read;
// a change it has begun writing into the file (its journal's header filled
// in) is refused; nothing is made beside the database.
TEST(KjvimportSqlite, ADatabaseInUseIsNotLockedNorReadHalfWritten) {
    TempDir src, out;
    MakeDatabase(src / "bible.db", "sqlite-bible.sql");
    {
        // A second connection plays the other program. It keeps its exclusive lock throughout the
        // import, so a reader that asked for a lock would fail here.
        Db other(src / "bible.db");
        other.Exec("BEGIN EXCLUSIVE; UPDATE Bible SET Scripture = 'changed'");
        // Taken after the UPDATE, so that what the open transaction has put in the folder is part
        // of the state to be kept.
        std::map<std::string, std::string> before = testutil::Snapshot(src.path());
        RunResult r = Import(src.path(), {"-C", out.path(), "bible.db"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The old text: the change is not committed and not yet in the file. The transaction by
        // itself must not be a reason to refuse.
        EXPECT_EQ(BookLines(out, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "In the beginning")});
        EXPECT_EQ(testutil::Snapshot(src.path()), before);
        other.Exec("COMMIT");
    }
    RunResult r = Import(src.path(), {"-C", out.path(), "bible.db"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(out, "GEN"), std::vector<std::string>{Line("GEN", "1:1", "changed")});
    // A journal whose header is written: the file may be half changed.
    WriteFile(src / "bible.db-journal", std::string("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8) + std::string(504, '\0'));
    // The journal just written is in this record too. SQLite's own recovery would act on a journal
    // and change the folder, so the comparison below shows that none was run.
    std::map<std::string, std::string> before = testutil::Snapshot(src.path());
    r = Import(src.path(), {"-C", out.path(), "bible.db"});
    EXPECT_EQ(r.status, 1);
    // Checks the beginning of the message, up to the opening of the reason in brackets; the rest
    // is left free.
    EXPECT_EQ(r.err.rfind("kjvimport: bible.db: a change to it is not finished (bible.db-journal: ", 0), 0u) << r.err;
    EXPECT_EQ(testutil::Snapshot(src.path()), before);

    // In WAL mode: a log that holds changes not yet in the file.
    TempDir wal;
    // Declared after its folder, so it is closed before the folder is removed. It must stay open
    // to the end: closing the last connection would empty the log into the file and end the state
    // under test.
    Db writer(wal / "bible.db");
    // The order matters: WAL mode is set first so that the fixture's tables go into the log, and
    // automatic checkpoints are turned off so that they stay there.
    writer.Exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;" + ReadFile(kFixtures + "/sqlite-bible.sql"));
    before = testutil::Snapshot(wal.path());
    r = Import(wal.path(), {"-C", out.path(), "bible.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kjvimport: bible.db: its write-ahead log bible.db-wal holds changes not yet in the database", 0),
              0u)
        << r.err;
    EXPECT_EQ(testutil::Snapshot(wal.path()), before);
    // The log copied into the file (the writer still has it open): read.
    writer.Exec("PRAGMA wal_checkpoint(FULL)");
    // A log's header is 32 bytes, so a larger file still holds pages after the checkpoint. The
    // import must therefore see that they have been copied, and may not refuse a log merely for
    // not being empty.
    ASSERT_GT(testutil::FileSize(wal / "bible.db-wal"), 32);
    before = testutil::Snapshot(wal.path());
    r = Import(wal.path(), {"-C", out.path(), "bible.db"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(out, "PHI"), std::vector<std::string>{Line("PHI", "4:13", "I can, do")});
    EXPECT_EQ(testutil::Snapshot(wal.path()), before);
}

// A database is found from its first 16 bytes, whatever its name.
TEST(KjvimportSqlite, DetectionFromTheHeader) {
    TempDir dir;
    MakeDatabase(dir / "bible", "sqlite-bible.sql");  // no extension: found from its first 16 bytes
    RunResult r = Import(dir.path(), {"bible"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(BookLines(dir, "PHI"), std::vector<std::string>{Line("PHI", "4:13", "I can, do")});
    // A text that only begins with the words is no database.
    WriteFile(dir / "notes.txt", "SQLite format 3 is a file format.\n");
    // "SQLite format 3" is 15 characters, and the 16th byte of a real header is zero. Here it is a
    // blank, so the file is treated as text, and the error must not speak of SQLite.
    r = Import(dir.path(), {"notes.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("SQLite"), std::string::npos) << r.err;
}

// ---- the collection's real databases --------------------------------------------

TEST(KjvimportSqlite, TheCollectionsWholeTranslations) {
    // Whole translations are no part of the repository: KJV_BIBLES_DIR names
    // a folder that holds the collection's Tyndale.db.xz and Twenty.db.xz.
    const char* dir = std::getenv("KJV_BIBLES_DIR");
    // getenv gives null for a variable that is not set, and a std::string cannot be made from
    // null.
    const std::string data = dir != nullptr ? dir : "";
    // Checked from left to right: no folder named, no database in it, or no xz to unpack it.
    // Skipping returns from the test at once and reports it as skipped, not passed.
    if (data.empty() || !testutil::FileExists(data + "/Tyndale.db.xz") || system("command -v xz >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the collection's databases are not here (KJV_BIBLES_DIR names their folder)";
    struct Whole {
        const char* name;
        const char* title;
        const char* summary;
    };
    // Here the summary is the beginning of the program's output, so the number of books, chapters
    // and verses must be exact.
    const Whole kWhole[] = {
        {"Tyndale", "Tyndale: William Tyndale Bible (1525/1530)", "10 books, 234 chapters and 7896 verses"},
        {"Twenty", "Twenty: Twentieth Century New Testament", "27 books, 260 chapters and 7957 verses"},
    };
    for (const Whole& w : kWhole) {
        SCOPED_TRACE(w.name);
        TempDir src, out;
        // The full path is given to the program here, where the tests above give a name within the
        // folder.
        std::string db = src / (std::string(w.name) + ".db");
        // The shell's redirection makes the unpacked copy in the temporary folder, so the import
        // does not touch the collection. The quotes keep a path with blanks in one piece.
        ASSERT_EQ(system(("xz -dc '" + data + "/" + w.name + ".db.xz' > '" + db + "'").c_str()), 0);
        std::map<std::string, std::string> before = testutil::Snapshot(src.path());
        RunResult r = Import(src.path(), {"-C", out.path(), db});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(w.summary, 0), 0u) << r.out;
        EXPECT_EQ(testutil::Snapshot(src.path()), before);
        Collector c(false);
        c.SetFile(db);
        // A second reading, directly into a Collector, to get at the title; it comes after the
        // folder has been compared, so that comparison speaks for the program's run alone.
        ReadSqlite(db, "", c);
        EXPECT_EQ(c.Finish(), "");
        EXPECT_EQ(c.Title(), w.title);
    }
}

}  // namespace
