// The pages and the JSON API of a served set: every route, as plain
// functions from a request's target to its answer.
//
//   /                      the books by testament, with their chapters
//   /Gen/1                 a chapter (OSIS book names; other names redirect)
//   /read?q=REFERENCES     the verses of references
//   /search?q=WORDS        the verses that hold the words, 200 a page
//   /topics, /topic/NAME   the topic list, a topic's verses
//   /style.css             the stylesheet
//   /api/books, /api/chapter/Gen/1, /api/read?q=, /api/search?q=
#pragma once

#include <memory>
#include <string>

#include "http.h"
#include "served.h"

// The answer to a GET (or HEAD) of `target` from `set`; made once and kept
// where it depends on the set alone.
std::shared_ptr<const Reply> Answer(const ServedSet& set, const Target& target);

// The answer to a request refused before it reached the set: an HTML page,
// or a JSON object below /api/.
Reply Refusal(int status, const std::string& path, const std::string& message);

// Verses a search page shows.
constexpr size_t kHitsPerPage = 200;
