// The books a name means, for every reader of names: a reference that a
// reader types ("Jn 3:16", "1 Cor 13"), a path of the server ("/Gen/1",
// "/John/3"), a name or code in a source that the importer reads.
//
// One table and one set of rules, in this order:
// - the table of exact names (any case, blanks and dots left out, a leading
//   ordinal "I", "II", "1st", "First" as its digit): OSIS names, USFM codes,
//   the catalogue's abbreviations and names, the usual names and their other
//   full forms ("Song of Songs", "Revelation of John"), and the books outside
//   the 66 by their codes and full names ("Tobit", "1 Maccabees");
// - in a source, the short codes that sources use for more than one book
//   ("jn" John and Jonah, "jud" Jude and Judges): no book, but their
//   candidates, unless written as the code of one of them is (JUD);
// - the loose rule: a book named in full, by the abbreviation of its file,
//   its OSIS name or USFM code, a usual short form of the style guides
//   ("Sg", "Cant", "Qoh", "Jas", "Phlm", "1 Thess"), or a prefix of any of
//   these that fits one book only; a numbered book without its number
//   ("Kings"). A name that fits several books names them all.
// A reference (and a path) reads the short forms in their English sense
// ("Jn" is John, "Pss" the Psalms), and a book outside the 66 is no book.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Who reads the name: a reference (a reader's, or a path of the server), or
// a source's name of a book.
enum class BookReading { kReference, kSource };

// How a name reads as a book.
struct BookMatch {
    // 1 to 66; 0 for a book of a Bible outside the 66 (the deuterocanon,
    // front matter, a glossary; in a source only); -1 for a name that is no
    // book, or that could be several (`candidates`).
    int book = -1;
    // Read by the table of exact names, not by a loose rule.
    bool exact = false;
    // Where the name could be several books: their usual names in canonical
    // order, "Jonah or John".
    std::string candidates;
};

BookMatch MatchBook(std::string_view name, BookReading reading = BookReading::kSource);

// MatchBook(name).book.
int BookOfName(std::string_view name);

// A name as the loose rule compares names: lower case, without blanks and
// dots ("1 Cor." is "1cor").
std::string BookKey(std::string_view name);

// Whether `key` (lower case, without blanks and dots: "1cor") is a name of
// the loose rule, or begins one: a reference's name may go on with the next
// word ("Song of Solomon").
bool BeginsBookName(std::string_view key);

// The books of a source that lists them in order (each book's text
// together, `names` as the source names them, in order): when the list
// holds exactly the 66, or the 39 of the Old Testament, or the 27 of the
// New, in the usual order (no exact name at another place), the books by
// their places; otherwise none (the names are read as names). `note` tells
// what reading by place changed: the names that would read as other books
// or as none ("" when every name is the exact name of its place). An
// empty name is a book without one, read only by its place.
std::vector<int> BooksByPosition(const std::vector<std::string>& names, std::string& note);

// "Philippians" for 1 to 66, "book 67" otherwise: the name a reader knows
// the book by.
std::string UsualBookName(int book);

// Names as one text: "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string>& names);
