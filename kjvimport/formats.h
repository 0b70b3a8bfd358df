// The parsers of the formats a Bible comes in. Each reads one input into
// the collector, which checks and keeps the verses; a fault of the input
// goes to the collector (Fail) and ends the reading.
#pragma once

#include <string>
#include <string_view>

#include "verses.h"

// An input: its name for messages, and its bytes read so far (`head`) with
// the descriptor the rest comes from (-1 when `head` is all of it).
struct Input {
    std::string name;
    std::string head;
    int fd = -1;
};

// The whole of an input (its head and the rest); false after a failed read
// (reported to the collector).
bool ReadAll(Input& in, Collector& c);

// OSIS XML, read as a stream. `recover`: read past faults of the XML and
// count them in a note.
void ReadOsis(Input& in, Collector& c, bool recover);

// Zefania XML (root XMLBIBLE) and USFX (root usfx), read as a stream as
// OSIS is, with the same `recover`.
void ReadZefania(Input& in, Collector& c, bool recover);
void ReadUsfx(Input& in, Collector& c, bool recover);

// A SQLite Bible database at `path`, opened read-only: a layout it knows, or
// `query` (SELECT book, chapter, verse, text ...) when not empty.
void ReadSqlite(const std::string& path, const std::string& query, Collector& c);

// USFM: one file of one or more books.
void ReadUsfm(std::string_view text, Collector& c);

// One verse a line: "BOOK C:V text".
void ReadVpl(std::string_view text, Collector& c);

// CSV with the header "book,chapter,verse,text" (other columns ignored), and
// JSON: an array of objects with the fields book, chapter, verse and text
// (other fields ignored).
void ReadCsv(std::string_view text, Collector& c);
void ReadJson(std::string_view text, Collector& c);
// Whether a JSON text is no book of a folder of books: an array of names
// or numbers (the folder's index, Books.json), or an object without
// "books" or "chapters" (its description).
bool JsonNoBook(std::string_view text, Collector& c);

// A whole number of decimal digits; false for anything else (or more than
// nine digits).
bool ParseNumber(std::string_view text, long& value);
