// The answers of the pages and the API that are more than a call into the
// passage and reading libraries: the verses of references and of a topic
// as one list, with the status of what went wrong, and a search bounded in
// its words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "search.h"
#include "served.h"

// The verses that a text of references gives, in the order written, and the
// messages of those that give none. `status`: 200 when every reference gave
// its verses; 400 when one cannot be read (no book named before a number,
// a name that fits several books, a place that is not a chapter or a
// verse, a range that ends before it starts; a page then shows no verse);
// 404 when one names a book, chapter or verse that the database
// does not hold.
struct Lookup {
    std::vector<size_t> records;
    std::vector<std::string> errors;
    int status = 200;
    bool cut = false;  // the references give more than kMostVerses verses: the first of them
};
constexpr size_t kMostVerses = 40000;
Lookup LookUp(const Database& db, std::string_view text);

// The verses that hold every term of a search (words, "phrases", prefixes
// "lov*"), in Bible order; in `exactCase` the words compared as typed
// ("LORD" is not "Lord"). `refused`: the words cannot be searched (status
// 400), with why.
struct Found {
    SearchQuery query;
    std::vector<size_t> records;
    std::vector<std::string> errors;  // records that could not be read
    std::string refused;
};
// From the index of the text's words where there is one.
Found SearchWords(const Database& db, const SearchIndex* index, std::string_view words, bool exactCase);
constexpr size_t kMostSearchWords = 32;
constexpr size_t kMostSearchBytes = 256;

// A search of every set of a view side by side: the places where any of
// them matches, each once, in Bible order (whatever the order of the sets),
// with the record of each set whose verse there matched (-1 where it did
// not), and how many verses each set matched.
struct Hit {
    int book = 0, chapter = 0, verse = 0;
    std::vector<long> matched;  // by set of the view
};
struct FoundInAll {
    SearchQuery query;
    std::vector<Hit> hits;
    std::vector<size_t> counts;  // by set of the view
    std::vector<std::string> errors;
    std::string refused;
};
FoundInAll SearchAll(const View& view, std::string_view words, bool exactCase);

// The verses of topic `topic` in the order of its list, each once, and the
// references that name no verse of the database.
Lookup VersesOfTopic(const Database& db, const std::vector<Topic>& topics, size_t topic);
