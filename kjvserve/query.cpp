/*
 * Turns references, search words or a topic into lists of record numbers, with messages for what
 * failed kept beside what was found. A search is bounded twice: by bytes before it is parsed, and
 * by words once repeated terms are dropped. SearchAll runs that same search on each set of a view,
 * reads each matching record to learn its place, then sorts and merges the matches so that one
 * place is one hit.
 */
#include "query.h"

#include <algorithm>
#include <tuple>

#include "reference.h"
#include "topics.h"

Lookup LookUp(const Database& db, std::string_view text) {
    Lookup found;
    // A reference that cannot be read outweighs one that names nothing.
    auto fail = [&](const std::string& message, int status) {
        found.errors.push_back(message);
        // 400 replaces whatever stands, 404 only a 200: a 404 followed by a 400 ends as 400, and
        // so does the reverse.
        if (status == 400 || found.status == 200) found.status = status;
    };
    std::vector<Reference> refs = ParseReferences(text);
    if (refs.empty()) fail("no reference given", 400);
    for (const Reference& ref : refs) {
        if (!ref.error.empty()) {
            // The start of the parser's message picks the status, so rewording "no book is named"
            // there would turn these 404s into 400s.
            fail(ref.text + ": " + ref.error, ref.error.rfind("no book is named", 0) == 0 ? 404 : 400);
            continue;
        }
        size_t first = 0, last = 0;
        std::string why = ResolveReference(db, ref, first, last);
        if (!why.empty()) {
            fail(ref.text + ": " + why, 404);
            continue;
        }
        for (size_t i = first; i <= last && !found.cut; ++i) {
            // Set only when one more verse is wanted than fits: exactly 40000 verses leave it
            // false. Later references are still resolved, so their errors are reported.
            found.cut = found.records.size() == kMostVerses;
            if (!found.cut) found.records.push_back(i);
        }
    }
    return found;
}

Found SearchWords(const Database& db, const SearchIndex* index, std::string_view words, bool exactCase) {
    Found found;
    if (words.size() > kMostSearchBytes) {
        found.refused = "the search words are " + std::to_string(words.size()) + " bytes; at most " +
                        std::to_string(kMostSearchBytes) + " are searched";
        return found;
    }
    found.refused = ParseSearch({std::string(words)}, found.query, exactCase);
    if (!found.refused.empty()) return found;
    // Each term once, in the order first given.
    std::vector<std::vector<SearchWord>> terms;
    size_t count = 0;
    for (auto& term : found.query.terms) {
        auto same = [&](const std::vector<SearchWord>& other) {
            // The four-iterator form also compares lengths, so a term is not taken for a longer
            // one that begins with it.
            return std::equal(term.begin(), term.end(), other.begin(), other.end(), [](const SearchWord& a, const SearchWord& b) {
                return a.text == b.text && a.prefix == b.prefix;
            });
        };
        if (std::none_of(terms.begin(), terms.end(), same)) {
            // Counts words, not terms: a phrase of three words adds 3, and its repeat adds
            // nothing.
            count += term.size();
            terms.push_back(std::move(term));
        }
    }
    found.query.terms = std::move(terms);
    if (count > kMostSearchWords) {
        found.refused = "the search has " + std::to_string(count) + " distinct words; at most " +
                        std::to_string(kMostSearchWords) + " are searched";
        return found;
    }
    SearchResult result = index ? Search(db, found.query, *index) : Search(db, found.query);
    found.records = std::move(result.records);
    found.errors = std::move(result.errors);
    return found;
}

FoundInAll SearchAll(const View& view, std::string_view words, bool exactCase) {
    FoundInAll all;
    std::vector<std::pair<Hit, size_t>> each;  // a place and the set that matched it
    for (size_t k = 0; k < view.sets.size(); ++k) {
        const ServedSet& set = *view.sets[k];
        // The pointer that load() returns lives to the end of this statement, which is as long as
        // the search uses the index.
        Found found = SearchWords(set.db, set.words.load().get(), words, exactCase);
        if (!found.refused.empty()) {
            all.refused = std::move(found.refused);
            return all;
        }
        all.query = std::move(found.query);
        // Counted before the records are read, so a match that cannot be read is in the count but
        // not in the hits.
        all.counts.push_back(found.records.size());
        all.errors.insert(all.errors.end(), found.errors.begin(), found.errors.end());
        for (size_t record : found.records) {
            Verse v = ReadVerse(set.db, record);
            if (!v.error.empty()) {
                all.errors.push_back(v.error);
                continue;
            }
            Hit hit{v.book, v.chapter, v.number, {}};
            hit.matched.assign(view.sets.size(), -1);
            hit.matched[k] = static_cast<long>(record);
            each.emplace_back(std::move(hit), k);
        }
    }
    auto place = [](const Hit& h) { return std::tuple(h.book, h.chapter, h.verse); };
    std::stable_sort(each.begin(), each.end(), [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
    for (auto& [hit, k] : each) {
        // Equal places are neighbours after the sort. With two sets, {5, -1} and {-1, 7} at one
        // place become {5, 7}.
        if (!all.hits.empty() && place(all.hits.back()) == place(hit)) all.hits.back().matched[k] = hit.matched[k];
        else all.hits.push_back(std::move(hit));
    }
    return all;
}

Lookup VersesOfTopic(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    TopicVerses verses = TopicVerseRecords(db, topics, topic);
    // The status stays 200 even when there are errors, unlike in LookUp.
    Lookup found;
    found.records = std::move(verses.records);
    found.errors = std::move(verses.errors);
    return found;
}
