#include "xmlstream.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "ascii.h"
#include "catalog.h"
#include "syscalls.h"
#include "xmlsource.h"

namespace {

std::string VerseLabel(const XmlStream& x) {
    if (!x.c->InVerse() || x.verseBook < 1 || x.verseBook > kBookCount) return std::string();
    return std::string(kBookUsualNames[x.verseBook - 1]) + " " + std::to_string(x.verseChapter) + ":" +
           std::to_string(x.verseNumber);
}

// A fault read past (recovering), at `where` in the input.
void ReadPast(XmlStream& x, SourcePlace where, const std::string& what) {
    ++x.faults;
    std::string line = x.c->Where(where) + what;
    std::string verse = VerseLabel(x);
    if (!verse.empty()) {
        if (x.faultsInVerses++ < 10) x.named.push_back(line + " (" + verse + ")");
    } else if (x.firstOutside.empty()) {
        x.firstOutside = line;
    }
}

void Fault(void* data, xmlErrorPtr error) {
    XmlStream& x = *static_cast<XmlStream*>(data);
    if (error->level < XML_ERR_ERROR) return;
    std::string message = error->message ? error->message : "malformed XML";
    message = Escaped(message.substr(0, message.find('\n')));  // its quotes of the input too
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    SourcePlace where{error->line, error->int2};
    if (where.line <= 0 && x.ctxt != nullptr) {
        where.line = xmlSAX2GetLineNumber(x.ctxt);
        where.column = xmlSAX2GetColumnNumber(x.ctxt);
    }
    where = x.map.Unmended(where);
    x.lastFault = message;
    x.faultLine = where.line;
    x.faultColumn = where.column;
    if (error->code == XML_ERR_INVALID_CHAR && message.rfind("Input is not proper UTF-8", 0) == 0) {
        // Read on, the parser would take the rest for Latin-1: the text
        // would change without a word.
        std::string bytes = error->str1 ? error->str1 : "";
        size_t b = bytes.find("0x");
        x.c->Fail(where, "the input is not UTF-8 (byte " + (b == std::string::npos ? std::string("?") : bytes.substr(b, 4)) +
                             ")" +
                             (x.recover ? " (recovery cannot read past a byte of another encoding)" : ""));
        xmlStopParser(x.ctxt);
        return;
    }
    if (x.ending && (error->code == XML_ERR_DOCUMENT_END || error->code == XML_ERR_DOCUMENT_EMPTY ||
                     error->code == XML_ERR_TAG_NOT_FINISHED)) {
        // What the input lacks at its end cannot be read past.
        if (error->code == XML_ERR_DOCUMENT_END) message = "the input ends before the document does (an element is not closed)";
        x.c->Fail(where, "malformed XML: " + message + (x.recover ? " (recovery cannot read past the end of the input)" : ""));
        xmlStopParser(x.ctxt);
        return;
    }
    if (!x.recover) {
        x.c->Fail(where, "malformed XML: " + message + " (--recover reads past such faults)");
        xmlStopParser(x.ctxt);
        return;
    }
    ReadPast(x, where, message);
}

// A message of libxml2 that names no parser (its encoders, its input): kept
// as the last fault, never printed.
void Unplaced(void* data, xmlErrorPtr error) {
    XmlStream& x = *static_cast<XmlStream*>(data);
    if (error == nullptr || error->level < XML_ERR_ERROR || error->message == nullptr) return;
    std::string message = error->message;
    message = Escaped(message.substr(0, message.find('\n')));  // its quotes of the input too
    if (x.lastFault.empty()) x.lastFault = message;
}

void Silent(void*, const char*, ...) {}

// libxml2's messages that go past the parser's handler (to the terminal by
// default) caught for the time of a parse, and its handlers put back after.
class QuietLibxml {
public:
    explicit QuietLibxml(XmlStream& x)
        : generic_(xmlGenericError),
          genericContext_(xmlGenericErrorContext),
          structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, Silent);
        xmlSetStructuredErrorFunc(&x, Unplaced);
    }
    ~QuietLibxml() {
        xmlSetGenericErrorFunc(genericContext_, generic_);
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

void Other(void* data, const xmlChar*) { Mark(*static_cast<XmlStream*>(data)); }
void Instruction(void* data, const xmlChar*, const xmlChar*) { Mark(*static_cast<XmlStream*>(data)); }

// A fault the parser could not read past, even recovering, ends the import.
bool StoppedAt(XmlStream& x) {
    if (!x.ctxt->disableSAX || x.c->Failed()) return x.c->Failed();
    SourcePlace where{x.faultLine, x.faultColumn};
    if (where.line <= 0) where = x.map.Unmended(SourcePlace{xmlSAX2GetLineNumber(x.ctxt), xmlSAX2GetColumnNumber(x.ctxt)});
    x.c->Fail(where, "malformed XML: " + (x.lastFault.empty() ? std::string("the parser stopped") : x.lastFault) +
                         (x.recover ? " (recovery cannot read past this)" : ""));
    return true;
}

bool NameChar(char ch) {
    return !(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '/' || ch == '>' || ch == '<');
}

// A chunk given to the parser; true when the input ends here (or the import
// failed).
template <typename Feed>
bool Consume(XmlStream& x, XmlChunk& chunk, Feed& feed) {
    x.map.Add(chunk.edits, chunk.mends);
    feed(chunk.bytes.data(), chunk.bytes.size());
    if (x.c->Failed() || x.ctxt->disableSAX) return true;
    if (!chunk.error.empty()) {
        x.c->Fail(chunk.errorAt, chunk.error);
        return true;
    }
    return chunk.end;
}

}  // namespace

void Unmend(XmlStream& x) {
    XmlMend mend;
    while (x.map.Reached(x.at, mend)) ReadPast(x, mend.at, mend.what);
    x.at = x.map.Pass(x.at);
}

// Both are the rare path of the readers' callbacks (text with a backslash,
// a piece held): kept out of them, where their label's string would weigh
// on every call.
[[gnu::noinline]] void XmlMarkedText(XmlStream& x, std::string_view text, SourcePlace where, bool upper) {
    x.markers.Text(*x.c, text, where, upper, VerseLabel(x));
}

[[gnu::noinline]] void FlushHeld(XmlStream& x) { x.markers.Flush(*x.c, VerseLabel(x)); }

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
    return anyCase ? ascii::SameIgnoringCase(n, text) : std::strcmp(n, text) == 0;
}

namespace {

// The entities the document's internal subset declares: internal general
// ones only (no file or address is ever read for an entity), kept in a
// document of their own that ends with the parser.
void InternalSubset(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*) {
    xmlParserCtxtPtr ctxt = static_cast<XmlStream*>(ctx)->ctxt;
    if (ctxt->myDoc == nullptr) ctxt->myDoc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (ctxt->myDoc != nullptr && ctxt->myDoc->intSubset == nullptr)
        xmlCreateIntSubset(ctxt->myDoc, name, nullptr, nullptr);
}

void EntityDeclared(void* ctx, const xmlChar* name, int type, const xmlChar*, const xmlChar*, xmlChar* content) {
    xmlParserCtxtPtr ctxt = static_cast<XmlStream*>(ctx)->ctxt;
    if (type != XML_INTERNAL_GENERAL_ENTITY || ctxt->myDoc == nullptr || content == nullptr) return;
    if (xmlGetDocEntity(ctxt->myDoc, name) == nullptr)
        xmlAddDocEntity(ctxt->myDoc, name, type, nullptr, nullptr, content);
}

xmlEntityPtr EntityOf(void* ctx, const xmlChar* name) {
    xmlParserCtxtPtr ctxt = static_cast<XmlStream*>(ctx)->ctxt;
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
    return ctxt->myDoc != nullptr ? xmlGetDocEntity(ctxt->myDoc, name) : nullptr;
}

// The options of the parser: no network, entities read as their text.
int XmlOptions(bool recover) { return XML_PARSE_NONET | XML_PARSE_NOENT | (recover ? XML_PARSE_RECOVER : 0); }

}  // namespace

void InitXmlHandler(xmlSAXHandler& handler, startElementNsSAX2Func start, endElementNsSAX2Func end,
                    charactersSAXFunc text) {
    sax::InitHandler(handler, start, end, text, Fault);
    handler.comment = Other;
    handler.processingInstruction = Instruction;
    handler.internalSubset = InternalSubset;
    handler.entityDecl = EntityDeclared;
    handler.getEntity = EntityOf;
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
    xmlCtxtUseOptions(x.ctxt, XmlOptions(recover));
    return true;
}

void RunXml(XmlStream& x, Input& in) {
    Collector& c = *x.c;
    QuietLibxml quiet(x);
    Decoder decoder;
    SourcePlace declared{1, 1};
    std::string encoding = InputEncoding(in.head, declared);
    if (!encoding.empty()) {
        if (!decoder.Open(encoding))
            c.Fail(declared, "the encoding " + Quoted(encoding) + " that the XML declaration names is not one this system converts");
        // The parser reads the conversion, UTF-8, whatever the declaration
        // says (only then: the option slows its reading of UTF-8).
        xmlCtxtUseOptions(x.ctxt, XmlOptions(x.recover) | XML_PARSE_IGNORE_ENC);
    }
    auto feed = [&](const char* data, size_t size) {
        if (c.Failed() || x.ctxt->disableSAX || size == 0) return;
        xmlParseChunk(x.ctxt, data, static_cast<int>(size), 0);
        StoppedAt(x);
    };
    struct stat st;
    bool file = in.fd >= 0 && sys::calls.fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!c.Failed()) {
        // Recovering from a file, its reading, conversion and mending run
        // beside the parser; otherwise one after the other.
        XmlSource source(in, decoder, x.recover);
        if (x.recover && file) {
            Pipe pipe;
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &old);  // signals stay the main thread's
            std::thread producer([&] {
                XmlChunk chunk;
                do {
                    chunk = XmlChunk();
                    source.Next(chunk);
                } while (pipe.Put(std::move(chunk)));
            });
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            XmlChunk chunk;
            while (true) {
                pipe.Take(chunk);
                if (Consume(x, chunk, feed)) break;
            }
            pipe.Stop();
            producer.join();
        } else {
            XmlChunk chunk;
            do {
                source.Next(chunk);
            } while (!Consume(x, chunk, feed));
        }
    }
    if (!c.Failed() && !StoppedAt(x)) {
        x.ending = true;
        xmlParseChunk(x.ctxt, nullptr, 0, 1);
        StoppedAt(x);
    }
    if (x.markers.Holding()) FlushHeld(x);
    c.EndVerse();
    if (!c.Failed()) {
        // Mended faults the parser did not reach (at the end).
        XmlMend mend;
        while (x.map.Left(mend)) ReadPast(x, mend.at, mend.what);
    }
    if (!c.Failed() && x.faults > 0) {
        for (const std::string& n : x.named) c.Note(n);
        std::string line = std::to_string(x.faults) + (x.faults == 1 ? " fault" : " faults") +
                           " of the XML read past (--recover)";
        if (x.faultsInVerses > 0) {
            line += ", " + std::to_string(x.faultsInVerses) + " in verses";
            if (x.faultsInVerses > 10) line += " (the first ten named, " + std::to_string(x.faultsInVerses - 10) + " more)";
        }
        if (!x.firstOutside.empty()) line += "; the first outside a verse: " + x.firstOutside;
        c.Note(line);
    }
    if (!c.Failed()) x.markers.Note(c);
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
