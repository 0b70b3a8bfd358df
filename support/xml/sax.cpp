/*
 * Fills a libxml2 SAX2 handler with a reader's callbacks and looks names up in the parser's
 * dictionary.
 */
#include "sax.h"

#include <cstring>

namespace sax {

void InitHandler(xmlSAXHandler& handler, startElementNsSAX2Func start, endElementNsSAX2Func end,
                 charactersSAXFunc text, xmlStructuredErrorFunc fault) {
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 would not call the two Ns element callbacks.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = start;
    handler.endElementNs = end;
    handler.characters = text;
    handler.cdataBlock = text;
    handler.serror = fault;
}

const xmlChar* DictName(xmlParserCtxtPtr ctxt, const char* name) {
    return xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar*>(name), -1);
}

}  // namespace sax
