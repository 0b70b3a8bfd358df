// References as people write them: "John 3:16", "Jn 3:16-18", "Ps 23",
// "Gen 1:1-2:3", "Jude 5", "1 Cor 13:4", "1Co 13:4", several in one text.
//
// A reference is a book name and at most one place: C (a chapter), C:V,
// C:V-W, C:V-D:W, C-D (chapters), C-D:W; with no place, the whole book. In a
// book of one chapter a plain number is a verse ("Jude 5", "Jude 3-5"). A
// book is named in full, by the three-letter abbreviation of its file, by a
// usual short form, or by a prefix of any of these that fits one book only;
// in any case, with or without blanks and dots ("1 Cor.", "1Co", "I Cor").
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A place: a chapter, or a chapter and a verse.
struct Point {
    int first = 0;        // the number before the colon
    int second = 0;       // after it
    bool hasSecond = false;
};

struct Reference {
    std::string text;   // as written, its words joined by one blank
    int book = 0;       // 1 to 66; 0 when not known (see error)
    std::string error;  // an unknown or ambiguous book, or a place that cannot be read
    bool hasPlace = false;
    Point from;
    bool isRange = false;
    Point to;
};

// The references of a text, in order. Words are separated by blanks, tabs,
// commas and semicolons; a new reference begins at each book name.
std::vector<Reference> ParseReferences(std::string_view text);

// The book a name means: 1 to 66, 0 when none, -1 when several (listed in
// `candidates`, by their names in canonical order).
int ResolveBook(std::string_view name, std::string& candidates);

struct Database;

// The KJV.IDX records [first, last] that a reference (without an error)
// gives in `db`; "" or why it gives none.
std::string ResolveReference(const Database& db, const Reference& ref, size_t& first, size_t& last);
