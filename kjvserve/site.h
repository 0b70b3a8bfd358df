// The pages and the JSON API of the served sets: every route, as plain
// functions from a request's target to its answer.
//
//   /                      the translations, and the books by testament with their chapters
//   /Gen/1                 a chapter (OSIS book names; other names redirect)
//   /read?q=REFERENCES     the verses of references, 200 a page
//   /search?q=WORDS        the verses that hold the words, 200 a page
//   /topics, /topic/NAME   the topic list, a topic's verses
//   /style.css             the stylesheet
//   /api/books, /api/chapter/Gen/1, /api/read?q=, /api/search?q=
//
// Every route takes t=KEY or t=KEY1,KEY2,...: the translations shown (side
// by side where there are several); without it, the first one served.
#pragma once

#include <memory>
#include <string>

#include "http.h"
#include "served.h"

// The answer to a GET (or HEAD) of `target` from the sets of `shelf`; made
// once and kept in its cache where it depends on the sets alone.
std::shared_ptr<const Reply> Answer(Shelf& shelf, const Target& target);

// The answer when it is at hand: kept in the cache, or quick to make (a
// chapter, the home page, the topic list, the stylesheet, a refusal); else
// nullptr, and Answer makes it (a search, the verses of references or of a
// topic: work that grows with what is asked).
std::shared_ptr<const Reply> QuickAnswer(Shelf& shelf, const Target& target);

// The answer to a request refused before it reached the sets: an HTML page,
// or a JSON object below /api/.
Reply Refusal(int status, const std::string& path, const std::string& message);
