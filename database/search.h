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

SearchResult Search(const Database& db, const SearchQuery& query);

// The places [begin, end) in a verse's text (code page 437) of the words
// that the terms of a query match, in order, those that touch made one:
// what a reader marks.
std::vector<std::pair<size_t, size_t>> MatchedWords(std::string_view text, const SearchQuery& query);
