#include "query.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "cp437.h"
#include "reference.h"

using namespace rec;

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// ---- the resolution of a reference to records ------------------------------

std::string ChapterSpan(const Database& db, int book) {
    int low = 256, high = -1;
    for (size_t k : db.bookRuns[book]) {
        low = std::min(low, db.runs[k].chapter);
        high = std::max(high, db.runs[k].chapter);
    }
    return low == high ? Num(low) : Num(low) + " to " + Num(high);
}

bool OneChapter(const Database& db, int book) {
    const std::vector<size_t>& runs = db.bookRuns[book];
    return std::all_of(runs.begin(), runs.end(),
                       [&](size_t k) { return db.runs[k].chapter == db.runs[runs[0]].chapter; });
}

std::string Locate(const Database& db, int book, int chapter, int verse, bool hasVerse, bool end, size_t& record) {
    long run = FindChapter(db, book, chapter);
    if (run < 0)
        return BookLabel(book) + " has no chapter " + Num(chapter) + " (its chapters: " + ChapterSpan(db, book) + ")";
    const ChapterRun& r = db.runs[run];
    if (!hasVerse) {
        record = end ? r.first + r.count - 1 : r.first;
        return std::string();
    }
    VerseLookup found = FindVerse(db, static_cast<size_t>(run), verse);
    if (found.found) {
        record = found.record;
        return std::string();
    }
    if (!found.error.empty()) return found.error;
    std::string why = BookLabel(book) + " " + Num(chapter) + " has no verse " + std::to_string(verse);
    int last = LastVerseNumber(db, static_cast<size_t>(run));
    if (last > 0) why += " (its verses: 1 to " + Num(last) + ")";
    return why;
}

std::string Resolve(const Database& db, const Reference& ref, size_t& first, size_t& last) {
    int b = ref.book;
    const std::vector<size_t>& runs = db.bookRuns[b];
    if (runs.empty()) return "the database holds no verse of " + BookLabel(b);
    if (!ref.hasPlace) {
        first = db.runs[runs.front()].first;
        last = db.runs[runs.back()].first + db.runs[runs.back()].count - 1;
        return std::string();
    }
    bool single = OneChapter(db, b);
    int only = db.runs[runs[0]].chapter;
    auto place = [&](const Point& p, int& chapter, int& verse, bool& hasVerse) {
        hasVerse = p.hasSecond || single;
        chapter = p.hasSecond || !single ? p.first : only;
        verse = p.hasSecond ? p.second : p.first;
    };
    int chapter, verse;
    bool hasVerse;
    place(ref.from, chapter, verse, hasVerse);
    std::string why = Locate(db, b, chapter, verse, hasVerse, false, first);
    if (!why.empty()) return why;
    if (!ref.isRange) {
        if (hasVerse) last = first;
        else why = Locate(db, b, chapter, 0, false, true, last);
        return why;
    }
    if (ref.from.hasSecond && !ref.to.hasSecond) verse = ref.to.first;
    else place(ref.to, chapter, verse, hasVerse);
    why = Locate(db, b, chapter, verse, hasVerse, true, last);
    if (why.empty() && last < first) why = "the range ends before it starts";
    return why;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The bytes that are letters or digits of words, as the search reads them.
std::array<bool, 256> WordBytes() {
    std::array<bool, 256> word{};
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        word[b] = !FoldedWords(std::string_view(&c, 1)).empty();
    }
    return word;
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
        std::string why = Resolve(db, ref, first, last);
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

Found SearchWords(const Database& db, std::string_view words, bool /*exactCase*/) {
    Found found;
    found.refused = ParseSearch({std::string(words)}, found.query);
    if (!found.refused.empty()) return found;
    SearchResult result = Search(db, found.query);
    found.records = std::move(result.records);
    found.errors = std::move(result.errors);
    return found;
}

std::vector<std::pair<size_t, size_t>> MarkedWords(std::string_view text, const Found& found) {
    static const std::array<bool, 256> kWord = WordBytes();
    std::vector<std::pair<size_t, size_t>> spans;
    std::vector<std::string> folded;
    for (size_t i = 0; i < text.size();) {
        if (!kWord[static_cast<uint8_t>(text[i])]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && kWord[static_cast<uint8_t>(text[end])]) ++end;
        spans.push_back({i, end});
        std::vector<std::string> w = FoldedWords(text.substr(i, end - i));
        folded.push_back(w.empty() ? std::string() : w[0]);
        i = end;
    }
    std::vector<bool> marked(spans.size(), false);
    for (const auto& term : found.query.terms)
        for (size_t i = 0; i + term.size() <= folded.size(); ++i)
            if (std::equal(term.begin(), term.end(), folded.begin() + static_cast<long>(i)))
                std::fill(marked.begin() + static_cast<long>(i), marked.begin() + static_cast<long>(i + term.size()), true);
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (!marked[k]) continue;
        if (!out.empty() && k > 0 && marked[k - 1]) out.back().second = spans[k].second;  // a phrase in one mark
        else out.push_back(spans[k]);
    }
    return out;
}

long FindTopic(const std::vector<Topic>& topics, std::string_view name, std::string& error) {
    std::string key = Lower(ToCp437(name));
    std::vector<size_t> begun;
    for (size_t k = 0; k < topics.size(); ++k) {
        std::string topic = Lower(topics[k].name);
        if (topic == key) return static_cast<long>(k);
        if (!key.empty() && topic.compare(0, key.size(), key) == 0) begun.push_back(k);
    }
    if (begun.size() == 1) return static_cast<long>(begun[0]);
    if (begun.empty()) {
        error = "no topic is named \"" + std::string(name) + "\"";
        return -1;
    }
    std::string names;
    for (size_t k = 0; k < begun.size() && k < 10; ++k) names += (k ? "; " : "") + Utf8(topics[begun[k]].name);
    if (begun.size() > 10) names += "; ... (" + Num(begun.size()) + " topics)";
    error = "\"" + std::string(name) + "\" may be " + names;
    return -1;
}

Lookup TopicVerses(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    Lookup found;
    std::vector<TopicRefRecord> refs;
    std::string why = TopicReferences(db, topic, refs);
    if (!why.empty()) {
        found.errors.push_back(why);
        found.status = 500;
        return found;
    }
    std::set<size_t> seen;
    size_t firstRecord = topics[topic].record.TdxOffset / kTopicRefRecord;
    for (size_t i = 0; i < refs.size(); ++i) {
        const TopicRefRecord& ref = refs[i];
        long run = FindChapter(db, ref.Book, ref.Chapter);
        VerseLookup verse;
        if (run >= 0) verse = FindVerse(db, static_cast<size_t>(run), ref.Verse);
        if (verse.found) {
            if (seen.insert(verse.record).second) found.records.push_back(verse.record);
            continue;
        }
        found.errors.push_back("KJV.TDX record " + Num(firstRecord + i) + ": " + BookLabel(ref.Book) + " " +
                               Num(ref.Chapter) + ":" + std::to_string(ref.Verse) + " names no verse of the database" +
                               (verse.error.empty() ? "" : "; " + verse.error));
    }
    return found;
}

std::string JsonString(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            s += escaped;
        } else {
            s += c;
        }
    }
    return s + "\"";
}
