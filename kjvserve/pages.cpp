#include "pages.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "bookname.h"
#include "catalog.h"
#include "cp437.h"
#include "decimal.h"
#include "fail.h"
#include "http.h"
#include "query.h"
#include "topics.h"
#include "verseformat.h"

namespace {

// What a page says of a verse that cannot be read; its details go to the log.
const char* const kUnreadable = "A verse of this page cannot be read.";

// The answer of a page with a verse that cannot be read.
Reply UnreadablePage(const View& view) { return ErrorPage(&view, 500, kUnreadable); }

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr uint8_t kParagraphMark = 20;  // the pilcrow of code page 437

// The conversion to UTF-8 comes before the escaping, because AppendHtml expects UTF-8.
void AppendText(std::string& out, std::string_view cp437) { AppendHtml(out, Utf8(cp437)); }

// The page around `body`: its title, the links to the books and topics and
// the box for a reference or search words (which keeps the view's t=).
Reply Page(const View* view, int status, const std::string& title, const std::string& body,
           const std::string& box = {}) {
    // Without a view there is no title, translation or topic list to draw on, so the frame falls
    // back to the program's name and plain links.
    std::string site = view ? view->Titles() : std::string("kjvserve");
    Reply r;
    r.status = status;
    r.type = kHtml;
    r.body.reserve(body.size() + 1200);
    r.body += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
              "<link rel=\"stylesheet\" href=\"/style.css\"><title>";
    // An empty title, as HomePage and ErrorPage pass, leaves the site's name alone without the
    // dash.
    AppendHtml(r.body, title.empty() ? site : title + " \xE2\x80\x93 " + site);
    std::string t = view ? TranslationQuery(*view, "?") : std::string();
    r.body += "</title></head><body><header><a href=\"/" + t + "\">Books</a>";
    if (view && view->first().hasTopics) r.body += "<a href=\"/topics" + t + "\">Topics</a>";
    r.body += "<form action=\"/read\" role=\"search\"><input type=\"search\" name=\"q\" aria-label=\"Reference or words\" "
              "placeholder=\"John 3:16 or words\" value=\"";
    AppendHtml(r.body, box);
    r.body += "\">";
    // A submitted form replaces the query of its address, so the translations have to travel as a
    // field of their own.
    if (view && !view->t.empty()) r.body += "<input type=\"hidden\" name=\"t\" value=\"" + Html(view->t) + "\">";
    r.body += "<button type=\"submit\">Read</button><button type=\"submit\" formaction=\"/search\">Search</button>"
              "</form></header>\n<main>\n";
    r.body += body;
    r.body += "</main></body></html>\n";
    return r;
}

// The heading of a page, with the translations it shows beneath it.
void Heading(std::string& out, const std::string& text, const View* view) {
    if (view) out += "<hgroup>";
    out += "<h1>";
    AppendHtml(out, text);
    out += "</h1>";
    if (view) {
        out += "<p class=\"translation\">";
        AppendHtml(out, view->Titles());
        out += "</p></hgroup>";
    }
    out += "\n";
}

void Errors(std::string& out, const std::vector<std::string>& errors) {
    for (const std::string& e : errors) {
        out += "<p class=\"error\">";
        AppendHtml(out, e);
        out += "</p>\n";
    }
}

// A verse's text with the places of `marks` marked.
void MarkedText(std::string& out, std::string_view text, const std::vector<std::pair<size_t, size_t>>& marks) {
    // The marks are byte ranges of the unconverted text and must be in order without overlap, or
    // begin - at would wrap around. With the mark (4, 9), "the light of" becomes "the ", a marked
    // "light" and " of". Cutting before the conversion matters, since a character may take more
    // bytes in UTF-8.
    size_t at = 0;
    for (const auto& [begin, end] : marks) {
        AppendText(out, text.substr(at, begin - at));
        out += "<mark>";
        AppendText(out, text.substr(begin, end - begin));
        out += "</mark>";
        at = end;
    }
    // The rest after the last mark; without marks, this is the whole text.
    AppendText(out, text.substr(at));
}

// A verse of a list: its reference as a link into its chapter, then its
// text with the places of `marks` marked.
void ListedVerse(std::string& out, const View& view, const Verse& v,
                 const std::vector<std::pair<size_t, size_t>>& marks = {}) {
    out += "<p class=\"v\"><a class=\"ref\" href=\"" + ChapterLink(view, v.book, v.chapter, v.number) + "\">";
    AppendHtml(out, VersePlace(v));
    out += "</a> ";
    MarkedText(out, v.text, marks);
    out += "</p>\n";
}

// The head of a table side by side: a column for the place, one for each
// translation.
void ParallelHead(std::string& out, const View& view, bool chapter = false) {
    out += chapter ? "<table class=\"parallel chapter\"><thead><tr><th></th>" : "<table class=\"parallel\"><thead><tr><th></th>";
    for (const auto& set : view.sets) {
        out += "<th>";
        AppendHtml(out, set->title);
        out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
}

// A cell of set `k` for the verse at `record` (-1: an empty cell), with
// the words that `query` matches there marked; false, its details logged,
// when the verse cannot be read.
bool Cell(std::string& out, const View& view, size_t k, long record, const SearchQuery* query = nullptr) {
    if (record < 0) {
        out += "<td></td>";
        return true;
    }
    Verse v = ReadVerse(view.sets[k]->db, static_cast<size_t>(record));
    if (!v.error.empty()) {
        Unreadable(v.error);
        return false;
    }
    out += "<td>";
    MarkedText(out, v.text, query ? MatchedWords(v.text, *query) : std::vector<std::pair<size_t, size_t>>{});
    out += "</td>";
    return true;
}

// Records of the first set as a list of verses: one by one, or side by side
// with the same verses of the others; false, its details logged, when one
// cannot be read. With `found`, the words it matched are marked in the
// first column.
bool ListedVerses(std::string& out, const View& view, const std::vector<size_t>& records, size_t from, size_t count,
                  const Found* found = nullptr) {
    const Database& db = view.first().db;
    size_t end = std::min(records.size(), from + count);
    if (!view.parallel()) {
        for (size_t k = from; k < end; ++k) {
            Verse v = ReadVerse(db, records[k]);
            if (!v.error.empty()) {
                Unreadable(v.error);
                return false;
            }
            if (found) ListedVerse(out, view, v, MatchedWords(v.text, found->query));
            else ListedVerse(out, view, v);
        }
        return true;
    }
    if (from >= end) return true;
    ParallelHead(out, view);
    Aligner aligner(view);
    for (size_t k = from; k < end; ++k) {
        Verse v = ReadVerse(db, records[k]);
        if (!v.error.empty()) {
            Unreadable(v.error);
            return false;
        }
        out += "<tr><td><a class=\"ref\" href=\"" + ChapterLink(view, v.book, v.chapter, v.number) + "\">";
        AppendHtml(out, VersePlace(v));
        out += "</a></td>";
        if (!Cell(out, view, 0, static_cast<long>(records[k]), found ? &found->query : nullptr)) return false;
        for (size_t s = 1; s < view.sets.size(); ++s)
            if (!Cell(out, view, s, aligner.Find(s, v.book, v.chapter, v.number))) return false;
        out += "</tr>\n";
    }
    out += "</tbody></table>\n";
    return true;
}

// The hits of a search side by side, a row each: every set's verse of the
// place, the words marked in those that matched; false, its details
// logged, when one cannot be read.
bool HitRows(std::string& out, const View& view, const FoundInAll& found, size_t from, size_t count) {
    size_t end = std::min(found.hits.size(), from + count);
    if (from >= end) return true;
    ParallelHead(out, view);
    Aligner aligner(view);
    for (size_t k = from; k < end; ++k) {
        const Hit& hit = found.hits[k];
        Verse place;
        place.book = hit.book;
        place.chapter = hit.chapter;
        place.number = hit.verse;
        out += "<tr><td><a class=\"ref\" href=\"" + ChapterLink(view, hit.book, hit.chapter, hit.verse) + "\">";
        AppendHtml(out, VersePlace(place));
        out += "</a></td>";
        for (size_t s = 0; s < view.sets.size(); ++s) {
            bool read = hit.matched[s] >= 0 ? Cell(out, view, s, hit.matched[s], &found.query)
                                            : Cell(out, view, s, aligner.Find(s, hit.book, hit.chapter, hit.verse));
            if (!read) return false;
        }
        out += "</tr>\n";
    }
    out += "</tbody></table>\n";
    return true;
}

// The link of page `page` of a list: `base` (a path, with its query when
// it has one, HTML-escaped), then the page and the view's t=.
std::string PageLink(const View& view, const std::string& base, size_t page) {
    // The first parameter needs "?" and later ones "&amp;". From "/topic/Faith", page 2 gives
    // "/topic/Faith?page=2" and the translations then follow after "&amp;"; from "/read?q=x" both
    // are joined with "&amp;".
    const char* separator = base.find('?') == std::string::npos ? "?" : "&amp;";
    std::string link = base;
    // Page 0 is left out, so the first page has the same address whether reached by a link back or
    // directly.
    if (page > 0) {
        link += separator + std::string("page=") + Num(page);
        separator = "&amp;";
    }
    return link + TranslationQuery(view, separator);
}

// The result goes into an href as it stands: the words are percent-encoded, and the separator is
// already escaped for HTML.
std::string QueryBase(const std::string& path, const std::string& words, bool exactCase) {
    return path + "?q=" + UrlEncode(words) + (exactCase ? "&amp;case=1" : "");
}

// The links to the pages before and after `page` of `count` verses.
std::string PageLinks(const View& view, const std::string& base, size_t page, size_t count) {
    if (count <= kHitsPerPage) return std::string();
    std::string nav = "<nav class=\"pages\">";
    // An empty span takes the place of a missing link, so the bar has two items on every page.
    nav += page == 0 ? "<span></span>"
                     : "<a rel=\"prev\" href=\"" + PageLink(view, base, page - 1) + "\">\xE2\x86\x90 previous</a>";
    // The next page exists only if records remain behind this one. Of 250 verses at 100 to a page,
    // page 1 has a next page (200 < 250) and page 2 has none (300 >= 250).
    nav += (page + 1) * kHitsPerPage >= count
               ? "<span></span>"
               : "<a rel=\"next\" href=\"" + PageLink(view, base, page + 1) + "\">next \xE2\x86\x92</a>";
    return nav + "</nav>\n";
}

// "17 verses found, 201 to 217 shown." of a page of a list; `detail` (HTML)
// after `what`.
std::string CountLine(size_t count, size_t page, const char* what, const std::string& detail = {}) {
    size_t first = page * kHitsPerPage;
    std::string line = "<p class=\"count\">" + Num(count) + (count == 1 ? " verse" : " verses") + what + detail;
    if (count > kHitsPerPage) line += ", " + Num(first + 1) + " to " + Num(std::min(count, first + kHitsPerPage)) + " shown";
    return line + ".</p>\n";
}

// The 404 of a page past the last of `count` verses.
Reply PastTheLast(const View& view, size_t page, size_t count) {
    // Taking one off first keeps a full last page from opening another: 200 verses at 100 to a
    // page end with page 1. Zero is handled apart because count - 1 would wrap around.
    size_t last = count == 0 ? 0 : (count - 1) / kHitsPerPage;
    return ErrorPage(&view, 404, "there is no page=" + Num(page) + " of these " + Num(count) + " verses (the last is page=" +
                                     Num(last) + ")");
}

}  // namespace

// A book outside the table appears by its number instead of a name. The fragment is added only for
// a positive verse.
std::string ChapterPath(int book, int chapter, int verse) {
    std::string path = "/" + (book >= 1 && book <= kBookCount ? std::string(kBookOsisNames[book - 1]) : Num(book)) +
                       "/" + Num(chapter);
    if (verse > 0) path += "#v" + std::to_string(verse);
    return path;
}

// The separator is the caller's choice, since it depends on where the link goes: "?" for a first
// parameter, "&amp;" inside HTML, a bare "&" in a redirect.
std::string TranslationQuery(const View& view, const char* separator) {
    return view.t.empty() ? std::string() : separator + std::string("t=") + view.t;
}

// The fragment has to come after the query, so ChapterPath is called without the verse and the
// fragment is added last: "/Gen/1?t=x#v3".
std::string ChapterLink(const View& view, int book, int chapter, int verse) {
    std::string link = ChapterPath(book, chapter) + TranslationQuery(view, "?");
    if (verse > 0) link += "#v" + std::to_string(verse);
    return link;
}

// One remembered chapter for each set, so asking the sets in turn for the same verse does not push
// out what another set has loaded.
Aligner::Aligner(const View& view) : view_(view), last_(view.sets.size()) {}

// Gives the record of a verse in set `k`, or -1. The first question about a chapter reads its
// whole run into a table indexed by verse number; further verses of that chapter are answered from
// the table. Moving to another chapter replaces it, so callers do best to ask chapter by chapter.
long Aligner::Find(size_t k, int book, int chapter, int verse) {
    Chapter& c = last_[k];
    if (c.book != book || c.chapter != chapter) {
        // The new place is stored before the lookup, so a chapter the set lacks is remembered too,
        // as an empty table, and is not looked up again for each verse.
        c = Chapter{book, chapter, {}};
        const Database& db = view_.sets[k]->db;
        long run = FindChapter(db, book, chapter);
        if (run >= 0) {
            const ChapterRun& r = db.runs[static_cast<size_t>(run)];
            for (size_t i = r.first; i < r.first + r.count; ++i) {
                Verse v = ReadVerse(db, i);
                // The number becomes an index, so it may not be negative, and the upper limit
                // bounds how far one record can stretch the table.
                if (!v.error.empty() || v.number < 0 || v.number > 4096) continue;
                size_t n = static_cast<size_t>(v.number);
                if (c.records.size() <= n) c.records.resize(n + 1, -1);
                // Of several records with the same verse number, the first one stays.
                if (c.records[n] < 0) c.records[n] = static_cast<long>(i);
            }
        }
    }
    // A negative verse must be excluded before the cast, which would turn it into a huge index.
    return verse >= 0 && static_cast<size_t>(verse) < c.records.size() ? c.records[static_cast<size_t>(verse)] : -1;
}

// Chapters in Bible order are the runs of each book in turn; a chapter that
// stands in several runs (a damaged index) is the first of them.
namespace {

std::vector<size_t> ChapterOrder(const Database& db) {
    std::vector<size_t> order;
    for (int b = 1; b <= kBookCount; ++b)
        for (size_t k : db.bookRuns[b])
            if (FindChapter(db, b, db.runs[k].chapter) == static_cast<long>(k)) order.push_back(k);
    return order;
}

// Moves `step` places from `run` through the chapters in Bible order, crossing from book to book:
// one back from the first chapter of a book is the last chapter of the nearest earlier book held.
// Gives -1 past either end, and also for a run that is not in the order, such as the second run of
// a repeated chapter.
long Step(const Database& db, size_t run, int step) {
    std::vector<size_t> order = ChapterOrder(db);
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] != run) continue;
        // The sum is signed so that one step back from position 0 gives -1 and not a huge index.
        long to = static_cast<long>(k) + step;
        return to < 0 || to >= static_cast<long>(order.size()) ? -1 : static_cast<long>(order[to]);
    }
    return -1;
}

}  // namespace

long PreviousChapter(const Database& db, size_t run) { return Step(db, run, -1); }
long NextChapter(const Database& db, size_t run) { return Step(db, run, 1); }

Reply HomePage(const View& view) {
    std::string body;
    Heading(body, view.Titles(), nullptr);
    if (view.served.size() > 1) {
        body += "<h2>Translations</h2>\n<ul class=\"translations\">\n";
        std::string all;
        for (const auto& [key, title] : view.served) {
            all += (all.empty() ? "" : ",") + key;
            body += "<li><a href=\"/?t=" + key + "\">";
            AppendHtml(body, title);
            body += "</a></li>\n";
        }
        body += "<li><a href=\"/?t=" + all + "\">All side by side</a></li>\n</ul>\n";
    }
    // The books and chapters that any set shown holds, under the testaments
    // that hold any (a New Testament alone has no heading of the Old).
    for (char testament : {'O', 'N'}) {
        std::string books;
        for (int b = 1; b <= kBookCount; ++b) {
            if (BookTestament(b) != testament) continue;
            std::vector<int> chapters = view.Chapters(b);
            if (chapters.empty()) continue;
            books += "<li><a href=\"" + ChapterLink(view, b, chapters[0]) + "\">";
            AppendHtml(books, UsualBookName(b));
            books += "</a><br><span class=\"chapters\">";
            for (int c : chapters) books += "<a href=\"" + ChapterLink(view, b, c) + "\">" + Num(c) + "</a> ";
            books += "</span></li>\n";
        }
        if (books.empty()) continue;
        body += testament == 'O' ? "<h2>The Old Testament</h2>\n" : "<h2>The New Testament</h2>\n";
        body += "<ul class=\"books\">\n" + books + "</ul>\n";
    }
    return Page(&view, 200, "", body);
}

Reply ChapterPage(const View& view, int book, int chapter) {
    // The links before and after come from the first set that holds the chapter.
    size_t holder = 0;
    long run = -1;
    for (size_t k = 0; k < view.sets.size() && run < 0; ++k)
        if ((run = FindChapter(view.sets[k]->db, book, chapter)) >= 0) holder = k;
    const Database& db = view.sets[holder]->db;
    std::string title = UsualBookName(book) + " " + Num(chapter);
    std::string nav = "<nav class=\"pages\">";
    long prev = PreviousChapter(db, static_cast<size_t>(run)), next = NextChapter(db, static_cast<size_t>(run));
    nav += prev < 0 ? "<span></span>"
                    : "<a rel=\"prev\" href=\"" + ChapterLink(view, db.runs[prev].book, db.runs[prev].chapter) + "\">\xE2\x86\x90 " +
                          Html(UsualBookName(db.runs[prev].book) + " " + Num(db.runs[prev].chapter)) + "</a>";
    nav += next < 0 ? "<span></span>"
                    : "<a rel=\"next\" href=\"" + ChapterLink(view, db.runs[next].book, db.runs[next].chapter) + "\">" +
                          Html(UsualBookName(db.runs[next].book) + " " + Num(db.runs[next].chapter)) + " \xE2\x86\x92</a>";
    nav += "</nav>\n";
    std::string body;
    Heading(body, title, &view);
    body += nav;
    if (!view.parallel()) {
        const ChapterRun& r = db.runs[static_cast<size_t>(run)];
        for (size_t i = r.first; i < r.first + r.count; ++i) {
            Verse v = ReadVerse(db, i);
            if (!v.error.empty()) {
                Unreadable(v.error);
                return UnreadablePage(view);
            }
            std::string_view text = v.text;
            bool paragraph = !text.empty() && static_cast<uint8_t>(text[0]) == kParagraphMark;
            if (paragraph) text = text.substr(text.size() > 1 && text[1] == ' ' ? 2 : 1);
            std::string n = std::to_string(v.number);
            body += std::string("<p class=\"v") + (paragraph ? " p" : "") + "\" id=\"v" + n + "\"><a class=\"n\" href=\"" +
                    ChapterLink(view, v.book, v.chapter, v.number) + "\">" + n + "</a> ";
            AppendText(body, text);
            body += "</p>\n";
        }
    } else {
        // Every verse number any set holds, in order, one row each.
        std::vector<int> numbers;
        Aligner aligner(view);
        for (size_t k = 0; k < view.sets.size(); ++k) {
            const Database& d = view.sets[k]->db;
            long r = FindChapter(d, book, chapter);
            if (r < 0) continue;
            for (size_t i = d.runs[r].first; i < d.runs[r].first + d.runs[r].count; ++i) {
                Verse v = ReadVerse(d, i);
                if (v.error.empty()) numbers.push_back(v.number);
            }
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        ParallelHead(body, view, true);
        for (int n : numbers) {
            std::string id = std::to_string(n);
            body += "<tr id=\"v" + id + "\"><td><a class=\"n\" href=\"" + ChapterLink(view, book, chapter, n) + "\">" + id +
                    "</a></td>";
            for (size_t k = 0; k < view.sets.size(); ++k)
                if (!Cell(body, view, k, aligner.Find(k, book, chapter, n))) return UnreadablePage(view);
            body += "</tr>\n";
        }
        body += "</tbody></table>\n";
    }
    body += nav;
    return Page(&view, 200, title, body);
}

Reply ReadPage(const View& view, const std::string& query, size_t page) {
    Lookup found = LookUp(view.first().db, query);
    // Words that are no reference (no digit, no verse found) are searched.
    if (found.records.empty() && !query.empty() &&
        std::none_of(query.begin(), query.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        query.find_first_not_of(" \t") != std::string::npos) {
        return Redirect(303, "/search?q=" + UrlEncode(query) + TranslationQuery(view, "&"));
    }
    // A reference that cannot be read: its message alone, no verse of the others.
    if (found.status == 400) {
        found.records.clear();
        found.cut = false;
    }
    size_t count = found.records.size();
    if (page > 0 && page * kHitsPerPage >= count) return PastTheLast(view, page, count);
    std::string body;
    Heading(body, query, &view);
    Errors(body, found.errors);
    if (found.cut) body += "<p class=\"note\">The first " + Num(kMostVerses) + " verses of these references.</p>\n";
    if (count > kHitsPerPage) body += CountLine(count, page, "");
    if (!ListedVerses(body, view, found.records, page * kHitsPerPage, kHitsPerPage)) return UnreadablePage(view);
    body += PageLinks(view, QueryBase("/read", query, false), page, count);
    return Page(&view, found.status, query, body, query);
}

namespace {

// " (2 in King James Version, 0 in World English Bible)": what each set of
// a search side by side matched.
std::string CountsOfSets(const View& view, const std::vector<size_t>& counts) {
    std::string detail;
    for (size_t k = 0; k < counts.size(); ++k) {
        detail += (k == 0 ? " (" : ", ") + Num(counts[k]) + " in ";
        AppendHtml(detail, view.sets[k]->title);
    }
    return detail + ")";
}

// A search's words that are references the first set holds ("John 3:16"):
// a line that leads to their verses. Words without a digit are searched
// alone ("Job", "Acts").
std::string ReferenceLine(const View& view, const std::string& words) {
    if (std::none_of(words.begin(), words.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::string();
    Lookup refs = LookUp(view.first().db, words);
    if (refs.status != 200 || refs.records.empty()) return std::string();
    return "<p class=\"note\">Read <a href=\"" + PageLink(view, QueryBase("/read", words, false), 0) + "\">" +
           Html(words) + "</a></p>\n";
}

}  // namespace

// Side by side, every set is searched: a verse that any of them matches is
// a hit, shown in every column.
Reply SearchPage(const View& view, const std::string& words, bool exactCase, size_t page) {
    std::string body;
    Heading(body, words, &view);
    body += ReferenceLine(view, words);
    body += "<form action=\"/search\" class=\"note\"><input type=\"hidden\" name=\"q\" value=\"" + Html(words) + "\">";
    if (!view.t.empty()) body += "<input type=\"hidden\" name=\"t\" value=\"" + Html(view.t) + "\">";
    body += std::string("<label><input type=\"checkbox\" name=\"case\" value=\"1\"") + (exactCase ? " checked" : "") +
            "> exact case</label> <button type=\"submit\">Search again</button></form>\n";
    Found found;
    FoundInAll all;
    if (view.parallel()) all = SearchAll(view, words, exactCase);
    else found = SearchWords(view.first().db, view.first().words.load().get(), words, exactCase);
    const std::string& refused = view.parallel() ? all.refused : found.refused;
    if (!refused.empty()) {
        Errors(body, {refused});
        return Page(&view, 400, words, body, words);
    }
    size_t count = view.parallel() ? all.hits.size() : found.records.size();
    if (page > 0 && page * kHitsPerPage >= count) return PastTheLast(view, page, count);
    if (view.parallel()) {
        body += CountLine(count, page, " found", CountsOfSets(view, all.counts));
        Errors(body, all.errors);
        if (!HitRows(body, view, all, page * kHitsPerPage, kHitsPerPage)) return UnreadablePage(view);
    } else {
        body += CountLine(count, page, " found");
        Errors(body, found.errors);
        if (!ListedVerses(body, view, found.records, page * kHitsPerPage, kHitsPerPage, &found)) return UnreadablePage(view);
    }
    body += PageLinks(view, QueryBase("/search", words, exactCase), page, count);
    return Page(&view, 200, words, body, words);
}

Reply TopicsPage(const View& view) {
    const ServedSet& set = view.first();
    // Topics are taken from the first set alone, whatever other translations stand beside it.
    if (!set.hasTopics) return ErrorPage(&view, 404, set.title + " has no topics");
    std::string body;
    Heading(body, "Topics", &view);
    body += "<ul class=\"topics\">\n";
    std::string t = TranslationQuery(view, "?");
    for (const Topic& topic : set.topics) {
        // The name is turned into UTF-8 before it is percent-encoded; FindTopic converts it back
        // when the link is followed.
        body += "<li><a href=\"/topic/" + UrlEncode(Utf8(topic.name)) + t + "\">";
        AppendText(body, topic.name);
        body += "</a> <span class=\"count\">" + std::to_string(topic.record.RefCount) + "</span></li>\n";
    }
    body += "</ul>\n";
    return Page(&view, 200, "Topics", body);
}

Reply TopicPage(const View& view, const std::string& name, size_t page) {
    const ServedSet& set = view.first();
    if (!set.hasTopics) return ErrorPage(&view, 404, set.title + " has no topics");
    TopicMatch named = FindTopic(set.topics, name);
    long k = named.topic;
    if (k < 0) return ErrorPage(&view, 404, named.error);
    Lookup found = VersesOfTopic(set.db, set.topics, static_cast<size_t>(k));
    size_t count = found.records.size();
    if (page > 0 && page * kHitsPerPage >= count) return PastTheLast(view, page, count);
    std::string title = Utf8(set.topics[k].name);
    std::string body;
    Heading(body, title, &view);
    // References that name no verse are the checker's to list.
    if (!found.errors.empty())
        body += "<p class=\"note\">" + Num(found.errors.size()) +
                (found.errors.size() == 1 ? " reference of this topic names" : " references of this topic name") +
                " no verse of " + Html(set.title) + ".</p>\n";
    if (count > kHitsPerPage) body += CountLine(count, page, "");
    if (!ListedVerses(body, view, found.records, page * kHitsPerPage, kHitsPerPage)) return UnreadablePage(view);
    body += PageLinks(view, "/topic/" + UrlEncode(title), page, count);
    return Page(&view, 200, title, body);
}

std::string Unreadable(const std::string& details) {
    fail::Say(details);
    return kUnreadable;
}

Reply ErrorPage(const View* view, int status, const std::string& message) {
    std::string body;
    Heading(body, status == 404 ? "Not found" : status == 405 ? "Method not allowed" : status == 500 ? "Cannot be read" : "Bad request", view);
    Errors(body, {message});
    return Page(view, status, "", body);
}
