// What kjvserve asks of kjvread's reference, search and topic code: every
// call into it is made here, so that the pages and the API read answers
// only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database.h"
#include "search.h"

// The verses that a text of references gives, in the order written, and the
// messages of those that give none. `status`: 200 when every reference gave
// its verses; 400 when one cannot be read (no book named before a number,
// a name that fits several books, a place that is not a chapter or a
// verse); 404 when one names a book, chapter or verse that the database
// does not hold.
struct Lookup {
    std::vector<size_t> records;
    std::vector<std::string> errors;
    int status = 200;
    bool cut = false;  // the references give more than kMostVerses verses: the first of them
};
constexpr size_t kMostVerses = 40000;
Lookup LookUp(const Database& db, std::string_view text);

// The book a name means, as a reference names it ("Jn", "Philippians",
// "PHI"); 0 when none or several.
int BookNamed(std::string_view name);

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

// The places [begin, end) of the words of a verse's text (code page 437)
// that a search found, in order.
std::vector<std::pair<size_t, size_t>> MarkedWords(std::string_view text, const Found& found);

// The topic a name means (its name in any case, else the one topic it
// begins), or -1 with the message.
long FindTopicNamed(const std::vector<Topic>& topics, std::string_view name, std::string& error);

// The verses of topic `topic` in the order of its list, each once, and the
// references that name no verse of the database.
Lookup VersesOfTopic(const Database& db, const std::vector<Topic>& topics, size_t topic);

// The name a reader knows a book by ("Philippians"; "book 67" beyond the
// catalogue).
std::string BookName(int book);

// "John 3:16" of a verse.
std::string PlaceOfVerse(const Verse& v);

// A verse as the JSON object of kjvread's export.
std::string VerseObject(const Verse& v);

// A JSON string of UTF-8 text, with its quotes.
std::string Json(std::string_view text);
