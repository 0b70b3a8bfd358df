// USFX: usfx > book (id: a USFM code) with the milestones <c id="1"/>,
// <v id="1"/> ... <ve/>, read as a stream with the machinery of
// xmlstream.h, as OSIS is.
//
// Kept: the text of verses, with the words of <w>, <wj>, <add> and any
// other character markup; <nd> in capitals (a closing 's as it is).
// Paragraph and poetry elements (<p>, <q>, <li>, <b/>, tables) stand for
// white space; a <p> of the kin of USFM \p (its sfm or style p, pi, pc, po,
// pmo, or none) starts a paragraph, marked at the verse it starts at.
// Dropped with what they hold: notes and cross references (<f>, <x>,
// <fe>), the book's header (<id>, <ide>, <h>, <toc>, <rem>), headings and
// titles (<s>, <d>, <mt>, ...), and every book outside the 66.

#include <string>
#include <string_view>

#include "decimal.h"
#include "formats.h"
#include "markers.h"
#include "xmlstream.h"

namespace {

enum class Tag { Other, Book, Chapter, Verse, VerseEnd, P, Spacing, Dropped, DivineName };

constexpr TagName<Tag> kKnown[] = {
    {"book", Tag::Book},       {"c", Tag::Chapter},       {"v", Tag::Verse},        {"ve", Tag::VerseEnd},
    {"p", Tag::P},             {"q", Tag::Spacing},       {"q1", Tag::Spacing},     {"q2", Tag::Spacing},
    {"q3", Tag::Spacing},      {"q4", Tag::Spacing},      {"qr", Tag::Spacing},     {"qc", Tag::Spacing},
    {"qm", Tag::Spacing},      {"li", Tag::Spacing},      {"b", Tag::Spacing},      {"table", Tag::Spacing},
    {"tr", Tag::Spacing},      {"th", Tag::Spacing},      {"tc", Tag::Spacing},
    {"optionalLineBreak", Tag::Spacing},
    {"nd", Tag::DivineName},   {"f", Tag::Dropped},       {"x", Tag::Dropped},      {"fe", Tag::Dropped},
    {"ef", Tag::Dropped},      {"ex", Tag::Dropped},      {"id", Tag::Dropped},     {"ide", Tag::Dropped},
    {"h", Tag::Dropped},       {"toc", Tag::Dropped},     {"rem", Tag::Dropped},    {"cl", Tag::Dropped},
    {"cp", Tag::Dropped},      {"ca", Tag::Dropped},      {"va", Tag::Dropped},     {"vp", Tag::Dropped},
    {"s", Tag::Dropped},       {"d", Tag::Dropped},       {"mt", Tag::Dropped},     {"ms", Tag::Dropped},
    {"mr", Tag::Dropped},      {"sr", Tag::Dropped},      {"r", Tag::Dropped},      {"sp", Tag::Dropped},
    {"fig", Tag::Dropped},     {"rq", Tag::Dropped},      {"languageCode", Tag::Dropped},
};

struct Usfx : XmlStream {
    int depth = 0;
    int skipDepth = 0;      // > 0: inside a dropped element, which opened at this depth
    int skipBookDepth = 0;  // inside a book outside the 66
    int book = 0;           // the open book, 1 to 66; 0 outside one
    bool inChapter = false;
    long chapter = 0;
    int divineDepth = 0;    // > 0: inside <nd>
    const xmlChar* id = nullptr;  // attribute names in the parser's dictionary
    const xmlChar* sfm = nullptr;
    const xmlChar* style = nullptr;
    TagCache<Tag> tags;
};

Tag Classify(Usfx& u, const xmlChar* name) { return Classify(u.tags, name, kKnown); }

// A <p> of headings, titles, the header or introductions (its sfm or
// style), dropped; one of the kin of \p, or none, starts a paragraph.
using markers::DroppedParagraph;
bool StartsParagraph(std::string_view m) { return m.empty() || markers::StartsParagraph(m); }
using markers::VerseNumbers;

void StartElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int count, int, const xmlChar** attrs) {
    Usfx& u = XmlReader<Usfx>(data);
    Collector& c = *u.c;
    SourcePlace where = u.at;
    Mark(u, 1);
    ++u.depth;
    if (u.skipDepth > 0 || u.skipBookDepth > 0) return;
    switch (Classify(u, name)) {
        case Tag::Book: {
            c.BookStarts();
            u.book = 0;
            u.inChapter = false;
            std::string_view id = sax::Attribute(count, attrs, u.id);
            if (id.empty()) {
                c.Fail(where, "a book without an id");
                break;
            }
            int book = c.Book(id, where);
            if (book > 0) u.book = book;
            else if (book == 0) u.skipBookDepth = u.depth;
            break;
        }
        case Tag::Chapter: {
            c.EndVerse();
            if (u.book == 0) {
                c.Fail(where, "a chapter (c) outside a book");
                break;
            }
            std::string_view id = sax::Attribute(count, attrs, u.id);
            if (!ParseNumber(id, u.chapter, kMostNumber)) {
                c.Fail(where, "the chapter number " + Quoted(id) + " is not a number");
                break;
            }
            u.inChapter = true;
            break;
        }
        case Tag::Verse: {
            if (!u.inChapter) {
                c.Fail(where, "a verse before the book's first chapter (c)");
                break;
            }
            std::string_view id = sax::Attribute(count, attrs, u.id);
            long first = 0, last = 0;
            if (!VerseNumbers(id, first, last)) {
                c.Fail(where, "the verse number " + Quoted(id) + " is not a number");
                break;
            }
            if (last < first) {
                c.Fail(where, "the verse range " + Quoted(id) + " runs backwards");
                break;
            }
            c.StartVerse(u.book, u.chapter, first, last, where);
            OpenedVerse(u, u.book, u.chapter, first);
            break;
        }
        case Tag::VerseEnd:
            c.EndVerse();
            break;
        case Tag::P: {
            std::string_view mark = sax::Attribute(count, attrs, u.sfm);
            if (mark.empty()) mark = sax::Attribute(count, attrs, u.style);
            if (DroppedParagraph(mark)) {
                u.skipDepth = u.depth;
                break;
            }
            if (StartsParagraph(mark)) c.Paragraph();
            c.Space();
            break;
        }
        case Tag::Spacing:
            c.Space();
            break;
        case Tag::Dropped:
            u.skipDepth = u.depth;
            break;
        case Tag::DivineName:
            ++u.divineDepth;
            break;
        case Tag::Other:
            break;
    }
    StopIfFailed(u);
}

void EndElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Usfx& u = XmlReader<Usfx>(data);
    Collector& c = *u.c;
    Mark(u);
    int depth = u.depth--;
    if (u.skipDepth > 0) {
        if (depth == u.skipDepth) {
            u.skipDepth = 0;
            c.Break();
        }
        return;
    }
    if (u.skipBookDepth > 0) {
        if (depth == u.skipBookDepth) u.skipBookDepth = 0;
        return;
    }
    switch (Classify(u, name)) {
        case Tag::Book:
            c.EndVerse();
            u.book = 0;
            u.inChapter = false;
            break;
        case Tag::P:
        case Tag::Spacing:
            c.Space();
            break;
        case Tag::DivineName:
            if (u.divineDepth > 0) --u.divineDepth;
            break;
        default:
            break;
    }
}

void Characters(void* data, const xmlChar* text, int length) {
    Usfx& u = XmlReader<Usfx>(data);
    SourcePlace where = u.at;
    MarkText(u);
    if (u.skipDepth > 0 || u.skipBookDepth > 0 || !u.c->InVerse()) return;
    XmlVerseText(u, sax::Text(text, length), where, u.divineDepth > 0);
    StopIfFailed(u);
}

}  // namespace

void ReadUsfx(Input& in, Collector& c, bool recover) {
    xmlSAXHandler sax;
    InitXmlHandler(sax, StartElement, EndElement, Characters);
    Usfx u;
    if (!StartXml(u, sax, in, c, recover)) return;
    u.id = DictName(u, "id");
    u.sfm = DictName(u, "sfm");
    u.style = DictName(u, "style");
    RunXml(u, in);
}
