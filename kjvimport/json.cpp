// JSON in the shapes Bibles come in:
//  - an array of verse objects, each with the fields book, chapter, verse
//    and text (others ignored): kjvread's export;
//  - an array of books, `[{"abbrev": "gn", "name": "Genesis", "chapters":
//    [["In the beginning...", ...], ...]}, ...]`, chapters and verses
//    numbered by their places;
//  - nested objects, `{"books": [{"name": ..., "chapters": [{"chapter": 1,
//    "verses": [{"verse": 1, "text": ...}]}]}]}`, the keys in any order
//    (`book` for `name`), a chapter or verse without its number numbered
//    by its place;
//  - one book a file, `{"book": "Genesis", "chapters": [...]}`.
// The whole text is in memory; what is parsed from it is kept for one book
// at a time (a book object's name may follow its chapters). A list of books
// that holds the 66 (or one testament) in order is read by places
// (BooksByPosition), found by a first pass that reads only the names.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "chars.h"
#include "formats.h"

namespace {

// Where the pieces of a string's text start in the file, where they do not
// follow one another there (an escape between them): the piece's first
// byte in the text and its place.
using Pieces = std::vector<std::pair<size_t, SourcePlace>>;

// A small JSON reader over the whole text.
struct Json {
    std::string_view text;
    Collector* c;
    bool quiet = false;  // a first pass: faults end it without a word
    bool failed = false;
    size_t i = 0;
    long line = 1;
    size_t lineStart = 0;

    // The place of `i`; columns count characters (not the bytes of UTF-8),
    // counted on from the place asked for before.
    size_t countedTo = 0;
    long countedLine = 1, countedColumn = 1;
    SourcePlace Here() {
        if (countedLine != line || countedTo > i || countedTo < lineStart) {
            countedTo = lineStart;
            countedLine = line;
            countedColumn = 1;
        }
        for (; countedTo < i; ++countedTo)
            if ((static_cast<unsigned char>(text[countedTo]) & 0xC0) != 0x80) ++countedColumn;
        return SourcePlace{line, countedColumn};
    }
    // The place of a string's text: the character after its opening quote.
    static SourcePlace Inside(SourcePlace quote) { return SourcePlace{quote.line, quote.column + 1}; }
    bool Failed() const { return failed || c->Failed(); }
    void Blanks() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
        }
    }
    char Peek() {
        Blanks();
        return i < text.size() ? text[i] : '\0';
    }
    bool FailAt(SourcePlace at, const std::string& what) {
        failed = true;
        if (!quiet) c->Fail(at, what);
        return false;
    }
    bool Fail(const std::string& what) { return FailAt(Here(), what); }
    bool Expect(char ch) {
        Blanks();
        if (i < text.size() && text[i] == ch) {
            ++i;
            return true;
        }
        return Fail(std::string("expected '") + ch + "'");
    }
    // The opening `open` taken; true and `empty` when `close` follows at once.
    bool Open(char open, char close, bool& empty) {
        if (!Expect(open)) return false;
        empty = Peek() == close;
        if (empty) ++i;
        return true;
    }
    // After an element of an array or object: true and `more` when a ","
    // follows, true when `close` does (taken), false after a fault.
    bool After(char close, bool& more) {
        Blanks();
        more = i < text.size() && text[i] == ',';
        if (more) {
            ++i;
            return true;
        }
        return Expect(close);
    }
    bool Hex4(uint32_t& v) {
        if (i + 4 > text.size()) return Fail("a \\u escape of fewer than four digits");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = text[i++];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return Fail("a \\u escape with a character that is not a hex digit");
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return true;
    }
    // A string; with `out` null it is only checked. `pieces`: where the
    // pieces of its text start, at each escape and after it.
    bool String(std::string* out, Pieces* pieces = nullptr) {
        if (pieces) pieces->clear();
        if (out) out->clear();
        Blanks();
        if (i >= text.size() || text[i] != '"') return Fail("expected a string");
        ++i;
        while (true) {
            size_t start = i;
            while (i < text.size() && text[i] != '"' && text[i] != '\\' && text[i] != '\n') ++i;
            if (out) out->append(text.data() + start, i - start);
            if (i >= text.size()) return Fail("a string that does not end");
            char ch = text[i++];
            if (ch == '"') return true;
            if (ch == '\n') {
                --i;
                return Fail("a line end inside a string");
            }
            if (i >= text.size()) return Fail("a string that does not end");
            size_t escape = i - 1;
            if (pieces && out) {
                i = escape;
                pieces->emplace_back(out->size(), Here());
                ++i;
            }
            char e = text[i++];
            auto bad = [&](const char* what) {
                i = escape;
                return Fail(what);
            };
            std::string one;
            switch (e) {
                case '"': case '\\': case '/': one = e; break;
                case 'b': one = '\b'; break;
                case 'f': one = '\f'; break;
                case 'n': one = '\n'; break;
                case 'r': one = '\r'; break;
                case 't': one = '\t'; break;
                case 'u': {
                    uint32_t v;
                    if (!Hex4(v)) return false;
                    if (v >= 0xD800 && v < 0xDC00) {
                        uint32_t low;
                        if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
                            return bad("a lone surrogate in a \\u escape");
                        i += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low >= 0xE000) return bad("a lone surrogate in a \\u escape");
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    } else if (v >= 0xDC00 && v < 0xE000) {
                        return bad("a lone surrogate in a \\u escape");
                    }
                    one = chars::Utf8Of(v);
                    break;
                }
                default: i = escape; return Fail("an unknown escape " + Quoted(std::string("\\") + e));
            }
            if (out) *out += one;
            if (pieces && out) pieces->emplace_back(out->size(), Here());
        }
    }
    // A number or another bare word; its text.
    bool Bare(std::string& out) {
        Blanks();
        size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                                   text[i] == '+' || text[i] == '.'))
            ++i;
        if (i == start) return Fail("expected a value");
        out = std::string(text.substr(start, i - start));
        return true;
    }
    // A string or a bare word (a number), as its text.
    bool Scalar(std::string& out) { return Peek() == '"' ? String(&out) : Bare(out); }
    // Any value, skipped (nested at most 64 deep).
    bool Skip(int depth) {
        if (depth > 64) return Fail("values nested too deep");
        char first = Peek();
        if (first == '\0') return Fail("expected a value");
        if (first == '"') return String(nullptr);
        if (first == '[' || first == '{') {
            char close = first == '[' ? ']' : '}';
            bool object = close == '}', empty;
            if (!Open(first, close, empty)) return false;
            for (bool more = !empty; more;) {
                if (object && (!String(nullptr) || !Expect(':'))) return false;
                if (!Skip(depth + 1) || !After(close, more)) return false;
            }
            return true;
        }
        std::string s;
        return Bare(s);
    }
};

// A verse as a book object gives it, kept until the book's name is known.
struct Pending {
    long chapter = 0;
    long verse = 0;
    bool chapterGiven = false;
    std::string text;
    Pieces pieces;
    SourcePlace at, textAt;
};

// The fields of an object of a top-level array or a book: a verse's
// (book, chapter, verse, text) or a book's (name or book, abbrev,
// chapters).
struct Item {
    SourcePlace at;
    std::string book, name, abbrev, chapter, verse, text;
    Pieces textPieces;
    bool hasBook = false, hasName = false, hasAbbrev = false, hasChapter = false, hasVerse = false,
         hasText = false, hasChapters = false, hasBooks = false;
    bool bookIsString = false;
    SourcePlace bookAt, nameAt, abbrevAt, chapterAt, verseAt, textAt;
    std::vector<Pending> verses;  // a book's
    std::vector<std::string> otherKeys;
};

struct Reader {
    // `namesOnly`: the first pass, which reads the books' names and skips
    // their chapters, without a word on faults.
    Reader(std::string_view text, Collector& collector, bool firstPass) : c(collector), namesOnly(firstPass) {
        j.text = text;
        j.c = &collector;
        j.quiet = firstPass;
    }

    Json j;
    Collector& c;
    bool namesOnly;
    long versesSeen = 0;
    long emptyChapters = 0;
    std::string firstEmpty;
    bool emptyNamed = false;  // firstEmpty names its book
    std::vector<std::string> bookNames;  // the first pass's, in order
    std::vector<int> byPlace;            // the books by their places, when read so
    size_t bookIndex = 0;
    long numberedOtherwise = 0;  // books whose name says otherwise than their number
    std::string firstOtherwise;

    // A verse whole, its text in the pieces of the file it came in.
    void PutVerse(int b, long chapter, long verse, SourcePlace at, const std::string& text, SourcePlace textAt,
                  const Pieces& pieces) {
        if (pieces.empty()) return c.WholeVerse(b, chapter, verse, at, text, textAt);
        c.StartVerse(b, chapter, verse, verse, at);
        if (!c.InVerse()) return;
        std::string_view all = text;
        c.Text(all.substr(0, pieces[0].first), textAt);
        for (size_t k = 0; k < pieces.size(); ++k) {
            size_t end = k + 1 < pieces.size() ? pieces[k + 1].first : all.size();
            c.Text(all.substr(pieces[k].first, end - pieces[k].first), pieces[k].second);
        }
        c.EndVerse();
    }

    bool Number(const std::string& s, SourcePlace at, const char* what, long& n) {
        if (ParseNumber(s, n)) return true;
        return j.FailAt(at, std::string("the ") + what + " " + Quoted(s) + " is not a number");
    }

    // A verse of a chapter: a string, or an object with "text" (and
    // "verse", "chapter" where given).
    bool Verse(Item& book, long chapter, bool chapterGiven, long place) {
        Pending p;
        p.chapter = chapter;
        p.chapterGiven = chapterGiven;
        p.verse = place;
        j.Blanks();
        p.at = j.Here();
        if (j.Peek() == '"') {
            p.textAt = Json::Inside(p.at);
            if (!j.String(&p.text, &p.pieces)) return false;
        } else if (j.Peek() == '{') {
            bool empty, more = true, hasText = false;
            if (!j.Open('{', '}', empty)) return false;
            for (more = !empty; more;) {
                std::string key, value;
                if (!j.String(&key) || !j.Expect(':')) return false;
                j.Blanks();
                SourcePlace valueAt = j.Here();
                if (key == "text") {
                    if (j.Peek() != '"') return j.Fail("the text is not a string");
                    p.textAt = Json::Inside(valueAt);
                    if (!j.String(&p.text, &p.pieces)) return false;
                    hasText = true;
                } else if (key == "verse" || key == "chapter") {
                    if (!j.Scalar(value)) return false;
                    if (!Number(value, valueAt, key.c_str(), key == "verse" ? p.verse : p.chapter)) return false;
                    if (key == "chapter") p.chapterGiven = true;
                } else if (!j.Skip(0)) {
                    return false;
                }
                if (!j.After('}', more)) return false;
            }
            if (!hasText) return j.FailAt(p.at, "a verse without the field \"text\"");
        } else {
            return j.Fail("a verse that is neither a string nor an object");
        }
        ++versesSeen;
        book.verses.push_back(std::move(p));
        return true;
    }

    // A chapter's verses: an array of strings or verse objects.
    bool VerseArray(Item& book, long chapter, bool chapterGiven) {
        SourcePlace at = j.Here();
        bool empty, more;
        if (!j.Open('[', ']', empty)) return false;
        if (empty && chapterGiven) {
            if (emptyChapters++ == 0) firstEmpty = c.Where(at) + "chapter " + std::to_string(chapter);
        }
        long place = 0;
        for (more = !empty; more;)
            if (!Verse(book, chapter, chapterGiven, ++place) || !j.After(']', more)) return false;
        return true;
    }

    // "chapters": an array of chapters, each an array of verses or an
    // object with "verses" (and "chapter").
    bool Chapters(Item& book) {
        bool empty, more;
        if (!j.Open('[', ']', empty)) return false;
        long place = 0;
        for (more = !empty; more;) {
            ++place;
            if (j.Peek() == '[') {
                if (!VerseArray(book, place, true)) return false;
            } else if (j.Peek() == '{') {
                bool emptyObject, more2;
                size_t first = book.verses.size();
                long number = place;
                bool hasVerses = false;
                SourcePlace at = j.Here();
                if (!j.Open('{', '}', emptyObject)) return false;
                for (more2 = !emptyObject; more2;) {
                    std::string key, value;
                    if (!j.String(&key) || !j.Expect(':')) return false;
                    j.Blanks();
                    SourcePlace valueAt = j.Here();
                    if (key == "chapter") {
                        if (!j.Scalar(value) || !Number(value, valueAt, "chapter", number)) return false;
                    } else if (key == "verses") {
                        if (!VerseArray(book, 0, false)) return false;
                        hasVerses = true;
                    } else if (!j.Skip(0)) {
                        return false;
                    }
                    if (!j.After('}', more2)) return false;
                }
                if (!hasVerses) return j.FailAt(at, "a chapter without the field \"verses\"");
                for (size_t k = first; k < book.verses.size(); ++k)
                    if (!book.verses[k].chapterGiven) book.verses[k].chapter = number;
                if (first == book.verses.size() && emptyChapters++ == 0)
                    firstEmpty = c.Where(at) + "chapter " + std::to_string(number);
            } else {
                return j.Fail("a chapter that is neither an array nor an object");
            }
            if (!j.After(']', more)) return false;
        }
        return true;
    }

    // An object of a top-level array or of "books", or the top-level object
    // of one book: its fields (and with "chapters" its verses).
    bool Object(Item& it, bool top) {
        it.at = j.Here();
        bool empty, more;
        if (!j.Open('{', '}', empty)) return false;
        for (more = !empty; more;) {
            std::string key;
            if (!j.String(&key) || !j.Expect(':')) return false;
            j.Blanks();
            SourcePlace valueAt = j.Here();
            std::string* scalar = nullptr;
            bool* has = nullptr;
            SourcePlace* at = nullptr;
            if (key == "book") scalar = &it.book, has = &it.hasBook, at = &it.bookAt;
            else if (key == "name") scalar = &it.name, has = &it.hasName, at = &it.nameAt;
            else if (key == "abbrev") scalar = &it.abbrev, has = &it.hasAbbrev, at = &it.abbrevAt;
            else if (key == "chapter") scalar = &it.chapter, has = &it.hasChapter, at = &it.chapterAt;
            else if (key == "verse") scalar = &it.verse, has = &it.hasVerse, at = &it.verseAt;
            if (scalar != nullptr && j.Peek() != '[' && j.Peek() != '{') {
                if (key == "book") it.bookIsString = j.Peek() == '"';
                if (!j.Scalar(*scalar)) return false;
                *has = true;
                *at = valueAt;
            } else if (key == "text") {
                if (j.Peek() != '"') return j.Fail("the text is not a string");
                if (!j.String(&it.text, &it.textPieces)) return false;
                it.hasText = true;
                it.textAt = Json::Inside(valueAt);
            } else if (key == "chapters" && j.Peek() == '[') {
                it.hasChapters = true;
                if (!(namesOnly ? j.Skip(0) : Chapters(it))) return false;
            } else if (top && key == "books" && j.Peek() == '[') {
                // The books, each read as it ends.
                if (!Array()) return false;
                it.hasBooks = true;
            } else {
                if (top && it.otherKeys.size() < 8) it.otherKeys.push_back(key);
                if (!j.Skip(0)) return false;
            }
            if (!j.After('}', more)) return false;
        }
        return true;
    }

    // The name a book object goes by: the first of its names that reads as
    // a book exactly, else one that some rule reads, else its code (abbrev).
    static std::string BookName(const Item& it, SourcePlace& at) {
        struct Candidate {
            const std::string* name;
            SourcePlace at;
        };
        long number = 0;
        if (it.hasBook && !it.bookIsString && ParseNumber(it.book, number) && number >= 1 && number <= kBookCount) {
            // A book by its number, unless it is named too: the name decides.
            if (it.hasName && BookOfName(it.name) > 0) return at = it.nameAt, it.name;
            if (it.hasAbbrev && BookOfName(it.abbrev) > 0) return at = it.abbrevAt, it.abbrev;
            at = it.bookAt;
            return kBookUsualNames[number - 1];
        }
        std::vector<Candidate> names;
        if (it.hasBook) names.push_back({&it.book, it.bookAt});
        if (it.hasName) names.push_back({&it.name, it.nameAt});
        if (it.hasAbbrev) names.push_back({&it.abbrev, it.abbrevAt});
        if (names.empty()) return std::string();
        for (const Candidate& n : names)
            if (MatchBook(*n.name).exact) return at = n.at, *n.name;
        for (const Candidate& n : names)
            if (MatchBook(*n.name).book >= 0 || !MatchBook(*n.name).candidates.empty()) return at = n.at, *n.name;
        const Candidate& code = it.hasAbbrev ? names.back() : names[0];  // a code is the book's own
        at = code.at;
        return *code.name;
    }

    // A book object ends: its verses to the collector.
    bool Book(Item& it) {
        SourcePlace nameAt = it.at;
        std::string name = BookName(it, nameAt);
        if (namesOnly) {
            bookNames.push_back(name);
            return true;
        }
        int b;
        long number = 0;
        if (bookIndex < byPlace.size()) {
            b = byPlace[bookIndex];
        } else if (!it.hasBook && !it.hasName && !it.hasAbbrev) {
            return j.FailAt(it.at, "a book without a name (\"name\", \"book\" or \"abbrev\")");
        } else if (it.hasBook && !it.bookIsString && ParseNumber(it.book, number) &&
                   (number < 1 || number > kBookCount || BookOfName(name) <= 0)) {
            if (number < 1 || number > kBookCount) return j.FailAt(it.bookAt, "unknown book " + Quoted(it.book));
            b = static_cast<int>(number);
        } else {
            if (it.hasBook && !it.bookIsString && ParseNumber(it.book, number) && BookOfName(name) != number &&
                numberedOtherwise++ == 0)
                firstOtherwise = c.Where(it.bookAt) + "book " + std::to_string(number) + " is named " + Quoted(name) +
                                 ", which is " + kBookUsualNames[BookOfName(name) - 1];
            b = c.Book(name, nameAt);
        }
        ++bookIndex;
        if (b < 0 || c.Failed()) return j.FailAt(nameAt, "unknown book " + Quoted(name));
        if (emptyChapters > 0 && !emptyNamed && b > 0) firstEmpty += std::string(" of ") + kBookUsualNames[b - 1];
        emptyNamed = emptyChapters > 0;
        if (b == 0) return true;
        c.BookStarts();
        for (const Pending& p : it.verses) {
            PutVerse(b, p.chapter, p.verse, p.at, p.text, p.textAt, p.pieces);
            if (c.Failed()) return false;
        }
        return true;
    }

    // A verse object of a top-level array ends.
    bool VerseObject(const Item& it) {
        if (namesOnly) return true;
        const char* names[4] = {"book", "chapter", "verse", "text"};
        bool has[4] = {it.hasBook, it.hasChapter, it.hasVerse, it.hasText};
        for (int n = 0; n < 4; ++n)
            if (!has[n]) return j.FailAt(it.at, std::string("a verse without the field \"") + names[n] + "\"");
        long ch = 0, v = 0, number = 0;
        if (!Number(it.chapter, it.chapterAt, "chapter", ch) || !Number(it.verse, it.verseAt, "verse", v)) return false;
        int b = ParseNumber(it.book, number) ? (number >= 1 && number <= kBookCount ? static_cast<int>(number) : -1)
                                             : c.Book(it.book, it.bookAt);
        if (b < 0 && !c.Failed()) return j.FailAt(it.bookAt, "unknown book " + Quoted(it.book));
        ++versesSeen;
        if (b > 0) PutVerse(b, ch, v, it.at, it.text, it.textAt, it.textPieces);
        return !c.Failed();
    }

    // An array of verse objects or book objects.
    bool Array() {
        bool empty, more;
        if (!j.Open('[', ']', empty)) return false;
        for (more = !empty; more;) {
            if (j.Peek() != '{') return j.Fail("expected '{'");
            Item it;
            if (!Object(it, false)) return false;
            if (namesOnly && !it.hasChapters) return j.failed = true, false;  // verses: no list of books
            if (!(it.hasChapters ? Book(it) : VerseObject(it))) return false;
            if (!j.After(']', more)) return false;
        }
        return true;
    }

    // The whole text: an array, or an object of "books" or of one book.
    bool Document() {
        char first = j.Peek();
        if (first == '[') {
            if (!Array()) return false;
        } else if (first == '{') {
            Item it;
            if (!Object(it, true)) return false;
            if (!it.hasChapters && !it.hasBooks) {
                std::string keys;
                for (const std::string& k : it.otherKeys) keys += (keys.empty() ? "\"" : ", \"") + Escaped(k) + "\"";
                return j.FailAt(it.at, "a JSON object of unknown keys (" + keys +
                                           "); expected \"books\", or a book's \"chapters\"");
            }
            if (!it.hasBooks && !Book(it)) return false;
        } else {
            return j.Fail("expected '[' or '{'");
        }
        j.Blanks();
        if (j.i < j.text.size()) return j.Fail("more text after the JSON value");
        return true;
    }
};

}  // namespace

bool JsonNoBook(std::string_view text, Collector& c) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Json j;
    j.text = text;
    j.c = &c;
    j.quiet = true;
    bool empty = false, more = true;
    if (j.Peek() == '{') {
        // An object of neither "books" nor "chapters".
        if (!j.Open('{', '}', empty)) return false;
        for (more = !empty; more;) {
            std::string key;
            if (!j.String(&key) || !j.Expect(':') || key == "books" || key == "chapters" || !j.Skip(0) ||
                !j.After('}', more))
                return false;
        }
    } else {
        // An array of names or numbers.
        if (j.Peek() != '[' || !j.Open('[', ']', empty)) return false;
        for (more = !empty; more;) {
            std::string value;
            char first = j.Peek();
            if (first == '[' || first == '{' || !j.Scalar(value) || !j.After(']', more)) return false;
        }
    }
    j.Blanks();
    return j.i == text.size();
}

void ReadJson(std::string_view text, Collector& c) {
    c.SetCollapse(false);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The first pass: the books' names, to read a list of the 66 by places.
    Reader names(text, c, true);
    names.Document();
    Reader r(text, c, false);
    if (!names.j.failed) {
        std::string note;
        r.byPlace = BooksByPosition(names.bookNames, note);
        if (!note.empty()) c.Note(c.Where(SourcePlace{}) + note);
    }
    SourcePlace start = r.j.Here();
    if (!r.Document()) return;
    if (r.numberedOtherwise > 0)
        c.Note(std::to_string(r.numberedOtherwise) + (r.numberedOtherwise == 1 ? " book is" : " books are") +
               " named otherwise than numbered (the first: " + r.firstOtherwise + "); read as their names say");
    if (r.emptyChapters > 0)
        c.Note(r.firstEmpty + " holds no verse (an empty array)" +
               (r.emptyChapters > 1 ? " and " + std::to_string(r.emptyChapters - 1) + " more chapters" : ""));
    if (r.versesSeen == 0) {
        r.j.Blanks();
        c.Fail(start, text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                              text[text.find_first_not_of(" \t\r\n")] == '['
                          ? "a JSON array that holds no verse"
                          : "a JSON object that holds no verse");
    }
}
