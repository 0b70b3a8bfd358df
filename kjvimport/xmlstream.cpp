#include "xmlstream.h"

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <strings.h>
#include <unistd.h>

#include <iconv.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "catalog.h"
#include "syscalls.h"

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

// The parser's place (line, column of its text) as the input's.
SourcePlace Unmended(const XmlStream& x, SourcePlace p) {
    long shift = x.passedLine == p.line ? x.passedShift : 0;
    for (const XmlEdit& e : x.edits) {
        if (e.line > p.line || (e.line == p.line && e.column > p.column)) break;
        if (e.line == p.line) shift = e.shift;
    }
    p.column -= shift;
    return p;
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
    where = Unmended(x, where);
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
    if (where.line <= 0) where = Unmended(x, SourcePlace{xmlSAX2GetLineNumber(x.ctxt), xmlSAX2GetColumnNumber(x.ctxt)});
    x.c->Fail(where, "malformed XML: " + (x.lastFault.empty() ? std::string("the parser stopped") : x.lastFault) +
                         (x.recover ? " (recovery cannot read past this)" : ""));
    return true;
}

bool NameChar(char ch) {
    return !(ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '/' || ch == '>' || ch == '<');
}

// Characters of UTF-8 in [from, to) (a byte that is no continuation byte
// starts one).
long CharsIn(const char* from, const char* to) {
    long n = 0;
    for (; from < to; ++from) n += (static_cast<unsigned char>(*from) & 0xC0) != 0x80;
    return n;
}

// ---- the input's encoding -------------------------------------------------------

bool SameAsciiName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The encoding the input is in, from its first bytes: "" for UTF-8 (a
// byte-order mark of UTF-8, no declaration or one of UTF-8), else the name
// to convert from; `at` the place of the declared name.
std::string InputEncoding(std::string_view head, SourcePlace& at) {
    auto starts = [&](std::string_view p) { return head.substr(0, p.size()) == p; };
    if (starts("\xEF\xBB\xBF")) return "";
    if (starts(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
    if (starts(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
    if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) return "UTF-16LE";
    if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) return "UTF-16BE";
    if (!starts("<?xml")) return "";
    size_t end = head.find("?>");
    std::string_view decl = head.substr(0, end);
    size_t e = decl.find("encoding");
    if (e == std::string_view::npos) return "";
    size_t i = e + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return "";
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return "";
    size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return "";
    std::string_view name = decl.substr(i + 1, close - i - 1);
    // Not an encoding's name (EncName): the parser says what is wrong.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || name.size() > 64) return "";
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_' && ch != '-') return "";
    at = SourcePlace{1, 1};
    for (size_t k = 0; k < i + 1; ++k) {
        if (decl[k] == '\n') ++at.line, at.column = 1;
        else ++at.column;
    }
    if (SameAsciiName(name, "UTF-8") || SameAsciiName(name, "UTF8")) return "";
    // A file that says UTF-16 or UCS-2 but whose bytes are 8-bit (no mark,
    // no zero bytes) is read as UTF-8, as libxml2 reads it.
    for (const char* wide : {"UTF-16", "UTF16", "UCS-2", "UCS2", "UTF-32", "UCS-4", "ISO-10646-UCS-2"})
        if (SameAsciiName(name, wide)) return "UTF-8";
    return std::string(name);
}

// The input converted to UTF-8 (iconv), its place counted for a fault.
struct Decoder {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string name;
    std::string pending;  // bytes of a character that the next read ends
    long line = 1, column = 1;  // the place of the next character written

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    bool Active() const { return cd != reinterpret_cast<iconv_t>(-1); }

    void Count(const char* from, const char* to) {
        const char* nl = nullptr;
        for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(to - p)))); ++p) {
            ++line;
            nl = p;
        }
        if (nl != nullptr) column = 1 + CharsIn(nl + 1, to);
        else column += CharsIn(from, to);
    }

    // `raw` converted and appended to `out`; false after a byte that does
    // not fit (`error` says what, at `at`).
    bool Convert(std::string_view raw, bool last, bool recover, std::string& out, std::string& error, SourcePlace& at) {
        std::string in = pending + std::string(raw);
        pending.clear();
        char* src = in.data();
        size_t left = in.size();
        while (left > 0) {
            size_t used = out.size();
            out.resize(used + left * 4 + 16);
            char* dst = out.data() + used;
            size_t room = out.size() - used;
            size_t r = iconv(cd, &src, &left, &dst, &room);
            int code = r == static_cast<size_t>(-1) ? errno : 0;
            out.resize(static_cast<size_t>(dst - out.data()));
            Count(out.data() + used, out.data() + out.size());
            if (code == E2BIG) continue;
            if (code == EINVAL && !last) {
                pending.assign(src, left);
                return true;
            }
            at = SourcePlace{line, column};
            if (code == EILSEQ || code == EINVAL) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(*src));
                std::string what = code == EINVAL ? "the input ends inside a character of " + name
                                                  : std::string("the byte ") + hex + " does not fit the encoding " + name;
                error = what + " that the file declares" +
                        (recover ? " (recovery cannot read past a byte of another encoding)" : "");
                return false;
            }
            if (code != 0) {
                error = "cannot convert the input from " + name + ": " + std::strerror(code);
                return false;
            }
        }
        return true;
    }
};

// ---- mending the nesting ------------------------------------------------------

// Bytes that end a tag's name, and those a tag's scan stops at.
constexpr std::array<bool, 256> ByteSet(std::string_view bytes) {
    std::array<bool, 256> set{};
    for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}
constexpr std::array<bool, 256> kEndsName = ByteSet(std::string_view(" \t\r\n/><\0", 9));
constexpr std::array<bool, 256> kInTag = ByteSet(std::string_view("<>\"'\0", 5));
constexpr std::array<bool, 256> kInDoubleQuotes = ByteSet(std::string_view("\"<\0", 3));
constexpr std::array<bool, 256> kInSingleQuotes = ByteSet(std::string_view("'<\0", 3));

// The bytes the parser reads, with the nesting of elements mended: tags are
// told apart as the parser tells them (comments, CDATA, processing
// instructions and declarations passed over; a '<' ends a start tag that
// has no '>'), the open elements kept on a stack of names.
class Mender {
public:
    Mender() = default;

    // The text in `work` that can be decided fed to the parser (`feed`) and
    // taken off `work`; the start of a construct that the text so far does
    // not end stays, unless `last`. The changes made go to `edits`, the
    // faults mended to `mends`.
    template <typename Feed>
    void Mend(std::string& work, bool last, Feed feed, std::vector<XmlEdit>& edits, std::vector<XmlMend>& mends) {
        edits_ = &edits;
        mends_ = &mends;
        const char* base = work.data();
        size_t n = work.size(), i = 0, hold = n;
        fed_ = 0;
        counted_ = 0;
        while (i < n) {
            const void* lt = std::memchr(base + i, '<', n - i);
            if (lt == nullptr) break;
            size_t t = static_cast<size_t>(static_cast<const char*>(lt) - base);
            size_t next = Construct(work, t, last, feed);
            if (next == std::string::npos) {
                hold = t;
                break;
            }
            i = next;
        }
        if (fed_ < hold) feed(base + fed_, hold - fed_);
        Count(work, hold);
        work.erase(0, hold);
    }

private:
    // The construct at `t` ('<') read: the offset after it, npos when the
    // text so far does not end it.
    template <typename Feed>
    size_t Construct(std::string& work, size_t t, bool last, Feed& feed) {
        const char* s = work.data();
        size_t n = work.size();
        auto until = [&](std::string_view end, size_t from) -> size_t {
            size_t e = std::string_view(s, n).find(end, from);
            if (e == std::string_view::npos) return last ? n : std::string::npos;
            return e + end.size();
        };
        if (t + 1 >= n) return last ? n : std::string::npos;
        char k = s[t + 1];
        if (k == '?') return until("?>", t + 2);
        if (k == '!') {
            if (n - t < 9 && !last) return std::string::npos;
            std::string_view rest(s + t, n - t);
            if (rest.substr(0, 4) == "<!--") return until("-->", t + 4);
            if (rest.substr(0, 9) == "<![CDATA[") return until("]]>", t + 9);
            // A declaration (the doctype), its internal subset in brackets.
            int depth = 0;
            char quote = 0;
            for (size_t j = t + 2; j < n; ++j) {
                char c = s[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    if (depth > 0) --depth;
                } else if (c == '>' && depth == 0) {
                    return j + 1;
                }
            }
            return last ? n : std::string::npos;
        }
        if (k == '/') {
            size_t e = t + 2;
            while (!kEndsName[static_cast<unsigned char>(s[e])]) ++e;
            size_t j = e;
            while (j < n && s[j] != '>' && s[j] != '<') ++j;
            if (j >= n) return last ? n : std::string::npos;
            if (s[j] == '<' || e == t + 2) return j;  // malformed: the parser says so
            std::string_view name(s + t + 2, e - t - 2);
            size_t top = starts_.size();
            if (top > 0 && names_.size() - starts_[top - 1] == name.size() &&
                std::memcmp(names_.data() + starts_[top - 1], name.data(), name.size()) == 0) {
                PopTo(top - 1);  // the innermost open element: the usual case
                return j + 1;
            }
            EndTag(work, t, j + 1, name, feed);
            return j + 1;
        }
        if (!NameStart(k)) return t + 1;
        // The scans stop at the string's terminating zero, which every
        // table below holds: no bound to test on each byte.
        size_t e = t + 1;
        while (!kEndsName[static_cast<unsigned char>(s[e])]) ++e;
        if (e >= n) return last ? n : std::string::npos;
        for (size_t j = e;;) {
            while (!kInTag[static_cast<unsigned char>(s[j])]) ++j;
            if (j >= n) break;
            char c = s[j];
            if (c == '\0') {  // no XML: the parser says so
                ++j;
                continue;
            }
            if (c == '<') {
                Push(std::string_view(s + t + 1, e - t - 1));
                return j;
            }
            if (c == '>') {
                if (s[j - 1] != '/') Push(std::string_view(s + t + 1, e - t - 1));
                return j + 1;
            }
            // A quoted value, to its closing quote (a '<' ends the tag).
            const std::array<bool, 256>& value = c == '"' ? kInDoubleQuotes : kInSingleQuotes;
            for (++j; !value[static_cast<unsigned char>(s[j])] || (s[j] == '\0' && j < n); ++j) {
            }
            if (j >= n) break;
            if (s[j] == '<') {
                Push(std::string_view(s + t + 1, e - t - 1));
                return j;
            }
            ++j;
        }
        return last ? n : std::string::npos;
    }

    static bool NameStart(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == ':' || u >= 0x80;
    }

    void Push(std::string_view name) {
        starts_.push_back(static_cast<uint32_t>(names_.size()));
        names_.append(name);
    }
    std::string_view NameAt(size_t k) const {
        size_t end = k + 1 < starts_.size() ? starts_[k + 1] : names_.size();
        return std::string_view(names_).substr(starts_[k], end - starts_[k]);
    }
    void PopTo(size_t k) {
        names_.resize(starts_[k]);
        starts_.resize(k);
    }

    // The end tag [t, end) of `name`.
    template <typename Feed>
    void EndTag(std::string& work, size_t t, size_t end, std::string_view name, Feed& feed) {
        size_t top = starts_.size();
        if (top > 0 && NameAt(top - 1) == name) {
            PopTo(top - 1);
            return;
        }
        size_t k = top;
        while (k > 0 && NameAt(k - 1) != name) --k;
        const char* s = work.data();
        Count(work, t);
        SourcePlace at{line_, column_};
        long filtered = column_ + (shiftLine_ == line_ ? shift_ : 0);
        std::string insert;
        std::string what;
        if (k > 0) {
            // It closes an element further up: the ones left open inside
            // it are closed before it.
            std::string open;
            for (size_t j = top; j > k; --j) {
                insert += "</" + std::string(NameAt(j - 1)) + ">";
                open = (open.empty() ? "" : open + ", ") + "<" + std::string(NameAt(j - 1)) + ">";
            }
            what = open + " not closed before </" + std::string(name) + ">: closed there";
            PopTo(k - 1);
            if (fed_ < t) feed(s + fed_, t - fed_);
            feed(insert.data(), insert.size());
            fed_ = t;
            shiftLine_ = line_;
            shift_ = filtered + static_cast<long>(insert.size()) - column_;
        } else {
            what = "the end tag </" + std::string(name) + "> closes no open element: ignored";
            // Taken out; its line ends (if any) kept in a comment.
            long lines = static_cast<long>(std::count(s + t, s + end, '\n'));
            if (lines > 0) insert = "<!--" + std::string(static_cast<size_t>(lines), '\n') + "-->";
            if (fed_ < t) feed(s + fed_, t - fed_);
            if (!insert.empty()) feed(insert.data(), insert.size());
            fed_ = end;
            Count(work, end);
            long after = lines > 0 ? 4 : filtered;
            shiftLine_ = line_;
            shift_ = after - column_;
        }
        edits_->push_back(XmlEdit{line_, column_ + shift_, shift_});
        mends_->push_back(XmlMend{at.line, filtered, at, what});
    }

    // The input's place counted up to offset `to` of `work`.
    void Count(const std::string& work, size_t to) {
        if (to <= counted_) return;
        const char* from = work.data() + counted_;
        const char* end = work.data() + to;
        const char* nl = nullptr;
        for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p) {
            ++line_;
            nl = p;
        }
        if (nl != nullptr) column_ = 1 + CharsIn(nl + 1, end);
        else column_ += CharsIn(from, end);
        counted_ = to;
    }

    std::vector<XmlEdit>* edits_ = nullptr;  // where the edits and faults of Mend go
    std::vector<XmlMend>* mends_ = nullptr;
    std::string names_;            // the open elements' names, one after another
    std::vector<uint32_t> starts_; // where each starts in names_
    size_t fed_ = 0;               // the text of `work` fed so far
    size_t counted_ = 0;           // ... and counted
    long line_ = 1, column_ = 1;   // the input's place at counted_
    long shiftLine_ = 0, shift_ = 0;  // the shift of the last edit, on its line
};

// ---- the input as the parser reads it ----------------------------------------

// A piece of the parser's text, with the edits and faults of its mending;
// `error` (at `errorAt`) ends the input after it, as `end` does.
struct XmlChunk {
    std::string bytes;
    std::vector<XmlEdit> edits;
    std::vector<XmlMend> mends;
    std::string error;
    SourcePlace errorAt;
    bool end = false;
};

// The input read, converted to UTF-8 and, recovering, mended, a chunk at a
// time.
class XmlSource {
public:
    XmlSource(Input& in, Decoder& decoder, bool recover)
        : in_(in), decoder_(decoder), recover_(recover), raw_(std::move(in.head)), last_(in.fd < 0) {}

    // The next chunk into `chunk` (whose buffer is reused).
    void Next(XmlChunk& chunk) {
        spare_.swap(chunk.bytes);
        chunk.bytes.clear();
        chunk.edits.clear();
        chunk.mends.clear();
        chunk.error.clear();
        chunk.end = false;
        while (true) {
            bool ok = true;
            if (decoder_.Active()) {
                ok = decoder_.Convert(raw_, last_, recover_, work_, chunk.error, chunk.errorAt);
            } else if (work_.empty()) {
                work_.swap(raw_);
            } else {
                work_.append(raw_);
            }
            raw_.clear();
            bool end = last_ || !ok;
            if (recover_) {
                mender_.Mend(work_, end, [&](const char* p, size_t n) { chunk.bytes.append(p, n); }, chunk.edits,
                             chunk.mends);
            } else {
                chunk.bytes.swap(work_);
                work_.clear();
            }
            if (raw_.capacity() < (1 << 16)) {
                // The chunk took the buffer: the one it had is reused.
                raw_.swap(spare_);
                raw_.clear();
            }
            if (end) {
                chunk.end = true;
                return;
            }
            raw_.resize(1 << 16);
            ssize_t n = sys::ReadRetrying(in_.fd, raw_.data(), raw_.size());
            if (n < 0) {
                chunk.error = std::string("cannot read: ") + std::strerror(errno);
                chunk.end = true;
                return;
            } else {
                raw_.resize(static_cast<size_t>(n));
                if (n == 0) last_ = true;
            }
            if (!chunk.bytes.empty()) return;
        }
    }

private:
    Input& in_;
    Decoder& decoder_;
    bool recover_;
    Mender mender_;
    std::string raw_;   // bytes as read
    std::string work_;  // text (UTF-8) not yet in a chunk
    std::string spare_;
    bool last_;
};

// Chunks handed from the thread that reads to the parser's, a few at a time.
class Pipe {
public:
    // False when the parser wants no more (or the chunk was the last).
    bool Put(XmlChunk&& chunk) {
        std::unique_lock<std::mutex> lock(m_);
        room_.wait(lock, [&] { return stop_ || chunks_.size() < 4; });
        if (stop_) return false;
        bool end = chunk.end;
        chunks_.push_back(std::move(chunk));
        ready_.notify_one();
        return !end;
    }
    void Take(XmlChunk& chunk) {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return !chunks_.empty(); });
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        room_.notify_one();
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        room_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable room_, ready_;
    std::deque<XmlChunk> chunks_;
    bool stop_ = false;
};

// A chunk given to the parser; true when the input ends here (or the import
// failed).
template <typename Feed>
bool Consume(XmlStream& x, XmlChunk& chunk, Feed& feed) {
    x.edits.insert(x.edits.end(), chunk.edits.begin(), chunk.edits.end());
    for (XmlMend& m : chunk.mends) x.mends.push_back(std::move(m));
    feed(chunk.bytes.data(), chunk.bytes.size());
    if (x.c->Failed() || x.ctxt->disableSAX) return true;
    if (!chunk.error.empty()) {
        x.c->Fail(chunk.errorAt, chunk.error);
        return true;
    }
    return chunk.end;
}

// A USFM marker left in the text: "\\" and an optional "+", letters and
// digits, and "*" or one blank after it. `at` is at the backslash; its
// length, 0 when there is none; npos when the text ends before it does.
size_t MarkerAt(std::string_view text, size_t at) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '+') ++i;
    size_t name = i;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return std::string_view::npos;
    if (i == name || !std::isalpha(static_cast<unsigned char>(text[name]))) return 0;
    if (text[i] == '*' || text[i] == ' ') ++i;
    return i - at;
}

void CountMarker(XmlStream& x) {
    ++x.markers;
    std::string verse = VerseLabel(x);
    if (verse.empty() || verse == x.lastMarkerVerse) return;
    x.lastMarkerVerse = verse;
    if (x.markerVerses.size() < 11) x.markerVerses.push_back(verse);
}

}  // namespace

void Unmend(XmlStream& x) {
    SourcePlace p = x.at;
    while (!x.mends.empty() && (x.mends.front().line < p.line ||
                                (x.mends.front().line == p.line && x.mends.front().column <= p.column))) {
        ReadPast(x, x.mends.front().at, x.mends.front().what);
        x.mends.pop_front();
    }
    // The edits passed go (the parser goes on forwards), however many one
    // line holds.
    while (!x.edits.empty() && (x.edits.front().line < p.line ||
                                (x.edits.front().line == p.line && x.edits.front().column <= p.column))) {
        x.passedLine = x.edits.front().line;
        x.passedShift = x.edits.front().shift;
        x.edits.pop_front();
    }
    if (x.passedLine != p.line) x.passedLine = x.passedShift = 0;  // a line without edits before p
    x.at = Unmended(x, p);
}

void XmlMarkedText(XmlStream& x, std::string_view text, SourcePlace where, bool upper) {
    std::string joined;
    if (!x.held.empty()) {
        joined = x.held + std::string(text);
        text = joined;
        where = x.heldAt;
        upper = x.heldUpper;
        x.held.clear();
    }
    std::string kept;
    size_t from = 0;
    SourcePlace keptAt = where;  // where `kept` starts in the source
    // The place of byte `at` of the text, counted on from the last one asked.
    size_t placed = 0;
    SourcePlace placedAt = where;
    auto placeOf = [&](size_t at) {
        while (placed < at) {
            if (text[placed++] == '\n') {
                ++placedAt.line;
                placedAt.column = 1;
                continue;
            }
            while (placed < at && (static_cast<unsigned char>(text[placed]) & 0xC0) == 0x80) ++placed;
            ++placedAt.column;
        }
        return placedAt;
    };
    for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 1)) {
        size_t n = MarkerAt(text, i);
        if (n == std::string_view::npos) {
            // The rest may be the start of a marker: held for the next piece.
            kept.append(text.substr(from, i - from));
            x.held = std::string(text.substr(i));
            x.heldAt = where;
            x.heldUpper = upper;
            from = text.size();
            break;
        }
        if (n == 0) continue;
        kept.append(text.substr(from, i - from));
        CountMarker(x);
        if (text[i + n - 1] != '*') {
            // An opening marker stood for the blank after it: the words
            // either side stay apart.
            if (!kept.empty()) x.c->Text(kept, keptAt, upper);
            kept.clear();
            x.c->Break();
            keptAt = placeOf(i + n);
        }
        from = i + n;
        i = from - 1;
    }
    if (from < text.size()) kept.append(text.substr(from));
    if (!kept.empty()) x.c->Text(kept, keptAt, upper);
}

void FlushHeld(XmlStream& x) {
    std::string held = std::move(x.held);
    x.held.clear();
    if (!x.c->InVerse() || x.c->Failed()) return;
    // The text ended: a backslash and a name is a whole marker.
    size_t i = 1;
    if (i < held.size() && held[i] == '+') ++i;
    if (i < held.size() && std::isalpha(static_cast<unsigned char>(held[i]))) {
        CountMarker(x);
        return;
    }
    x.c->Text(held, x.heldAt, x.heldUpper);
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

void InitXmlHandler(xmlSAXHandler& sax, startElementNsSAX2Func start, endElementNsSAX2Func end,
                    charactersSAXFunc text) {
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = start;
    sax.endElementNs = end;
    sax.characters = text;
    sax.cdataBlock = text;
    sax.comment = Other;
    sax.processingInstruction = Instruction;
    sax.serror = Fault;
    sax.internalSubset = InternalSubset;
    sax.entityDecl = EntityDeclared;
    sax.getEntity = EntityOf;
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
        decoder.name = encoding;
        decoder.cd = iconv_open("UTF-8", encoding.c_str());
        if (!decoder.Active())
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
    if (!x.held.empty()) FlushHeld(x);
    c.EndVerse();
    if (!c.Failed()) {
        // Mended faults the parser did not reach (at the end).
        while (!x.mends.empty()) {
            ReadPast(x, x.mends.front().at, x.mends.front().what);
            x.mends.pop_front();
        }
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
    if (!c.Failed() && x.markers > 0) {
        std::string verses;
        for (size_t k = 0; k < x.markerVerses.size() && k < 10; ++k) verses += (k ? ", " : "") + x.markerVerses[k];
        if (x.markerVerses.size() > 10) verses += ", ...";
        c.Note(c.Where(SourcePlace{}) + std::to_string(x.markers) +
               (x.markers == 1 ? " leftover of a USFM marker (such as \\nd) dropped from the text"
                               : " leftovers of USFM markers (such as \\nd) dropped from the text") +
               (verses.empty() ? "" : " of " + verses));
    }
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
