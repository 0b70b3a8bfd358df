// USX, the XML form of USFM (2.x and 3.x): usx > book (code: a USFM code),
// then the book's paragraphs (<para style="...">) with the milestones
// <chapter number="1" sid="GEN 1"/> ... <chapter eid="GEN 1"/> and
// <verse number="1" sid="GEN 1:1"/> ... <verse eid="GEN 1:1"/>, a verse may
// run on over paragraphs; without the end milestones (USX 2) a verse ends
// at the next verse, chapter or book. One file holds one book (or more),
// read as a stream with the machinery of xmlstream.h, as OSIS is.
//
// Kept: the text of verses, with the words of <char> spans (style nd in
// capitals); paragraphs and poetry (<para> p, q1, li ..., <table> cells)
// stand for white space, and a <para> of the kin of USFM \p (p, pi, pc,
// po, pmo) starts a paragraph, marked at the verse it starts at. Dropped
// with what they hold: notes (<note>), figures, sidebars, the book
// element's own text, headings, titles and the book's header (<para> h,
// toc, mt, ms, mr, s, r, sp, ide, introductions), spans of alternative
// numbers (<char> va, vp, ca), and every book outside the 66. A Psalm's
// title (<para style="d">) is verse 0 of its chapter where a numbering
// that counts it is named (--versification), which joins it to verse 1;
// otherwise left out, as the KJV numbers no title; a verse that starts
// inside it is kept.

#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "formats.h"
#include "markers.h"
#include "xmlstream.h"

namespace {

enum class Tag { Other, Book, Chapter, Verse, Para, Char, Dropped, Spacing };

constexpr TagName<Tag> kKnown[] = {
    {"book", Tag::Book},        {"chapter", Tag::Chapter},  {"verse", Tag::Verse},   {"para", Tag::Para},
    {"char", Tag::Char},        {"note", Tag::Dropped},     {"figure", Tag::Dropped}, {"sidebar", Tag::Dropped},
    {"periph", Tag::Dropped},   {"category", Tag::Dropped}, {"table", Tag::Spacing}, {"row", Tag::Spacing},
    {"cell", Tag::Spacing},     {"optbreak", Tag::Spacing},
};

struct Usx : XmlStream {
    bool titles = false;    // a Psalm's title is read as verse 0
    int depth = 0;
    int skipDepth = 0;      // > 0: inside a dropped element, which opened at this depth
    bool skipBook = false;  // inside a book outside the 66 (up to the next <book>)
    int book = 0;           // the open book, 1 to 66; 0 before the first
    bool inChapter = false;
    long chapter = 0;
    bool versesInChapter = false;  // a verse of the open chapter has started
    bool verseText = false;        // the open verse has text
    int titleDepth = 0;     // > 0: inside a Psalm's title, which opened at this depth
    bool titleVerse = false;  // ... read as verse 0
    std::vector<int> divineAt;  // the depths of the open divine names
    // The layout of a file written with indented lines: white space with a
    // line break just inside a <char> span is none of the text's ("LORD"
    // then a line break and "</char>,"), elsewhere it is a blank.
    bool afterCharStart = false;
    bool layoutPending = false;
    const xmlChar* code = nullptr;  // attribute names in the parser's dictionary
    const xmlChar* number = nullptr;
    const xmlChar* style = nullptr;
    TagCache<Tag> tags;
};

Tag Classify(Usx& u, const xmlChar* name) { return Classify(u.tags, name, kKnown); }

bool IsLayout(std::string_view t) {
    return t.find('\n') != std::string_view::npos && t.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Layout white space held back is a blank after all (another event came
// before the end of its <char> span).
void LayoutIsBlank(Usx& u) {
    if (u.layoutPending && u.c->InVerse()) u.c->Space();
    u.layoutPending = false;
}

void OpenBook(Usx& u, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *u.c;
    c.BookStarts();
    u.book = 0;
    u.inChapter = false;
    u.skipBook = false;
    std::string_view code = sax::Attribute(count, attrs, u.code);
    if (code.empty()) {
        c.Fail(where, "a book without a code");
        return;
    }
    int book = c.Book(code, where);
    if (book > 0) u.book = book;
    else if (book == 0) u.skipBook = true;
}

void OpenChapter(Usx& u, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *u.c;
    c.EndVerse();
    std::string_view number = sax::Attribute(count, attrs, u.number);
    if (number.empty()) {
        // <chapter eid="..."/>: the chapter's end.
        u.inChapter = false;
        return;
    }
    if (u.book == 0) {
        c.Fail(where, "a chapter before the book's code (<book code=\"...\">)");
        return;
    }
    if (!ParseNumber(number, u.chapter, kMostNumber)) {
        c.Fail(where, "the chapter number " + Quoted(number) + " is not a number");
        return;
    }
    u.inChapter = true;
    u.versesInChapter = false;
}

void OpenVerse(Usx& u, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *u.c;
    std::string_view number = sax::Attribute(count, attrs, u.number);
    if (number.empty()) {
        // <verse eid="..."/>: the verse's end.
        c.EndVerse();
        return;
    }
    if (!u.inChapter) {
        c.Fail(where, "a verse outside a chapter (<chapter number=\"...\">)");
        return;
    }
    long first = 0, last = 0;
    if (!markers::VerseNumbers(number, first, last)) {
        c.Fail(where, "the verse number " + Quoted(number) + " is not a number");
        return;
    }
    if (last < first) {
        c.Fail(where, "the verse range " + Quoted(number) + " runs backwards");
        return;
    }
    // A verse inside a Psalm's title: its text is the verse's.
    u.titleDepth = 0;
    u.titleVerse = false;
    u.versesInChapter = true;
    u.verseText = false;
    c.StartVerse(u.book, u.chapter, first, last, where);
    OpenedVerse(u, u.book, u.chapter, first);
}

void OpenPara(Usx& u, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *u.c;
    std::string_view style = sax::Attribute(count, attrs, u.style);
    std::string_view base = markers::Base(style);
    if (base == "d") {
        u.titleDepth = u.depth;
        // The title of a Psalm before its first verse: verse 0 where the
        // numbering counts it.
        if (u.titles && u.inChapter && !u.versesInChapter && !c.InVerse()) {
            c.StartVerse(u.book, u.chapter, 0, 0, where);
            OpenedVerse(u, u.book, u.chapter, 0);
            u.verseText = false;
            u.titleVerse = true;
        }
        return;
    }
    if (markers::DroppedParagraph(style)) {
        u.skipDepth = u.depth;
        return;
    }
    if (style.empty() || markers::StartsParagraph(style)) c.Paragraph();
    c.Space();
}

void StartElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int count, int, const xmlChar** attrs) {
    Usx& u = XmlReader<Usx>(data);
    Collector& c = *u.c;
    SourcePlace where = u.at;
    Mark(u, 1);
    ++u.depth;
    if (u.skipDepth > 0) return;
    Tag tag = Classify(u, name);
    LayoutIsBlank(u);
    u.afterCharStart = tag == Tag::Char;
    if (tag == Tag::Book) {
        OpenBook(u, count, attrs, where);
        u.skipDepth = u.depth;  // its text is the book's name
        StopIfFailed(u);
        return;
    }
    if (u.skipBook) return;
    switch (tag) {
        case Tag::Chapter:
            OpenChapter(u, count, attrs, where);
            break;
        case Tag::Verse:
            OpenVerse(u, count, attrs, where);
            break;
        case Tag::Para:
            OpenPara(u, count, attrs, where);
            break;
        case Tag::Char: {
            std::string_view style = sax::Attribute(count, attrs, u.style);
            if (markers::DroppedSpan(style)) u.skipDepth = u.depth;
            else if (markers::Base(style) == "nd") u.divineAt.push_back(u.depth);
            break;
        }
        case Tag::Dropped:
            u.skipDepth = u.depth;
            break;
        case Tag::Spacing:
            c.Space();
            break;
        default:
            break;
    }
    StopIfFailed(u);
}

void EndElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Usx& u = XmlReader<Usx>(data);
    Collector& c = *u.c;
    Mark(u);
    int depth = u.depth--;
    u.afterCharStart = false;
    if (Classify(u, name) == Tag::Char) u.layoutPending = false;
    else LayoutIsBlank(u);
    if (u.skipDepth > 0) {
        if (depth == u.skipDepth) {
            u.skipDepth = 0;
            if (Classify(u, name) != Tag::Book) c.Break();
        }
        return;
    }
    if (u.skipBook) return;
    if (depth == u.titleDepth) {
        u.titleDepth = 0;
        if (u.titleVerse) c.EndVerse();
        u.titleVerse = false;
        c.Break();
        return;
    }
    if (!u.divineAt.empty() && u.divineAt.back() == depth) u.divineAt.pop_back();
    switch (Classify(u, name)) {
        case Tag::Para:
        case Tag::Spacing:
            c.Space();
            break;
        default:
            break;
    }
}

void Characters(void* data, const xmlChar* text, int length) {
    Usx& u = XmlReader<Usx>(data);
    SourcePlace where = u.at;
    MarkText(u);
    if (u.skipDepth > 0 || u.skipBook || !u.c->InVerse()) return;
    if (u.titleDepth > 0 && !u.titleVerse) return;  // a title the numbering does not count
    std::string_view t = sax::Text(text, length);
    bool afterCharStart = u.afterCharStart;
    u.afterCharStart = false;
    if (IsLayout(t)) {
        if (!afterCharStart) u.layoutPending = true;
        return;
    }
    LayoutIsBlank(u);
    if (!u.verseText) {
        // A pilcrow before the verse's first words is the edition's mark of
        // a paragraph that starts at the verse.
        size_t start = t.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return;
        if (t.substr(start, 2) == "\xC2\xB6") {
            u.c->Paragraph();
            t.remove_prefix(start + 2);
            where.column += static_cast<long>(start + 1);
            start = t.find_first_not_of(" \t\r\n");
            if (start == std::string_view::npos) return;
        }
        u.verseText = true;
    }
    XmlVerseText(u, t, where, !u.divineAt.empty());
    StopIfFailed(u);
}

}  // namespace

void ReadUsx(Input& in, Collector& c, bool recover, bool titles) {
    xmlSAXHandler sax;
    InitXmlHandler(sax, StartElement, EndElement, Characters);
    Usx u;
    u.titles = titles;
    if (!StartXml(u, sax, in, c, recover)) return;
    u.code = DictName(u, "code");
    u.number = DictName(u, "number");
    u.style = DictName(u, "style");
    RunXml(u, in);
}
