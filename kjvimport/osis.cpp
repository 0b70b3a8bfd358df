// OSIS: verses as elements or milestones, chapters and books as elements or
// milestones, read with libxml2's push parser (SAX2), which streams the
// input and, asked to recover, goes on past the faults real exports have.
//
// Kept: the text of verses, with the words of <w>, <transChange>, <q>,
// <seg> and <divineName> (in capitals). Dropped: <note>, <title>,
// <speaker>, the header (the title of its first work is kept as the
// source's title), introductions and the glossary, and every book outside
// the 66. A paragraph (<p>, <div type="x-p">, <milestone
// type="x-p">, <lb type="x-p">) marks the verse it starts at.

#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "formats.h"
#include "xmlstream.h"

namespace {

// The names the reader tells apart.
enum class Tag {
    Other, Verse, Chapter, Div, Note, Title, Speaker, Header, Figure, CatchWord, Rdg, DivineName,
    P, L, Lg, Lb, List, Item, Milestone, Table, Row, Cell, Work,
};

constexpr TagName<Tag> kKnown[] = {
    {"verse", Tag::Verse},     {"chapter", Tag::Chapter},     {"div", Tag::Div},
    {"note", Tag::Note},       {"title", Tag::Title},         {"speaker", Tag::Speaker},
    {"header", Tag::Header},   {"figure", Tag::Figure},       {"catchWord", Tag::CatchWord},
    {"rdg", Tag::Rdg},         {"divineName", Tag::DivineName}, {"p", Tag::P},
    {"l", Tag::L},             {"lg", Tag::Lg},               {"lb", Tag::Lb},
    {"list", Tag::List},       {"item", Tag::Item},           {"milestone", Tag::Milestone},
    {"table", Tag::Table},     {"row", Tag::Row},             {"cell", Tag::Cell},
    {"work", Tag::Work},
};

struct Osis : XmlStream {
    int depth = 0;
    int skipDepth = 0;         // > 0: inside a dropped element, which opened at this depth
    std::string skipUntil;     // inside a dropped milestone span: its eID
    int skipBookDepth = 0;     // inside a book outside the 66 (an element)
    std::string skipBookUntil; // ... (a milestone span): its eID
    int divineDepth = 0;       // > 0: inside <divineName>
    int bookDepth = 0;         // the depth of the open book element
    bool milestone = false;    // the element that just started has sID or eID (it is empty)
    int headerDepth = 0;       // the depth of the (dropped) header
    int workDepth = 0;         // ... of its first <work>
    int titleDepth = 0;        // ... of that work's <title>, whose text is the title
    bool titled = false;
    std::string title;
    const xmlChar* sID = nullptr;  // attribute names in the parser's dictionary
    const xmlChar* eID = nullptr;
    const xmlChar* type = nullptr;
    const xmlChar* osisID = nullptr;
    TagCache<Tag> tags;
};

Tag Classify(Osis& o, const xmlChar* name) { return Classify(o.tags, name, kKnown); }

// Dropped wherever they stand, with all they hold.
bool Dropped(Tag tag, std::string_view type) {
    if (tag == Tag::Note || tag == Tag::Title || tag == Tag::Speaker || tag == Tag::Header || tag == Tag::Figure ||
        tag == Tag::CatchWord || tag == Tag::Rdg)
        return true;
    if (tag == Tag::Div) {
        for (const char* t : {"introduction", "glossary", "front", "back", "preface", "colophon", "titlePage",
                              "index", "x-introduction", "x-glossary"})
            if (type == t) return true;
    }
    return false;
}

bool ParagraphMark(Tag tag, std::string_view type) {
    if (tag == Tag::P) return true;
    return (tag == Tag::Div || tag == Tag::Milestone || tag == Tag::Lb) &&
           (type == "x-p" || type == "paragraph" || type == "pilcrow");
}

// Elements whose start and end stand for white space.
bool Spacing(Tag tag) {
    return tag == Tag::L || tag == Tag::Lg || tag == Tag::P || tag == Tag::List || tag == Tag::Item ||
           tag == Tag::Table || tag == Tag::Row || tag == Tag::Cell;
}

// "Gen.1.1" (a work's prefix and a grain after "!" dropped): book, chapter, verse.
bool SplitOsisId(std::string_view id, std::string_view& book, std::string_view& chapter, std::string_view& verse) {
    size_t colon = id.find(':');
    if (colon != std::string_view::npos) id.remove_prefix(colon + 1);
    size_t bang = id.find('!');
    if (bang != std::string_view::npos) id = id.substr(0, bang);
    size_t dot1 = id.find('.');
    if (dot1 == std::string_view::npos) return false;
    size_t dot2 = id.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return false;
    book = id.substr(0, dot1);
    chapter = id.substr(dot1 + 1, dot2 - dot1 - 1);
    verse = id.substr(dot2 + 1);
    return true;
}

// A verse opens: its osisID, one reference or several (a range).
void OpenVerse(Osis& o, std::string_view ids, SourcePlace where) {
    Collector& c = *o.c;
    std::vector<std::string_view> refs;
    while (!ids.empty()) {
        size_t start = ids.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) break;
        ids.remove_prefix(start);
        size_t end = ids.find_first_of(" \t\r\n");
        refs.push_back(ids.substr(0, end));
        ids = end == std::string_view::npos ? std::string_view() : ids.substr(end);
    }
    if (refs.empty()) {
        c.Fail(where, "a verse without an osisID");
        return;
    }
    int book = 0;
    long chapter = 0, first = 0, last = 0;
    for (size_t k = 0; k < refs.size(); ++k) {
        std::string_view b, ch, v;
        long chNum = 0, vNum = 0;
        if (!SplitOsisId(refs[k], b, ch, v)) {
            c.Fail(where, "the verse reference " + Quoted(refs[k]) + " is not BOOK.CHAPTER.VERSE");
            return;
        }
        if (k == 0) {
            book = c.Book(b, where);
            if (book <= 0) {
                c.EndVerse();
                return;
            }
        }
        if (!ParseNumber(ch, chNum, kMostNumber) || !ParseNumber(v, vNum, kMostNumber)) {
            c.Fail(where, "the verse reference " + Quoted(refs[k]) + " has a chapter or verse that is not a number");
            return;
        }
        if (k == 0) {
            chapter = chNum;
            first = last = vNum;
        } else if (chNum == chapter && vNum == last + 1 && BookOfName(b) == book) {
            last = vNum;
        } else if (chNum == chapter && vNum <= last && BookOfName(b) == book) {
            c.Fail(where, "the verse references " + Quoted(refs[0]) + " ... " + Quoted(refs[k]) + " run backwards");
            return;
        } else {
            c.Fail(where, "the verse references " + Quoted(refs[0]) + " ... " + Quoted(refs[k]) +
                              " are not one range of verses");
            return;
        }
    }
    c.StartVerse(book, chapter, first, last, where);
    OpenedVerse(o, book, chapter, first);
}

// An element inside the header: the title of its first work is the source's
// title.
void HeaderElement(Osis& o, const xmlChar* name) {
    if (o.titled) return;
    Tag tag = Classify(o, name);
    if (tag == Tag::Work && o.workDepth == 0) o.workDepth = o.depth;
    else if (tag == Tag::Title && o.workDepth > 0 && o.depth == o.workDepth + 1 && o.titleDepth == 0)
        o.titleDepth = o.depth;
}

void StartElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int attributeCount, int, const xmlChar** attrs) {
    Osis& o = XmlReader<Osis>(data);
    Collector& c = *o.c;
    SourcePlace where = o.at;
    Mark(o, 1);
    ++o.depth;
    std::string_view sID = sax::Attribute(attributeCount, attrs, o.sID);
    std::string_view eID = sax::Attribute(attributeCount, attrs, o.eID);
    o.milestone = !sID.empty() || !eID.empty();
    if (o.headerDepth > 0 && o.skipDepth == o.headerDepth) HeaderElement(o, name);
    if (o.skipDepth > 0 || !o.skipUntil.empty()) return;
    Tag tag = Classify(o, name);
    std::string_view type = sax::Attribute(attributeCount, attrs, o.type);
    if (tag == Tag::Div && type == "book") {
        std::string_view id = sax::Attribute(attributeCount, attrs, o.osisID);
        if (!eID.empty()) {
            c.EndVerse();
            return;
        }
        c.BookStarts();
        if (o.skipBookDepth > 0 || !o.skipBookUntil.empty()) return;
        if (c.Book(id, where) <= 0) {
            if (!sID.empty()) o.skipBookUntil = std::string(sID);
            else o.skipBookDepth = o.depth;
        } else if (sID.empty()) {
            o.bookDepth = o.depth;
        }
        StopIfFailed(o);
        return;
    }
    if (!o.skipBookUntil.empty()) {
        if (tag == Tag::Div && eID == o.skipBookUntil) o.skipBookUntil.clear();
        return;
    }
    if (o.skipBookDepth > 0) return;
    if (Dropped(tag, type)) {
        if (!sID.empty()) o.skipUntil = std::string(sID);
        else if (eID.empty()) o.skipDepth = o.depth;
        if (tag == Tag::Header && o.skipDepth == o.depth) o.headerDepth = o.depth;
        return;
    }
    if (tag == Tag::Verse) {
        if (!eID.empty()) {
            c.EndVerse();
            return;
        }
        std::string_view ids = sax::Attribute(attributeCount, attrs, o.osisID);
        if (ids.empty()) ids = sID;
        OpenVerse(o, ids, where);
        StopIfFailed(o);
        return;
    }
    if (tag == Tag::Chapter) {
        c.EndVerse();
        return;
    }
    if (tag == Tag::DivineName) ++o.divineDepth;
    if (ParagraphMark(tag, type) && eID.empty()) c.Paragraph();
    if (Spacing(tag) || tag == Tag::Lb || tag == Tag::Div) c.Space();
}

void EndElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    Osis& o = XmlReader<Osis>(data);
    Collector& c = *o.c;
    Mark(o);
    int depth = o.depth--;
    bool milestone = o.milestone;  // this is the end of an empty milestone
    o.milestone = false;
    if (o.skipDepth > 0) {
        if (depth == o.titleDepth) {
            o.titleDepth = 0;
            o.titled = true;
            std::string title = Collapsed(o.title);
            if (!title.empty()) c.SetTitle(title);
        }
        if (depth == o.workDepth) {
            o.workDepth = 0;
            o.titled = true;
        }
        if (depth == o.skipDepth) {
            o.headerDepth = 0;
            o.skipDepth = 0;
            c.Break();
        }
        return;
    }
    if (!o.skipUntil.empty()) return;
    if (o.skipBookDepth > 0) {
        if (depth == o.skipBookDepth) o.skipBookDepth = 0;
        return;
    }
    if (!o.skipBookUntil.empty()) return;
    if (milestone) return;
    Tag tag = Classify(o, name);
    if (tag == Tag::Verse || tag == Tag::Chapter) {
        c.EndVerse();
        return;
    }
    if (tag == Tag::Div) {
        // The end of a book ends its last verse.
        if (depth == o.bookDepth) {
            c.EndVerse();
            o.bookDepth = 0;
        }
        c.Space();
        return;
    }
    if (tag == Tag::DivineName && o.divineDepth > 0) --o.divineDepth;
    if (Spacing(tag)) c.Space();
}

// Empty milestones of dropped spans end here: <div eID="..."/> and the like.
void EndMilestoneSpan(Osis& o, const xmlChar* name, std::string_view eID) {
    if (!o.skipUntil.empty() && eID == o.skipUntil) {
        o.skipUntil.clear();
        o.c->Break();
    }
    (void)name;
}

void StartElementChecked(void* data, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int nsCount,
                         const xmlChar** ns, int attributeCount, int defaulted, const xmlChar** attrs) {
    Osis& o = XmlReader<Osis>(data);
    if (!o.skipUntil.empty() && o.skipDepth == 0) {
        std::string_view eID = sax::Attribute(attributeCount, attrs, o.eID);
        if (!eID.empty()) EndMilestoneSpan(o, name, eID);
        Mark(o, 1);
        ++o.depth;
        o.milestone = true;
        return;
    }
    StartElement(data, name, prefix, uri, nsCount, ns, attributeCount, defaulted, attrs);
}

void Characters(void* data, const xmlChar* text, int length) {
    Osis& o = XmlReader<Osis>(data);
    SourcePlace where = o.at;
    MarkText(o);
    o.milestone = false;
    if (o.titleDepth > 0) o.title.append(sax::Text(text, length));
    if (o.skipDepth > 0 || !o.skipUntil.empty() || o.skipBookDepth > 0 || !o.skipBookUntil.empty()) return;
    if (!o.c->InVerse()) return;
    XmlVerseText(o, sax::Text(text, length), where, o.divineDepth > 0);
    StopIfFailed(o);
}

}  // namespace

void ReadOsis(Input& in, Collector& c, bool recover) {
    xmlSAXHandler sax;
    InitXmlHandler(sax, StartElementChecked, EndElement, Characters);
    Osis o;
    if (!StartXml(o, sax, in, c, recover)) return;
    o.sID = DictName(o, "sID");
    o.eID = DictName(o, "eID");
    o.type = DictName(o, "type");
    o.osisID = DictName(o, "osisID");
    RunXml(o, in);
}
