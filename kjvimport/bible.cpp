// The plain XML Bible of the public collections (about twenty languages in
// one shape): bible > b (n: the book's English name, "Genesis", "Song of
// Solomon", "1 Samuel"; id: the collection's own code, "gn", "jn" for
// Jonah, "jo" for John) > c (n) > v (n) with the verse's text, read as a
// stream with the machinery of xmlstream.h, as OSIS is.
//
// The name decides the book; the code is read where there is no name or
// the name is no book, and a code that means another book than the name is
// noted. Markup inside a verse keeps its words.

#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "ascii.h"
#include "bookname.h"
#include "formats.h"
#include "markers.h"
#include "xmlstream.h"

namespace {

// The collection's codes of the 66 books, in the order of the catalogue.
constexpr const char* kCodes[kBookCount] = {
    "gn",  "ex",  "lv",  "nm",  "dt",  "js",  "jud", "rt",  "1sm", "2sm", "1kgs", "2kgs", "1ch", "2ch",
    "ezr", "ne",  "et",  "job", "ps",  "prv", "ec",  "so",  "is",  "jr",  "lm",   "ez",   "dn",  "ho",
    "jl",  "am",  "ob",  "jn",  "mi",  "na",  "hk",  "zp",  "hg",  "zc",  "ml",   "mt",   "mk",  "lk",
    "jo",  "act", "rm",  "1co", "2co", "gl",  "eph", "ph",  "cl",  "1ts", "2ts",  "1tm",  "2tm", "tt",
    "phm", "hb",  "jm",  "1pe", "2pe", "1jo", "2jo", "3jo", "jd",  "re",
};

int BookOfCode(std::string_view id) {
    for (int b = 0; b < kBookCount; ++b)
        if (ascii::SameIgnoringCase(id, kCodes[b])) return b + 1;
    return -1;
}

enum class Tag { Other, Book, Chapter, Verse };

constexpr TagName<Tag> kKnown[] = {{"b", Tag::Book}, {"c", Tag::Chapter}, {"v", Tag::Verse}};

struct Bible : XmlStream {
    int depth = 0;
    int skipBookDepth = 0;  // inside a book outside the 66
    int book = 0;           // the open book, 1 to 66; 0 outside one
    bool inChapter = false;
    long chapter = 0;
    const xmlChar* id = nullptr;     // attribute names in the parser's dictionary
    const xmlChar* n = nullptr;
    TagCache<Tag> tags;
};

Tag Classify(Bible& x, const xmlChar* name) { return Classify(x.tags, name, kKnown); }

void OpenBook(Bible& x, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *x.c;
    c.BookStarts();
    x.book = 0;
    x.inChapter = false;
    std::string_view name = sax::Attribute(count, attrs, x.n);
    std::string_view id = sax::Attribute(count, attrs, x.id);
    int byCode = id.empty() ? -1 : BookOfCode(id);
    int byName = name.empty() ? -1 : MatchBook(name).book;
    int book = 0;
    if (byName >= 0 || byCode < 0) {
        if (name.empty() && id.empty()) {
            c.Fail(where, "a book (b) without a name (n) or a code (id)");
            return;
        }
        book = c.Book(name.empty() ? id : name, where);
        if (book > 0 && byCode > 0 && byCode != book) {
            c.Note(c.Where(where) + "the book code " + Quoted(id) + " is " + kBookUsualNames[byCode - 1] +
                   " in the collection's codes; read as its name " + Quoted(name) + " says, " +
                   kBookUsualNames[book - 1]);
        }
    } else {
        book = byCode;
        if (!name.empty())
            c.Note(c.Where(where) + "the book name " + Quoted(name) + " is no book; read as its code " + Quoted(id) +
                   " says, " + kBookUsualNames[book - 1]);
    }
    if (book > 0) x.book = book;
    else if (book == 0) x.skipBookDepth = x.depth;
}

void StartElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int count, int, const xmlChar** attrs) {
    Bible& x = XmlReader<Bible>(data);
    Collector& c = *x.c;
    SourcePlace where = x.at;
    Mark(x, 1);
    ++x.depth;
    if (x.skipBookDepth > 0) return;
    switch (Classify(x, name)) {
        case Tag::Book:
            OpenBook(x, count, attrs, where);
            break;
        case Tag::Chapter: {
            c.EndVerse();
            if (x.book == 0) {
                c.Fail(where, "a chapter (c) outside a book (b)");
                break;
            }
            std::string_view n = sax::Attribute(count, attrs, x.n);
            if (!ParseNumber(n, x.chapter, kMostNumber)) {
                c.Fail(where, "the chapter number " + Quoted(n) + " is not a number");
                break;
            }
            x.inChapter = true;
            break;
        }
        case Tag::Verse: {
            if (!x.inChapter) {
                c.Fail(where, "a verse (v) outside a chapter (c)");
                break;
            }
            std::string_view n = sax::Attribute(count, attrs, x.n);
            long first = 0, last = 0;
            if (!markers::VerseNumbers(n, first, last)) {
                c.Fail(where, "the verse number " + Quoted(n) + " is not a number");
                break;
            }
            if (last < first) {
                c.Fail(where, "the verse range " + Quoted(n) + " runs backwards");
                break;
            }
            c.StartVerse(x.book, x.chapter, first, last, where);
            OpenedVerse(x, x.book, x.chapter, first);
            break;
        }
        case Tag::Other:
            break;
    }
    StopIfFailed(x);
}

void EndElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Bible& x = XmlReader<Bible>(data);
    Collector& c = *x.c;
    Mark(x);
    int depth = x.depth--;
    if (x.skipBookDepth > 0) {
        if (depth == x.skipBookDepth) x.skipBookDepth = 0;
        return;
    }
    switch (Classify(x, name)) {
        case Tag::Verse:
            c.EndVerse();
            break;
        case Tag::Chapter:
            c.EndVerse();
            x.inChapter = false;
            break;
        case Tag::Book:
            c.EndVerse();
            x.book = 0;
            x.inChapter = false;
            break;
        case Tag::Other:
            break;
    }
}

void Characters(void* data, const xmlChar* text, int length) {
    Bible& x = XmlReader<Bible>(data);
    SourcePlace where = x.at;
    MarkText(x);
    if (x.skipBookDepth > 0 || !x.c->InVerse()) return;
    XmlVerseText(x, sax::Text(text, length), where, false);
    StopIfFailed(x);
}

}  // namespace

void ReadBible(Input& in, Collector& c, bool recover) {
    xmlSAXHandler sax;
    InitXmlHandler(sax, StartElement, EndElement, Characters);
    Bible x;
    if (!StartXml(x, sax, in, c, recover)) return;
    x.id = DictName(x, "id");
    x.n = DictName(x, "n");
    RunXml(x, in);
}
