// The machinery the XML readers (OSIS, Zefania, USFX) share: libxml2's push
// parser (SAX2) fed from an Input in chunks (xmlsource.h: read, decoded,
// mended), so that a file of any size is read as a stream; the faults of the
// XML, which end the import or, asked to recover, are read past and counted
// in a note; the place of the next text, mapped back to the input's past the
// mending (xmlmend.h); the leftovers of USFM markers dropped from the text
// (markerfilter.h); element names by the parser's dictionary (attributes
// and names of it through sax.h).
//
// A reader's state derives from XmlStream, and the parser's user data is
// always the XmlStream itself (XmlReader gives the reader's state back).
#pragma once

#include <libxml/parser.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats.h"
#include "markerfilter.h"
#include "sax.h"
#include "xmlmend.h"

struct XmlStream {
    Collector* c = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    bool recover = false;
    bool ending = false;  // the input's end is being parsed
    SourcePlace at;  // where the next text starts: the end of the last event
    long faults = 0;              // faults read past (recovering)
    long faultsInVerses = 0;      // ... of them inside a verse
    std::vector<std::string> named;  // the first ten of those, with their verse
    std::string firstOutside;     // the first fault outside a verse
    std::string lastFault;
    long faultLine = 0, faultColumn = 0;
    // The verse the reader opened last (its label while the collector's
    // verse is open).
    int verseBook = 0;
    long verseChapter = 0, verseNumber = 0;
    MendMap map;  // the parser's places as the input's
    MarkerFilter markers;
};

// The parser's place mapped back to the input's past the edits of mending,
// and the mended faults it has reached named.
void Unmend(XmlStream& x);
// A piece of text held (the start of a marker) given to the collector.
void FlushHeld(XmlStream& x);

// The reader's state from the parser's user data.
template <typename Reader>
Reader& XmlReader(void* data) {
    return static_cast<Reader&>(*static_cast<XmlStream*>(data));
}

// Where the next text starts; `ahead`: characters the parser has still to
// consume (the ">" of a start tag, when its element's start is reported).
inline void MarkText(XmlStream& x, int ahead = 0) {
    x.at.line = xmlSAX2GetLineNumber(x.ctxt);
    x.at.column = xmlSAX2GetColumnNumber(x.ctxt) + ahead;
    if (!x.map.Idle()) Unmend(x);
}
// ... at any event but text, which ends a piece of text held.
inline void Mark(XmlStream& x, int ahead = 0) {
    MarkText(x, ahead);
    if (x.markers.Holding()) FlushHeld(x);
}

// A verse the reader opened in the collector (for the names of faults).
inline void OpenedVerse(XmlStream& x, int book, long chapter, long verse) {
    x.verseBook = book;
    x.verseChapter = chapter;
    x.verseNumber = verse;
}

// Text of the document (at `where`) for the open verse: the leftovers of
// USFM markers dropped, the rest to the collector.
void XmlMarkedText(XmlStream& x, std::string_view text, SourcePlace where, bool upper);
inline void XmlVerseText(XmlStream& x, std::string_view text, SourcePlace where, bool upper) {
    if (x.markers.Needed(text)) XmlMarkedText(x, text, where, upper);
    else x.c->Text(text, where, upper);
}

// The collector failed: the parser stops.
inline void StopIfFailed(XmlStream& x) {
    if (x.c->Failed()) xmlStopParser(x.ctxt);
}

// A name in the parser's dictionary, for sax::Attribute.
inline const xmlChar* DictName(XmlStream& x, const char* name) { return sax::DictName(x.ctxt, name); }

// Text with its white space collapsed to single blanks and none at its ends
// (a title).
std::string Collapsed(std::string_view text);

// The names a reader tells apart, classified once each: libxml2 keeps each
// name once (its dictionary), so a name is known by its pointer after the
// first time.
template <typename Tag>
struct TagName {
    const char* text;
    Tag tag;
};

template <typename Tag>
struct TagCache {
    const xmlChar* names[64];
    Tag tags[64];
    size_t count = 0;
};

bool SameTagName(const xmlChar* name, const char* text, bool anyCase);

// The tag of `name` among `known` (Tag{} for any other), in any case when
// `anyCase`.
template <typename Tag, size_t N>
Tag Classify(TagCache<Tag>& cache, const xmlChar* name, const TagName<Tag> (&known)[N], bool anyCase = false) {
    for (size_t k = 0; k < cache.count; ++k)
        if (cache.names[k] == name) return cache.tags[k];
    Tag tag{};
    for (const TagName<Tag>& k : known)
        if (SameTagName(name, k.text, anyCase)) tag = k.tag;
    if (cache.count < 64) {
        cache.names[cache.count] = name;
        cache.tags[cache.count] = tag;
        ++cache.count;
    }
    return tag;
}

// A handler with the reader's callbacks (its text also that of CDATA) and
// the shared ones: faults, and comments and processing instructions (which
// move the place).
void InitXmlHandler(xmlSAXHandler& sax, startElementNsSAX2Func start, endElementNsSAX2Func end,
                    charactersSAXFunc text);

// The parser made for `in` (false after a failure, reported to the
// collector); DictName may be used from then on.
bool StartXml(XmlStream& x, xmlSAXHandler& sax, Input& in, Collector& c, bool recover);

// The whole input parsed (read from its head and then its descriptor), the
// last verse ended, the faults read past noted, the parser freed.
void RunXml(XmlStream& x, Input& in);

// The root element of an XML document in `head` (a byte-order mark, the
// XML declaration, comments, processing instructions and the doctype
// skipped): its name without a namespace prefix, and its place; false when
// the head holds no root element's name.
bool FindXmlRoot(std::string_view head, std::string& name, SourcePlace& at);
