#include "site.h"

#include <string_view>

#include "api.h"
#include "catalog.h"
#include "pages.h"
#include "query.h"
#include "style.h"

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// The book a path segment names: its OSIS name, or (to be redirected) any
// name a reference may use. 0 when none; `exact` when it is the OSIS name as
// written.
int BookOfSegment(std::string_view segment, bool& exact) {
    for (int b = 1; b <= kBookCount; ++b) {
        exact = segment == kBookOsisNames[b - 1];
        if (exact) return b;
    }
    return segment.empty() ? 0 : BookNamed(segment);
}

// A number of at most 6 digits; -1 otherwise.
long Number(std::string_view text) {
    if (text.empty() || text.size() > 6) return -1;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string Param(const Target& t, const char* name) {
    auto it = t.query.find(name);
    return it == t.query.end() ? std::string() : it->second;
}

Reply Redirect(const std::string& location) {
    Reply r;
    r.status = 301;
    r.type = "text/plain; charset=utf-8";
    r.location = location;
    r.body = "See " + location + "\n";
    return r;
}

Reply Stylesheet() {
    Reply r;
    r.type = "text/css; charset=utf-8";
    r.body = kStylesheet;
    return r;
}

// "/Gen/1", "/Genesis/1" (redirected), "/Gen" (its first chapter), below
// `prefix` ("" for pages, "/api/chapter" for the API).
Reply Chapter(const ServedSet& set, std::string_view rest, bool api, const std::string& prefix) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    std::string_view chapter = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    bool exact = false;
    int book = BookOfSegment(segment, exact);
    auto notFound = [&](const std::string& message) { return api ? ApiError(404, message) : ErrorPage(&set, 404, message); };
    if (book == 0) return notFound("no page " + prefix + "/" + std::string(rest));
    const Database& db = set.db;
    if (db.bookRuns[book].empty()) return notFound("the database holds no verse of " + BookName(book));
    if (chapter.empty()) {
        std::string to = ChapterPath(book, db.runs[db.bookRuns[book][0]].chapter);
        return Redirect(api ? prefix + to : to);
    }
    long c = Number(chapter);
    if (c < 0) return notFound("no page " + prefix + "/" + std::string(rest));
    if (!exact) {
        std::string to = ChapterPath(book, static_cast<int>(c));
        return Redirect(api ? prefix + to : to);
    }
    long run = FindChapter(db, book, static_cast<int>(c));
    if (run < 0) return notFound(BookName(book) + " has no chapter " + Num(static_cast<uint64_t>(c)));
    return api ? ApiChapter(set, static_cast<size_t>(run)) : ChapterPage(set, static_cast<size_t>(run));
}

Reply Route(const ServedSet& set, const Target& t) {
    const std::string& path = t.path;
    bool api = path.rfind("/api/", 0) == 0;
    std::string q = Param(t, "q");
    bool exactCase = !Param(t, "case").empty();
    std::string pageParam = Param(t, "page");
    long page = pageParam.empty() ? 0 : Number(pageParam);
    if (page < 0) return api ? ApiError(400, "page is not a number") : ErrorPage(&set, 400, "page is not a number");

    if (path == "/") return HomePage(set);
    if (path == "/style.css") return Stylesheet();
    if (path == "/read") return ReadPage(set, q);
    if (path == "/search") return SearchPage(set, q, exactCase, static_cast<size_t>(page));
    if (path == "/topics") return TopicsPage(set);
    if (path.rfind("/topic/", 0) == 0) return TopicPage(set, path.substr(7));
    if (path == "/api/books") return ApiBooks(set);
    if (path == "/api/read") return ApiRead(set, q);
    if (path == "/api/search") return ApiSearch(set, q, exactCase, static_cast<size_t>(page));
    if (path.rfind("/api/chapter/", 0) == 0) return Chapter(set, std::string_view(path).substr(13), true, "/api/chapter");
    if (api) return ApiError(404, "no such call: " + path);
    return Chapter(set, std::string_view(path).substr(1), false, "");
}

// The key an answer is kept under: the path and the parameters it reads.
std::string CacheKey(const Target& t) {
    std::string key = t.path;
    for (const char* name : {"q", "case", "page"}) {
        auto it = t.query.find(name);
        if (it != t.query.end()) key += std::string("\n") + name + "=" + it->second;
    }
    return key;
}

}  // namespace

std::shared_ptr<const Reply> Answer(const ServedSet& set, const Target& target) {
    std::string key = CacheKey(target);
    if (std::shared_ptr<const Reply> kept = set.Cached(key)) return kept;
    auto reply = std::make_shared<const Reply>(Route(set, target));
    set.Keep(key, reply);
    return reply;
}

Reply Refusal(int status, const std::string& path, const std::string& message) {
    return path.rfind("/api/", 0) == 0 ? ApiError(status, message) : ErrorPage(nullptr, status, message);
}
