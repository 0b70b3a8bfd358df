/*
 * Builds the JSON answers for books, a chapter, a lookup of references and a search over a view of
 * one or more translations. The shared path is from a list of records or hits, through a page
 * check, to a function that appends verse objects to the body, which is then wrapped as a reply. A
 * lookup lets the first set decide which verses appear and adds the same places from the others,
 * while a parallel search or chapter takes places from all sets. Failures come back as an error
 * reply instead of a partly filled array.
 */
#include "api.h"

#include <algorithm>
#include <vector>

#include "bookname.h"
#include "catalog.h"
#include "cp437.h"
#include "decimal.h"
#include "pages.h"
#include "query.h"
#include "verseformat.h"

namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

Reply JsonReply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.type = kJson;
    r.body = std::move(body);
    r.body += '\n';
    return r;
}

// Book numbers start at 1 and the table at 0, so book 1 reads entry 0; a number outside the
// catalogue gives an empty name.
std::string OsisName(int book) { return book >= 1 && book <= kBookCount ? kBookOsisNames[book - 1] : ""; }

// A verse object with the key of its translation.
std::string TranslatedVerse(const Verse& v, const std::string& key) {
    // The closing brace is taken off so that one more key fits inside the object: {"a": 1} becomes
    // {"a": 1, "translation": "x"}.
    std::string object = VerseJson(v);
    if (!object.empty() && object.back() == '}') object.pop_back();
    return object + ", \"translation\": " + JsonString(key) + "}";
}

// The verses at `records` of set `k` and the same places of the other sets
// of the view, as a JSON array; the first record that cannot be read makes
// the answer an error.
bool VerseArray(const View& view, const std::vector<size_t>& records, size_t from, size_t count, std::string& out,
                std::string& error) {
    Aligner aligner(view);
    bool first = true;
    out += "[";
    for (size_t k = from; k < records.size() && k < from + count; ++k) {
        Verse v = ReadVerse(view.first().db, records[k]);
        if (!v.error.empty()) {
            error = Unreadable(v.error);
            return false;
        }
        out += (first ? "\n  " : ",\n  ") + TranslatedVerse(v, view.keys[0]);
        first = false;
        for (size_t s = 1; s < view.sets.size(); ++s) {
            // A set without this place is skipped, and so is a verse of another set that cannot be
            // read; only the first set can make the answer fail.
            long record = aligner.Find(s, v.book, v.chapter, v.number);
            if (record < 0) continue;
            Verse other = ReadVerse(view.sets[s]->db, static_cast<size_t>(record));
            if (other.error.empty()) out += ",\n  " + TranslatedVerse(other, view.keys[s]);
        }
    }
    // With nothing written the array closes on the same line, giving "[]".
    out += first ? "]" : "\n]";
    return true;
}

// The verse objects of the hits [from, from + count) of a search side by
// side: for each place, the verse of each set that holds it.
bool HitArray(const View& view, const FoundInAll& found, size_t from, size_t count, std::string& out, std::string& error) {
    Aligner aligner(view);
    bool first = true;
    out += "[";
    for (size_t k = from; k < found.hits.size() && k < from + count; ++k) {
        const Hit& hit = found.hits[k];
        for (size_t s = 0; s < view.sets.size(); ++s) {
            // A set that matched already has its record in the hit; a negative entry means it did
            // not match, so its verse is looked up by place to stand beside the others.
            long record = hit.matched[s] >= 0 ? hit.matched[s] : aligner.Find(s, hit.book, hit.chapter, hit.verse);
            if (record < 0) continue;
            Verse v = ReadVerse(view.sets[s]->db, static_cast<size_t>(record));
            if (!v.error.empty()) {
                error = v.error;
                return false;
            }
            out += (first ? "\n  " : ",\n  ") + TranslatedVerse(v, view.keys[s]);
            first = false;
        }
    }
    out += first ? "]" : "\n]";
    return true;
}

// A page of `count` verses: {"count": ..., "page": ..., "perPage": ...,
// "verses": [...]}, the array made by `fill` from the first of the page.
template <typename Fill>
Reply PageOf(size_t count, size_t page, Fill fill) {
    // Pages count from 0. Page 0 is accepted even with no verses and gives an empty array. If a
    // page held 50, 120 verses would fill pages 0 to 2, and page 3 would give 404 because 150 >=
    // 120.
    if (page > 0 && page * kHitsPerPage >= count)
        return ApiError(404, "there is no page=" + Num(page) + " of these " + Num(count) + " verses");
    // The count is of places, not of objects: with several sets, one place can put several objects
    // in the array, so it may hold more than perPage.
    std::string body = "{\"count\": " + Num(count) + ", \"page\": " + Num(page) + ", \"perPage\": " + Num(kHitsPerPage) +
                       ", \"verses\": ";
    std::string error;
    // The array is appended straight to the body; when that fails, the half-written body is
    // dropped and only the error is sent.
    if (!fill(page * kHitsPerPage, body, error)) return ApiError(500, error);
    body += "}";
    return JsonReply(200, std::move(body));
}

Reply VersePage(const View& view, const std::vector<size_t>& records, size_t page) {
    return PageOf(records.size(), page, [&](size_t from, std::string& out, std::string& error) {
        return VerseArray(view, records, from, kHitsPerPage, out, error);
    });
}

}  // namespace

// The status is given twice, as the status of the reply and inside the object.
Reply ApiError(int status, const std::string& message) {
    return JsonReply(status, "{\"error\": " + JsonString(message) + ", \"status\": " + Num(status) + "}");
}

Reply ApiBooks(const View& view) {
    std::string body = "[";
    bool first = true;
    for (int b = 1; b <= kBookCount; ++b) {
        std::vector<int> numbers = view.Chapters(b);
        // A book for which the view gives no chapters is left out of the list.
        if (numbers.empty()) continue;
        std::string chapters;
        for (int c : numbers) {
            if (!chapters.empty()) chapters += ", ";
            chapters += Num(c);
        }
        body += std::string(first ? "\n  " : ",\n  ") + "{\"book\": " + JsonString(UsualBookName(b)) +
                ", \"osis\": " + JsonString(OsisName(b)) + ", \"testament\": \"" + BookTestament(b) +
                "\", \"chapters\": [" + chapters + "]}";
        first = false;
    }
    body += first ? "]" : "\n]";
    return JsonReply(200, std::move(body));
}

Reply ApiChapter(const View& view, int book, int chapter) {
    if (!view.parallel()) {
        const Database& db = view.first().db;
        // The chapter must be one that the first set holds, because the result of FindChapter is
        // used as an index at once.
        const ChapterRun& r = db.runs[static_cast<size_t>(FindChapter(db, book, chapter))];
        std::vector<size_t> records;
        for (size_t i = r.first; i < r.first + r.count; ++i) records.push_back(i);
        std::string body, error;
        if (!VerseArray(view, records, 0, records.size(), body, error)) return ApiError(500, error);
        return JsonReply(200, std::move(body));
    }
    // The verse numbers any set holds, each with the objects of the sets that hold it.
    Aligner aligner(view);
    std::vector<int> numbers;
    for (const auto& set : view.sets) {
        long run = FindChapter(set->db, book, chapter);
        if (run < 0) continue;
        const ChapterRun& r = set->db.runs[static_cast<size_t>(run)];
        for (size_t i = r.first; i < r.first + r.count; ++i) {
            Verse v = ReadVerse(set->db, i);
            if (!v.error.empty()) return ApiError(500, Unreadable(v.error));
            numbers.push_back(v.number);
        }
    }
    std::stable_sort(numbers.begin(), numbers.end());
    // unique drops only equal neighbours, so the sort has to come first: 1, 2, 3 from one set and
    // 1, 2 from another become 1, 1, 2, 2, 3 and then 1, 2, 3.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string body = "[";
    bool first = true;
    for (int n : numbers)
        for (size_t s = 0; s < view.sets.size(); ++s) {
            long record = aligner.Find(s, book, chapter, n);
            if (record < 0) continue;
            Verse v = ReadVerse(view.sets[s]->db, static_cast<size_t>(record));
            body += (first ? "\n  " : ",\n  ") + TranslatedVerse(v, view.keys[s]);
            first = false;
        }
    body += first ? "]" : "\n]";
    return JsonReply(200, std::move(body));
}

Reply ApiRead(const View& view, const std::string& query, size_t page) {
    Lookup found = LookUp(view.first().db, query);
    // Too many verses is answered first, whatever status the lookup has; other failures send all
    // their messages in one, joined by "; ".
    if (found.cut) return ApiError(400, "the references give more than " + Num(kMostVerses) + " verses");
    if (found.status != 200) {
        std::string message;
        for (const std::string& e : found.errors) message += (message.empty() ? "" : "; ") + e;
        return ApiError(found.status, message);
    }
    return VersePage(view, found.records, page);
}

Reply ApiSearch(const View& view, const std::string& words, bool exactCase, size_t page) {
    if (view.parallel()) {
        // Every set is searched; a place any of them matches is a hit.
        FoundInAll all = SearchAll(view, words, exactCase);
        if (!all.refused.empty()) return ApiError(400, all.refused);
        return PageOf(all.hits.size(), page, [&](size_t from, std::string& out, std::string& error) {
            return HitArray(view, all, from, kHitsPerPage, out, error);
        });
    }
    // What load() returns lives until the end of this statement, so the pointer from get() is used
    // while its owner still exists; keep both in the same call.
    Found found = SearchWords(view.first().db, view.first().words.load().get(), words, exactCase);
    if (!found.refused.empty()) return ApiError(400, found.refused);
    return VersePage(view, found.records, page);
}
