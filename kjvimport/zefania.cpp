// Zefania XML: XMLBIBLE > BIBLEBOOK (bnumber 1 to 66 in the usual order) >
// CHAPTER (cnumber) > VERS (vnumber), read as a stream with the machinery
// of xmlstream.h, as OSIS is.
//
// Kept: the text of verses, with the words of STYLE, gr (Strong's numbers),
// sup, GRAM and any other inline markup; STYLE fs="divineName" in capitals.
// BR is a blank (BR art="x-p" starts a paragraph). Dropped with what they
// hold: NOTE (also inside a DIV), CAPTION, PROLOG, REMARK, XREF, MEDIA, and
// INFORMATION, the metadata, of which the title is kept (or the root's
// biblename, which comes first). Books numbered past 66 are skipped.
// Element names are matched in any case.

#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "formats.h"
#include "xmlstream.h"

namespace {

enum class Tag { Other, Bible, Information, Title, Book, Chapter, Verse, Style, Br, Dropped };

constexpr TagName<Tag> kKnown[] = {
    {"XMLBIBLE", Tag::Bible}, {"INFORMATION", Tag::Information}, {"title", Tag::Title},
    {"BIBLEBOOK", Tag::Book}, {"CHAPTER", Tag::Chapter},         {"VERS", Tag::Verse},
    {"STYLE", Tag::Style},    {"BR", Tag::Br},                   {"NOTE", Tag::Dropped},
    {"CAPTION", Tag::Dropped}, {"PROLOG", Tag::Dropped},         {"REMARK", Tag::Dropped},
    {"XREF", Tag::Dropped},   {"MEDIA", Tag::Dropped},
};

struct Zefania : XmlStream {
    int depth = 0;
    int skipDepth = 0;      // > 0: inside a dropped element, which opened at this depth
    int infoDepth = 0;      // the depth of INFORMATION (dropped)
    int titleDepth = 0;     // ... of its title, whose text is the source's title
    bool titled = false;
    std::string title;
    int skipBookDepth = 0;  // inside a book outside the 66
    int book = 0;           // the open book, 1 to 66; 0 outside one
    bool inChapter = false;
    long chapter = 0;       // the open chapter
    std::vector<int> upperAt;  // the depths of the open divine names
    const xmlChar* biblename = nullptr;  // attribute names in the parser's dictionary
    const xmlChar* bnumber = nullptr;
    const xmlChar* bname = nullptr;
    const xmlChar* bsname = nullptr;
    const xmlChar* cnumber = nullptr;
    const xmlChar* vnumber = nullptr;
    const xmlChar* fs = nullptr;
    const xmlChar* art = nullptr;
    TagCache<Tag> tags;
};

Tag Classify(Zefania& z, const xmlChar* name) { return Classify(z.tags, name, kKnown, true); }

// The number of an attribute (`what` names it in a failure); 0 after one.
long Number(Zefania& z, std::string_view value, const char* what, const char* element, SourcePlace where) {
    long n = 0;
    if (value.empty()) {
        z.c->Fail(where, std::string("a ") + element + " without a " + what);
        return 0;
    }
    if (!ParseNumber(value, n, kMostNumber)) {
        z.c->Fail(where, std::string("the ") + what + " " + Quoted(value) + " is not a number");
        return 0;
    }
    return n;
}

void OpenBook(Zefania& z, int count, const xmlChar** attrs, SourcePlace where) {
    Collector& c = *z.c;
    c.BookStarts();
    z.book = 0;
    z.inChapter = false;
    std::string_view number = sax::Attribute(count, attrs, z.bnumber);
    std::string_view name = sax::Attribute(count, attrs, z.bname);
    if (name.empty()) name = sax::Attribute(count, attrs, z.bsname);
    if (number.empty() && !name.empty()) {
        // No number: the book's name says which it is.
        int book = c.Book(name, where);
        if (book > 0) z.book = book;
        else if (book == 0) z.skipBookDepth = z.depth;
        return;
    }
    long n = Number(z, number, "bnumber", "BIBLEBOOK", where);
    if (c.Failed()) return;
    if (n < 1) {
        c.Fail(where, "the bnumber " + Quoted(number) + " is no book (1 to 66 in the usual order)");
    } else if (n > kBookCount) {
        c.SkipBook(name.empty() ? "book " + std::to_string(n) : std::string(name));
        z.skipBookDepth = z.depth;
    } else {
        z.book = static_cast<int>(n);
    }
}

void StartElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int count, int, const xmlChar** attrs) {
    Zefania& z = XmlReader<Zefania>(data);
    Collector& c = *z.c;
    SourcePlace where = z.at;
    Mark(z, 1);
    ++z.depth;
    if (z.skipDepth > 0) {
        if (z.skipDepth == z.infoDepth && z.depth == z.infoDepth + 1 && !z.titled && z.titleDepth == 0 &&
            Classify(z, name) == Tag::Title)
            z.titleDepth = z.depth;
        return;
    }
    if (z.skipBookDepth > 0) return;
    switch (Classify(z, name)) {
        case Tag::Bible: {
            std::string title = Collapsed(sax::Attribute(count, attrs, z.biblename));
            if (!title.empty()) c.SetTitle(title);
            break;
        }
        case Tag::Information:
            z.skipDepth = z.infoDepth = z.depth;
            break;
        case Tag::Dropped:
            z.skipDepth = z.depth;
            break;
        case Tag::Book:
            OpenBook(z, count, attrs, where);
            break;
        case Tag::Chapter: {
            c.EndVerse();
            if (z.book == 0) {
                c.Fail(where, "a CHAPTER outside a BIBLEBOOK");
                break;
            }
            z.chapter = Number(z, sax::Attribute(count, attrs, z.cnumber), "cnumber", "CHAPTER", where);
            z.inChapter = true;
            break;
        }
        case Tag::Verse: {
            if (!z.inChapter) {
                c.Fail(where, "a VERS outside a CHAPTER");
                break;
            }
            long verse = Number(z, sax::Attribute(count, attrs, z.vnumber), "vnumber", "VERS", where);
            if (!c.Failed()) c.StartVerse(z.book, z.chapter, verse, verse, where);
            OpenedVerse(z, z.book, z.chapter, verse);
            break;
        }
        case Tag::Style:
            if (sax::Attribute(count, attrs, z.fs) == "divineName") z.upperAt.push_back(z.depth);
            break;
        case Tag::Br:
            if (sax::Attribute(count, attrs, z.art) == "x-p") c.Paragraph();
            c.Space();
            break;
        case Tag::Title:
        case Tag::Other:
            break;
    }
    StopIfFailed(z);
}

void EndElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Zefania& z = XmlReader<Zefania>(data);
    Collector& c = *z.c;
    Mark(z);
    int depth = z.depth--;
    if (z.skipDepth > 0) {
        if (depth == z.titleDepth) {
            z.titleDepth = 0;
            z.titled = true;
            std::string title = Collapsed(z.title);
            if (!title.empty()) c.SetTitle(title);
        }
        if (depth == z.skipDepth) {
            z.skipDepth = z.infoDepth = 0;
            c.Break();
        }
        return;
    }
    if (z.skipBookDepth > 0) {
        if (depth == z.skipBookDepth) z.skipBookDepth = 0;
        return;
    }
    if (!z.upperAt.empty() && z.upperAt.back() == depth) z.upperAt.pop_back();
    switch (Classify(z, name)) {
        case Tag::Verse:
            c.EndVerse();
            break;
        case Tag::Chapter:
            c.EndVerse();
            z.inChapter = false;
            break;
        case Tag::Book:
            c.EndVerse();
            z.book = 0;
            z.inChapter = false;
            break;
        default:
            break;
    }
}

void Characters(void* data, const xmlChar* text, int length) {
    Zefania& z = XmlReader<Zefania>(data);
    SourcePlace where = z.at;
    MarkText(z);
    if (z.titleDepth > 0) z.title.append(sax::Text(text, length));
    if (z.skipDepth > 0 || z.skipBookDepth > 0 || !z.c->InVerse()) return;
    XmlVerseText(z, sax::Text(text, length), where, !z.upperAt.empty());
    StopIfFailed(z);
}

}  // namespace

void ReadZefania(Input& in, Collector& c, bool recover) {
    xmlSAXHandler sax;
    InitXmlHandler(sax, StartElement, EndElement, Characters);
    Zefania z;
    if (!StartXml(z, sax, in, c, recover)) return;
    z.biblename = DictName(z, "biblename");
    z.bnumber = DictName(z, "bnumber");
    z.bname = DictName(z, "bname");
    z.bsname = DictName(z, "bsname");
    z.cnumber = DictName(z, "cnumber");
    z.vnumber = DictName(z, "vnumber");
    z.fs = DictName(z, "fs");
    z.art = DictName(z, "art");
    RunXml(z, in);
}
