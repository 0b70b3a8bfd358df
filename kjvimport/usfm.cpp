// USFM: \id starts a book, \c a chapter, \v a verse ("\v 25-27" a range).
// Paragraph and poetry markers stand for white space; \p and its kin start
// a paragraph. Character markers keep their words and lose their
// attributes (\w word|strong="H1234"\w*); \nd is written in capitals.
// Dropped: notes (\f ... \f*, \x ... \x*, ...), headings, titles, speaker
// labels, introductions, the book's header lines, and text before \id.

#include <cstring>
#include <string>
#include <string_view>

#include "formats.h"
#include "markers.h"

namespace {

using markers::OneOf;

// Character markers whose content is dropped up to their closing marker.
bool NoteMarker(std::string_view m) { return markers::DroppedSpan(m); }

// Paragraph markers whose content is dropped up to the next paragraph,
// verse or chapter.
bool DroppedParagraph(std::string_view m) { return markers::DroppedParagraph(m); }

// Paragraph markers of the text: white space; some start a paragraph.
bool TextParagraph(std::string_view m) {
    std::string_view b = markers::Base(m);
    return OneOf(b, {"p", "m", "pi", "pmo", "pm", "pmc", "pmr", "mi", "nb", "cls", "li", "lim", "lh", "lf", "pc",
                     "pr", "ph", "q", "qr", "qc", "qm", "b", "tr", "pb", "po", "lik", "liv", "th", "thr", "tc",
                     "tcr"});
}
bool StartsParagraph(std::string_view m) { return markers::StartsParagraph(m); }

struct Usfm {
    std::string_view text;
    Collector* c;
    size_t i = 0;
    long line = 1;
    long column = 1;
    int book = 0;          // the book read now; 0 before \id or in a book outside the 66
    bool seenId = false;
    long chapter = 0;
    int noteDepth = 0;     // inside a note's markers
    bool dropping = false; // inside a dropped paragraph
    bool attributes = false;  // after "|" in a character marker: its attributes
    int divine = 0;        // inside \nd
    int charOpen = 0;      // character markers open

    SourcePlace Here() const { return SourcePlace{line, column}; }
    char Peek() const { return i < text.size() ? text[i] : '\0'; }
    // A line ends at LF, CR LF or a lone CR.
    bool LineEnd() const {
        return text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
    }
    void Step() {
        if (LineEnd()) {
            ++line;
            column = 1;
            ++i;
            return;
        }
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++column;
    }
    void SkipBlanks() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) Step();
    }
    // A token up to white space or a backslash.
    std::string_view Word() {
        size_t start = i;
        while (i < text.size() && !std::strchr(" \t\r\n\\", text[i])) Step();
        return text.substr(start, i - start);
    }
};

void Marker(Usfm& u, std::string_view marker, bool closing, SourcePlace where) {
    Collector& c = *u.c;
    if (!marker.empty() && marker[0] == '+') marker.remove_prefix(1);  // a nested character marker
    if (u.noteDepth > 0) {
        if (NoteMarker(marker)) {
            if (closing) {
                if (--u.noteDepth == 0) c.Break();
            } else {
                ++u.noteDepth;
            }
            return;
        }
        // A note left open ends at the next verse, chapter or book.
        if (closing || (marker != "v" && marker != "c" && marker != "id")) return;
        u.noteDepth = 0;
    }
    if (closing) {
        if (u.charOpen > 0) --u.charOpen;
        if (marker == "nd" && u.divine > 0) --u.divine;
        u.attributes = false;
        return;
    }
    if (marker == "id") {
        c.BookStarts();
        u.SkipBlanks();
        SourcePlace at = u.Here();
        std::string_view code = u.Word();
        while (u.i < u.text.size() && !u.LineEnd()) u.Step();  // the rest of the line
        u.seenId = true;
        u.chapter = 0;
        u.dropping = false;
        u.book = c.Book(code, at);
        if (u.book < 0) u.book = 0;
        return;
    }
    if (u.book <= 0) return;
    if (marker == "c") {
        c.EndVerse();
        u.SkipBlanks();
        SourcePlace at = u.Here();
        std::string_view number = u.Word();
        if (!ParseNumber(number, u.chapter)) {
            c.Fail(at, "the chapter number " + Quoted(number) + " is not a number");
            return;
        }
        u.dropping = false;
        return;
    }
    if (marker == "v") {
        u.SkipBlanks();
        SourcePlace at = u.Here();
        std::string_view number = u.Word();
        if (u.chapter == 0) {
            c.Fail(where, "a verse before the book's first chapter (\\c)");
            return;
        }
        size_t dash = number.find('-');
        long first = 0, last = 0;
        if (!ParseNumber(number.substr(0, dash), first) ||
            (dash != std::string_view::npos && !ParseNumber(number.substr(dash + 1), last))) {
            c.Fail(at, "the verse number " + Quoted(number) + " is not a number");
            return;
        }
        if (dash == std::string_view::npos) last = first;
        if (last < first) {
            c.Fail(at, "the verse range " + Quoted(number) + " runs backwards");
            return;
        }
        u.dropping = false;
        u.charOpen = 0;
        u.divine = 0;
        u.attributes = false;
        c.StartVerse(u.book, u.chapter, first, last, where);
        if (u.Peek() == ' ') u.Step();
        return;
    }
    if (NoteMarker(marker)) {
        u.noteDepth = 1;
        return;
    }
    if (DroppedParagraph(marker)) {
        u.dropping = true;
        return;
    }
    if (TextParagraph(marker)) {
        u.dropping = false;
        if (StartsParagraph(marker)) c.Paragraph();
        c.Space();
        return;
    }
    // A character marker: its words stay.
    ++u.charOpen;
    if (marker == "nd") ++u.divine;
}

}  // namespace

void ReadUsfm(std::string_view text, Collector& c) {
    Usfm u{text, &c};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") u.i = 3;
    long before = 0;  // lines before \id
    std::string run;  // text of the current piece
    SourcePlace runAt;
    auto flush = [&] {
        if (!run.empty()) c.Text(run, runAt, u.divine > 0);
        run.clear();
    };
    while (u.i < text.size() && !c.Failed()) {
        char ch = text[u.i];
        if (ch == '\\' && u.i + 1 < text.size() &&
            (std::isalnum(static_cast<unsigned char>(text[u.i + 1])) || text[u.i + 1] == '+')) {
            flush();
            SourcePlace where = u.Here();
            u.Step();
            size_t start = u.i;
            while (u.i < text.size() && (std::isalnum(static_cast<unsigned char>(text[u.i])) || text[u.i] == '+'))
                u.Step();
            std::string_view marker = text.substr(start, u.i - start);
            bool closing = u.Peek() == '*';
            if (closing) u.Step();
            else if (u.Peek() == ' ') u.Step();  // the blank after a marker belongs to it
            if (!u.seenId && marker != "id") continue;
            Marker(u, marker, closing, where);
            continue;
        }
        if (!u.seenId) {
            if (u.LineEnd()) ++before;
            u.Step();
            continue;
        }
        bool keep = u.book > 0 && u.noteDepth == 0 && !u.dropping && !(u.attributes && u.charOpen > 0);
        if (ch == '|' && u.charOpen > 0) {
            flush();
            u.attributes = true;
            u.Step();
            continue;
        }
        if (keep) {
            if (run.empty()) runAt = u.Here();
            if (ch == '~') run += ' ';  // a no-break space
            else if (ch == '/' && u.i + 1 < text.size() && text[u.i + 1] == '/') {
                run += ' ';  // an optional line break
                u.Step();
            } else {
                size_t at = u.i;
                u.Step();
                run.append(text.substr(at, u.i - at));
                continue;
            }
        }
        u.Step();
    }
    flush();
    if (c.Failed()) return;
    if (!u.seenId) {
        c.Fail(SourcePlace{}, "no \\id line: this is no USFM book");
        return;
    }
    c.EndVerse();
    if (before > 0) c.Preface(before);
}
