// The layouts kjvread exports: CSV with a header line naming the columns
// (book, chapter, verse and text are read, others ignored; RFC 4180 quoting,
// a quoted field may hold line ends), and JSON, an array of objects with
// the fields book, chapter, verse and text (others ignored). The book is
// any of its names (a number 1 to 66 in JSON too).

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "chars.h"
#include "formats.h"

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

struct Field {
    std::string text;
    SourcePlace at;
};

// One record of CSV from `i`; false at the end of the text.
bool CsvRecord(std::string_view text, size_t& i, long& line, std::vector<Field>& fields, Collector& c) {
    fields.clear();
    if (i >= text.size()) return false;
    long column = 1;
    while (true) {
        Field f;
        f.at = SourcePlace{line, column};
        if (i < text.size() && text[i] == '"') {
            ++i;
            ++column;
            while (true) {
                if (i >= text.size()) {
                    c.Fail(f.at, "a quoted field that does not end");
                    return false;
                }
                char ch = text[i++];
                ++column;
                if (ch == '"') {
                    if (i < text.size() && text[i] == '"') {
                        f.text += '"';
                        ++i;
                        ++column;
                        continue;
                    }
                    break;
                }
                if (ch == '\n') {
                    ++line;
                    column = 1;
                }
                f.text += ch;
            }
        }
        while (i < text.size() && text[i] != ',' && text[i] != '\n') {
            f.text += text[i++];
            ++column;
        }
        if (!f.text.empty() && f.text.back() == '\r' && (i >= text.size() || text[i] == '\n')) f.text.pop_back();
        fields.push_back(std::move(f));
        if (i < text.size() && text[i] == ',') {
            ++i;
            ++column;
            continue;
        }
        if (i < text.size()) ++i;  // the line end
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
    if (!CsvRecord(text, i, line, fields, c)) {
        if (!c.Failed()) c.Fail(SourcePlace{1, 1}, "no header line (book,chapter,verse,text)");
        return;
    }
    int col[4] = {-1, -1, -1, -1};
    const char* names[4] = {"book", "chapter", "verse", "text"};
    for (size_t k = 0; k < fields.size(); ++k)
        for (int n = 0; n < 4; ++n)
            if (Lower(fields[k].text) == names[n] && col[n] < 0) col[n] = static_cast<int>(k);
    for (int n = 0; n < 4; ++n) {
        if (col[n] < 0) {
            c.Fail(SourcePlace{1, 1}, std::string("the header has no column '") + names[n] +
                                    "' (it must name book, chapter, verse and text)");
            return;
        }
    }
    while (!c.Failed()) {
        long at = line;
        if (!CsvRecord(text, i, line, fields, c)) break;
        if (fields.size() == 1 && fields[0].text.empty()) continue;  // an empty line
        size_t need = 0;
        for (int n : col) need = std::max(need, static_cast<size_t>(n) + 1);
        if (fields.size() < need) {
            c.Fail(SourcePlace{at, 1}, "a record of " + std::to_string(fields.size()) + " fields; the header names " +
                                     std::to_string(need));
            return;
        }
        long chapter = 0, verse = 0;
        const Field& fc = fields[col[1]];
        const Field& fv = fields[col[2]];
        if (!ParseNumber(fc.text, chapter)) {
            c.Fail(fc.at, "the chapter " + Quoted(fc.text) + " is not a number");
            return;
        }
        if (!ParseNumber(fv.text, verse)) {
            c.Fail(fv.at, "the verse " + Quoted(fv.text) + " is not a number");
            return;
        }
        int b = c.Book(fields[col[0]].text, fields[col[0]].at);
        if (b <= 0) continue;
        c.WholeVerse(b, chapter, verse, fc.at, fields[col[3]].text, fields[col[3]].at);
    }
}

namespace {

// A small JSON reader: values of any kind, kept only as far as the layout
// needs them.
struct Json {
    std::string_view text;
    Collector* c;
    size_t i = 0;
    long line = 1;
    size_t lineStart = 0;

    SourcePlace Here() const { return SourcePlace{line, static_cast<long>(i - lineStart) + 1}; }
    void Blanks() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
        }
    }
    bool Fail(const std::string& what) {
        c->Fail(Here(), what);
        return false;
    }
    bool Expect(char ch) {
        Blanks();
        if (i < text.size() && text[i] == ch) {
            ++i;
            return true;
        }
        return Fail(std::string("expected '") + ch + "'");
    }
    // After an element of an array or object: true and `more` when a ","
    // follows, true when `close` does (taken), false after a fault.
    bool After(char close, bool& more) {
        Blanks();
        more = i < text.size() && text[i] == ',';
        if (more) {
            ++i;
            return true;
        }
        return Expect(close);
    }
    bool Hex4(uint32_t& v) {
        if (i + 4 > text.size()) return Fail("a \\u escape of fewer than four digits");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = text[i++];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return Fail("a \\u escape with a character that is not a hex digit");
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return true;
    }
    bool String(std::string& out) {
        out.clear();
        Blanks();
        if (i >= text.size() || text[i] != '"') return Fail("expected a string");
        ++i;
        while (true) {
            if (i >= text.size()) return Fail("a string that does not end");
            char ch = text[i++];
            if (ch == '"') return true;
            if (ch == '\n') return Fail("a line end inside a string");
            if (ch != '\\') {
                out += ch;
                continue;
            }
            if (i >= text.size()) return Fail("a string that does not end");
            char e = text[i++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t v;
                    if (!Hex4(v)) return false;
                    if (v >= 0xD800 && v < 0xDC00) {
                        uint32_t low;
                        if (i + 2 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
                            return Fail("a lone surrogate in a \\u escape");
                        i += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low >= 0xE000) return Fail("a lone surrogate in a \\u escape");
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    } else if (v >= 0xDC00 && v < 0xE000) {
                        return Fail("a lone surrogate in a \\u escape");
                    }
                    out += chars::Utf8Of(v);
                    break;
                }
                default: return Fail("an unknown escape " + Quoted(std::string("\\") + e));
            }
        }
    }
    // A number or another bare word; its text.
    bool Bare(std::string& out) {
        Blanks();
        size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' ||
                                   text[i] == '+' || text[i] == '.'))
            ++i;
        if (i == start) return Fail("expected a value");
        out = std::string(text.substr(start, i - start));
        return true;
    }
    // Any value, skipped (nested at most 64 deep).
    bool Skip(int depth) {
        if (depth > 64) return Fail("values nested too deep");
        Blanks();
        if (i >= text.size()) return Fail("expected a value");
        std::string s;
        if (text[i] == '"') return String(s);
        if (text[i] == '[' || text[i] == '{') {
            char close = text[i] == '[' ? ']' : '}';
            bool object = close == '}';
            ++i;
            Blanks();
            if (i < text.size() && text[i] == close) {
                ++i;
                return true;
            }
            for (bool more = true; more;) {
                if (object && (!String(s) || !Expect(':'))) return false;
                if (!Skip(depth + 1) || !After(close, more)) return false;
            }
            return true;
        }
        return Bare(s);
    }
};

}  // namespace

void ReadJson(std::string_view text, Collector& c) {
    c.SetCollapse(false);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Json j{text, &c};
    if (!j.Expect('[')) return;
    j.Blanks();
    if (j.i < text.size() && text[j.i] == ']') {
        ++j.i;
    } else {
        while (!c.Failed()) {
            j.Blanks();
            SourcePlace at = j.Here();
            if (!j.Expect('{')) return;
            std::string key, book, chapter, verse, verseText;
            bool has[4] = {false, false, false, false};
            SourcePlace textAt = at, chapterAt = at, verseAt = at, bookAt = at;
            j.Blanks();
            if (j.i < text.size() && text[j.i] == '}') {
                ++j.i;
            } else {
                while (true) {
                    if (!j.String(key) || !j.Expect(':')) return;
                    j.Blanks();
                    SourcePlace valueAt = j.Here();
                    bool isString = j.i < text.size() && text[j.i] == '"';
                    if (key == "book") {
                        if (!(isString ? j.String(book) : j.Bare(book))) return;
                        has[0] = true;
                        bookAt = valueAt;
                    } else if (key == "chapter") {
                        if (!(isString ? j.String(chapter) : j.Bare(chapter))) return;
                        has[1] = true;
                        chapterAt = valueAt;
                    } else if (key == "verse") {
                        if (!(isString ? j.String(verse) : j.Bare(verse))) return;
                        has[2] = true;
                        verseAt = valueAt;
                    } else if (key == "text") {
                        if (!isString) {
                            j.Fail("the text is not a string");
                            return;
                        }
                        if (!j.String(verseText)) return;
                        has[3] = true;
                        textAt = valueAt;
                    } else if (!j.Skip(0)) {
                        return;
                    }
                    bool more;
                    if (!j.After('}', more)) return;
                    if (!more) break;
                }
            }
            const char* names[4] = {"book", "chapter", "verse", "text"};
            for (int n = 0; n < 4; ++n) {
                if (!has[n]) {
                    c.Fail(at, std::string("a verse without the field \"") + names[n] + "\"");
                    return;
                }
            }
            long ch = 0, v = 0, number = 0;
            if (!ParseNumber(chapter, ch)) {
                c.Fail(chapterAt, "the chapter " + Quoted(chapter) + " is not a number");
                return;
            }
            if (!ParseNumber(verse, v)) {
                c.Fail(verseAt, "the verse " + Quoted(verse) + " is not a number");
                return;
            }
            int b = ParseNumber(book, number) ? (number >= 1 && number <= kBookCount ? static_cast<int>(number) : -1)
                                              : c.Book(book, bookAt);
            if (b < 0 && !c.Failed()) c.Fail(bookAt, "unknown book " + Quoted(book));
            if (b > 0) c.WholeVerse(b, ch, v, at, verseText, textAt);
            bool more;
            if (c.Failed() || !j.After(']', more)) return;
            if (!more) break;
        }
    }
    j.Blanks();
    if (!c.Failed() && j.i < text.size()) j.Fail("more text after the array");
}
