// One verse a line: "BOOK C:V text", the book by any of its names (which
// may hold blanks: "Song of Solomon 2:1 ..."). Empty lines are skipped.

#include <set>
#include <string>
#include <vector>
#include <string_view>

#include "formats.h"

bool ParseNumber(std::string_view text, long& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
    }
    return true;
}

namespace {

// "C:V" as two numbers.
bool Reference(std::string_view word, long& chapter, long& verse) {
    size_t colon = word.find(':');
    return colon != std::string_view::npos && ParseNumber(word.substr(0, colon), chapter) &&
           ParseNumber(word.substr(colon + 1), verse);
}

struct VplLine {
    std::string_view book;
    long chapter = 0, verse = 0;
    long refColumn = 1;
    size_t textAt = 0;  // in the row
};

// A row "BOOK C:V text" read; false after a fault, told to `c` where not
// null.
bool ParseRow(std::string_view row, long line, VplLine& v, Collector* c) {
    // The first word that is "C:V" ends the book's name.
    size_t pos = 0;
    while (pos < row.size()) {
        size_t blank = row.find(' ', pos);
        if (blank == std::string_view::npos) break;
        size_t next = blank + 1;
        size_t wordEnd = row.find(' ', next);
        std::string_view word = row.substr(next, wordEnd == std::string_view::npos ? row.npos : wordEnd - next);
        if (word.find(':') != std::string_view::npos) {
            v.book = row.substr(0, blank);
            if (!Reference(word, v.chapter, v.verse)) {
                if (c) c->Fail(SourcePlace{line, static_cast<long>(next) + 1}, Quoted(word) + " is not CHAPTER:VERSE in numbers");
                return false;
            }
            v.textAt = wordEnd == std::string_view::npos ? row.size() : wordEnd + 1;
            v.refColumn = static_cast<long>(next) + 1;
            return true;
        }
        pos = next;
    }
    if (c) c->Fail(SourcePlace{line, 1}, "expected BOOK CHAPTER:VERSE TEXT");
    return false;
}

// The next row of `text` (taken off it) without its line end (LF, CR LF or
// a lone CR); false at the end.
bool NextRow(std::string_view& text, std::string_view& row) {
    if (text.empty()) return false;
    size_t end = text.find('\n');
    size_t cr = text.substr(0, end).find('\r');
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (cr != std::string_view::npos) {
        if (cr + 1 != end) next = cr + 1;  // a lone CR
        end = cr;
    }
    row = text.substr(0, end);
    text.remove_prefix(next);
    return true;
}

bool BlankRow(std::string_view row) { return row.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

void ReadVpl(std::string_view text, Collector& c) {
    c.SetCollapse(false);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Rows whose book changes only where a book ends list the books in
    // order: the 66 (or a testament) in the usual order are read by their
    // places.
    std::vector<int> byPlace;
    {
        std::string_view rest = text, row;
        std::vector<std::string> names;
        std::set<std::string_view> seen;
        bool list = true;
        VplLine v;
        for (long line = 1; list && NextRow(rest, row); ++line) {
            if (BlankRow(row)) continue;
            if (!ParseRow(row, line, v, nullptr)) list = false;
            else if (names.empty() || v.book != names.back())
                list = seen.insert(v.book).second, names.emplace_back(v.book);
        }
        std::string note;
        if (list) byPlace = BooksByPosition(names, note);
        if (!note.empty()) c.Note(c.Where(SourcePlace{}) + note);
    }
    std::string_view row, current;
    size_t run = 0;
    for (long line = 1; !c.Failed() && NextRow(text, row); ++line) {
        if (BlankRow(row)) continue;
        VplLine v;
        if (!ParseRow(row, line, v, &c)) return;
        if (run == 0 || v.book != current) {
            current = v.book;
            ++run;
        }
        int b = run <= byPlace.size() ? byPlace[run - 1] : c.Book(v.book, SourcePlace{line, 1});
        if (b <= 0) continue;
        c.WholeVerse(b, v.chapter, v.verse, SourcePlace{line, v.refColumn}, row.substr(v.textAt),
                     SourcePlace{line, static_cast<long>(v.textAt) + 1});
    }
}
