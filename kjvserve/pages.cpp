#include "pages.h"

#include <string_view>
#include <vector>

#include "catalog.h"
#include "cp437.h"
#include "http.h"
#include "query.h"
#include "site.h"

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr uint8_t kParagraphMark = 20;  // the pilcrow of code page 437

std::string Num(uint64_t v) { return std::to_string(v); }

// The title line of KJV.DAT: what the database is.
std::string Title(const Database& db) {
    std::string_view dat = db.dat.bytes();
    std::string_view line = dat.substr(0, std::min(dat.find('\r'), size_t{200}));
    return line.empty() ? std::string("Bible") : Utf8(line);
}

void AppendText(std::string& out, std::string_view cp437) { AppendHtml(out, Utf8(cp437)); }

// The page around `body`: its title, the links to the books and topics and
// the box for a reference or search words.
Reply Page(const ServedSet* set, int status, const std::string& title, const std::string& body,
           const std::string& box = {}) {
    std::string site = set ? Title(set->db) : std::string("kjvserve");
    Reply r;
    r.status = status;
    r.type = kHtml;
    r.body.reserve(body.size() + 1200);
    r.body += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
              "<link rel=\"stylesheet\" href=\"/style.css\"><title>";
    AppendHtml(r.body, title.empty() ? site : title + " \xE2\x80\x93 " + site);
    r.body += "</title></head><body><header><a href=\"/\">Books</a><a href=\"/topics\">Topics</a>"
              "<form action=\"/read\" role=\"search\"><input type=\"search\" name=\"q\" aria-label=\"Reference or words\" "
              "placeholder=\"John 3:16 or words\" value=\"";
    AppendHtml(r.body, box);
    r.body += "\"><button type=\"submit\">Read</button><button type=\"submit\" formaction=\"/search\">Search</button>"
              "</form></header>\n<main>\n";
    r.body += body;
    r.body += "</main></body></html>\n";
    return r;
}

void Heading(std::string& out, const std::string& text) {
    out += "<h1>";
    AppendHtml(out, text);
    out += "</h1>\n";
}

void Errors(std::string& out, const std::vector<std::string>& errors) {
    for (const std::string& e : errors) {
        out += "<p class=\"error\">";
        AppendHtml(out, e);
        out += "</p>\n";
    }
}

// A verse of a list: its reference as a link into its chapter, then its
// text with the places of `marks` marked.
void ListedVerse(std::string& out, const Verse& v, const std::vector<std::pair<size_t, size_t>>& marks = {}) {
    std::string place = PlaceOfVerse(v);
    out += "<p class=\"v\"><a class=\"ref\" href=\"" + ChapterPath(v.book, v.chapter, v.number) + "\">";
    AppendHtml(out, place);
    out += "</a> ";
    size_t at = 0;
    for (const auto& [begin, end] : marks) {
        AppendText(out, v.text.substr(at, begin - at));
        out += "<mark>";
        AppendText(out, v.text.substr(begin, end - begin));
        out += "</mark>";
        at = end;
    }
    AppendText(out, v.text.substr(at));
    out += "</p>\n";
}

// Records as a list of verses; those that cannot be read as their errors.
void ListedVerses(std::string& out, const Database& db, const std::vector<size_t>& records) {
    for (size_t i : records) {
        Verse v = ReadVerse(db, i);
        if (v.error.empty()) ListedVerse(out, v);
        else Errors(out, {v.error});
    }
}

std::string QueryLink(const std::string& path, const std::string& words, bool exactCase, size_t page) {
    std::string link = path + "?q=" + UrlEncode(words);
    if (exactCase) link += "&amp;case=1";
    if (page > 0) link += "&amp;page=" + Num(page);
    return link;
}

}  // namespace

std::string ChapterPath(int book, int chapter, int verse) {
    std::string path = "/" + (book >= 1 && book <= kBookCount ? std::string(kBookOsisNames[book - 1]) : Num(book)) +
                       "/" + Num(chapter);
    if (verse > 0) path += "#v" + std::to_string(verse);
    return path;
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

long Step(const Database& db, size_t run, int step) {
    std::vector<size_t> order = ChapterOrder(db);
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] != run) continue;
        long to = static_cast<long>(k) + step;
        return to < 0 || to >= static_cast<long>(order.size()) ? -1 : static_cast<long>(order[to]);
    }
    return -1;
}

}  // namespace

long PreviousChapter(const Database& db, size_t run) { return Step(db, run, -1); }
long NextChapter(const Database& db, size_t run) { return Step(db, run, 1); }

Reply HomePage(const ServedSet& set) {
    const Database& db = set.db;
    std::string body;
    Heading(body, Title(db));
    for (char testament : {'O', 'N'}) {
        body += testament == 'O' ? "<h2>The Old Testament</h2>\n" : "<h2>The New Testament</h2>\n";
        body += "<ul class=\"books\">\n";
        for (int b = 1; b <= kBookCount; ++b) {
            if (BookTestament(b) != testament || db.bookRuns[b].empty()) continue;
            body += "<li><a href=\"" + ChapterPath(b, db.runs[db.bookRuns[b][0]].chapter) + "\">";
            AppendHtml(body, BookName(b));
            body += "</a><br><span class=\"chapters\">";
            for (size_t k : db.bookRuns[b]) {
                int c = db.runs[k].chapter;
                if (FindChapter(db, b, c) != static_cast<long>(k)) continue;
                body += "<a href=\"" + ChapterPath(b, c) + "\">" + Num(c) + "</a> ";
            }
            body += "</span></li>\n";
        }
        body += "</ul>\n";
    }
    return Page(&set, 200, "", body);
}

Reply ChapterPage(const ServedSet& set, size_t run) {
    const Database& db = set.db;
    const ChapterRun& r = db.runs[run];
    std::string title = BookName(r.book) + " " + Num(r.chapter);
    std::string nav = "<nav class=\"pages\">";
    long prev = PreviousChapter(db, run), next = NextChapter(db, run);
    nav += prev < 0 ? "<span></span>"
                    : "<a rel=\"prev\" href=\"" + ChapterPath(db.runs[prev].book, db.runs[prev].chapter) + "\">\xE2\x86\x90 " +
                          Html(BookName(db.runs[prev].book) + " " + Num(db.runs[prev].chapter)) + "</a>";
    nav += next < 0 ? "<span></span>"
                    : "<a rel=\"next\" href=\"" + ChapterPath(db.runs[next].book, db.runs[next].chapter) + "\">" +
                          Html(BookName(db.runs[next].book) + " " + Num(db.runs[next].chapter)) + " \xE2\x86\x92</a>";
    nav += "</nav>\n";
    std::string body;
    Heading(body, title);
    body += nav;
    for (size_t i = r.first; i < r.first + r.count; ++i) {
        Verse v = ReadVerse(db, i);
        if (!v.error.empty()) {
            Errors(body, {v.error});
            continue;
        }
        std::string_view text = v.text;
        bool paragraph = !text.empty() && static_cast<uint8_t>(text[0]) == kParagraphMark;
        if (paragraph) text = text.substr(text.size() > 1 && text[1] == ' ' ? 2 : 1);
        std::string n = std::to_string(v.number);
        body += std::string("<p class=\"v") + (paragraph ? " p" : "") + "\" id=\"v" + n + "\"><a class=\"n\" href=\"" +
                ChapterPath(v.book, v.chapter, v.number) + "\">" + n + "</a> ";
        AppendText(body, text);
        body += "</p>\n";
    }
    body += nav;
    return Page(&set, 200, title, body);
}

Reply ReadPage(const ServedSet& set, const std::string& query) {
    Lookup found = LookUp(set.db, query);
    std::string body;
    Heading(body, query);
    Errors(body, found.errors);
    if (found.cut) body += "<p class=\"note\">The first " + Num(kMostVerses) + " verses of these references.</p>\n";
    ListedVerses(body, set.db, found.records);
    return Page(&set, found.status, query, body, query);
}

Reply SearchPage(const ServedSet& set, const std::string& words, bool exactCase, size_t page) {
    Found found = SearchWords(set.db, words, exactCase);
    std::string body;
    Heading(body, words);
    body += "<form action=\"/search\" class=\"note\"><input type=\"hidden\" name=\"q\" value=\"" + Html(words) +
            "\"><label><input type=\"checkbox\" name=\"case\" value=\"1\"" + (exactCase ? " checked" : "") +
            "> exact case</label> <button type=\"submit\">Search again</button></form>\n";
    if (!found.refused.empty()) {
        Errors(body, {found.refused});
        return Page(&set, 400, words, body, words);
    }
    size_t count = found.records.size();
    size_t first = page * kHitsPerPage;
    body += "<p class=\"count\">" + Num(count) + (count == 1 ? " verse found" : " verses found");
    if (count > kHitsPerPage && first < count)
        body += ", " + Num(first + 1) + " to " + Num(std::min(count, first + kHitsPerPage)) + " shown";
    body += ".</p>\n";
    Errors(body, found.errors);
    for (size_t k = first; k < count && k < first + kHitsPerPage; ++k) {
        Verse v = ReadVerse(set.db, found.records[k]);
        ListedVerse(body, v, MarkedWords(v.text, found));
    }
    if (count > kHitsPerPage) {
        body += "<nav class=\"pages\">";
        body += page == 0 ? "<span></span>"
                          : "<a rel=\"prev\" href=\"" + QueryLink("/search", words, exactCase, page - 1) + "\">\xE2\x86\x90 previous</a>";
        body += first + kHitsPerPage >= count
                    ? "<span></span>"
                    : "<a rel=\"next\" href=\"" + QueryLink("/search", words, exactCase, page + 1) + "\">next \xE2\x86\x92</a>";
        body += "</nav>\n";
    }
    return Page(&set, 200, words, body, words);
}

Reply TopicsPage(const ServedSet& set) {
    std::string body;
    Heading(body, "Topics");
    if (!set.hasTopics) {
        Errors(body, {set.topicsError});
        return Page(&set, 404, "Topics", body);
    }
    body += "<ul class=\"topics\">\n";
    for (const Topic& t : set.topics) {
        body += "<li><a href=\"/topic/" + UrlEncode(Utf8(t.name)) + "\">";
        AppendText(body, t.name);
        body += "</a> <span class=\"count\">" + std::to_string(t.record.RefCount) + "</span></li>\n";
    }
    body += "</ul>\n";
    return Page(&set, 200, "Topics", body);
}

Reply TopicPage(const ServedSet& set, const std::string& name) {
    std::string body;
    if (!set.hasTopics) return ErrorPage(&set, 404, set.topicsError);
    std::string why;
    long k = FindTopicNamed(set.topics, name, why);
    if (k < 0) return ErrorPage(&set, 404, why);
    std::string title = Utf8(set.topics[k].name);
    Heading(body, title);
    Lookup found = VersesOfTopic(set.db, set.topics, static_cast<size_t>(k));
    Errors(body, found.errors);
    ListedVerses(body, set.db, found.records);
    return Page(&set, 200, title, body);
}

Reply ErrorPage(const ServedSet* set, int status, const std::string& message) {
    std::string body;
    Heading(body, status == 404 ? "Not found" : status == 405 ? "Method not allowed" : "Bad request");
    Errors(body, {message});
    return Page(set, status, "", body);
}
