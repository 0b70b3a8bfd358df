#include "search.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "cp437.h"
#include "probes.h"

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
// the places where the word's rarest byte stands are found first, and the
// word is compared folded around each, hyphens between letters of the text
// skipped.
//
// The places come from one scan of the text that tests, 16 bytes at a time,
// the rarest byte and its neighbours in the word (each of them, or a hyphen
// in its place) where each byte of the word has one raw form or two that
// differ in case only; else from memchr, once for each raw form of the
// rarest byte.
struct Needle {
    std::string folded;  // in the one-byte folding: "æ" as byte 145
    bool prefix = false;
    bool possessive = false;  // it holds an apostrophe
    const Fold* fold = &kFolded;
    size_t anchor = 0;          // the position of its rarest byte
    std::vector<uint8_t> raw;   // the bytes that fold to it
    bool scan = false;  // else the places come from memchr
    Probes probes = {};  // for the scan
};

// The probe of a folded byte: false when its raw forms are not one byte, or
// two that differ in bit 0x20 only.
bool ProbeOf(uint8_t f, const Fold& fold, int offset, Probe& probe) {
    std::vector<uint8_t> raw;
    for (int b = 0; b < 256; ++b)
        if (fold[b] == f) raw.push_back(static_cast<uint8_t>(b));
    if (raw.size() == 1) {
        probe = {offset, 0, raw[0], offset != 0};
        return true;
    }
    if (raw.size() == 2 && (raw[0] ^ raw[1]) == 0x20) {
        probe = {offset, 0x20, raw[1], offset != 0};
        return true;
    }
    return false;
}

Needle MakeNeedle(std::string folded, bool prefix, const Fold& fold) {
    Needle n{std::move(folded), prefix, false, &fold, 0, {}, false, {}};
    n.possessive = std::find(n.folded.begin(), n.folded.end(), '\'') != n.folded.end();
    auto frequency = [&](size_t i) { return Frequency(static_cast<uint8_t>(n.folded[i])); };
    for (size_t i = 1; i < n.folded.size(); ++i)
        if (frequency(i) < frequency(n.anchor)) n.anchor = i;
    // For the scan, the anchor whose window of three bytes is rarest.
    uint64_t best = 0;
    for (size_t a = 0; a < n.folded.size(); ++a) {
        Probes probes = {};
        size_t count = 0;
        uint64_t rarity = 1;
        for (size_t i = a > 0 ? a - 1 : a; i <= a + 1 && i < n.folded.size(); ++i) {
            Probe probe;
            if (!ProbeOf(static_cast<uint8_t>(n.folded[i]), fold, static_cast<int>(i) - static_cast<int>(a), probe)) {
                if (i == a) break;
                continue;
            }
            probes[count++] = probe;
            rarity *= uint64_t(10000 / frequency(i));
        }
        bool anchored = std::any_of(probes.begin(), probes.begin() + count, [](const Probe& p) { return p.offset == 0; });
        if (anchored && rarity > best) {
            best = rarity;
            n.anchor = a;
            n.scan = true;
            n.probes = probes;
        }
    }
    uint8_t f = static_cast<uint8_t>(n.folded[n.anchor]);
    for (int b = 0; b < 256; ++b)
        if (fold[b] == f) n.raw.push_back(static_cast<uint8_t>(b));
    return n;
}

// Whether the needle stands as a word in t[0, length) with its anchor at
// t[h]; then [start, end) is the word.
bool WordAt(const Needle& n, const uint8_t* t, size_t length, size_t h, size_t& start, size_t& end) {
    const size_t m = n.folded.size();
    const Fold& fold = *n.fold;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(n.folded.data());
    if (fold[t[h]] != p[n.anchor]) return false;
    // After the anchor, then before it.
    end = h + 1;
    for (size_t k = n.anchor + 1; k < m; ++end, ++k) {
        if (end < length && t[end] == '-' && Joins(t, end, length)) ++end;
        if (end >= length || fold[t[end]] != p[k]) return false;
    }
    start = h;
    for (size_t k = n.anchor; k > 0; --start, --k) {
        if (start > 1 && t[start - 1] == '-' && Joins(t, start - 1, length)) --start;
        if (start == 0 || fold[t[start - 1]] != p[k - 1]) return false;
    }
    if (start > 0 && InWord(t, start - 1, length)) return false;
    // A word ends where no letter follows; a word written without an
    // apostrophe also ends before "'s" (it finds "love's" as "love").
    if (!n.prefix && end < length && InWord(t, end, length)) {
        bool possessive = !n.possessive && t[end] == '\'' && end + 1 < length && fold[t[end + 1]] == fold['s'] &&
                          (end + 2 == length || !InWord(t, end + 2, length));
        if (!possessive) return false;
        end += 2;
    }
    return true;
}

// Whether t[i] may be the anchor by the probes (those that fall outside the
// text pass).
bool Probed(const Needle& n, const uint8_t* t, size_t length, size_t i) {
    for (const Probe& probe : n.probes) {
        if ((probe.offset < 0 && i == 0) || i + probe.offset >= length) continue;
        if (!Passes(probe, t[i + probe.offset])) return false;
    }
    return true;
}

// Calls place(h) for every h in [from, to) where the needle's anchor may
// stand in t[0, length), in order; false when place returned false (and
// ended the search).
template <typename Place>
bool Places(const Needle& n, const uint8_t* t, size_t length, size_t from, size_t to, Place place) {
    if (!n.scan) {
        // The next place of each raw form, the first of them taken.
        std::vector<const uint8_t*> next;
        for (uint8_t r : n.raw) next.push_back(static_cast<const uint8_t*>(std::memchr(t + from, r, to - from)));
        for (;;) {
            size_t first = next.size();
            for (size_t k = 0; k < next.size(); ++k)
                if (next[k] && (first == next.size() || next[k] < next[first])) first = k;
            if (first == next.size()) return true;
            size_t h = static_cast<size_t>(next[first] - t);
            next[first] = static_cast<const uint8_t*>(std::memchr(t + h + 1, n.raw[first], to - h - 1));
            if (!place(h)) return false;
        }
    }
    // The first byte of the text and its last ones alone; between them 64
    // at a time, the masks of up to 64 blocks at once.
    size_t i = from;
    if (i == 0 && i < to && Probed(n, t, length, i++) && !place(0)) return false;
    constexpr size_t kBlocks = 64;
    uint64_t masks[kBlocks];
    for (size_t last = std::min(to, length - 1); i + 64 <= last;) {
        size_t blocks = std::min(kBlocks, (last - i) / 64);
        ProbeBlocks(n.probes, t + i, blocks, masks);
        for (size_t k = 0; k < blocks; ++k)
            for (uint64_t mask = masks[k]; mask != 0; mask &= mask - 1)
                if (!place(i + 64 * k + static_cast<size_t>(__builtin_ctzll(mask)))) return false;
        i += 64 * blocks;
    }
    for (; i < to; ++i)
        if (Probed(n, t, length, i) && !place(i)) return false;
    return true;
}

// Calls found(start, end) for each place where the needle stands as a word
// in t[0, length) with its anchor in [from, to), in order; false when found
// returned false (and ended the search).
template <typename Found>
bool FindWord(const Needle& n, const uint8_t* t, size_t length, size_t from, size_t to, Found found) {
    return Places(n, t, length, from, to, [&](size_t h) {
        size_t start = 0, end = 0;
        return !WordAt(n, t, length, h, start, end) || found(start, end);
    });
}

bool HoldsWord(const Needle& n, const uint8_t* t, size_t length) {
    return !FindWord(n, t, length, 0, length, [](size_t, size_t) { return false; });
}

// Whether the verse lines of KJV.IDX, taken in order, each lie within
// KJV.DAT after the one before and start with a verse number.
struct LineCheck {
    uint64_t end = 0;  // of the line before

    bool Next(const Database& db, const VerseRecord& r) {
        if (r.LineLength < 0 || r.DatOffset < end) return false;
        end = uint64_t(r.DatOffset) + uint64_t(r.LineLength);
        if (end > db.dat.size()) return false;
        int number = 0;
        return r.LineLength == 0 || ReadVerseNumber(db.dat.data() + r.DatOffset, size_t(r.LineLength), number);
    }
};

// Marks the verses whose text holds one of the needles, from one search of
// the whole of KJV.DAT, when every verse line lies within it, in the order
// of KJV.IDX, none overlapping the next, each starting with its verse
// number: then every verse can be read. Else false, with marks to be
// dropped: the verses are then read one by one. The lines are checked piece by piece of
// the text just before each piece is searched, while it is in the cache.
bool MarkVerses(const Database& db, const std::vector<Needle>& needles, std::vector<uint8_t>& marked) {
    const uint8_t* t = db.dat.data();
    const size_t length = db.dat.size();
    constexpr size_t kPiece = size_t{1} << 16;
    LineCheck check;
    size_t checked = 0;
    // For each needle, the verse of its last place; db.verses after a place
    // beyond the last line.
    std::vector<size_t> verses(needles.size(), 0);
    for (size_t from = 0; from < length; from += kPiece) {
        size_t to = std::min(length, from + kPiece);
        for (VerseRecord r; checked < db.verses && (r = VerseRecordAt(db.idx, checked)).DatOffset < to; ++checked)
            if (!check.Next(db, r)) return false;
        for (size_t k = 0; k < needles.size(); ++k) {
            size_t& verse = verses[k];
            if (verse == db.verses) continue;
            FindWord(needles[k], t, length, from, to, [&](size_t start, size_t end) {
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
    for (; checked < db.verses; ++checked)
        if (!check.Next(db, VerseRecordAt(db.idx, checked))) return false;
    return true;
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
#ifdef MADV_POPULATE_READ
    // The whole text is read: its pages mapped at once rather than one fault at a time.
    if (db.dat.size() > 0 && reinterpret_cast<uintptr_t>(db.dat.data()) % 4096 == 0)
        madvise(const_cast<uint8_t*>(db.dat.data()), db.dat.size(), MADV_POPULATE_READ);
#endif
    bool whole = !needles.empty() && MarkVerses(db, needles, marked);
    if (!whole && !needles.empty()) std::fill(marked.begin(), marked.end(), 0);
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
