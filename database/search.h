// The word search over the whole text: every verse that holds all the terms
// of a query, each a whole word or a phrase of whole words in order, in any
// case. Words are compared folded: ASCII and the accented capitals of code
// page 437 in lower case, and "æ" (Judæa, Cæsarea) as "ae", so that "judaea"
// and "Judæa" find the same verses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"

struct SearchQuery {
    // The folded words of each term; a term of one word is a word, of more a
    // phrase.
    std::vector<std::vector<std::string>> terms;
};

// The query of the words given (UTF-8): a part in double quotes is a
// phrase, every other word a term of its own. "" or the error.
std::string ParseSearch(const std::vector<std::string>& words, SearchQuery& query);

// The folded words of a code-page-437 text.
std::vector<std::string> FoldedWords(std::string_view text);

struct SearchResult {
    std::vector<size_t> records;      // the verses found, in the order of KJV.IDX
    std::vector<std::string> errors;  // the records that could not be read
};

SearchResult Search(const Database& db, const SearchQuery& query);
