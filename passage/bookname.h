// The books a source names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a name of a source reads as a book.
struct BookMatch {
    // 1 to 66; 0 for a book of a Bible outside the 66 (the deuterocanon,
    // front matter, a glossary); -1 for a name that is no book, or that
    // could be several (`candidates`).
    int book = -1;
    // Read by the table of exact names (any case), not by a loose rule.
    bool exact = false;
    // Where the name could be several books: their usual names in canonical
    // order, "Jonah or John".
    std::string candidates;
};

// First the table of exact names: OSIS names, USFM codes, the catalogue's
// abbreviations and names, the usual names and their other full forms
// ("I Samuel", "1st John", "Song of Songs", "Revelation of John"), and the
// books outside the 66 by their codes and full names ("Tobit", "1
// Maccabees"). Then the loose rule, kjvread's reading of a name (a short
// form, a prefix); a short code that sources use for more than one book
// ("jn" John and Jonah, "jud" Jude and Judges) is no book by the loose rule
// but names its candidates.
BookMatch MatchBook(std::string_view name);

// MatchBook(name).book.
int BookOfName(std::string_view name);

// The books of a source that lists them in order (each book's text
// together, `names` as the source names them, in order): when the list
// holds exactly the 66, or the 39 of the Old Testament, or the 27 of the
// New, in the usual order (no exact name at another place), the books by
// their places; otherwise none (the names are read as names). `note` tells
// what reading by place changed: the names that would read as other books
// or as none ("" when every name is the exact name of its place). An
// empty name is a book without one, read only by its place.
std::vector<int> BooksByPosition(const std::vector<std::string>& names, std::string& note);
