// The HTML pages: plain HTML that works without JavaScript, every text from
// the files decoded from code page 437 and escaped.
#pragma once

#include <cstddef>
#include <string>

#include "served.h"

Reply HomePage(const ServedSet& set);
// The run `run` of KJV.IDX as its chapter's page.
Reply ChapterPage(const ServedSet& set, size_t run);
Reply ReadPage(const ServedSet& set, const std::string& query);
Reply SearchPage(const ServedSet& set, const std::string& words, bool exactCase, size_t page);
Reply TopicsPage(const ServedSet& set);
Reply TopicPage(const ServedSet& set, const std::string& name);
Reply ErrorPage(const ServedSet* set, int status, const std::string& message);

// The chapters before and after run `run` in Bible order, across books
// (runs of KJV.IDX; -1 where there is none).
long PreviousChapter(const Database& db, size_t run);
long NextChapter(const Database& db, size_t run);

// The name a reader knows a book by ("Philippians"); "book 67" beyond the
// catalogue.
std::string BookTitle(int book);

// "/Gen/1": the page of a chapter; with `verse`, "#v3" after it.
std::string ChapterPath(int book, int chapter, int verse = 0);
