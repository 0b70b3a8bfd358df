// The small pieces of libxml2's SAX2 push parser that the XML readers of the
// host tools share: a handler set up with a reader's callbacks, an
// attribute found by its name in the parser's dictionary, a name of the
// dictionary, and text as the parser hands it over.
//
// A library of its own beside the support library, so that only the tools
// that read XML link libxml2.
#pragma once

#include <libxml/parser.h>

#include <string_view>

namespace sax {

// A handler with the callbacks of a reader: elements, text (also that of
// CDATA) and faults; every other callback unset.
void InitHandler(xmlSAXHandler& handler, startElementNsSAX2Func start, endElementNsSAX2Func end,
                 charactersSAXFunc text, xmlStructuredErrorFunc fault);

// The value of the attribute `name` (a name of the parser's dictionary, which
// holds each name once: compared by pointer) among the `count` attributes of
// a start tag; "" when it is not there. Inline: it is called at every start
// tag.
inline std::string_view Attribute(int count, const xmlChar** attrs, const xmlChar* name) {
    // Each attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < count; ++i) {
        const xmlChar** a = attrs + 5 * i;
        if (a[0] == name)
            return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    }
    return std::string_view();
}

// A name in the parser's dictionary, for Attribute.
const xmlChar* DictName(xmlParserCtxtPtr ctxt, const char* name);

inline std::string_view Text(const xmlChar* text, int length) {
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

}  // namespace sax
