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

// A request on its way to its answer: its target, what it shows (from one
// snapshot of every set, taken when it starts) and the key its answer is
// kept under, made from that same snapshot.
struct Asked {
    Target target;
    View view;
    std::string key;
};

// The answer when it is at hand: kept in the cache, or quick to make (a
// chapter, the home page, the topic list, the stylesheet, a refusal); else
// nullptr, with `asked` ready for MakeAnswer (a search, the verses of
// references or of a topic: work that grows with what is asked, made on
// another thread). `asked` holds the target; the rest is made here.
std::shared_ptr<const Reply> QuickAnswer(Shelf& shelf, Asked& asked);

// The answer of `asked`, made and kept in the cache.
std::shared_ptr<const Reply> MakeAnswer(Shelf& shelf, const Asked& asked);

// Both at once: the answer to a GET (or HEAD) of `target`.
std::shared_ptr<const Reply> Answer(Shelf& shelf, const Target& target);

// The answer to a request refused before it reached the sets: an HTML page,
// or a JSON object below /api/.
Reply Refusal(int status, const std::string& path, const std::string& message);
