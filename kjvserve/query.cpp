#include "query.h"

#include <algorithm>
#include <cstdio>

#include "reference.h"
#include "topics.h"
#include "verseformat.h"

Lookup LookUp(const Database& db, std::string_view text) {
    Lookup found;
    // A reference that cannot be read outweighs one that names nothing.
    auto fail = [&](const std::string& message, int status) {
        found.errors.push_back(message);
        if (status == 400 || found.status == 200) found.status = status;
    };
    std::vector<Reference> refs = ParseReferences(text);
    if (refs.empty()) fail("no reference given", 400);
    for (const Reference& ref : refs) {
        if (!ref.error.empty()) {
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
            found.cut = found.records.size() == kMostVerses;
            if (!found.cut) found.records.push_back(i);
        }
    }
    return found;
}

int BookNamed(std::string_view name) {
    std::string candidates;
    return std::max(ResolveBook(name, candidates), 0);
}

Found SearchWords(const Database& db, std::string_view words, bool exactCase) {
    Found found;
    found.refused = ParseSearch({std::string(words)}, found.query, exactCase);
    if (!found.refused.empty()) return found;
    SearchResult result = Search(db, found.query);
    found.records = std::move(result.records);
    found.errors = std::move(result.errors);
    return found;
}

std::vector<std::pair<size_t, size_t>> MarkedWords(std::string_view text, const Found& found) {
    return MatchedWords(text, found.query);
}

long FindTopicNamed(const std::vector<Topic>& topics, std::string_view name, std::string& error) {
    TopicMatch match = FindTopic(topics, std::string(name));
    error = match.error;
    return match.topic;
}

Lookup VersesOfTopic(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    TopicVerses verses = TopicVerseRecords(db, topics, topic);
    Lookup found;
    found.records = std::move(verses.records);
    found.errors = std::move(verses.errors);
    return found;
}

std::string BookName(int book) { return UsualBookName(book); }

std::string VerseObject(const Verse& v) { return VerseJson(v); }

std::string Json(std::string_view text) { return JsonString(std::string(text)); }
std::string PlaceOfVerse(const Verse& v) { return VersePlace(v); }
