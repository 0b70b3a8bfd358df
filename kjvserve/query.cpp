#include "query.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "cp437.h"
#include "reference.h"
#include "topics.h"
#include "verseformat.h"

namespace {

// The bytes that are letters or digits of words, as the search reads them.
std::array<bool, 256> WordBytes() {
    std::array<bool, 256> word{};
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        word[b] = !FoldedWords(std::string_view(&c, 1)).empty();
    }
    return word;
}

// The places [begin, end) of the words of a code-page-437 text.
std::vector<std::pair<size_t, size_t>> WordSpans(std::string_view text) {
    static const std::array<bool, 256> kWord = WordBytes();
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < text.size();) {
        if (!kWord[static_cast<uint8_t>(text[i])]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && kWord[static_cast<uint8_t>(text[end])]) ++end;
        spans.push_back({i, end});
        i = end;
    }
    return spans;
}

// The words at `spans`: as written, or folded as the search compares them.
std::vector<std::string> Words(std::string_view text, const std::vector<std::pair<size_t, size_t>>& spans, bool raw) {
    std::vector<std::string> words;
    for (const auto& [begin, end] : spans) {
        std::string_view word = text.substr(begin, end - begin);
        std::vector<std::string> folded = raw ? std::vector<std::string>() : FoldedWords(word);
        words.push_back(raw ? std::string(word) : folded.empty() ? std::string() : folded[0]);
    }
    return words;
}

// Where a term (one word, or a phrase) starts among `words`.
std::vector<size_t> TermPlaces(const std::vector<std::string>& words, const std::vector<std::string>& term) {
    std::vector<size_t> places;
    for (size_t i = 0; i + term.size() <= words.size(); ++i)
        if (std::equal(term.begin(), term.end(), words.begin() + static_cast<long>(i))) places.push_back(i);
    return places;
}

// The terms of a query as typed (code page 437, case kept), in the shape of
// its folded terms; empty when the two do not line up.
std::vector<std::vector<std::string>> ExactTerms(std::string_view typed, const SearchQuery& query) {
    std::string text = ToCp437(typed);
    std::vector<std::string> raw = Words(text, WordSpans(text), true);
    std::vector<std::vector<std::string>> terms;
    size_t at = 0;
    for (const auto& term : query.terms) {
        if (at + term.size() > raw.size()) return {};
        terms.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + term.size()));
        at += term.size();
    }
    return at == raw.size() ? terms : std::vector<std::vector<std::string>>();
}

}  // namespace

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
        for (size_t i = first; i <= last; ++i) found.records.push_back(i);
    }
    return found;
}

int BookNamed(std::string_view name) {
    std::string candidates;
    return std::max(ResolveBook(name, candidates), 0);
}

Found SearchWords(const Database& db, std::string_view words, bool exactCase) {
    Found found;
    found.refused = ParseSearch({std::string(words)}, found.query);
    if (!found.refused.empty()) return found;
    SearchResult result = Search(db, found.query);
    found.errors = std::move(result.errors);
    if (exactCase) found.exactTerms = ExactTerms(words, found.query);
    if (found.exactTerms.empty()) {
        found.records = std::move(result.records);
        return found;
    }
    // In exact case: the verses whose words, as written, hold every term as
    // typed.
    for (size_t record : result.records) {
        std::string_view text = ReadVerse(db, record).text;
        std::vector<std::string> raw = Words(text, WordSpans(text), true);
        bool all = true;
        for (const auto& term : found.exactTerms)
            if (all && TermPlaces(raw, term).empty()) all = false;
        if (all) found.records.push_back(record);
    }
    return found;
}

std::vector<std::pair<size_t, size_t>> MarkedWords(std::string_view text, const Found& found) {
    bool exact = !found.exactTerms.empty();
    std::vector<std::pair<size_t, size_t>> spans = WordSpans(text);
    std::vector<std::string> words = Words(text, spans, exact);
    std::vector<bool> marked(spans.size(), false);
    for (const auto& term : exact ? found.exactTerms : found.query.terms)
        for (size_t at : TermPlaces(words, term))
            std::fill(marked.begin() + static_cast<long>(at), marked.begin() + static_cast<long>(at + term.size()), true);
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (!marked[k]) continue;
        if (!out.empty() && k > 0 && marked[k - 1]) out.back().second = spans[k].second;  // a phrase in one mark
        else out.push_back(spans[k]);
    }
    return out;
}

long FindTopicNamed(const std::vector<Topic>& topics, std::string_view name, std::string& error) {
    TopicMatch match = FindTopic(topics, std::string(name));
    error = match.error;
    return match.topic;
}

Lookup VersesOfTopic(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    TopicVerses verses = TopicVerseRecords(db, topics, topic);
    Lookup found;
    std::set<size_t> seen;  // a topic's list may name a verse more than once
    for (size_t record : verses.records)
        if (seen.insert(record).second) found.records.push_back(record);
    found.errors = std::move(verses.errors);
    if (!found.errors.empty()) found.status = 500;
    return found;
}

std::string BookName(int book) { return UsualBookName(book); }

std::string Json(std::string_view text) { return JsonString(std::string(text)); }
std::string PlaceOfVerse(const Verse& v) { return VersePlace(v); }
