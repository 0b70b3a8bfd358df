/*
 * Reads one source of any supported kind into a Gathering. ReadSource sends a folder straight to
 * ReadModule; anything else is opened by Open, whose first block in in.head lets SniffSource find
 * the kind when none was given. Exports and TEI then stream through ReadTeiStream, while CSV and
 * topic lists are first completed in memory by ReadRest. Verses are added under the index g.Topic
 * returns, so a topic has to be registered before its references.
 */
#include "sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ascii.h"
#include "bookname.h"
#include "cp437.h"
#include "fail.h"
#include "module.h"
#include "reference.h"
#include "syscalls.h"

namespace topics {

namespace {

// Both the size of the first block, which is all SniffSource gets to see, and the step by which
// ReadRest enlarges the text.
constexpr size_t kHead = 1 << 16;

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii::Lower(std::string(text.substr(0, prefix.size()))) == prefix;
}

// The whole of an input (its head and the rest); "" or the error.
std::string ReadRest(SourceInput& in) {
    // Appends behind what Open already read, so the head is not lost. The buffer grows by a full
    // step before each read and is cut back to the bytes that came, also at the end and on an
    // error.
    if (in.fd < 0) return std::string();
    while (true) {
        size_t used = in.head.size();
        in.head.resize(used + kHead);
        ssize_t n = sys::ReadRetrying(in.fd, in.head.data() + used, kHead);
        if (n <= 0) {
            in.head.resize(used);
            if (n < 0) return "cannot read " + in.name + ": " + fail::HostText(errno);
            return std::string();
        }
        in.head.resize(used + static_cast<size_t>(n));
    }
}

// ---- CSV ----------------------------------------------------------------------

// The fields of one record at `at` (quoted fields may hold commas, quotes
// doubled and line ends); `at` moves past its line end; `line` counts lines.
std::vector<std::string> CsvRecord(std::string_view text, size_t& at, long& line) {
    // Starts with one empty field, so an empty line gives one empty field and "a,,b" gives three.
    // A quoted field that is not closed runs on to the end of the text.
    std::vector<std::string> fields(1);
    bool quoted = false;
    while (at < text.size()) {
        char c = text[at++];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one: "say ""amen""" becomes say "amen".
                // A single one ends the quoted part.
                if (at < text.size() && text[at] == '"') {
                    fields.back() += '"';
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                // A line end inside quotes belongs to the field but still counts, so that later
                // messages name the right line.
                if (c == '\n') ++line;
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            ++line;
            // A carriage return outside quotes is dropped, which makes CRLF files read like LF
            // files.
            break;
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

// A reference as a reader writes it, through the one reference parser.
std::string AddReaderReference(Gathering& g, size_t topic, const std::string& text) {
    // One text may hold several references, which are added one by one. Those before a faulty one
    // are already in `g` when the error returns, so the caller has to give up the run rather than
    // go on.
    for (const Reference& r : ParseReferences(text)) {
        if (!r.error.empty()) {
            // A book outside the 66 ("Tobit 1:1") is left out and counted.
            std::string name = r.text;
            while (!name.empty() && std::strchr("0123456789:.,;- ", name.back())) name.pop_back();
            // With the trailing digits and punctuation cut, "Tobit 1:1" leaves "Tobit". If that
            // matches no book the reference is only counted; if it does match, the fault lies in
            // the numbers and is reported.
            if (!name.empty() && MatchBook(name, BookReading::kSource).book == 0) {
                ++g.outside;
                continue;
            }
            return "\"" + r.text + "\": " + r.error;
        }
        if (r.from.chapter == kWrittenZero || r.from.verse == kWrittenZero || r.to.chapter == kWrittenZero ||
            r.to.verse == kWrittenZero) {
            // Recorded by its written text, because a place marked this way has no number to put
            // into a span.
            g.Lacks(topic, r.text);
            continue;
        }
        Span s;
        s.fromBook = r.from.book;
        s.fromChapter = r.from.chapter;
        s.fromVerse = r.from.verse;
        s.toBook = r.to.book;
        s.toChapter = r.to.chapter;
        s.toVerse = r.to.verse;
        g.Add(topic, s);
    }
    return std::string();
}

// ---- opening ------------------------------------------------------------------

std::string Open(const std::string& path, SourceInput& in) {
    // The name for messages, so that errors speak of "standard input" instead of "-".
    in.name = path == "-" ? "standard input" : path;
    in.fd = path == "-" ? STDIN_FILENO : sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in.fd < 0) {
        in.fd = -1;
        return "cannot open " + path + ": " + fail::HostText(errno);
    }
    in.head.resize(kHead);
    size_t got = 0;
    // A pipe may deliver less than asked for, so reading goes on until the block is full or the
    // input ends. On a read error the descriptor stays open for ReadSource to close.
    while (got < in.head.size()) {
        ssize_t n = sys::ReadRetrying(in.fd, in.head.data() + got, in.head.size() - got);
        if (n < 0) return "cannot read " + in.name + ": " + fail::HostText(errno);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    in.head.resize(got);
    return std::string();
}

void Close(SourceInput& in) {
    // Standard input is left open, as it was not opened here. Setting fd to -1 makes a second call
    // do nothing, which ReadSource relies on after handing a module over.
    if (in.fd > STDIN_FILENO) sys::calls.close(in.fd);
    in.fd = -1;
}

}  // namespace

bool IsSourceKind(std::string_view kind) {
    return kind == "imp" || kind == "tei" || kind == "csv" || kind == "topics" || kind == "module";
}

// Tests run from the clearest mark to the weakest, and an empty result means unknown. The zip
// signature is looked for before a byte order mark or blanks are skipped, as it has to be the very
// first bytes.
std::string SniffSource(std::string_view head) {
    if (head.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return "module";
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return std::string();
    head.remove_prefix(start);
    if (head.substr(0, 3) == "$$$") return "imp";
    if (head[0] == '<') return "tei";
    if (StartsWithNoCase(head, "index")) return "topics";
    std::string first = ascii::Lower(std::string(head.substr(0, head.find('\n'))));
    std::string fields = "," + first + ",";
    // Quotes and blanks become commas so that a column name stands between commas however it was
    // written: "Topic","Reference" turns into ,,topic,,,reference,, and both searches succeed.
    for (char& c : fields)
        if (c == '"' || c == ' ' || c == '\r' || c == '\t') c = ',';
    if (fields.find(",topic,") != std::string::npos && fields.find(",reference,") != std::string::npos) return "csv";
    // A topic list may begin with reference lines ("01 001 001").
    if (first.size() >= 8 && std::isdigit(static_cast<unsigned char>(first[0])) && first[2] == ' ' && first[6] == ' ')
        return "topics";
    return std::string();
}

std::string ReadCsvText(const std::string& name, std::string_view text, Gathering& g) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t at = 0;
    long line = 1;
    std::vector<std::string> header = CsvRecord(text, at, line);
    long topicColumn = -1, referenceColumn = -1;
    for (size_t k = 0; k < header.size(); ++k) {
        std::string field = ascii::Lower(Trimmed(header[k]));
        // The columns may stand in any order among others; if a name occurs twice, the first one
        // counts.
        if (field == "topic" && topicColumn < 0) topicColumn = static_cast<long>(k);
        if (field == "reference" && referenceColumn < 0) referenceColumn = static_cast<long>(k);
    }
    if (topicColumn < 0 || referenceColumn < 0)
        return name + ":1: a CSV of topics needs the header topic,reference";
    while (at < text.size()) {
        // Kept before the record is read, since a quoted line end moves `line` on and an error
        // should name the line the row starts on.
        long row = line;
        std::vector<std::string> fields = CsvRecord(text, at, line);
        if (fields.size() == 1 && Trimmed(fields[0]).empty()) continue;  // an empty line
        // With topic in column 0 and reference in column 2, a row needs at least three fields.
        if (fields.size() <= static_cast<size_t>(std::max(topicColumn, referenceColumn)))
            return name + ":" + std::to_string(row) + ": a row without its topic and reference";
        std::string topicName = CollapsedName(fields[static_cast<size_t>(topicColumn)]);
        if (topicName.empty()) return name + ":" + std::to_string(row) + ": a row without a topic";
        // Registered before the reference is looked at, so a row with an empty reference still
        // makes its topic known.
        size_t topic = g.Topic(topicName);
        std::string reference = Trimmed(fields[static_cast<size_t>(referenceColumn)]);
        if (reference.empty()) continue;
        std::vector<Span> spans;
        long outside = 0;
        // A text without blanks is tried as an OSIS reference first, such as John.3.16. If that
        // fails, its spans are dropped and the reader's parser gets the same text.
        if (reference.find(' ') == std::string::npos && ParseOsisRef(reference, spans, outside)) {
            g.outside += outside;
            for (const Span& s : spans) g.Add(topic, s);
            continue;
        }
        std::string error = AddReaderReference(g, topic, reference);
        if (!error.empty()) return name + ":" + std::to_string(row) + ": " + error;
    }
    return std::string();
}

bool IsTopicLine(std::string_view line) { return StartsWithNoCase(line, "index"); }

// Reads by column: book in 0 to 1, chapter in 3 to 5, verse from 7 on, with a blank or colon
// between. Blanks within a field are skipped, so " 1   3  16" gives 1, 3, 16. A short line gives 0
// for the fields it lacks and still succeeds, so callers have to test the ranges.
bool ReferenceLine(std::string_view line, long& book, long& chapter, long& verse) {
    auto field = [&](size_t from, size_t to, long& value) {
        value = 0;
        for (size_t i = from; i < to && i < line.size(); ++i) {
            char c = line[i];
            if (c == ' ') continue;
            // Refusing once the value is above 99999 keeps each field within six digits, which
            // fits the int the callers cast to.
            if (c < '0' || c > '9' || value > 99999) return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    return field(0, 2, book) && (line.size() < 3 || line[2] == ' ' || line[2] == ':') && field(3, 6, chapter) &&
           (line.size() < 7 || line[6] == ' ' || line[6] == ':') && field(7, line.size(), verse);
}

std::string TopicLineName(std::string_view line) {
    // Drops the five letters and the one character after them: "INDEX AARON" gives AARON, and a
    // bare "INDEX" gives an empty name.
    return CollapsedName(Utf8(line.size() > 6 ? line.substr(6) : std::string_view()));
}

// The text ends at the first byte 1A, the end-of-file mark of DOS text files; without one the
// whole text is taken.
ListLines::ListLines(std::string_view text) : text_(text.substr(0, text.find('\x1a'))) {}

bool ListLines::Next(std::string_view& line) {
    while (!text_.empty()) {
        // Empty lines are skipped but counted, so `number` is the line as an editor shows it.
        ++number;
        size_t nl = text_.find('\n');
        line = text_.substr(0, nl);
        text_.remove_prefix(nl == std::string_view::npos ? text_.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) return true;
    }
    return false;
}

std::string ReadTopicListText(const std::string& name, std::string_view text, Gathering& g) {
    // Stays -1 until the first topic line; references before that have no topic to go to and are
    // only counted.
    long topic = -1;
    ListLines lines(text);
    std::string_view l;
    while (lines.Next(l)) {
        long line = lines.number;
        if (IsTopicLine(l)) {
            std::string topicName = TopicLineName(l);
            if (topicName.empty()) return name + ":" + std::to_string(line) + ": a topic line without a name";
            topic = static_cast<long>(g.Topic(topicName));
            continue;
        }
        long book, chapter, verse;
        if (!ReferenceLine(l, book, chapter, verse))
            return name + ":" + std::to_string(line) + ": neither a topic line (INDEX NAME) nor a reference (BB CCC VVV)";
        if (topic < 0) {
            ++g.unnamed;
            continue;
        }
        if (book < 1 || book > kBookCount) {
            ++g.outside;
            continue;
        }
        if (chapter < 1 || verse < 1) {
            // A zero chapter or verse is recorded as lacking, with the place spelled out, rather
            // than added as a span.
            g.Lacks(static_cast<size_t>(topic), UsualBookName(static_cast<int>(book)) + " " + std::to_string(chapter) +
                                                    ":" + std::to_string(verse));
            continue;
        }
        Span s;
        s.fromBook = s.toBook = static_cast<int>(book);
        s.fromChapter = s.toChapter = static_cast<int>(chapter);
        s.fromVerse = s.toVerse = static_cast<int>(verse);
        g.Add(static_cast<size_t>(topic), s);
    }
    return std::string();
}

std::string ReadSource(const std::string& path, const std::string& from, Gathering& g) {
    struct stat st;
    // A failed stat is not reported here: the path goes on to Open, whose error then gives the
    // reason.
    if (path != "-" && sys::calls.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!from.empty() && from != "module") return path + " is a folder, not a " + from + " source";
        return ReadModule(path, g);
    }
    SourceInput in;
    std::string error = Open(path, in);
    if (error.empty()) {
        std::string kind = from.empty() ? SniffSource(in.head) : from;
        if (kind.empty()) {
            error = in.name +
                    ": not a source kjvtopics reads (a mod2imp export, TEI, CSV with the header topic,reference, "
                    "a TOPICS.OUT or a SWORD module); --from names the kind";
        } else if (kind == "module") {
            // ReadModule works from the path, so the descriptor used for sniffing is given up
            // first. That is also why standard input cannot hold a module.
            Close(in);
            if (path == "-") error = "a SWORD module is read from its file or folder, not from standard input";
            else error = ReadModule(path, g);
        } else if (kind == "imp" || kind == "tei") {
            error = ReadTeiStream(in, kind == "imp", g);
        } else {
            error = ReadRest(in);
            if (error.empty())
                error = kind == "csv" ? ReadCsvText(in.name, in.head, g) : ReadTopicListText(in.name, in.head, g);
        }
    }
    // Reached on success and on every error after Open, so the descriptor is released in one
    // place.
    Close(in);
    return error;
}

}  // namespace topics
