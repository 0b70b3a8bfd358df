#include "search.h"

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

// One byte folded to one byte: lower case; "æ" stays one byte here.
std::array<uint8_t, 256> MakeFold() {
    std::array<uint8_t, 256> fold;
    for (int b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    const uint8_t pairs[][2] = {{128, 135}, {142, 132}, {143, 134}, {144, 130},
                                {146, 145}, {153, 148}, {154, 129}, {165, 164}};
    for (const auto& pair : pairs) fold[pair[0]] = pair[1];
    return fold;
}

const std::array<uint8_t, 256> kFold = MakeFold();
constexpr uint8_t kAe = 145;  // "æ"

std::array<bool, 256> MakeWordBytes() {
    std::array<bool, 256> word;
    for (int b = 0; b < 256; ++b) word[b] = IsWordByte(static_cast<uint8_t>(b));
    return word;
}

const std::array<bool, 256> kWord = MakeWordBytes();

// How often a folded byte stands in English text, in hundredths of a
// percent: the rarest letter of a word is looked for first.
int Frequency(uint8_t f) {
    static const int kLetters[26] = {820, 150, 280, 430, 1270, 220, 200, 610, 700, 15, 80, 400, 240,
                                     670, 750, 190, 10, 600, 630, 910, 280, 100, 240, 15, 200, 7};
    if (f >= 'a' && f <= 'z') return kLetters[f - 'a'];
    return 5;  // digits and the letters beyond ASCII
}

// A folded word to find in raw text, whole words only: the text is searched
// (memchr) for each raw form of the word's rarest byte, and the word is
// compared folded around every place found.
struct Needle {
    std::string folded;   // in the one-byte folding: "æ" as byte 145
    size_t anchor = 0;    // the position of its rarest byte
    std::vector<uint8_t> raw;  // the bytes that fold to it
};

Needle MakeNeedle(std::string folded) {
    Needle n{std::move(folded), 0, {}};
    for (size_t i = 1; i < n.folded.size(); ++i)
        if (Frequency(static_cast<uint8_t>(n.folded[i])) < Frequency(static_cast<uint8_t>(n.folded[n.anchor])))
            n.anchor = i;
    uint8_t f = static_cast<uint8_t>(n.folded[n.anchor]);
    for (int b = 0; b < 256; ++b)
        if (kFold[b] == f) n.raw.push_back(static_cast<uint8_t>(b));
    return n;
}

// Calls found(start) for each place where the needle stands as a whole word
// in t[0, length) with the raw byte r at its anchor, in order, until found
// returns false.
template <typename Found>
void FindWord(const Needle& n, uint8_t r, const uint8_t* t, size_t length, Found found) {
    const size_t m = n.folded.size();
    if (length < m) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(n.folded.data());
    const uint8_t* from = t + n.anchor;
    const uint8_t* last = t + (length - m) + n.anchor;  // the anchor's last possible place
    while (from <= last) {
        const void* hit = std::memchr(from, r, static_cast<size_t>(last - from) + 1);
        if (!hit) return;
        size_t start = static_cast<size_t>(static_cast<const uint8_t*>(hit) - t) - n.anchor;
        size_t k = 0;
        while (k < m && kFold[t[start + k]] == p[k]) ++k;
        if (k == m && (start == 0 || !kWord[t[start - 1]]) && (start + m == length || !kWord[t[start + m]]) &&
            !found(start))
            return;
        from = static_cast<const uint8_t*>(hit) + 1;
    }
}

bool HoldsWord(const Needle& n, const uint8_t* t, size_t length) {
    bool holds = false;
    for (uint8_t r : n.raw)
        if (!holds) FindWord(n, r, t, length, [&](size_t) { return !(holds = true); });
    return holds;
}

// True when every verse line lies within KJV.DAT, in the order of KJV.IDX,
// none overlapping the next: the text can then be searched in one piece.
bool LinesInOrder(const Database& db) {
    uint64_t end = 0;
    for (size_t i = 0; i < db.verses; ++i) {
        VerseRecord r = VerseRecordAt(db.idx, i);
        if (r.LineLength < 0 || r.DatOffset < end) return false;
        end = uint64_t(r.DatOffset) + uint64_t(r.LineLength);
        if (end > db.dat.size()) return false;
    }
    return true;
}

// Marks the verses whose text holds the needle, from one search of the
// whole of KJV.DAT (lines in order).
void MarkVerses(const Database& db, const Needle& n, std::vector<uint8_t>& marked) {
    for (uint8_t raw : n.raw) {
        size_t verse = 0;
        FindWord(n, raw, db.dat.data(), db.dat.size(), [&](size_t start) {
            size_t end = start + n.folded.size();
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

bool HoldsTerm(const std::vector<std::string>& words, const std::vector<std::string>& term) {
    if (term.size() > words.size()) return false;
    for (size_t i = 0; i + term.size() <= words.size(); ++i) {
        size_t k = 0;
        while (k < term.size() && words[i + k] == term[k]) ++k;
        if (k == term.size()) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> FoldedWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        uint8_t b = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        if (kWord[b]) {
            uint8_t f = kFold[b];
            if (f == kAe) word += "ae";
            else word += static_cast<char>(f);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

std::string ParseSearch(const std::vector<std::string>& words, SearchQuery& query) {
    query.terms.clear();
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : " ") + w;
    bool quoted = false;
    std::string part;
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != '"') {
            part += all[i];
            continue;
        }
        std::vector<std::string> folded = FoldedWords(ToCp437(part));
        if (quoted) {
            if (!folded.empty()) query.terms.push_back(folded);
        } else {
            for (std::string& w : folded) query.terms.push_back({std::move(w)});
        }
        part.clear();
        quoted = !quoted;
    }
    if (query.terms.empty()) return "no word to search for";
    return std::string();
}

SearchResult Search(const Database& db, const SearchQuery& query) {
    SearchResult result;
    // The longest word is looked for first, in every verse; the verses that
    // hold it are then read word by word for the whole query.
    const std::string* anchor = nullptr;
    for (const auto& term : query.terms)
        for (const std::string& w : term)
            if (!anchor || w.size() > anchor->size()) anchor = &w;
    std::vector<Needle> needles;
    if (anchor)
        for (std::string& form : Spellings(*anchor)) needles.push_back(MakeNeedle(std::move(form)));
    bool anchorIsQuery = query.terms.size() == 1 && query.terms[0].size() == 1 && !needles.empty();

    // The verses that hold the longest word: from one search of the whole
    // text when its lines are in order, else verse by verse.
    std::vector<uint8_t> marked(db.verses, needles.empty() ? 1 : 0);
    bool whole = !needles.empty() && LinesInOrder(db);
    if (whole)
        for (const Needle& n : needles) MarkVerses(db, n, marked);
    for (size_t i = 0; i < db.verses; ++i) {
        if (whole && !marked[i]) continue;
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
            std::vector<std::string> words = FoldedWords(v.text);
            holds = true;
            for (const auto& term : query.terms)
                if (holds && !HoldsTerm(words, term)) holds = false;
        }
        if (holds) result.records.push_back(i);
    }
    return result;
}
