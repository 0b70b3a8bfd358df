#include "search.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ascii.h"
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
        fold[b] = static_cast<uint8_t>(exactCase ? b : ascii::Lower(static_cast<char>(b)));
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

// How each byte of the text reads in a word: its folded form, "æ" and "Æ"
// as the two letters they stand for ("ae", and "AE" when case is compared
// exactly). The one definition of the letters of a word, for the query's
// words and for the text they are matched against.
struct Letters {
    uint8_t count = 1;
    char letter[2] = {};
};
using Spelling = std::array<Letters, 256>;

Spelling MakeSpelling(const Fold& fold) {
    Spelling spelling;
    for (int b = 0; b < 256; ++b) {
        uint8_t f = fold[b];
        if (f == kAe) spelling[b] = {2, {'a', 'e'}};
        else if (f == kAeCapital) spelling[b] = {2, {'A', 'E'}};
        else spelling[b] = {1, {static_cast<char>(f), 0}};
    }
    return spelling;
}

const Spelling kFoldedSpelling = MakeSpelling(kFolded);
const Spelling kExactSpelling = MakeSpelling(kExact);

const Spelling& SpellingOf(bool exactCase) { return exactCase ? kExactSpelling : kFoldedSpelling; }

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

// A word of the text begins at t[i].
bool WordStart(const uint8_t* t, size_t i, size_t length) {
    return kWord[t[i]] && (i == 0 || !InWord(t, i - 1, length));
}

// The word matcher: whether the search word stands in t[0, length) as a
// word (or, for a prefix, the start of one) that begins at t[start]; `end`
// is then where it ends. Each byte of the text is read as its letters
// (Spelling); a hyphen between two letters is passed over ("Bethel" finds
// "Beth-el"), and each part of a hyphened word is a word too. A word ends
// where no letter follows; a word written without an apostrophe also ends
// before "'s" ("love" finds "love's"). Every match of the search is this
// one: the first pass only finds the places to try it at.
bool MatchFrom(const SearchWord& w, const Spelling& spelling, const uint8_t* t, size_t length, size_t start,
               size_t& end) {
    if (start >= length || !WordStart(t, start, length)) return false;
    const std::string& p = w.text;
    size_t k = 0, i = start;
    while (k < p.size()) {
        if (i > start && i < length && t[i] == '-' && Joins(t, i, length)) ++i;
        if (i >= length) return false;
        const Letters& l = spelling[t[i]];
        size_t n = std::min<size_t>(l.count, p.size() - k);
        // A prefix may end within the letters of one byte ("juda*" finds "Judæa").
        if (n < l.count && !w.prefix) return false;
        if (p.compare(k, n, l.letter, n) != 0) return false;
        k += n;
        ++i;
    }
    end = i;
    if (w.prefix || end >= length || !InWord(t, end, length)) return true;
    bool possessive = t[end] == '\'' && end + 1 < length && (t[end + 1] == 's' || t[end + 1] == 'S') &&
                      (end + 2 == length || !InWord(t, end + 2, length)) && p.find('\'') == std::string::npos;
    if (!possessive) return false;
    end += 2;
    return true;
}

// Whether the words of a term stand in order from t[start] on, each the
// next word of the text after the one before; `end` where the last ends.
bool TermAt(const std::vector<SearchWord>& term, const Spelling& spelling, const uint8_t* t, size_t length,
            size_t start, size_t& end) {
    size_t at = start;
    for (size_t k = 0; k < term.size(); ++k) {
        if (k > 0)
            for (at = end; at < length && !WordStart(t, at, length);) ++at;
        if (!MatchFrom(term[k], spelling, t, length, at, end)) return false;
    }
    return true;
}

bool HoldsTerm(const std::vector<SearchWord>& term, const Spelling& spelling, std::string_view text) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    size_t end = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (WordStart(t, i, text.size()) && TermAt(term, spelling, t, text.size(), i, end)) return true;
    return false;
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
    const SearchWord* word = nullptr;  // what MatchFrom compares at each place
    const Spelling* spelling = &kFoldedSpelling;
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

Needle MakeNeedle(std::string folded, const SearchWord& word, bool exactCase) {
    const Fold& fold = FoldOf(exactCase);
    Needle n{std::move(folded), &word, &SpellingOf(exactCase), &fold, 0, {}, false, {}};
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
// t[h]; then [start, end) is the word. The bytes before the anchor, read
// back, give where the word would begin; MatchFrom decides from there.
bool WordAt(const Needle& n, const uint8_t* t, size_t length, size_t h, size_t& start, size_t& end) {
    const Fold& fold = *n.fold;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(n.folded.data());
    if (fold[t[h]] != p[n.anchor]) return false;
    start = h;
    for (size_t k = n.anchor; k > 0; --start, --k) {
        if (start > 1 && t[start - 1] == '-' && Joins(t, start - 1, length)) --start;
        if (start == 0 || fold[t[start - 1]] != p[k - 1]) return false;
    }
    return MatchFrom(*n.word, *n.spelling, t, length, start, end);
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

// The one-byte forms of a search word for the first pass: each pair of
// letters that one byte of the text reads as ("ae" for "æ", with exactCase
// "AE" for "Æ" too) either as it is or as that byte; for a prefix, a last
// letter that begins such a pair also as the byte ("juda*" and "Judæa").
// Empty when there are too many to try (the search then reads every verse).
constexpr size_t kMaxAePairs = 4;

std::vector<std::string> Spellings(const SearchWord& w, bool exactCase) {
    const Fold& fold = FoldOf(exactCase);
    const Spelling& spelling = SpellingOf(exactCase);
    const std::string& word = w.text;
    struct Pair {
        size_t at, length;
        char byte;
    };
    std::vector<Pair> pairs;
    for (int b = 0; b < 256; ++b) {
        const Letters& l = spelling[b];
        if (l.count != 2 || fold[b] != b) continue;
        for (size_t i = 0; i + 1 < word.size(); ++i)
            if (word[i] == l.letter[0] && word[i + 1] == l.letter[1]) pairs.push_back({i, 2, static_cast<char>(b)});
        if (w.prefix && !word.empty() && word.back() == l.letter[0])
            pairs.push_back({word.size() - 1, 1, static_cast<char>(b)});
    }
    if (pairs.size() > kMaxAePairs) return {};
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.at < y.at; });
    std::vector<std::string> forms;
    for (size_t mask = 0; mask < (size_t{1} << pairs.size()); ++mask) {
        std::string form;
        size_t from = 0;
        bool overlaps = false;
        for (size_t k = 0; k < pairs.size(); ++k) {
            if (!(mask & (size_t{1} << k))) continue;
            if (pairs[k].at < from) overlaps = true;
            if (overlaps) break;
            form.append(word, from, pairs[k].at - from);
            form += pairs[k].byte;
            from = pairs[k].at + pairs[k].length;
        }
        if (overlaps) continue;
        form.append(word, from, std::string::npos);
        forms.push_back(form);
    }
    return forms;
}

// The words of a query's text, folded (Spelling) with the hyphens between
// their parts taken out; `stars` tells for each word whether a "*" follows it.
std::vector<std::string> QueryWords(std::string_view text, bool exactCase, std::vector<bool>& stars) {
    const Spelling& spelling = SpellingOf(exactCase);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && kWord[t[i]]) {
            word.append(spelling[t[i]].letter, spelling[t[i]].count);
        } else if (i < text.size() && t[i] == '\'' && Joins(t, i, text.size())) {
            word += '\'';
        } else if (i < text.size() && t[i] == '-' && Joins(t, i, text.size())) {
            continue;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
            stars.push_back(i < text.size() && t[i] == '*');
        }
    }
    return words;
}

// Typed quotation marks as the plain ones they stand for: ’ and ‘ as an
// apostrophe, “ and ” as a double quote (a phone types them so).
std::string PlainQuotes(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size()) {
            unsigned char third = static_cast<unsigned char>(text[i + 2]);
            if (third == 0x98 || third == 0x99 || third == 0x9C || third == 0x9D) {
                plain += third <= 0x99 ? '\'' : '"';
                i += 2;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

}  // namespace

std::string ParseSearch(const std::vector<std::string>& words, SearchQuery& query, bool exactCase) {
    query.terms.clear();
    query.exactCase = exactCase;
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : " ") + w;
    all = PlainQuotes(all);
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
        std::vector<std::string> found = QueryWords(ToCp437(part), exactCase, stars);
        std::vector<SearchWord> term;
        for (size_t k = 0; k < found.size(); ++k) term.push_back({std::move(found[k]), stars[k]});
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
    const Spelling& spelling = SpellingOf(query.exactCase);
    // The longest word is looked for first, in every verse; the verses that
    // hold it are then read word by word for the whole query.
    const SearchWord* anchor = nullptr;
    for (const auto& term : query.terms)
        for (const SearchWord& w : term)
            if (!anchor || w.text.size() > anchor->text.size()) anchor = &w;
    std::vector<Needle> needles;
    if (anchor)
        for (std::string& form : Spellings(*anchor, query.exactCase))
            needles.push_back(MakeNeedle(std::move(form), *anchor, query.exactCase));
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
            holds = true;
            for (const auto& term : query.terms)
                if (holds && !HoldsTerm(term, spelling, v.text)) holds = false;
        }
        if (holds) result.records.push_back(i);
    }
    return result;
}

std::vector<std::pair<size_t, size_t>> MatchedWords(std::string_view text, const SearchQuery& query) {
    const Spelling& spelling = SpellingOf(query.exactCase);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    std::vector<std::pair<size_t, size_t>> places;
    for (const auto& term : query.terms)
        for (size_t i = 0; i < length; ++i) {
            size_t end = 0;
            if (!WordStart(t, i, length) || !TermAt(term, spelling, t, length, i, end)) continue;
            // A prefix marks the whole word (or part of a hyphened word) it begins.
            while (end < length && InWord(t, end, length)) ++end;
            places.push_back({i, end});
        }
    std::sort(places.begin(), places.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& p : places) {
        if (!merged.empty() && p.first <= merged.back().second) merged.back().second = std::max(merged.back().second, p.second);
        else merged.push_back(p);
    }
    return merged;
}

namespace {

// The end of the word of the text that begins at t[start]: its letters, the
// apostrophes and hyphens that join them.
size_t WordEnd(const uint8_t* t, size_t start, size_t length) {
    size_t end = start;
    while (end < length && (InWord(t, end, length) || (t[end] == '-' && Joins(t, end, length)))) ++end;
    return end;
}

// A word's letters folded, hyphens left out: every query word that matches
// at the word's start (as a word or as a prefix), folded the same way, is a
// prefix of them.
std::string FoldedLetters(std::string_view word) {
    std::string folded;
    for (char c : word) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b == '-') continue;
        folded.append(kFoldedSpelling[b].letter, kFoldedSpelling[b].count);
    }
    return folded;
}

// For one word of a query, by word of the index: 0 when the query word does
// not match at the start of that word of the text, else how many word starts
// on the next word of the text stands (the parts of a hyphened word each
// start one). Only the words matched, in `matched`, without `steps`.
std::vector<uint32_t> Steps(const SearchIndex& index, const SearchWord& w, const Spelling& spelling,
                            std::vector<uint32_t>& matched, bool steps_wanted) {
    std::vector<uint32_t> steps(steps_wanted ? index.words.size() : 0, 0);
    std::string letters;
    for (char c : w.text) letters += static_cast<char>(kFolded[static_cast<uint8_t>(c)]);
    auto from = std::lower_bound(index.folded.begin(), index.folded.end(), letters);
    for (auto it = from; it != index.folded.end() && it->compare(0, letters.size(), letters) == 0; ++it) {
        uint32_t id = index.byFolded[static_cast<size_t>(it - index.folded.begin())];
        const std::string& word = index.words[id];
        const uint8_t* t = reinterpret_cast<const uint8_t*>(word.data());
        size_t end = 0;
        if (!MatchFrom(w, spelling, t, word.size(), 0, end)) continue;
        uint32_t step = 1;
        for (size_t i = 0; i + 1 < end; ++i)
            if (t[i] == '-') ++step;  // a part that starts before the end
        if (steps_wanted) steps[id] = step;
        matched.push_back(id);
    }
    return steps;
}

// The distinct words of a text as they are met, each given the next id:
// open addressing over views into the text.
class WordIds {
public:
    uint32_t Id(std::string_view word) {
        if (2 * (views_.size() + 1) > slots_.size()) Grow();
        size_t mask = slots_.size() - 1;
        for (size_t at = Hash(word) & mask;; at = (at + 1) & mask) {
            uint32_t id = slots_[at];
            if (id == kEmpty) {
                slots_[at] = static_cast<uint32_t>(views_.size());
                views_.push_back(word);
                return slots_[at];
            }
            if (views_[id] == word) return id;
        }
    }
    const std::vector<std::string_view>& views() const { return views_; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static size_t Hash(std::string_view word) {
        uint64_t h = 14695981039346656037ull;
        for (char c : word) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void Grow() {
        slots_.assign(std::max<size_t>(1024, 2 * slots_.size()), kEmpty);
        size_t mask = slots_.size() - 1;
        for (size_t id = 0; id < views_.size(); ++id) {
            size_t at = Hash(views_[id]) & mask;
            while (slots_[at] != kEmpty) at = (at + 1) & mask;
            slots_[at] = static_cast<uint32_t>(id);
        }
    }
    std::vector<uint32_t> slots_;
    std::vector<std::string_view> views_;
};

}  // namespace

size_t SearchIndex::bytes() const {
    size_t total = sizeof(*this);
    for (const auto& w : words) total += sizeof(w) + (w.capacity() > 15 ? w.capacity() : 0);
    for (const auto& f : folded) total += sizeof(f) + (f.capacity() > 15 ? f.capacity() : 0);
    for (const auto* v : {&byFolded, &verseStart, &textStart}) total += v->capacity() * sizeof(uint32_t);
    return total + verseOf.bytes() + text.bytes();
}

PackedNumbers Pack(std::vector<uint32_t> numbers, uint32_t bound) {
    PackedNumbers packed;
    if (bound > 65536) {
        packed.wide = std::move(numbers);
        packed.wide.shrink_to_fit();
    } else {
        packed.narrow.assign(numbers.begin(), numbers.end());
    }
    return packed;
}

SearchIndex BuildSearchIndex(const Database& db) {
    SearchIndex index;
    if (db.verses >= UINT32_MAX) return index;
    LineCheck check;
    WordIds ids;
    const std::vector<std::string_view>& views = ids.views();
    // The words of the text are fewer than its bytes by a fifth or more.
    std::vector<uint32_t> text, verseOf;
    text.reserve(db.dat.size() / 5);
    index.textStart.reserve(db.verses + 1);
    index.textStart.push_back(0);
    for (size_t i = 0; i < db.verses; ++i) {
        VerseRecord r = VerseRecordAt(db.idx, i);
        if (!check.Next(db, r)) return SearchIndex{};
        if (r.LineLength > 0) {
            Verse v = ReadVerse(db, i);
            if (!v.error.empty()) return SearchIndex{};
            const uint8_t* t = reinterpret_cast<const uint8_t*>(v.text.data());
            const size_t length = v.text.size();
            for (size_t s = 0; s < length; ++s) {
                if (!WordStart(t, s, length)) continue;
                text.push_back(ids.Id(v.text.substr(s, WordEnd(t, s, length) - s)));
            }
        }
        if (text.size() > UINT32_MAX / 2 || views.size() > UINT32_MAX / 2) return SearchIndex{};
        index.textStart.push_back(static_cast<uint32_t>(text.size()));
    }
    // The verses of each word, in order, each once.
    std::vector<uint32_t> last(views.size(), UINT32_MAX);
    index.verseStart.assign(views.size() + 1, 0);
    for (size_t pass = 0; pass < 2; ++pass) {
        std::fill(last.begin(), last.end(), UINT32_MAX);
        std::vector<uint32_t> at;
        if (pass == 1) {
            for (size_t w = 0; w < views.size(); ++w) index.verseStart[w + 1] += index.verseStart[w];
            verseOf.resize(index.verseStart.back());
            at.assign(index.verseStart.begin(), index.verseStart.end() - 1);
        }
        for (uint32_t verse = 0; verse < db.verses; ++verse)
            for (uint32_t k = index.textStart[verse]; k < index.textStart[verse + 1]; ++k) {
                uint32_t w = text[k];
                if (last[w] == verse) continue;
                last[w] = verse;
                if (pass == 0) ++index.verseStart[w + 1];
                else verseOf[at[w]++] = verse;
            }
    }
    index.text = Pack(std::move(text), static_cast<uint32_t>(views.size()));
    index.verseOf = Pack(std::move(verseOf), static_cast<uint32_t>(db.verses));
    index.words.assign(views.begin(), views.end());
    std::vector<std::string> folded(views.size());
    index.byFolded.resize(views.size());
    for (size_t w = 0; w < views.size(); ++w) {
        folded[w] = FoldedLetters(views[w]);
        index.byFolded[w] = static_cast<uint32_t>(w);
    }
    std::sort(index.byFolded.begin(), index.byFolded.end(), [&](uint32_t a, uint32_t b) { return folded[a] < folded[b]; });
    index.folded.reserve(views.size());
    for (uint32_t w : index.byFolded) index.folded.push_back(std::move(folded[w]));
    index.built = true;
    return index;
}

SearchResult Search(const Database& db, const SearchQuery& query, const SearchIndex& index) {
    bool words = !query.terms.empty();
    for (const auto& term : query.terms) words = words && !term.empty();
    if (!index.built || !words || index.textStart.size() != db.verses + 1) return Search(db, query);
    const Spelling& spelling = SpellingOf(query.exactCase);
    struct Word {
        std::vector<uint32_t> steps, matched;
        size_t verses = 0;  // of the words matched, counted with repeats
    };
    std::vector<std::vector<Word>> terms;
    std::vector<const Word*> all;
    for (const auto& term : query.terms) {
        terms.emplace_back();
        for (const SearchWord& w : term) {
            Word word;
            word.steps = Steps(index, w, spelling, word.matched, term.size() > 1);
            for (uint32_t id : word.matched) word.verses += index.verseStart[id + 1] - index.verseStart[id];
            terms.back().push_back(std::move(word));
        }
    }
    for (const auto& term : terms)
        for (const Word& w : term) all.push_back(&w);
    std::sort(all.begin(), all.end(), [](const Word* a, const Word* b) { return a->verses < b->verses; });

    // The verses that hold every word of the query: those of the rarest,
    // kept while each other word's verses hold them.
    std::vector<uint8_t> holds(db.verses, 0);
    for (uint32_t id : all[0]->matched)
        for (uint32_t k = index.verseStart[id]; k < index.verseStart[id + 1]; ++k) holds[index.verseOf[k]] = 1;
    std::vector<uint32_t> verses;
    for (uint32_t v = 0; v < db.verses; ++v)
        if (holds[v]) verses.push_back(v);
    for (size_t n = 1; n < all.size() && !verses.empty(); ++n) {
        std::fill(holds.begin(), holds.end(), 0);
        for (uint32_t id : all[n]->matched)
            for (uint32_t k = index.verseStart[id]; k < index.verseStart[id + 1]; ++k) holds[index.verseOf[k]] = 1;
        verses.erase(std::remove_if(verses.begin(), verses.end(), [&](uint32_t v) { return !holds[v]; }), verses.end());
    }

    // A phrase: its words one after the other in the verse's words.
    auto holdsPhrase = [&](const std::vector<Word>& term, uint32_t verse) {
        const uint32_t begin = index.textStart[verse], end = index.textStart[verse + 1];
        for (uint32_t k = begin; k < end; ++k) {
            uint32_t at = k, m = 0;
            for (; m < term.size() && at < end; ++m) {
                uint32_t step = term[m].steps[index.text[at]];
                if (step == 0) break;
                at += step;
            }
            if (m == term.size()) return true;
        }
        return false;
    };
    SearchResult result;
    for (uint32_t v : verses) {
        bool holdsAll = true;
        for (const auto& term : terms)
            if (holdsAll && term.size() > 1 && !holdsPhrase(term, v)) holdsAll = false;
        if (holdsAll) result.records.push_back(v);
    }
    return result;
}
