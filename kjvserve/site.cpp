#include "site.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "api.h"
#include "ascii.h"
#include "bookname.h"
#include "catalog.h"
#include "decimal.h"
#include "pages.h"
#include "style.h"

namespace {

// The book a path segment names: its OSIS name, or (to be redirected) any
// name a reference may use. 0 when none; `exact` when it is the OSIS name as
// written.
int BookOfSegment(std::string_view segment, bool& exact) {
    for (int b = 1; b <= kBookCount; ++b) {
        exact = segment == kBookOsisNames[b - 1];
        if (exact) return b;
    }
    return std::max(MatchBook(segment, BookReading::kReference).book, 0);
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

// Below /api/: answered in JSON, errors too.
bool ApiPath(std::string_view path) { return path.rfind("/api/", 0) == 0; }

Reply Stylesheet() {
    Reply r;
    r.type = "text/css; charset=utf-8";
    r.body = kStylesheet;
    return r;
}

// The first chapter of a book in the first set of the view that holds it;
// 0 when none does.
int FirstChapter(const View& view, int book) {
    for (const auto& set : view.sets)
        if (!set->db.bookRuns[book].empty()) return set->db.runs[set->db.bookRuns[book][0]].chapter;
    return 0;
}

bool HoldsChapter(const View& view, int book, int chapter) {
    for (const auto& set : view.sets)
        if (FindChapter(set->db, book, chapter) >= 0) return true;
    return false;
}

// "/Gen/1", "/Genesis/1" (redirected), "/Gen" (its first chapter), below
// `prefix` ("" for pages, "/api/chapter" for the API).
Reply Chapter(const View& view, std::string_view rest, bool api, const std::string& prefix) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    std::string_view chapter = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    bool exact = false;
    int book = BookOfSegment(segment, exact);
    auto notFound = [&](const std::string& message) { return api ? ApiError(404, message) : ErrorPage(&view, 404, message); };
    if (book == 0) return notFound("no page " + prefix + "/" + std::string(rest));
    int first = FirstChapter(view, book);
    if (first == 0) return notFound(view.Titles() + " holds no verse of " + UsualBookName(book));
    std::string t = TranslationQuery(view, "?");
    if (chapter.empty()) return Redirect(301, prefix + ChapterPath(book, first) + t);
    long c = Number(chapter);
    if (c < 0) return notFound("no page " + prefix + "/" + std::string(rest));
    if (!exact) return Redirect(301, prefix + ChapterPath(book, static_cast<int>(c)) + t);
    if (!HoldsChapter(view, book, static_cast<int>(c)))
        return notFound(UsualBookName(book) + " has no chapter " + Num(static_cast<uint64_t>(c)));
    return api ? ApiChapter(view, book, static_cast<int>(c)) : ChapterPage(view, book, static_cast<int>(c));
}

Reply Route(const View& view, const Target& t) {
    const std::string& path = t.path;
    bool api = ApiPath(path);
    std::string q = Param(t, "q");
    bool exactCase = !Param(t, "case").empty();
    std::string pageParam = Param(t, "page");
    long page = pageParam.empty() ? 0 : Number(pageParam);
    if (page < 0) return api ? ApiError(400, "page is not a number") : ErrorPage(&view, 400, "page is not a number");

    if (path == "/") return HomePage(view);
    if (path == "/style.css") return Stylesheet();
    if (path == "/read") return ReadPage(view, q, static_cast<size_t>(page));
    if (path == "/search") return SearchPage(view, q, exactCase, static_cast<size_t>(page));
    if (path == "/topics") return TopicsPage(view);
    if (path.rfind("/topic/", 0) == 0) return TopicPage(view, path.substr(7), static_cast<size_t>(page));
    if (path == "/api/books") return ApiBooks(view);
    if (path == "/api/read") return ApiRead(view, q, static_cast<size_t>(page));
    if (path == "/api/search") return ApiSearch(view, q, exactCase, static_cast<size_t>(page));
    if (path.rfind("/api/chapter/", 0) == 0) return Chapter(view, std::string_view(path).substr(13), true, "/api/chapter");
    if (api) return ApiError(404, "no such call: " + path);
    return Chapter(view, std::string_view(path).substr(1), false, "");
}

// The sets that t= names ("kjv", "kjv,web"; keys in any case, each once),
// or the first served without it, taken from `now` (the set of each
// library, in the shelf's order). "" or why not.
std::string ViewOf(const Shelf& shelf, const std::vector<std::shared_ptr<const ServedSet>>& now, const Target& target,
                   View& view) {
    for (size_t k = 0; k < now.size(); ++k) view.served.emplace_back(shelf.libraries[k]->key(), now[k]->title);
    std::string wanted = ascii::Lower(Param(target, "t"));
    std::vector<size_t> libraries;
    size_t at = 0;
    while (at <= wanted.size()) {
        size_t comma = std::min(wanted.find(',', at), wanted.size());
        std::string_view key = std::string_view(wanted).substr(at, comma - at);
        at = comma + 1;
        if (key.empty()) continue;
        size_t found = 0;
        while (found < shelf.libraries.size() && shelf.libraries[found]->key() != key) ++found;
        if (found == shelf.libraries.size()) {
            std::string keys;
            for (const auto& l : shelf.libraries) keys += (keys.empty() ? "" : ", ") + l->key();
            return "no translation is served as '" + std::string(key.substr(0, 40)) + "' (t= takes " + keys + ")";
        }
        if (std::find(libraries.begin(), libraries.end(), found) == libraries.end()) libraries.push_back(found);
    }
    if (libraries.empty()) libraries.push_back(0);
    for (size_t k : libraries) {
        view.sets.push_back(now[k]);
        view.keys.push_back(shelf.libraries[k]->key());
    }
    if (!(libraries.size() == 1 && libraries[0] == 0))
        for (const std::string& key : view.keys) view.t += (view.t.empty() ? "" : ",") + key;
    return std::string();
}

// The key an answer is kept under: the sets it is made from, the t= its
// links keep, the path and the parameters it reads.
// (The sets of every translation count: the home page lists their titles.)
std::string CacheKey(const std::vector<std::shared_ptr<const ServedSet>>& now, const View& view, const Target& t) {
    std::string key;
    for (const auto& set : now) key += Num(set->serial) + " ";
    key += view.t + "\n" + t.path;
    for (const char* name : {"q", "case", "page"}) {
        auto it = t.query.find(name);
        if (it != t.query.end()) key += std::string("\n") + name + "=" + it->second;
    }
    return key;
}

// Whether the answer of a path may take long to make: it reads verses by
// the number the request asks for.
bool Slow(const std::string& path) {
    return path == "/read" || path == "/search" || path.rfind("/topic/", 0) == 0 || path == "/api/read" ||
           path == "/api/search";
}

}  // namespace

std::shared_ptr<const Reply> QuickAnswer(Shelf& shelf, Asked& asked) {
    // One snapshot of every set, for the view and the key alike.
    std::vector<std::shared_ptr<const ServedSet>> now;
    now.reserve(shelf.libraries.size());
    for (const auto& library : shelf.libraries) now.push_back(library->Current());
    const Target& target = asked.target;
    asked.view = View{};
    std::string why = ViewOf(shelf, now, target, asked.view);
    if (!why.empty()) return std::make_shared<const Reply>(Refusal(404, target.path, why));
    if (shelf.taken) shelf.taken();
    asked.key = CacheKey(now, asked.view, target);
    if (std::shared_ptr<const Reply> kept = shelf.cache.Find(asked.key)) return kept;
    if (Slow(target.path)) return nullptr;
    return MakeAnswer(shelf, asked);
}

std::shared_ptr<const Reply> MakeAnswer(Shelf& shelf, const Asked& asked) {
    auto reply = std::make_shared<const Reply>(Route(asked.view, asked.target));
    shelf.cache.Keep(asked.key, reply);
    return reply;
}

std::shared_ptr<const Reply> Answer(Shelf& shelf, const Target& target) {
    Asked asked;
    asked.target = target;
    std::shared_ptr<const Reply> quick = QuickAnswer(shelf, asked);
    return quick ? quick : MakeAnswer(shelf, asked);
}

Reply Refusal(int status, const std::string& path, const std::string& message) {
    return ApiPath(path) ? ApiError(status, message) : ErrorPage(nullptr, status, message);
}
