// SQLite Bible databases, read with SQLite's own library. The layouts are
// told apart by the tables present:
//   - the public collection's: <T>_books(id, name) and
//     <T>_verses(book_id, chapter, verse, text), one translation a file,
//     named in translations(translation, title, license); books 1 to 66;
//   - the phone-app layout: verses(book_number, chapter, verse, text), the
//     books numbered 10 (Genesis) ... 730 (Revelation) with the other books
//     between, the text marked up; books(book_number, ..., long_name) names
//     them, info(name, value) gives the description;
//   - Bible(Book, Chapter, Verse, Scripture), books 1 to 66;
// and any other through a query the user gives (SELECT book, chapter,
// verse, text ...), run read-only.
//
// The database is never changed and never locked: it is opened read-only
// and immutable (no lock taken, no journal or log file made, so another
// program using it is never kept waiting); a change by another program
// while it is read ends the import, and a database whose log or journal
// holds changes not yet in the file is refused. The file's schema is not
// trusted (its views and triggers cannot call functions with effects).

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "formats.h"
#include "sqlite.h"
#include "syscalls.h"

namespace {

// The phone-app layout's numbers of the 66 in their usual order: its own
// order puts the general epistles (520 James ... 580 Jude) before Romans.
constexpr int kPhoneNumbers[kBookCount] = {
    10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120, 130, 140, 150, 160, 190,
    220, 230, 240, 250, 260, 290, 300, 310, 330, 340, 350, 360, 370, 380, 390, 400, 410,
    420, 430, 440, 450, 460, 470, 480, 490, 500, 510, 590, 600, 610, 620, 630, 640, 650,
    660, 670, 680, 690, 700, 710, 720, 520, 530, 540, 550, 560, 570, 580, 730,
};

// Its numbers of books outside the 66, by their OSIS names.
struct OtherBook {
    int number;
    const char* name;
};
constexpr OtherBook kPhoneOthers[] = {
    {170, "Tob"}, {180, "Jdt"}, {270, "Wis"}, {280, "Sir"}, {315, "EpJer"},
    {320, "Bar"}, {462, "1Macc"}, {464, "2Macc"}, {466, "3Macc"},
};

// The longest value a row may hold: a verse line holds far less, and a
// larger value is an error, not an allocation.
constexpr int kMaxValue = 1 << 22;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// An identifier in SQL, quoted.
std::string Ident(std::string_view name) {
    std::string q = "\"";
    for (char ch : name) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

// A statement, finalized when it goes.
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(st); }
    bool Prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(st);
        st = nullptr;
        return sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK && st;
    }
};

std::string_view TextOf(sqlite3_stmt* st, int col) {
    const unsigned char* p = sqlite3_column_text(st, col);
    if (!p) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, col)));
}

// A whole number in a column: an integer, a real without fraction, or text
// of digits (blanks around them allowed).
bool WholeOf(sqlite3_stmt* st, int col, long& value) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_column_int64(st, col);
            value = static_cast<long>(std::clamp<sqlite3_int64>(v, -1000000000, 1000000000));
            return true;
        }
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(st, col);
            if (!(d >= -1e9 && d <= 1e9) || d != static_cast<double>(static_cast<long>(d))) return false;
            value = static_cast<long>(d);
            return true;
        }
        case SQLITE_TEXT: {
            std::string_view t = TextOf(st, col);
            size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
            return a != std::string_view::npos && ParseNumber(t.substr(a, b - a + 1), value);
        }
        default: return false;
    }
}

// The names of the tables and views, in the schema's order; false after a
// failure (a file that is no database, a damaged one), told.
bool TablesOf(sqlite3* db, std::vector<std::string>& names, Collector& c) {
    Statement s;
    int rc = SQLITE_ERROR;
    if (s.Prepare(db, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' "
                      "ESCAPE '!' ORDER BY rowid")) {
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) names.emplace_back(TextOf(s.st, 0));
    }
    if (rc == SQLITE_DONE) return true;
    c.Fail(SourcePlace{}, std::string("cannot read the database: ") + sqlite3_errmsg(db));
    return false;
}

bool HasColumns(sqlite3* db, const std::string& table, std::initializer_list<const char*> wanted) {
    Statement s;
    if (!s.Prepare(db, "SELECT name FROM pragma_table_info(" + Ident(table) + ")")) return false;
    std::vector<std::string> columns;
    while (sqlite3_step(s.st) == SQLITE_ROW) columns.emplace_back(TextOf(s.st, 0));
    for (const char* w : wanted)
        if (std::none_of(columns.begin(), columns.end(), [&](const std::string& c) { return SameName(c, w); }))
            return false;
    return true;
}

const std::string* Find(const std::vector<std::string>& tables, std::string_view name) {
    for (const std::string& t : tables)
        if (SameName(t, name)) return &t;
    return nullptr;
}

// A title as the source gives it, without a heading's "#" before it.
std::string TitleOf(std::string_view t) {
    size_t a = t.find_first_not_of("# \t\r\n");
    if (a == std::string_view::npos) return std::string();
    size_t b = t.find_last_not_of(" \t\r\n");
    return std::string(t.substr(a, b - a + 1));
}

void SetTitleFrom(sqlite3* db, const std::string& sql, const std::string& key, Collector& c) {
    Statement s;
    if (!s.Prepare(db, sql)) return;
    sqlite3_bind_text(s.st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) == SQLITE_ROW) {
        std::string title = TitleOf(TextOf(s.st, 0));
        if (!title.empty() && chars::InvalidUtf8(title) == std::string_view::npos) c.SetTitle(title);
    }
}

// Text as the collector takes it, line ends as blanks (a place's line is a
// row here, not a line of the text).
std::string_view OneLine(std::string_view text, std::string& scratch) {
    if (std::none_of(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; })) return text;
    scratch.assign(text);
    for (char& ch : scratch)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return scratch;
}

enum class Layout { Collection, Phone, Bible, Query };

// How the rows' book numbers are read, and what becomes of the others.
struct Rows {
    Layout layout;
    std::string table;                     // for messages: "TABLE row N"
    std::map<long, std::string> names;      // book number -> the source's name
    std::map<long, int> byName;             // book number -> the book of the 66 its name means
    std::map<long, long> skipped;           // book number outside the 66 -> verses
    long unclosed = 0;                      // phone-app texts with an element that does not end
    long firstUnclosed = 0;
};

// The book of a row's book value: 1 to 66; 0 skipped; -1 after a failure.
int BookOfRow(sqlite3_stmt* st, int col, SourcePlace where, Rows& rows, Collector& c) {
    long n = 0;
    if (!WholeOf(st, col, n)) {
        std::string_view name = TextOf(st, col);
        if (sqlite3_column_type(st, col) != SQLITE_TEXT) {
            c.Fail(where, "a verse without a book (the book is " +
                              std::string(sqlite3_column_type(st, col) == SQLITE_NULL ? "NULL" : "not a number or a name") + ")");
            return -1;
        }
        return c.Book(name, where);
    }
    if (auto named = rows.byName.find(n); named != rows.byName.end()) return named->second;
    int book = 0;
    switch (rows.layout) {
        case Layout::Phone: book = BookOfPhoneNumber(n); break;
        case Layout::Query:
            if (n < 1 || n > kBookCount) {
                c.Fail(where, "unknown book " + Quoted(std::to_string(n)) + " (a book is a number 1 to 66 or a name)");
                return -1;
            }
            return static_cast<int>(n);
        default: book = n >= 1 && n <= kBookCount ? static_cast<int>(n) : 0;
    }
    if (book > 0) return book;
    if (rows.layout == Layout::Phone) {
        for (const OtherBook& o : kPhoneOthers)
            if (o.number == n) return c.Book(o.name, where);
    }
    auto named = rows.names.find(n);
    if (named != rows.names.end() && BookOfName(named->second) == 0) return c.Book(named->second, where);
    ++rows.skipped[n];
    return 0;
}

void NoteSkipped(const Rows& rows, Collector& c) {
    if (rows.skipped.empty()) return;
    std::string list;
    long verses = 0;
    for (auto [number, count] : rows.skipped) {
        if (!list.empty()) list += ", ";
        list += std::to_string(number);
        auto named = rows.names.find(number);
        if (named != rows.names.end() && !named->second.empty()) list += " (" + Escaped(named->second) + ")";
        verses += count;
    }
    c.Note("skipped " + std::to_string(verses) + (verses == 1 ? " verse" : " verses") + " of " +
           std::to_string(rows.skipped.size()) + (rows.skipped.size() == 1 ? " book number" : " book numbers") +
           " that " + (rows.skipped.size() == 1 ? "is" : "are") + " none of the 66 in " + rows.table + ": " + list);
}

// The rows of `st`: the row's number (`numbered`; else they are counted),
// book, chapter, verse and text.
void ReadRows(sqlite3* db, sqlite3_stmt* st, Rows& rows, Collector& c, bool numbered = true) {
    const int k = numbered ? 1 : 0;
    c.SetRows(rows.table);
    c.SetCollapse(rows.layout == Layout::Phone);
    std::string scratch;
    long ordinal = 0;
    int rc, lastBook = 0;
    SourcePlace where;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++ordinal;
        long rowid = 0;
        where = SourcePlace{numbered && WholeOf(st, 0, rowid) && rowid > 0 ? rowid : ordinal, 0};
        int book = BookOfRow(st, k, where, rows, c);
        if (c.Failed()) return;
        long chapter = 0, verse = 0;
        if (!WholeOf(st, k + 1, chapter)) {
            c.Fail(where, "the chapter " + Quoted(TextOf(st, k + 1)) + " is not a number");
            return;
        }
        if (!WholeOf(st, k + 2, verse)) {
            c.Fail(where, "the verse " + Quoted(TextOf(st, k + 2)) + " is not a number");
            return;
        }
        if (book <= 0) continue;
        std::string_view text = TextOf(st, k + 3);
        if (rows.layout != Layout::Phone) {
            c.WholeVerse(book, chapter, verse, where, OneLine(text, scratch), where);
        } else {
            if (book != lastBook) c.BookStarts();  // a paragraph mark does not pass into another book
            lastBook = book;
            c.StartVerse(book, chapter, verse, verse, where);
            if (c.InVerse() && !PutMarkedText(OneLine(text, scratch), where, c) && rows.unclosed++ == 0)
                rows.firstUnclosed = where.line;
            c.EndVerse();
        }
        if (c.Failed()) return;
    }
    c.SetRows("");
    if (rc != SQLITE_DONE) {
        c.Fail(SourcePlace{}, rows.table + (ordinal > 0 ? ", after row " + std::to_string(where.line) : std::string()) +
                                  ": " + sqlite3_errmsg(db));
        return;
    }
    NoteSkipped(rows, c);
    if (rows.unclosed > 0)
        c.Note(std::to_string(rows.unclosed) + (rows.unclosed == 1 ? " verse holds" : " verses hold") +
               " a note, Strong's number or heading that does not end, dropped to the end of the verse (the first: " +
               c.File() + ": " + rows.table + " row " + std::to_string(rows.firstUnclosed) + ")");
}

// The authorizer of a query the user gives: reading only.
int ReadingOnly(void* denied, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE: return SQLITE_OK;
        default: *static_cast<bool*>(denied) = true; return SQLITE_DENY;
    }
}

const char kQueryShape[] = "SELECT book, chapter, verse, text FROM ...";

void ReadQuery(sqlite3* db, const std::string& query, Collector& c) {
    bool denied = false;
    sqlite3_set_authorizer(db, ReadingOnly, &denied);
    Statement s;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, query.c_str(), static_cast<int>(query.size()), &s.st, &tail);
    auto refuse = [&] {
        c.Fail(SourcePlace{}, "the query does more than read; --query takes one statement \"" + std::string(kQueryShape) +
                                  "\", which is run read-only");
    };
    if (rc != SQLITE_OK) {
        if (denied) refuse();
        else c.Fail(SourcePlace{}, std::string("the query fails: ") + sqlite3_errmsg(db));
    } else if (!s.st) {
        c.Fail(SourcePlace{}, std::string("the query is empty; --query takes \"") + kQueryShape + "\"");
    } else if (!sqlite3_stmt_readonly(s.st)) {
        refuse();
    } else {
        Statement rest;
        size_t used = static_cast<size_t>(tail - query.c_str());
        std::string more = query.substr(used);
        if (sqlite3_prepare_v2(db, more.c_str(), static_cast<int>(more.size()), &rest.st, nullptr) != SQLITE_OK ||
            rest.st) {
            c.Fail(SourcePlace{}, "the query holds more than one statement; --query takes one: \"" +
                                      std::string(kQueryShape) + "\"");
        } else if (sqlite3_column_count(s.st) != 4) {
            c.Fail(SourcePlace{}, "the query gives " + std::to_string(sqlite3_column_count(s.st)) +
                                      " columns; --query takes four: \"" + kQueryShape + "\"");
        }
    }
    if (!c.Failed()) {
        Rows r{Layout::Query, "query result", {}, {}, {}, 0, 0};
        ReadRows(db, s.st, r, c, false);
    }
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

// The books of a table of names: each number the book its name means,
// where the name is one of the 66 (`exact`: by the table of exact names
// only, for names that may be of another language); any other number is
// read as the layout numbers the books. Names that say otherwise than the
// numbers are noted; names that take one book twice are not read.
void ReadByNames(Rows& rows, const std::string& table, bool exact, Collector& c) {
    std::map<long, int> byName;
    std::map<int, long> taken;
    long odd = 0;
    std::string first;
    for (const auto& [id, name] : rows.names) {
        BookMatch match = MatchBook(name);
        if (match.book <= 0 || (exact && !match.exact)) continue;
        int numbered = rows.layout == Layout::Phone ? BookOfPhoneNumber(id)
                                                    : (id >= 1 && id <= kBookCount ? static_cast<int>(id) : 0);
        if (!taken.emplace(match.book, id).second) return;
        byName[id] = match.book;
        if (match.book != numbered && odd++ == 0)
            first = "book " + std::to_string(id) + " is named " + Quoted(name) + ", which is " +
                    kBookUsualNames[match.book - 1];
    }
    rows.byName = std::move(byName);
    if (odd > 0)
        c.Note(c.File() + ": " + table + " names " + std::to_string(odd) + (odd == 1 ? " book" : " books") +
               " otherwise than its number says (" + first + "); read as their names say");
}

// The book names of a table (id, name), by number.
std::map<long, std::string> NamesOf(sqlite3* db, const std::string& sql) {
    std::map<long, std::string> names;
    Statement s;
    if (!s.Prepare(db, sql)) return names;
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        long n;
        if (WholeOf(s.st, 0, n)) names[n] = std::string(TextOf(s.st, 1));
    }
    return names;
}

void ReadLayout(sqlite3* db, Rows& rows, const std::string& sql, Collector& c) {
    Statement s;
    if (!s.Prepare(db, sql)) {
        c.Fail(SourcePlace{}, rows.table + ": " + sqlite3_errmsg(db));
        return;
    }
    ReadRows(db, s.st, rows, c);
}

void ReadCollection(sqlite3* db, const std::string& translation, const std::string& books, const std::string& verses,
                    Collector& c) {
    SetTitleFrom(db, "SELECT title FROM translations WHERE translation = ?1", translation, c);
    Rows rows{Layout::Collection, verses, NamesOf(db, "SELECT id, name FROM " + Ident(books)), {}, {}, 0, 0};
    ReadByNames(rows, books, false, c);
    std::string sql = "SELECT rowid, book_id, chapter, verse, text FROM " + Ident(verses);
    Statement s;
    if (!s.Prepare(db, sql)) sql = "SELECT NULL, book_id, chapter, verse, text FROM " + Ident(verses);
    ReadLayout(db, rows, sql, c);
}

}  // namespace

int PhoneBookNumber(int book) { return book >= 1 && book <= kBookCount ? kPhoneNumbers[book - 1] : 0; }

int BookOfPhoneNumber(long number) {
    for (int b = 0; b < kBookCount; ++b)
        if (kPhoneNumbers[b] == number) return b + 1;
    return 0;
}

bool PutMarkedText(std::string_view text, SourcePlace where, Collector& c) {
    size_t i = 0, start = 0;
    auto flush = [&](size_t end) {
        if (end > start) c.Text(text.substr(start, end - start), where);
    };
    // A tag at `i` ('<' a letter or '/'): its name, whether it closes and
    // whether it ends itself; `end` after its '>'.
    struct Tag {
        std::string_view name;
        bool closing = false, empty = false;
        size_t end = 0;
    };
    auto tagAt = [&](size_t at, Tag& t) {
        if (at + 1 >= text.size()) return false;
        size_t close = text.find('>', at + 1);
        if (close == std::string_view::npos) return false;
        size_t n = at + 1;
        t.closing = text[n] == '/';
        if (t.closing) ++n;
        size_t nameStart = n;
        while (n < close && std::isalnum(static_cast<unsigned char>(text[n]))) ++n;
        if (n == nameStart || !std::isalpha(static_cast<unsigned char>(text[nameStart]))) return false;
        t.name = text.substr(nameStart, n - nameStart);
        t.empty = text[close - 1] == '/';
        t.end = close + 1;
        return true;
    };
    auto dropped = [](std::string_view name) {
        for (const char* d : {"S", "m", "f", "n", "h"})
            if (SameName(name, d)) return true;
        return false;
    };
    while (i < text.size()) {
        Tag t;
        if (text[i] != '<' || !tagAt(i, t)) {
            ++i;
            continue;
        }
        flush(i);
        i = t.end;
        start = i;
        if (SameName(t.name, "br")) {
            c.Space();
        } else if (SameName(t.name, "pb")) {
            c.Paragraph();
        } else if (dropped(t.name) && !t.closing && !t.empty) {
            // The element with all it holds, to its matching end tag.
            int depth = 1;
            while (depth > 0) {
                size_t lt = text.find('<', i);
                if (lt == std::string_view::npos) {
                    c.Break();
                    start = i = text.size();
                    return false;
                }
                Tag inner;
                if (!tagAt(lt, inner)) {
                    i = lt + 1;
                    continue;
                }
                i = inner.end;
                if (SameName(inner.name, t.name) && !inner.empty) depth += inner.closing ? -1 : 1;
            }
            start = i;
            c.Break();
        }
    }
    flush(i);
    return true;
}

void ReadSqliteDatabase(sqlite3* db, const std::string& query, Collector& c) {
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValue);
    if (!query.empty()) {
        ReadQuery(db, query, c);
        return;
    }
    std::vector<std::string> tables;
    if (!TablesOf(db, tables, c)) return;
    // The collection's: one translation's pair of tables.
    std::vector<std::string> translations;
    const std::string* books = nullptr;
    const std::string* verses = nullptr;
    for (const std::string& t : tables) {
        constexpr std::string_view kVerses = "_verses";
        if (t.size() <= kVerses.size() || !SameName(std::string_view(t).substr(t.size() - kVerses.size()), kVerses)) continue;
        std::string name = t.substr(0, t.size() - kVerses.size());
        const std::string* b = Find(tables, name + "_books");
        if (!b || !HasColumns(db, t, {"book_id", "chapter", "verse", "text"}) || !HasColumns(db, *b, {"id", "name"}))
            continue;
        translations.push_back(name);
        books = b;
        verses = &t;
    }
    if (translations.size() > 1) {
        std::string list;
        for (const std::string& t : translations) list += (list.empty() ? "" : ", ") + Escaped(t);
        c.Fail(SourcePlace{}, "the database holds " + std::to_string(translations.size()) + " translations (" + list +
                                  "); --query \"SELECT book_id, chapter, verse, text FROM " + translations[0] +
                                  "_verses\" reads one");
        return;
    }
    if (translations.size() == 1) {
        ReadCollection(db, translations[0], *books, *verses, c);
        return;
    }
    // The phone-app layout.
    if (const std::string* v = Find(tables, "verses"); v && HasColumns(db, *v, {"book_number", "chapter", "verse", "text"})) {
        SetTitleFrom(db, "SELECT value FROM info WHERE name = ?1", "description", c);
        Rows rows{Layout::Phone, *v, {}, {}, {}, 0, 0};
        if (const std::string* b = Find(tables, "books")) {
            if (HasColumns(db, *b, {"book_number", "long_name"}))
                rows.names = NamesOf(db, "SELECT book_number, long_name FROM " + Ident(*b));
            else if (HasColumns(db, *b, {"book_number", "short_name"}))
                rows.names = NamesOf(db, "SELECT book_number, short_name FROM " + Ident(*b));
        }
        if (const std::string* b = Find(tables, "books")) ReadByNames(rows, *b, true, c);
        std::string sql = "SELECT rowid, book_number, chapter, verse, text FROM " + Ident(*v);
        Statement s;
        if (!s.Prepare(db, sql)) sql = "SELECT NULL, book_number, chapter, verse, text FROM " + Ident(*v);
        ReadLayout(db, rows, sql, c);
        return;
    }
    if (const std::string* b = Find(tables, "Bible"); b && HasColumns(db, *b, {"Book", "Chapter", "Verse", "Scripture"})) {
        Rows rows{Layout::Bible, *b, {}, {}, {}, 0, 0};
        std::string sql = "SELECT rowid, Book, Chapter, Verse, Scripture FROM " + Ident(*b);
        Statement s;
        if (!s.Prepare(db, sql)) sql = "SELECT NULL, Book, Chapter, Verse, Scripture FROM " + Ident(*b);
        ReadLayout(db, rows, sql, c);
        return;
    }
    std::string list;
    for (const std::string& t : tables) list += (list.empty() ? "" : ", ") + Escaped(t);
    c.Fail(SourcePlace{}, "a SQLite database of a layout kjvimport does not know (" +
                              (tables.empty() ? std::string("it holds no table") : "its tables: " + list) +
                              "); --query \"" + kQueryShape + "\" reads it");
}

namespace {

// What tells that a file changed: its identity, size, times and the change
// counter of its header.
struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    unsigned char counter[4] = {0, 0, 0, 0};
};

bool StateOf(int fd, FileState& s) {
    struct stat st;
    if (sys::calls.fstat(fd, &st) != 0) return false;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return sys::calls.pread(fd, s.counter, sizeof s.counter, 24) == static_cast<ssize_t>(sizeof s.counter);
}

bool Same(const FileState& a, const FileState& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
           a.ctime.tv_nsec == b.ctime.tv_nsec && std::memcmp(a.counter, b.counter, sizeof a.counter) == 0;
}

// The URI that opens `path` read-only and immutable.
std::string UriOf(const std::string& path) {
    std::string uri = "file:";
    if (!path.empty() && path[0] == '/') uri += "//";
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            uri += static_cast<char>(ch);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            uri += hex;
        }
    }
    return uri + "?immutable=1";
}

// The first bytes of a file beside the database ("" when there is none).
std::string Beside(const std::string& path, size_t bytes) {
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return std::string();
    std::string head(bytes, '\0');
    ssize_t n = sys::calls.pread(fd, head.data(), bytes, 0);
    sys::calls.close(fd);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

// Whether the write-ahead log beside a database in WAL mode holds changes
// not yet in the file: frames in the log (past its 32-byte header) that its
// index (PATH-shm, the header twice, then the count of frames copied into
// the file) does not count as copied; a log without a readable index counts
// as holding changes.
bool LogPending(const std::string& path) {
    if (Beside(path + "-wal", 33).size() <= 32) return false;
    std::string index = Beside(path + "-shm", 100);
    if (index.size() < 100 || index.compare(0, 48, index, 48, 48) != 0 || index[12] == 0) return true;
    uint32_t frames, copied;
    std::memcpy(&frames, index.data() + 16, 4);  // the index is in the machine's byte order
    std::memcpy(&copied, index.data() + 96, 4);
    return frames != copied;
}

}  // namespace

void ReadSqlite(const std::string& path, const std::string& query, Collector& c) {
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        c.Fail(SourcePlace{}, std::string("cannot open: ") + fail::HostText(errno));
        return;
    }
    struct stat st;
    FileState before;
    char header[100] = {};
    if (sys::calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        c.Fail(SourcePlace{}, "not a file; a SQLite database is read from its file");
    } else if (sys::calls.pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
               std::memcmp(header, "SQLite format 3", 16) != 0) {
        c.Fail(SourcePlace{}, "not a SQLite database (it does not begin \"SQLite format 3\")");
    } else if ((header[18] == 2 || header[19] == 2) && LogPending(path)) {
        c.Fail(SourcePlace{}, "its write-ahead log " + path +
                                  "-wal holds changes not yet in the database (a program has it open, or did not "
                                  "close it); import it when that program has closed it");
    } else if (Beside(path + "-journal", 8) == std::string_view("\xD9\xD5\x05\xF9\x20\xA1\x63\xD7", 8)) {
        c.Fail(SourcePlace{}, "a change to it is not finished (" + path +
                                  "-journal: a program is writing it, or stopped while it did); import it when that "
                                  "program has closed it");
    } else if (!StateOf(fd, before)) {
        c.Fail(SourcePlace{}, std::string("cannot read: ") + fail::HostText(errno));
    }
    if (c.Failed()) {
        sys::calls.close(fd);
        return;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(UriOf(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        c.Fail(SourcePlace{}, std::string("cannot open: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    } else {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        ReadSqliteDatabase(db, query, c);
    }
    sqlite3_close(db);
    FileState after;
    if (!c.Failed() && (!StateOf(fd, after) || !Same(before, after)))
        c.Fail(SourcePlace{}, "the database changed while it was read (another program writes it); import it again");
    sys::calls.close(fd);
}
