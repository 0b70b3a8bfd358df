// The HTML pages: plain HTML that works without JavaScript, every text from
// the files decoded from code page 437 and escaped. A page of several
// translations shows them side by side, verse by verse in columns, the
// verses matched by their places (the numbering is the KJV's); a verse one
// of them lacks is an empty cell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "served.h"

Reply HomePage(const View& view);
// Chapter `chapter` of `book` (held by at least one set of the view).
Reply ChapterPage(const View& view, int book, int chapter);
Reply ReadPage(const View& view, const std::string& query, size_t page);
Reply SearchPage(const View& view, const std::string& words, bool exactCase, size_t page);
Reply TopicsPage(const View& view);
// A topic's verses, 200 a page.
Reply TopicPage(const View& view, const std::string& name, size_t page);
Reply ErrorPage(const View* view, int status, const std::string& message);

// What a reader is shown of a verse of a served set that cannot be read
// (its files agreed when the set was opened): a line without the files'
// details, which go to the log.
std::string Unreadable(const std::string& details);

// The chapters before and after run `run` in Bible order, across books
// (runs of KJV.IDX; -1 where there is none).
long PreviousChapter(const Database& db, size_t run);
long NextChapter(const Database& db, size_t run);

// "/Gen/1": the page of a chapter; with `verse`, "#v3" after it.
std::string ChapterPath(int book, int chapter, int verse = 0);

// The same with the view's t= ("/Gen/1?t=kjv,web#v3"), for a link.
std::string ChapterLink(const View& view, int book, int chapter, int verse = 0);

// "?t=kjv,web" (after `separator` "?" or "&") when the view is not the
// default; "" otherwise.
std::string TranslationQuery(const View& view, const char* separator);

// The records of a verse's place in each set of a view (-1 where a set
// lacks it), found chapter by chapter: for the rows of a page side by side.
class Aligner {
public:
    explicit Aligner(const View& view);
    // The record of `book` `chapter`:`verse` in set `k`, or -1.
    long Find(size_t k, int book, int chapter, int verse);

private:
    struct Chapter {
        int book = -1, chapter = -1;
        std::vector<long> records;  // by verse number
    };
    const View& view_;
    std::vector<Chapter> last_;
};

// Verses a search page (or a page of references) shows.
constexpr size_t kHitsPerPage = 200;
