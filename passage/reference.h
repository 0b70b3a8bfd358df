// References as people cite them: "John 3:16", "Jn 3:16-18", "Ps 23",
// "Gen 1:1-2:3", "Jude 5", "1 Cor 13:4", "1Jn1:9", "II Kings 2:11",
// "John 3:16,18", "John 3:16-18, 20; 4:1", "Mal 4:6-Matt 1:1", "John 3:16ff",
// several in one text.
//
// A reference is a book name and a place: C (a chapter), C:V, C:V-W,
// C:V-D:W, C-D (chapters), C-D:W, a range into another book, or none (the
// whole book). In a book of one chapter a plain number is a verse ("Jude 5",
// "Jude 3-5"). After a reference, a comma, a semicolon, "and" or a blank may
// go on with another place of the same book: a plain number is a verse when
// the place before it ended in a verse, else a chapter ("John 3:16,18",
// "Ps 23, 24"); C:V is a chapter and verse. A new book name starts afresh.
//
// Blanks are not needed between a name and its place ("John3:16") and are
// allowed around ":" and "-" ("John 3 : 16"); brackets, quotes, a no-break
// space and a full stop after a word or a number are ignored ("(John 3:16.)",
// "1 Cor. 13:4"); a full stop between two numbers is a colon ("John 3.16");
// an en or em dash is a range sign; "v" or "vv" between a chapter and a
// verse is a colon ("John 3v16", "jn3v16"); a colon between a name and its
// place is ignored ("John:3" is John 3). "f" or "ff" after a place
// runs to the end of its chapter (or, after a chapter, of its book). A range
// whose end lies past its chapter or its book stops at the last verse there;
// one that ends before it starts ("Jude 2-1") is an error.
//
// A reference that cannot be read gives no verse, and neither does the
// reference it is written onto without a blank or a comma: "John 3:16x" is
// one error, not John 3:16 and an error.
//
// A book is named as bookname.h reads a reference's name: in full, by a
// code or a short form, or a prefix that fits one book only, with or
// without blanks and dots, its number as a digit, a roman numeral or a word
// ("1 Cor", "I Cor", "First Cor"). A name that fits several books names
// them all ("Kings" may be 1 Kings or 2 Kings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The start or the end of what a reference gives. A chapter of 0 is the
// whole book (its first verse at the start, its last at the end); a verse
// of 0 the whole chapter in the same way. A chapter or verse written as 0
// ("John 0:1", "John 3:0", "Jude 0") is kWrittenZero, which names no place:
// an error as a chapter or verse the database does not hold.
constexpr int kWrittenZero = -1;

struct Place {
    int book = 0;  // 1 to 66
    int chapter = 0;
    int verse = 0;
};

struct Reference {
    std::string text;   // as written, its blanks each one blank
    int book = 0;       // the book of `from`; 0 when not known (see error)
    std::string error;  // an unknown or ambiguous book, or a place that cannot be read
    Place from, to;     // the same place when the reference is no range
    bool isRange = false;
};

// The references of a text, in order.
std::vector<Reference> ParseReferences(std::string_view text);

struct Database;

// The KJV.IDX records [first, last] that a reference (without an error)
// gives in `db`; "" or why it gives none.
std::string ResolveReference(const Database& db, const Reference& ref, size_t& first, size_t& last);
