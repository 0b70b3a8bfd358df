#include "xmlstream.h"

#include "syscalls.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Fault(void* data, xmlErrorPtr error) {
    XmlStream& x = *static_cast<XmlStream*>(data);
    if (error->level < XML_ERR_ERROR) return;
    std::string message = error->message ? error->message : "malformed XML";
    message = message.substr(0, message.find('\n'));
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    SourcePlace where{error->line, error->int2};
    if (x.faults++ == 0) x.firstFault = x.c->Where(where) + message;
    x.lastFault = message;
    x.faultLine = where.line;
    x.faultColumn = where.column;
    if (!x.recover) {
        x.c->Fail(where, "malformed XML: " + message + " (--recover reads past such faults)");
        xmlStopParser(x.ctxt);
    }
}

void Other(void* data, const xmlChar*) { Mark(*static_cast<XmlStream*>(data)); }
void Instruction(void* data, const xmlChar*, const xmlChar*) { Mark(*static_cast<XmlStream*>(data)); }

// A fault the parser could not read past, even recovering, ends the import.
bool StoppedAt(XmlStream& x) {
    if (!x.ctxt->disableSAX || x.c->Failed()) return x.c->Failed();
    x.c->Fail(SourcePlace{x.faultLine, x.faultColumn},
              "malformed XML: " + (x.lastFault.empty() ? std::string("the parser stopped") : x.lastFault));
    return true;
}

bool NameChar(char ch) {
    return !(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '/' || ch == '>' || ch == '<');
}

}  // namespace

std::string_view Attribute(int count, const xmlChar** attrs, const xmlChar* name) {
    // Each attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < count; ++i) {
        const xmlChar** a = attrs + 5 * i;
        if (a[0] == name)
            return std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
    }
    return std::string_view();
}

const xmlChar* DictName(XmlStream& x, const char* name) {
    return xmlDictLookup(x.ctxt->dict, reinterpret_cast<const xmlChar*>(name), -1);
}

std::string Collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

bool SameTagName(const xmlChar* name, const char* text, bool anyCase) {
    const char* n = reinterpret_cast<const char*>(name);
    return anyCase ? strcasecmp(n, text) == 0 : std::strcmp(n, text) == 0;
}

void InitXmlHandler(xmlSAXHandler& sax) {
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.comment = Other;
    sax.processingInstruction = Instruction;
    sax.serror = Fault;
}

bool StartXml(XmlStream& x, xmlSAXHandler& sax, Input& in, Collector& c, bool recover) {
    x.c = &c;
    x.recover = recover;
    x.at = SourcePlace{1, 1};
    x.ctxt = xmlCreatePushParserCtxt(&sax, &x, nullptr, 0, in.name.c_str());
    if (x.ctxt == nullptr) {
        c.Fail(SourcePlace{}, "cannot start the XML parser");
        return false;
    }
    xmlCtxtUseOptions(x.ctxt, XML_PARSE_NONET | (recover ? XML_PARSE_RECOVER : 0));
    return true;
}

void RunXml(XmlStream& x, Input& in) {
    Collector& c = *x.c;
    std::string buffer = std::move(in.head);
    while (!c.Failed()) {
        if (!buffer.empty()) xmlParseChunk(x.ctxt, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (StoppedAt(x)) break;
        if (c.Failed() || in.fd < 0) break;
        buffer.resize(1 << 16);
        ssize_t n = sys::ReadRetrying(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            c.Fail(SourcePlace{}, std::string("cannot read: ") + std::strerror(errno));
            break;
        }
        if (n == 0) break;
        buffer.resize(static_cast<size_t>(n));
    }
    if (!c.Failed()) {
        xmlParseChunk(x.ctxt, nullptr, 0, 1);
        StoppedAt(x);
    }
    c.EndVerse();
    if (!c.Failed() && x.faults > 0)
        c.Note(std::to_string(x.faults) + " faults of the XML read past (--recover); the first: " + x.firstFault);
    // A doctype's declarations are kept in a document of the parser's own,
    // which freeing the parser leaves.
    if (x.ctxt->myDoc != nullptr) xmlFreeDoc(x.ctxt->myDoc);
    x.ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(x.ctxt);
    x.ctxt = nullptr;
}

bool FindXmlRoot(std::string_view head, std::string& name, SourcePlace& at) {
    size_t i = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    auto skipTo = [&](std::string_view end) {
        size_t e = head.find(end, i);
        if (e == std::string_view::npos) return false;
        i = e + end.size();
        return true;
    };
    while (true) {
        i = head.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos || head[i] != '<') return false;
        std::string_view rest = head.substr(i);
        if (rest.substr(0, 2) == "<?") {
            if (!skipTo("?>")) return false;
        } else if (rest.substr(0, 4) == "<!--") {
            if (!skipTo("-->")) return false;
        } else if (rest.substr(0, 2) == "<!") {
            // A doctype, its internal subset in brackets.
            size_t bracket = 0;
            for (++i; i < head.size() && (head[i] != '>' || bracket > 0); ++i) {
                if (head[i] == '[') ++bracket;
                else if (head[i] == ']' && bracket > 0) --bracket;
            }
            if (i >= head.size()) return false;
            ++i;
        } else {
            break;
        }
    }
    size_t start = i + 1, end = start;
    while (end < head.size() && NameChar(head[end])) ++end;
    if (end == start || end == head.size()) return false;
    std::string_view full = head.substr(start, end - start);
    size_t colon = full.find(':');
    name = std::string(colon == std::string_view::npos ? full : full.substr(colon + 1));
    at = SourcePlace{1, 1};
    for (size_t k = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; k < i; ++k) {
        if (head[k] == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((static_cast<unsigned char>(head[k]) & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return true;
}
