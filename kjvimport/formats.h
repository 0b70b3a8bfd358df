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

// USX (root usx): one file of one book or more. `titles`: a Psalm's title
// is read as verse 0 (a numbering that counts it was named).
void ReadUsx(Input& in, Collector& c, bool recover, bool titles);

// The plain XML of the public collections: bible > b (n: the book's
// English name; id: the collection's code) > c (n) > v (n).
void ReadBible(Input& in, Collector& c, bool recover);

// A SWORD module library (a zip or a folder that holds mods.d/): its Bible
// module as Debian's mod2osis writes it, read as OSIS; the title from its
// Description, the numbering from its Versification (`versification`, when
// not empty, over it).
struct SwordRead {
    std::string said;     // the summary's word on the numbering
    std::string failure;  // the tool's failure, where it failed before the reader did (the cause of both)
};
void ReadSword(const std::string& path, const std::string& versification, bool recover, Collector& c,
               SwordRead& read);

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
