// TEI entries, from one TEI file or from a mod2imp export, read as a stream
// with libxml2's push parser (SAX2). An export is fed to the parser as one
// document: its "$$$KEY" lines become <kjvtopics-key> elements on the same
// lines, so that the parser's lines are the file's.

#include <libxml/parser.h>

#include <cstring>

#include "fail.h"
#include "sax.h"
#include "sources.h"
#include "syscalls.h"

namespace topics {

namespace {

// The feed writes this element into the stream and ReadTeiStream looks its name up for the
// callbacks, so both must take it from here.
constexpr char kKeyElement[] = "kjvtopics-key";

// The state the parser's callbacks share, handed to them as user data. A non-empty `error` also
// serves as the stop flag: Start, End and Fault return at once when it is set, so the first error
// is the one reported.
struct TeiReader {
    Gathering* g = nullptr;
    std::string name;
    bool imp = false;
    xmlParserCtxtPtr ctxt = nullptr;
    // These names come from the parser's own dictionary, which also holds the element names it
    // passes to the callbacks. That is why Start and End can compare pointers instead of text; a
    // name from elsewhere would not match.
    const xmlChar* entryName = nullptr;
    const xmlChar* refName = nullptr;
    const xmlChar* keyName = nullptr;
    const xmlChar* nName = nullptr;
    const xmlChar* osisRefName = nullptr;
    const xmlChar* targetName = nullptr;
    // Index in the gathering of the entry being read, or -1 outside an entry, where a <ref> is
    // ignored.
    long topic = -1;
    bool inKey = false;
    std::string key;
    std::string error;
    long entries = 0;
    std::vector<Span> spans;
};

TeiReader& Reader(void* data) { return *static_cast<TeiReader*>(data); }

// An attribute's value. Without entity substitution (never asked for: it
// would load external entities) the parser hands over an ampersand as
// "&#38;"; it is one character of the value.
std::string Value(int count, const xmlChar** attrs, const xmlChar* name) {
    std::string value(sax::Attribute(count, attrs, name));
    // Stepping past the "&" just written keeps a value from being decoded twice: "&#38;#38;"
    // becomes "&#38;", not "&".
    for (size_t at = 0; (at = value.find("&#38;", at)) != std::string::npos; ++at) value.replace(at, 5, "&");
    return value;
}

// Keeps the first error, with the line the parser has reached, and stops the parser.
void Fail(TeiReader& r, const std::string& what) {
    if (!r.error.empty()) return;
    r.error = r.name + ":" + std::to_string(xmlSAX2GetLineNumber(r.ctxt)) + ": " + what;
    xmlStopParser(r.ctxt);
}

void Start(void* data, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**, int count, int,
           const xmlChar** attrs) {
    TeiReader& r = Reader(data);
    if (!r.error.empty()) return;
    // An osisRef wins over a target: the target is looked at when osisRef is missing or empty.
    if (local == r.refName) {
        if (r.topic < 0) return;
        std::string osis = Value(count, attrs, r.osisRefName);
        if (!osis.empty()) {
            r.spans.clear();
            if (!ParseOsisRef(osis, r.spans, r.g->outside)) {
                Fail(r, "osisRef=\"" + osis + "\" is no reference");
                return;
            }
            for (const Span& s : r.spans) r.g->Add(static_cast<size_t>(r.topic), s);
            return;
        }
        std::string target = Value(count, attrs, r.targetName);
        if (!target.empty()) {
            // The part up to the first colon names the work and is dropped: "Nave:AARON" refers to
            // AARON. A target without a colon is taken whole.
            size_t colon = target.find(':');
            r.g->See(static_cast<size_t>(r.topic), colon == std::string::npos ? target : target.substr(colon + 1));
        }
    } else if (local == r.keyName && r.imp) {
        r.inKey = true;
        r.key.clear();
    } else if (local == r.entryName && !r.imp) {
        std::string name = CollapsedName(Value(count, attrs, r.nName));
        if (name.empty()) {
            Fail(r, "an <entryFree> without a name (its n attribute)");
            return;
        }
        r.topic = static_cast<long>(r.g->Topic(name));
        ++r.entries;
    }
}

// In a TEI file the end of an entry closes the topic, so references between entries belong to
// none. In an export the topic lasts until the next key has been read.
void End(void* data, const xmlChar* local, const xmlChar*, const xmlChar*) {
    TeiReader& r = Reader(data);
    if (!r.error.empty()) return;
    if (local == r.entryName && !r.imp) {
        r.topic = -1;
    } else if (local == r.keyName && r.inKey) {
        r.inKey = false;
        // The name is taken at the end of the element because the parser may deliver its text in
        // several pieces, for instance around an escaped "&".
        std::string name = CollapsedName(r.key);
        if (name.empty()) {
            Fail(r, "a $$$ line without a key");
            return;
        }
        r.topic = static_cast<long>(r.g->Topic(name));
        ++r.entries;
    }
}

void Text(void* data, const xmlChar* text, int length) {
    TeiReader& r = Reader(data);
    if (r.inKey) r.key.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

void Fault(void* data, xmlErrorPtr error) {
    // Warnings pass; anything from XML_ERR_ERROR up ends the read, even an error the parser could
    // recover from.
    if (!error || error->level < XML_ERR_ERROR) return;
    TeiReader& r = Reader(data);
    if (!r.error.empty()) return;
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // A message may run over several lines; its first is kept.
    message = message.substr(0, message.find('\n'));
    r.error = r.name + ":" + std::to_string(error->line) + ": " + message;
    if (r.ctxt) xmlStopParser(r.ctxt);
}

// The export's lines as XML: a "$$$KEY" line as the key's element (its
// characters escaped), any other line as it is.
class ImpFeed {
public:
    // The bytes may be cut anywhere, so the state of the current line is carried between calls.
    // "$$" at the end of one piece and "$AARON" at the start of the next still make a key.
    void Put(std::string_view bytes, std::string& out) {
        while (!bytes.empty()) {
            if (atLineStart_) {
                // A line's first bytes decide: "$$$" opens a key.
                size_t want = 3 - std::min<size_t>(3, pending_.size());
                pending_.append(bytes.substr(0, std::min(want, bytes.size())));
                bytes.remove_prefix(std::min(want, bytes.size()));
                // Fewer than three bytes and no line end decide nothing yet; they wait in pending_
                // for the next call or for Finish.
                if (pending_.size() < 3 && pending_.find('\n') == std::string::npos) return;
                atLineStart_ = false;
                inKey_ = pending_ == "$$$";
                if (inKey_) {
                    out += "<";
                    out += kKeyElement;
                    out += ">";
                    pending_.clear();
                } else {
                    // pending_ must be empty before the call below, which fills it again. With
                    // "\n<e" pending, the line end goes out and "<e" starts the next line. At most
                    // two bytes go round, so the recursion ends.
                    std::string p = std::move(pending_);
                    pending_.clear();
                    size_t nl = p.find('\n');
                    if (nl != std::string::npos) {
                        // A short line: its line end and what follows go round again.
                        out.append(p, 0, nl + 1);
                        atLineStart_ = true;
                        std::string rest = p.substr(nl + 1);
                        Put(rest, out);
                        continue;
                    }
                    out += p;
                }
            }
            size_t nl = bytes.find('\n');
            std::string_view line = bytes.substr(0, nl);
            // A key is plain text and has to be escaped to stay well-formed; dropping the CR keeps
            // a CRLF line end out of the name. Other lines are markup already.
            if (inKey_) {
                for (char c : line) {
                    if (c == '&') out += "&amp;";
                    else if (c == '<') out += "&lt;";
                    else if (c == '>') out += "&gt;";
                    else if (c != '\r') out += c;
                }
            } else {
                out.append(line);
            }
            if (nl == std::string_view::npos) return;
            if (inKey_) {
                out += "</";
                out += kKeyElement;
                out += ">";
            }
            // The line end follows the closing tag and is written once per input line, which keeps
            // the parser's line numbers equal to the file's.
            out += '\n';
            inKey_ = false;
            atLineStart_ = true;
            bytes.remove_prefix(nl + 1);
        }
    }
    // Completes a last line that has no LF: one or two waiting bytes are written out, and an open
    // key gets its closing tag.
    void Finish(std::string& out) {
        if (atLineStart_ && !pending_.empty()) out += pending_;
        pending_.clear();
        if (inKey_) {
            out += "</";
            out += kKeyElement;
            out += ">";
            inKey_ = false;
        }
    }

private:
    bool atLineStart_ = true;
    bool inKey_ = false;
    std::string pending_;
};

}  // namespace

// Returns "" or the first error. Topics and references added before an error stay in `g`.
std::string ReadTeiStream(SourceInput& in, bool imp, Gathering& g) {
    TeiReader r;
    r.g = &g;
    r.name = in.name;
    r.imp = imp;
    xmlSAXHandler handler;
    sax::InitHandler(handler, Start, End, Text, Fault);
    r.ctxt = xmlCreatePushParserCtxt(&handler, &r, nullptr, 0, in.name.c_str());
    if (!r.ctxt) return in.name + ": cannot start the XML parser";
    xmlCtxtUseOptions(r.ctxt, XML_PARSE_NONET);
    auto dict = [&](const char* name) { return sax::DictName(r.ctxt, name); };
    r.entryName = dict("entryFree");
    r.refName = dict("ref");
    r.keyName = dict(kKeyElement);
    r.nName = dict("n");
    r.osisRefName = dict("osisRef");
    r.targetName = dict("target");

    ImpFeed feed;
    std::string chunk;
    // After an error nothing more is parsed. The last call, even with no bytes, tells the parser
    // that the document ends, which brings out elements left open.
    auto parse = [&](std::string_view bytes, bool last) {
        if (!r.error.empty()) return;
        xmlParseChunk(r.ctxt, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0);
    };
    auto give = [&](std::string_view bytes) {
        if (!imp) {
            parse(bytes, false);
            return;
        }
        chunk.clear();
        feed.Put(bytes, chunk);
        parse(chunk, false);
    };
    if (imp) parse("<kjvtopics-export>", false);
    give(in.head);
    if (in.fd >= 0) {
        std::string buffer(1 << 16, '\0');
        while (r.error.empty()) {
            ssize_t n = sys::ReadRetrying(in.fd, buffer.data(), buffer.size());
            if (n < 0) {
                // Set directly, without Fail, since a read error has no line in the source. The
                // closing parse below is then skipped.
                r.error = "cannot read " + in.name + ": " + fail::HostText(errno);
                break;
            }
            if (n == 0) break;
            give(std::string_view(buffer.data(), static_cast<size_t>(n)));
        }
    }
    if (imp) {
        chunk.clear();
        // An unfinished key must be closed before the root element is.
        feed.Finish(chunk);
        chunk += "</kjvtopics-export>";
        parse(chunk, true);
    } else {
        parse(std::string_view(), true);
    }
    // Freeing the context does not free its document, so that goes first. Errors in reading or
    // parsing come through here too.
    if (r.ctxt->myDoc) xmlFreeDoc(r.ctxt->myDoc);
    r.ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(r.ctxt);
    if (!r.error.empty()) return r.error;
    // Well-formed input without an entry is an error, not an empty topic list.
    if (r.entries == 0)
        return in.name + (imp ? ": no entry ($$$KEY line) in the export" : ": no entry (<entryFree n=...>) in the TEI");
    return std::string();
}

}  // namespace topics
