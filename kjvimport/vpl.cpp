// One verse a line: "BOOK C:V text", the book by any of its names (which
// may hold blanks: "Song of Solomon 2:1 ..."). Empty lines are skipped.

#include <string>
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

}  // namespace

void ReadVpl(std::string_view text, Collector& c) {
    c.SetCollapse(false);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    long line = 0;
    while (!text.empty() && !c.Failed()) {
        ++line;
        size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (row.find_first_not_of(" \t") == std::string_view::npos) continue;
        // The first word that is "C:V" ends the book's name.
        size_t pos = 0;
        bool found = false;
        long chapter = 0, verse = 0;
        long refColumn = 1;
        std::string_view book;
        while (pos < row.size()) {
            size_t blank = row.find(' ', pos);
            if (blank == std::string_view::npos) break;
            size_t next = blank + 1;
            size_t wordEnd = row.find(' ', next);
            std::string_view word = row.substr(next, wordEnd == std::string_view::npos ? row.npos : wordEnd - next);
            if (word.find(':') != std::string_view::npos) {
                book = row.substr(0, blank);
                if (!Reference(word, chapter, verse)) {
                    c.Fail(SourcePlace{line, static_cast<long>(next) + 1},
                           Quoted(word) + " is not CHAPTER:VERSE in numbers");
                    return;
                }
                pos = wordEnd == std::string_view::npos ? row.size() : wordEnd + 1;
                refColumn = static_cast<long>(next) + 1;
                found = true;
                break;
            }
            pos = next;
        }
        if (!found) {
            c.Fail(SourcePlace{line, 1}, "expected BOOK CHAPTER:VERSE TEXT");
            return;
        }
        int b = c.Book(book, SourcePlace{line, 1});
        if (b <= 0) continue;
        c.WholeVerse(b, chapter, verse, SourcePlace{line, refColumn}, row.substr(pos), SourcePlace{line, static_cast<long>(pos) + 1});
    }
}
