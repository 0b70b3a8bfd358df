/*
 * Builds the text forms of a verse from its book, chapter, number and code page 437 text.
 * VerseLine extends VersePlace, while VerseJson passes its strings through JsonString. JsonString
 * converts no encoding, so VerseJson decodes the text first.
 */
#include "verseformat.h"

#include <cstdio>

#include "bookname.h"
#include "catalog.h"
#include "cp437.h"

std::string VersePlace(const Verse& v) {
    return UsualBookName(v.book) + " " + std::to_string(v.chapter) + ":" + std::to_string(v.number);
}

std::string VerseLine(const Verse& v) {
    std::string line = VersePlace(v);
    if (!v.text.empty()) {
        line += ' ';
        AppendUtf8(line, v.text);
    }
    line += '\n';
    return line;
}

std::string VerseJson(const Verse& v) {
    // Books count from 1 and the table from 0, so book 1 reads entry 0; the range test keeps other
    // numbers from indexing outside it.
    const char* osis = v.book >= 1 && v.book <= kBookCount ? kBookOsisNames[v.book - 1] : "";
    return "{\"book\": " + JsonString(UsualBookName(v.book)) + ", \"osis\": " + JsonString(osis) +
           ", \"chapter\": " + std::to_string(v.chapter) + ", \"verse\": " + std::to_string(v.number) +
           ", \"text\": " + JsonString(Utf8(v.text)) + "}";
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string field = "\"";
    // Quotes inside are doubled: a "b" becomes "a ""b""".
    for (char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

std::string JsonString(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            s += escaped;
        } else {
            s += c;
        }
    }
    return s + "\"";
}
