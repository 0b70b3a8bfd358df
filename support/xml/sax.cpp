#include "sax.h"

#include <cstring>

namespace sax {

void InitHandler(xmlSAXHandler& handler, startElementNsSAX2Func start, endElementNsSAX2Func end,
                 charactersSAXFunc text, xmlStructuredErrorFunc fault) {
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = start;
    handler.endElementNs = end;
    handler.characters = text;
    handler.cdataBlock = text;
    handler.serror = fault;
}

std::string_view Attribute(int count, const xmlChar** attrs, const xmlChar* name) {
    // Each attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < count; ++i) {
        const xmlChar** a = attrs + 5 * i;
        if (a[0] == name)
            return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    }
    return std::string_view();
}

const xmlChar* DictName(xmlParserCtxtPtr ctxt, const char* name) {
    return xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar*>(name), -1);
}

}  // namespace sax
