#include "api.h"

#include <vector>

#include "catalog.h"
#include "cp437.h"
#include "pages.h"
#include "query.h"
#include "site.h"

namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

std::string Num(uint64_t v) { return std::to_string(v); }

Reply JsonReply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.type = kJson;
    r.body = std::move(body);
    r.body += '\n';
    return r;
}

std::string OsisName(int book) { return book >= 1 && book <= kBookCount ? kBookOsisNames[book - 1] : ""; }


// The verses of records as a JSON array; the first record that cannot be
// read makes the answer an error.
bool VerseArray(const Database& db, const std::vector<size_t>& records, size_t from, size_t count, std::string& out,
                std::string& error) {
    out += "[";
    for (size_t k = from; k < records.size() && k < from + count; ++k) {
        Verse v = ReadVerse(db, records[k]);
        if (!v.error.empty()) {
            error = v.error;
            return false;
        }
        out += (k > from ? ",\n  " : "\n  ") + VerseObject(v);
    }
    out += records.size() > from ? "\n]" : "]";
    return true;
}

Reply Verses(const Database& db, const std::vector<size_t>& records) {
    std::string body, error;
    if (!VerseArray(db, records, 0, records.size(), body, error)) return ApiError(500, error);
    return JsonReply(200, std::move(body));
}

}  // namespace

Reply ApiError(int status, const std::string& message) {
    return JsonReply(status, "{\"error\": " + Json(message) + ", \"status\": " + Num(status) + "}");
}

Reply ApiBooks(const ServedSet& set) {
    const Database& db = set.db;
    std::string body = "[";
    bool first = true;
    for (int b = 1; b <= kBookCount; ++b) {
        if (db.bookRuns[b].empty()) continue;
        std::string chapters;
        for (size_t k : db.bookRuns[b])
            if (FindChapter(db, b, db.runs[k].chapter) == static_cast<long>(k)) {
                if (!chapters.empty()) chapters += ", ";
                chapters += Num(db.runs[k].chapter);
            }
        body += std::string(first ? "\n  " : ",\n  ") + "{\"book\": " + Json(BookName(b)) +
                ", \"osis\": " + Json(OsisName(b)) + ", \"testament\": \"" + BookTestament(b) +
                "\", \"chapters\": [" + chapters + "]}";
        first = false;
    }
    body += first ? "]" : "\n]";
    return JsonReply(200, std::move(body));
}

Reply ApiChapter(const ServedSet& set, size_t run) {
    const ChapterRun& r = set.db.runs[run];
    std::vector<size_t> records;
    for (size_t i = r.first; i < r.first + r.count; ++i) records.push_back(i);
    return Verses(set.db, records);
}

Reply ApiRead(const ServedSet& set, const std::string& query) {
    Lookup found = LookUp(set.db, query);
    if (found.cut) return ApiError(400, "the references give more than " + Num(kMostVerses) + " verses");
    if (found.status != 200) {
        std::string message;
        for (const std::string& e : found.errors) message += (message.empty() ? "" : "; ") + e;
        return ApiError(found.status, message);
    }
    return Verses(set.db, found.records);
}

Reply ApiSearch(const ServedSet& set, const std::string& words, bool exactCase, size_t page) {
    Found found = SearchWords(set.db, words, exactCase);
    if (!found.refused.empty()) return ApiError(400, found.refused);
    std::string body = "{\"count\": " + Num(found.records.size()) + ", \"page\": " + Num(page) +
                       ", \"perPage\": " + Num(kHitsPerPage) + ", \"verses\": ";
    std::string error;
    if (!VerseArray(set.db, found.records, page * kHitsPerPage, kHitsPerPage, body, error)) return ApiError(500, error);
    body += "}";
    return JsonReply(200, std::move(body));
}
