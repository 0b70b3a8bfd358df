// The word search over the whole text: every verse that holds all the terms
// of a query, each a word, a prefix of a word ("lov*") or a phrase of words
// in order.
//
// A word is a run of letters and digits (ASCII and the letters of code page
// 437) with the apostrophes and hyphens between them: an apostrophe is part
// of the word ("Lord's" is one word, not "Lord" and "s"; "love" still
// finds "love's"), a hyphen is not needed to match ("Bethel" finds
// "Beth-el"). Words are compared folded:
// ASCII and the accented capitals of code page 437 in lower case, unless the
// query compares case exactly (LORD against Lord); in either case "æ"
// (Judæa, Cæsarea) is "ae" and "Æ" (Æneas) is "AE", so that "judaea" and
// "Judæa" find the same verses, and with exact case "Æneas" and "AEneas".
// One matcher decides every match; the first pass over the whole text only
// finds the places to try it at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"

struct SearchWord {
    std::string text;  // folded (or, with exactCase, as typed), without hyphens
    bool prefix = false;  // written with a trailing "*": any word that begins so
};

struct SearchQuery {
    // The words of each term; a term of one word is a word, of more a phrase.
    std::vector<std::vector<SearchWord>> terms;
    bool exactCase = false;
};

// The query of the words given (UTF-8): a part in double quotes is a
// phrase, every other word a term of its own; a "*" may end a word. Typed
// quotation marks stand for the plain ones (’ ‘ for ', “ ” for "). "" or
// the error.
std::string ParseSearch(const std::vector<std::string>& words, SearchQuery& query, bool exactCase = false);

struct SearchResult {
    std::vector<size_t> records;      // the verses found, in the order of KJV.IDX
    std::vector<std::string> errors;  // the records that could not be read
};

// Numbers in two bytes each where all are below 65536, else in four.
struct PackedNumbers {
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> wide;
    uint32_t operator[](size_t k) const { return wide.empty() ? narrow[k] : wide[k]; }
    size_t size() const { return wide.empty() ? narrow.size() : wide.size(); }
    size_t bytes() const { return narrow.capacity() * 2 + wide.capacity() * 4; }
};

// `numbers`, each below `bound`, packed.
PackedNumbers Pack(std::vector<uint32_t> numbers, uint32_t bound);

// Reads the text of every verse that may hold the query's longest word
// (found by one pass over the whole of KJV.DAT).
SearchResult Search(const Database& db, const SearchQuery& query);

// The words of a database's text, built once for many searches: each
// distinct word as the text spells it (from a word start to the end of the
// word, hyphens and apostrophes between its letters kept, so "Beth-el" and
// its part "el" are two), the verses that hold it, and the words of every
// verse in order. A search then tries the matcher on the distinct words
// alone, takes the verses of the words it matched, and checks phrases on the
// word lists of the verses that hold all their words.
struct SearchIndex {
    bool built = false;               // false: the text could not be indexed (a verse that cannot be read)
    std::vector<std::string> words;   // the distinct words, code page 437
    std::vector<std::string> folded;  // their letters folded, hyphens left out, sorted
    std::vector<uint32_t> byFolded;   // the word of each of `folded`
    std::vector<uint32_t> verseStart;  // by word: its verses, verseOf[verseStart[w], verseStart[w + 1])
    PackedNumbers verseOf;
    std::vector<uint32_t> textStart;  // by verse record: its words in order, likewise
    PackedNumbers text;
    size_t bytes() const;  // what the index holds in memory, about
};

// The index of a database's text; `built` is false when a verse line cannot
// be read or the lines are not in order (its searches then read the text).
SearchIndex BuildSearchIndex(const Database& db);

// The same verses as Search(db, query), from the index when it is built.
SearchResult Search(const Database& db, const SearchQuery& query, const SearchIndex& index);

// The places [begin, end) in a verse's text (code page 437) of the words
// that the terms of a query match, in order, those that touch made one:
// what a reader marks.
std::vector<std::pair<size_t, size_t>> MatchedWords(std::string_view text, const SearchQuery& query);
