// CSV with a header line naming the columns (book, chapter, verse and text
// are read, others ignored; RFC 4180 quoting, a quoted field may hold line
// ends): kjvread's export and the public collections' tables
// (`Book,Chapter,Verse,Text`). The book is any of its names; a table that
// lists the 66 books in order is read by the books' places
// (BooksByPosition). JSON is read in json.cpp.

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "decimal.h"
#include "chars.h"
#include "formats.h"

namespace {


struct Field {
    std::string text;
    SourcePlace at;      // the field's first character (its opening quote)
    SourcePlace textAt;  // its text's first character
};

// A byte that starts a character (a column): not a UTF-8 continuation byte.
bool Starts(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }

// The bytes that end a run of a field's text: a table looked up byte by
// byte, so that the scan takes one well-predicted branch a byte whatever the
// text holds (a chain of comparisons mispredicts at every space).
struct Stops {
    bool at[256] = {};
};

constexpr Stops StopsAt(const char (&ends)[4]) {
    Stops stops;
    for (int k = 0; k < 3; ++k) stops.at[static_cast<unsigned char>(ends[k])] = true;
    return stops;
}

constexpr Stops kQuotedStops = StopsAt("\"\n\r");
constexpr Stops kFieldStops = StopsAt(",\n\r");

// The text from `i` up to one of the `stops` (or the text's end) added to
// `field`, its characters counted in `column`; where it stops.
size_t Run(std::string_view text, size_t i, const Stops& stops, long& column, std::string& field) {
    const char* p = text.data();
    size_t end = i;
    while (end < text.size() && !stops.at[static_cast<unsigned char>(p[end])]) ++end;
    long starts = 0;
    for (size_t k = i; k < end; ++k) starts += Starts(p[k]);
    column += starts;
    field.append(p + i, end - i);
    return end;
}

// The length of the line end at `i` (LF, CR LF or a lone CR), 0 for none.
size_t LineEnd(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\n') return 1;
    if (text[i] != '\r') return 0;
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

// The quoted fields that hold a line end: how many, and the first one's line.
struct LineEnds {
    long fields = 0;
    long first = 0;
};

// One record of CSV from `i`; false at the end of the text or after a
// fault (told to `c` where not null). Columns count characters.
bool CsvRecord(std::string_view text, size_t& i, long& line, std::vector<Field>& fields, Collector* c,
               LineEnds* ends = nullptr) {
    fields.clear();
    if (i >= text.size()) return false;
    long column = 1;
    while (true) {
        Field f;
        f.at = SourcePlace{line, column};
        f.textAt = f.at;
        if (i < text.size() && text[i] == '"') {
            ++i;
            ++column;
            f.textAt = SourcePlace{line, column};
            bool broken = false;
            while (true) {
                i = Run(text, i, kQuotedStops, column, f.text);
                if (i >= text.size()) {
                    if (c) c->Fail(f.at, "a quoted field that does not end");
                    return false;
                }
                if (text[i] == '"') {
                    ++i;
                    ++column;
                    if (i < text.size() && text[i] == '"') {
                        f.text += '"';
                        ++i;
                        ++column;
                        continue;
                    }
                    break;
                }
                // A line end inside the field.
                i += LineEnd(text, i);
                f.text += '\n';
                if (!broken && ends && ends->fields++ == 0) ends->first = line;
                broken = true;
                ++line;
                column = 1;
            }
            // Only a separator or the line's end may follow the closing quote.
            size_t after = i;
            if (after < text.size() && text[after] != ',' && LineEnd(text, after) == 0) {
                if (c) {
                    std::string what = "text after the closing quote of a field";
                    if (f.at.line != line) what += " that began at line " + std::to_string(f.at.line);
                    c->Fail(SourcePlace{line, column}, what + " (a quote inside a quoted field is written \"\")");
                }
                return false;
            }
        }
        i = Run(text, i, kFieldStops, column, f.text);
        fields.push_back(std::move(f));
        if (i < text.size() && text[i] == ',') {
            ++i;
            ++column;
            continue;
        }
        i += LineEnd(text, i);
        ++line;
        return true;
    }
}

}  // namespace

void ReadCsv(std::string_view text, Collector& c) {
    c.SetCollapse(false);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t i = 0;
    long line = 1;
    std::vector<Field> fields;
    if (!CsvRecord(text, i, line, fields, &c)) {
        if (!c.Failed()) c.Fail(SourcePlace{1, 1}, "no header line (book,chapter,verse,text)");
        return;
    }
    int col[4] = {-1, -1, -1, -1};
    const char* names[4] = {"book", "chapter", "verse", "text"};
    for (size_t k = 0; k < fields.size(); ++k) {
        for (size_t e = 0; e < k; ++e) {
            if (ascii::SameIgnoringCase(fields[e].text, fields[k].text)) {
                c.Fail(fields[k].at, "the header names the column " + Quoted(fields[k].text) + " twice (columns " +
                                         std::to_string(e + 1) + " and " + std::to_string(k + 1) + ")");
                return;
            }
        }
        for (int n = 0; n < 4; ++n)
            if (ascii::SameIgnoringCase(fields[k].text, names[n])) col[n] = static_cast<int>(k);
    }
    for (int n = 0; n < 4; ++n) {
        if (col[n] < 0) {
            c.Fail(SourcePlace{1, 1}, std::string("the header has no column '") + names[n] +
                                    "' (it must name book, chapter, verse and text)");
            return;
        }
    }
    const size_t need = fields.size();  // every row has the header's fields
    // A table whose book column changes only where a book ends lists its
    // books in order: the 66 (or a testament) in the usual order are read
    // by their places.
    std::vector<int> byPlace;
    {
        size_t k = i;
        long l = line;
        std::vector<std::string> names;
        std::set<std::string> seen;
        bool list = true;
        while (list && CsvRecord(text, k, l, fields, nullptr)) {
            if (fields.size() == 1 && fields[0].text.empty()) continue;
            if (fields.size() != need) list = false;
            else if (names.empty() || fields[col[0]].text != names.back())
                list = seen.insert(fields[col[0]].text).second, names.push_back(fields[col[0]].text);
        }
        std::string note;
        if (list && k >= text.size()) byPlace = BooksByPosition(names, note);
        if (!note.empty()) c.Note(c.Where(SourcePlace{}) + note);
    }
    std::string current;
    size_t run = 0;
    LineEnds ends;
    while (!c.Failed()) {
        long at = line;
        if (!CsvRecord(text, i, line, fields, &c, &ends)) break;
        if (fields.size() == 1 && fields[0].text.empty()) continue;  // an empty line
        if (fields.size() != need) {
            c.Fail(SourcePlace{at, 1}, "a row of " + std::to_string(fields.size()) + " fields; the header has " +
                                         std::to_string(need) +
                                         (fields.size() > need ? " (a comma in a text that is not quoted?)" : ""));
            return;
        }
        long chapter = 0, verse = 0;
        const Field& fc = fields[col[1]];
        const Field& fv = fields[col[2]];
        if (!ParseNumber(fc.text, chapter, kMostNumber)) {
            c.Fail(fc.at, "the chapter " + Quoted(fc.text) + " is not a number");
            return;
        }
        if (!ParseNumber(fv.text, verse, kMostNumber)) {
            c.Fail(fv.at, "the verse " + Quoted(fv.text) + " is not a number");
            return;
        }
        if (run == 0 || fields[col[0]].text != current) {
            current = fields[col[0]].text;
            ++run;
        }
        int b = run <= byPlace.size() ? byPlace[run - 1] : c.Book(fields[col[0]].text, fields[col[0]].at);
        if (b <= 0) continue;
        c.WholeVerse(b, chapter, verse, fc.at, fields[col[3]].text, fields[col[3]].textAt);
    }
    if (ends.fields > 0 && !c.Failed())
        c.Note(std::to_string(ends.fields) + (ends.fields == 1 ? " quoted field holds" : " quoted fields hold") +
               " a line end, read as a blank (the first at " + c.File() + ":" + std::to_string(ends.first) + ")");
}

