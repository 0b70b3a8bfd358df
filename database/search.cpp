#include "search.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "cp437.h"

using namespace rec;

namespace {

// Letters and digits of the text: ASCII, and the letters of code page 437
// (128 to 154, 160 to 165, the Greek letters and sharp s of 224 to 238).
bool IsWordByte(uint8_t b) {
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return true;
    return (b >= 128 && b <= 154) || (b >= 160 && b <= 165) || (b >= 224 && b <= 238 && b != 236);
}

using Fold = std::array<uint8_t, 256>;

// One byte folded to one byte: lower case; "æ" stays one byte here.
Fold MakeFold(bool exactCase) {
    Fold fold;
    for (int b = 0; b < 256; ++b)
        fold[b] = static_cast<uint8_t>(!exactCase && b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    const uint8_t pairs[][2] = {{128, 135}, {142, 132}, {143, 134}, {144, 130},
                                {146, 145}, {153, 148}, {154, 129}, {165, 164}};
    if (!exactCase)
        for (const auto& pair : pairs) fold[pair[0]] = pair[1];
    return fold;
}

const Fold kFolded = MakeFold(false);
const Fold kExact = MakeFold(true);
constexpr uint8_t kAe = 145;        // "æ"
constexpr uint8_t kAeCapital = 146;  // "Æ"

const Fold& FoldOf(bool exactCase) { return exactCase ? kExact : kFolded; }

std::array<bool, 256> MakeWordBytes() {
    std::array<bool, 256> word;
    for (int b = 0; b < 256; ++b) word[b] = IsWordByte(static_cast<uint8_t>(b));
    return word;
}

const std::array<bool, 256> kWord = MakeWordBytes();

// An apostrophe or a hyphen between two letters or digits joins them into
// one word.
bool Joins(const uint8_t* t, size_t i, size_t length) {
    return (t[i] == '\'' || t[i] == '-') && i > 0 && i + 1 < length && kWord[t[i - 1]] && kWord[t[i + 1]];
}

// A word goes on at t[i]: a letter or a digit, or an apostrophe that joins
// two. A hyphen joins too, but each part of "El-beth-el" also stands as a
// word of its own.
bool InWord(const uint8_t* t, size_t i, size_t length) {
    return kWord[t[i]] || (t[i] == '\'' && Joins(t, i, length));
}

// How often a folded byte stands in English text, in hundredths of a
// percent: the rarest letter of a word is looked for first.
int Frequency(uint8_t f) {
    static const int kLetters[26] = {820, 150, 280, 430, 1270, 220, 200, 610, 700, 15, 80, 400, 240,
                                     670, 750, 190, 10, 600, 630, 910, 280, 100, 240, 15, 200, 7};
    if (f >= 'a' && f <= 'z') return kLetters[f - 'a'];
    if (f >= 'A' && f <= 'Z') return kLetters[f - 'A'];
    return 5;  // digits, apostrophes and the letters beyond ASCII
}

// A word to find in raw text, whole words only (or as the start of a word):
// the text is searched (memchr) for each raw form of the word's rarest
// byte, and the word is compared folded around every place found, hyphens
// between letters of the text skipped.
struct Needle {
    std::string folded;  // in the one-byte folding: "æ" as byte 145
    bool prefix = false;
    bool possessive = false;  // it holds an apostrophe
    const Fold* fold = &kFolded;
    size_t anchor = 0;         // the position of its rarest byte
    std::vector<uint8_t> raw;  // the bytes that fold to it
};

Needle MakeNeedle(std::string folded, bool prefix, const Fold& fold) {
    Needle n{std::move(folded), prefix, false, &fold, 0, {}};
    n.possessive = std::find(n.folded.begin(), n.folded.end(), '\'') != n.folded.end();
    for (size_t i = 1; i < n.folded.size(); ++i)
        if (Frequency(static_cast<uint8_t>(n.folded[i])) < Frequency(static_cast<uint8_t>(n.folded[n.anchor])))
            n.anchor = i;
    uint8_t f = static_cast<uint8_t>(n.folded[n.anchor]);
    for (int b = 0; b < 256; ++b)
        if (fold[b] == f) n.raw.push_back(static_cast<uint8_t>(b));
    return n;
}

// Calls found(start, end) for each place where the needle stands as a word
// in t[0, length) with the raw byte r at its anchor, in order, until found
// returns false.
template <typename Found>
void FindWord(const Needle& n, uint8_t r, const uint8_t* t, size_t length, Found found) {
    const size_t m = n.folded.size();
    const Fold& fold = *n.fold;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(n.folded.data());
    size_t from = 0;
    while (from < length) {
        const void* hit = std::memchr(t + from, r, length - from);
        if (!hit) return;
        size_t h = static_cast<size_t>(static_cast<const uint8_t*>(hit) - t);
        from = h + 1;
        // After the anchor, then before it.
        size_t end = h + 1, k = n.anchor + 1;
        bool same = true;
        while (same && k < m) {
            if (end < length && t[end] == '-' && Joins(t, end, length)) ++end;
            same = end < length && fold[t[end]] == p[k];
            ++end, ++k;
        }
        size_t start = h;
        k = n.anchor;
        while (same && k > 0) {
            if (start > 1 && t[start - 1] == '-' && Joins(t, start - 1, length)) --start;
            same = start > 0 && fold[t[start - 1]] == p[k - 1];
            --start, --k;
        }
        if (!same || (start > 0 && InWord(t, start - 1, length))) continue;
        // A word ends where no letter follows; a word written without an
        // apostrophe also ends before "'s" (it finds "love's" as "love").
        if (!n.prefix && end < length && InWord(t, end, length)) {
            bool possessive = !n.possessive && t[end] == '\'' && end + 1 < length && fold[t[end + 1]] == fold['s'] &&
                              (end + 2 == length || !InWord(t, end + 2, length));
            if (!possessive) continue;
            end += 2;
        }
        if (!found(start, end)) return;
    }
}

bool HoldsWord(const Needle& n, const uint8_t* t, size_t length) {
    bool holds = false;
    for (uint8_t r : n.raw)
        if (!holds) FindWord(n, r, t, length, [&](size_t, size_t) { return !(holds = true); });
    return holds;
}

// True when every verse line lies within KJV.DAT, in the order of KJV.IDX,
// none overlapping the next, each starting with its verse number: the text
// can then be searched in one piece, and every verse read.
bool LinesInOrder(const Database& db) {
    uint64_t end = 0;
    int number = 0;
    for (size_t i = 0; i < db.verses; ++i) {
        VerseRecord r = VerseRecordAt(db.idx, i);
        if (r.LineLength < 0 || r.DatOffset < end) return false;
        end = uint64_t(r.DatOffset) + uint64_t(r.LineLength);
        if (end > db.dat.size()) return false;
        if (r.LineLength > 0 && !ReadVerseNumber(db.dat.data() + r.DatOffset, size_t(r.LineLength), number))
            return false;
    }
    return true;
}

// Marks the verses whose text holds the needle, from one search of the
// whole of KJV.DAT (lines in order).
void MarkVerses(const Database& db, const Needle& n, std::vector<uint8_t>& marked) {
    for (uint8_t raw : n.raw) {
        size_t verse = 0;
        FindWord(n, raw, db.dat.data(), db.dat.size(), [&](size_t start, size_t end) {
            VerseRecord r;
            while (verse < db.verses &&
                   uint64_t((r = VerseRecordAt(db.idx, verse)).DatOffset) + uint64_t(r.LineLength) < end)
                ++verse;
            if (verse == db.verses) return false;
            if (r.LineLength > 0 && start >= r.DatOffset + kVerseTextColumn) marked[verse] = 1;
            return true;
        });
    }
}

// The one-byte forms of a folded word: each "ae" either as it is or as "æ".
// Empty when there are too many to try (the search then reads every verse).
constexpr size_t kMaxAePairs = 4;

std::vector<std::string> Spellings(const std::string& word) {
    std::vector<size_t> pairs;
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (word[i] == 'a' && word[i + 1] == 'e') pairs.push_back(i);
    if (pairs.size() > kMaxAePairs) return {};
    std::vector<std::string> forms;
    for (size_t mask = 0; mask < (size_t{1} << pairs.size()); ++mask) {
        std::string form;
        size_t from = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            if (!(mask & (size_t{1} << k))) continue;
            form.append(word, from, pairs[k] - from);
            form += static_cast<char>(kAe);
            from = pairs[k] + 2;
        }
        form.append(word, from, std::string::npos);
        forms.push_back(form);
    }
    return forms;
}

bool Matches(const std::string& word, const SearchWord& w) {
    if (w.prefix) return word.compare(0, w.text.size(), w.text) == 0;
    if (word == w.text) return true;
    return word.size() == w.text.size() + 2 && word.compare(0, w.text.size(), w.text) == 0 &&
           word[w.text.size()] == '\'' && (word.back() == 's' || word.back() == 'S') &&
           w.text.find('\'') == std::string::npos;
}

// The words of a text; a word of parts joined by hyphens ("Beth-el") as
// its parts, each but the last marked `joined`, or (`joinParts`) as one
// word. `stars`, when given, tells for each word whether a "*" follows it.
struct TextWord {
    std::string text;
    bool joined = false;  // a hyphen joins it to the next
    size_t begin = 0, end = 0;  // its place in the text
};

std::vector<TextWord> Words(std::string_view text, bool exactCase, bool joinParts, std::vector<bool>* stars) {
    const Fold& fold = FoldOf(exactCase);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<TextWord> words;
    TextWord word;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && kWord[t[i]]) {
            if (word.text.empty()) word.begin = i;
            uint8_t f = fold[t[i]];
            if (f == kAe) word.text += "ae";
            else if (f == kAeCapital) word.text += "AE";
            else word.text += static_cast<char>(f);
        } else if (i < text.size() && t[i] == '\'' && Joins(t, i, text.size())) {
            word.text += '\'';
        } else if (i < text.size() && t[i] == '-' && Joins(t, i, text.size()) && joinParts) {
            continue;
        } else if (!word.text.empty()) {
            word.end = i;
            word.joined = i < text.size() && t[i] == '-' && Joins(t, i, text.size());
            words.push_back(std::move(word));
            word = TextWord();
            if (stars) stars->push_back(i < text.size() && t[i] == '*');
        }
    }
    return words;
}

// Whether the words from `at` on begin with the search word (which may take
// several parts of a word joined by hyphens); `next` is then the word after
// it.
bool MatchesAt(const std::vector<TextWord>& words, size_t at, const SearchWord& w, size_t& next) {
    std::string joined;
    for (size_t j = at; j < words.size(); ++j) {
        joined += words[j].text;
        if (Matches(joined, w)) {
            next = j + 1;
            return true;
        }
        if (!words[j].joined || (!w.prefix && joined.size() >= w.text.size())) return false;
    }
    return false;
}

bool HoldsTerm(const std::vector<TextWord>& words, const std::vector<SearchWord>& term) {
    for (size_t i = 0; i < words.size(); ++i) {
        size_t at = i, k = 0;
        while (k < term.size() && MatchesAt(words, at, term[k], at)) ++k;
        if (k == term.size()) return true;
    }
    return false;
}

}  // namespace

std::string ParseSearch(const std::vector<std::string>& words, SearchQuery& query, bool exactCase) {
    query.terms.clear();
    query.exactCase = exactCase;
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : " ") + w;
    // A "*" ends a word, as its prefix.
    std::string typed = ToCp437(all);
    for (size_t i = typed.find('*'); i != std::string::npos; i = typed.find('*', i + 1)) {
        bool ends = i > 0 && kWord[static_cast<uint8_t>(typed[i - 1])];
        bool inside = i + 1 < typed.size() && kWord[static_cast<uint8_t>(typed[i + 1])];
        if (!ends || inside) return "\"*\" stands only at the end of a word (lov*)";
    }
    bool quoted = false;
    std::string part;
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != '"') {
            part += all[i];
            continue;
        }
        std::vector<bool> stars;
        std::vector<TextWord> found = Words(ToCp437(part), exactCase, true, &stars);
        std::vector<SearchWord> term;
        for (size_t k = 0; k < found.size(); ++k) term.push_back({std::move(found[k].text), stars[k]});
        if (quoted) {
            if (!term.empty()) query.terms.push_back(term);
        } else {
            for (SearchWord& w : term) query.terms.push_back({std::move(w)});
        }
        part.clear();
        quoted = !quoted;
    }
    if (query.terms.empty()) return "no word to search for";
    return std::string();
}

SearchResult Search(const Database& db, const SearchQuery& query) {
    SearchResult result;
    const Fold& fold = FoldOf(query.exactCase);
    // The longest word is looked for first, in every verse; the verses that
    // hold it are then read word by word for the whole query.
    const SearchWord* anchor = nullptr;
    for (const auto& term : query.terms)
        for (const SearchWord& w : term)
            if (!anchor || w.text.size() > anchor->text.size()) anchor = &w;
    std::vector<Needle> needles;
    if (anchor)
        for (std::string& form : Spellings(anchor->text)) needles.push_back(MakeNeedle(std::move(form), anchor->prefix, fold));
    bool anchorIsQuery = query.terms.size() == 1 && query.terms[0].size() == 1 && !needles.empty();

    // The verses that hold the longest word: from one search of the whole
    // text when its lines are in order and are verse lines, else verse by
    // verse, where a line that is no verse line is an error.
    std::vector<uint8_t> marked(db.verses, needles.empty() ? 1 : 0);
    bool whole = !needles.empty() && LinesInOrder(db);
#ifdef MADV_POPULATE_READ
    // The whole text is read: its pages mapped at once rather than one fault at a time.
    if (whole && db.dat.size() > 0 && reinterpret_cast<uintptr_t>(db.dat.data()) % 4096 == 0)
        madvise(const_cast<uint8_t*>(db.dat.data()), db.dat.size(), MADV_POPULATE_READ);
#endif
    if (whole)
        for (const Needle& n : needles) MarkVerses(db, n, marked);
    for (size_t i = 0; i < db.verses; ++i) {
        if (whole && !marked[i]) continue;  // a verse line that does not hold the word
        if (VerseRecordAt(db.idx, i).LineLength == 0) continue;  // no text
        Verse v = ReadVerse(db, i);
        if (!v.error.empty()) {
            result.errors.push_back(v.error);
            continue;
        }
        const uint8_t* t = reinterpret_cast<const uint8_t*>(v.text.data());
        bool candidate = marked[i];
        for (const Needle& n : needles)
            if (!candidate && HoldsWord(n, t, v.text.size())) candidate = true;
        if (!candidate) continue;
        bool holds = anchorIsQuery;
        if (!holds) {
            std::vector<TextWord> words = Words(v.text, query.exactCase, false, nullptr);
            holds = true;
            for (const auto& term : query.terms)
                if (holds && !HoldsTerm(words, term)) holds = false;
        }
        if (holds) result.records.push_back(i);
    }
    return result;
}

std::vector<std::pair<size_t, size_t>> MatchedWords(std::string_view text, const SearchQuery& query) {
    std::vector<TextWord> words = Words(text, query.exactCase, false, nullptr);
    std::vector<std::pair<size_t, size_t>> places;
    for (const auto& term : query.terms)
        for (size_t i = 0; i < words.size(); ++i) {
            size_t at = i, k = 0;
            while (k < term.size() && MatchesAt(words, at, term[k], at)) ++k;
            if (k == term.size()) places.push_back({words[i].begin, words[at - 1].end});
        }
    std::sort(places.begin(), places.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& p : places) {
        if (!merged.empty() && p.first <= merged.back().second) merged.back().second = std::max(merged.back().second, p.second);
        else merged.push_back(p);
    }
    return merged;
}
