/*
 * Moves a source's verses from their own versification to the KJV's. The scheme is the one given
 * or, for "auto", the one whose chapter lengths fit the source best. Each verse is then mapped and
 * gathered under its target book, sorted by place, joined with others that land there, and written
 * back over the input books. Verses with text that find no place are counted and reported in the
 * notes.
 */
#include "renumber.h"

#include <algorithm>
#include <map>

#include "versetext.h"
#include "versification.h"

namespace {

// How many of the source's chapters have the lengths of a scheme's.
long Fit(const BookVerses& books, const std::string& scheme) {
    long fit = 0;
    for (int b = 1; b <= kBookCount; ++b) {
        if (books[b - 1].empty()) continue;
        std::vector<int> lengths = versification::ChapterLengths(scheme, b);
        std::map<int, int> last;
        // The highest verse number seen stands for the chapter's length, so a gap inside a chapter
        // does no harm, while a missing last verse costs the match.
        for (const ImportVerse& v : books[b - 1]) last[v.chapter] = std::max(last[v.chapter], v.verse);
        for (auto [chapter, verse] : last)
            if (chapter <= static_cast<int>(lengths.size()) && lengths[chapter - 1] == verse) ++fit;
    }
    return fit;
}

}  // namespace

// False means that a text is longer than kMaxVerseText; the books are already renumbered by then,
// and the notes on skipped verses are not added.
bool Renumber(BookVerses& books, const std::string& scheme, TextStore& store, std::string& used,
              std::vector<std::string>& notes) {
    used = scheme;
    if (scheme == "auto") {
        long chapters = 0;
        for (const auto& book : books) {
            // Distinct chapters of this book; the total serves only the note below.
            std::map<int, bool> seen;
            for (const ImportVerse& v : book) seen[v.chapter] = true;
            chapters += static_cast<long>(seen.size());
        }
        // The KJV sets the mark and a scheme must beat it outright, so a tie, as when no chapter
        // tells them apart, stays with the KJV.
        std::string best = "kjv";
        long bestFit = Fit(books, best);
        for (const std::string& s : versification::Schemes()) {
            long fit = Fit(books, s);
            if (fit > bestFit) {
                best = s;
                bestFit = fit;
            }
        }
        // An empty name stands for the KJV from here on: the length check is passed over and the
        // mapping falls back to "kjv".
        used = best == "kjv" ? "" : best;
        notes.push_back("versification: " + (best == "kjv" ? std::string("the KJV's") : best) +
                        ", whose chapter lengths fit " + std::to_string(bestFit) + " of the source's " +
                        std::to_string(chapters) + " chapters best");
    }
    // Both count only verses that have text, as dropping an empty one loses no words.
    Places unplaced, elsewhere;
    std::vector<std::string> otherBooks;  // where `elsewhere` went
    if (!used.empty()) {
        // Chapters of the source longer than the scheme counts them: its
        // numbering is another there, and the verses past the end are
        // without a place.
        long longer = 0;
        std::string first;
        for (int b = 1; b <= kBookCount; ++b) {
            if (books[b - 1].empty()) continue;
            std::vector<int> lengths = versification::ChapterLengths(used, b);
            std::map<int, int> last;
            for (const ImportVerse& v : books[b - 1]) last[v.chapter] = std::max(last[v.chapter], v.verse);
            for (auto [chapter, verse] : last) {
                // Chapters past the scheme's last one are passed over here; their verses are
                // judged by the mapping further down.
                if (chapter > static_cast<int>(lengths.size()) || verse <= lengths[chapter - 1]) continue;
                if (longer++ == 0)
                    first = std::string(kBookUsualNames[b - 1]) + " " + std::to_string(chapter) + " (" +
                            std::to_string(verse) + " verses; " + used + ": " + std::to_string(lengths[chapter - 1]) + ")";
            }
        }
        if (longer > 0)
            notes.push_back(std::to_string(longer) + (longer == 1 ? " chapter" : " chapters") +
                            " of the source longer than " + used + " counts " + (longer == 1 ? "it" : "them") +
                            " (the first: " + first + "): is the text numbered otherwise there?");
    }
    versification::Mapping mapping(used.empty() ? "kjv" : used);
    struct Moved {
        uint32_t key;
        // The verse's position in the source, which settles the order of verses sharing a key,
        // since std::sort does not keep equal items in order.
        size_t order;
        ImportVerse verse;
    };
    // Filed by target book, which the mapping may make another than the source's; the input books
    // are replaced only after all of them have been read.
    std::array<std::vector<Moved>, kBookCount> moved;
    size_t order = 0;
    for (int b = 1; b <= kBookCount; ++b) {
        std::vector<int> lengths = versification::ChapterLengths(used.empty() ? "kjv" : used, b);
        for (ImportVerse& v : books[b - 1]) {
            versification::Place p = mapping.ToKjv({b, v.chapter, v.verse});
            if (p.book == 0 && p.other[0] != '\0') {
                // Counted in a book outside the 66, as the deuterocanon.
                if (std::find(otherBooks.begin(), otherBooks.end(), p.other) == otherBooks.end())
                    otherBooks.push_back(p.other);
                if (!v.text.empty()) elsewhere.Add(b, v.chapter, v.verse);
                continue;
            }
            // A title mapped to verse 0 of Psalm 3 becomes 3:1 and, coming earlier in the source,
            // stands before the words of that verse when they are joined.
            if (p.verse == 0 && p.chapter > 0) p.verse = 1;  // a Psalm's title joins its verse 1
            // The last verse of a chapter that the scheme counts one
            // longer than the KJV, and no mapping places (Numbers 25:19
            // of org): the start of the KJV's next chapter, before it.
            if (p.book == b && p.chapter == v.chapter && p.verse == versification::KjvVerses(b, p.chapter) + 1 &&
                v.chapter <= static_cast<int>(lengths.size()) && lengths[v.chapter - 1] == v.verse &&
                p.chapter < versification::KjvChapters(b))
                p = {b, p.chapter + 1, 1};
            // The book's range is tested first, so that KjvVerses is asked only about one of the
            // 66.
            if (p.book < 1 || p.book > kBookCount || p.verse < 1 || p.verse > versification::KjvVerses(p.book, p.chapter)) {
                if (!v.text.empty()) unplaced.Add(b, v.chapter, v.verse);
                continue;
            }
            ImportVerse placed = std::move(v);
            placed.chapter = p.chapter;
            placed.verse = p.verse;
            // With org, Numbers 25:19 and 26:1 both get the key of 26:1; the lower order of 25:19
            // puts its words first.
            moved[p.book - 1].push_back({VerseKey(p.book, p.chapter, p.verse), order++, std::move(placed)});
        }
    }
    for (int b = 1; b <= kBookCount; ++b) {
        std::vector<Moved>& m = moved[b - 1];
        std::sort(m.begin(), m.end(), [](const Moved& x, const Moved& y) {
            return x.key != y.key ? x.key < y.key : x.order < y.order;
        });
        std::vector<ImportVerse> verses;
        for (size_t i = 0; i < m.size(); ++i) {
            // Verses of the source in one place of the KJV: joined in order.
            if (!verses.empty() && i > 0 && m[i].key == m[i - 1].key) {
                // The first verse of the place keeps its other fields; later ones add only their
                // text.
                ImportVerse& v = verses.back();
                std::string joined(v.text);
                if (!joined.empty() && !m[i].verse.text.empty()) joined += ' ';
                joined += m[i].verse.text;
                // The joined string ends with this turn of the loop, so the verse takes the text
                // that the store returns.
                v.text = store.Store(joined);
                continue;
            }
            verses.push_back(std::move(m[i].verse));
        }
        books[b - 1] = std::move(verses);
    }
    // Checked after the joining, which can push a text past the limit though its parts were within
    // it.
    for (const auto& book : books) {
        for (const ImportVerse& v : book) {
            if (v.text.size() > kMaxVerseText) return false;
        }
    }
    if (elsewhere.count > 0) {
        // Each book code is listed once, in the order first met.
        std::string codes;
        for (const std::string& code : otherBooks) codes += (codes.empty() ? "" : ", ") + code;
        notes.push_back("skipped " + std::to_string(elsewhere.count) + (elsewhere.count == 1 ? " verse" : " verses") +
                        " that " + used + " counts in books outside the 66 (" + codes + "): " + elsewhere.Said());
    }
    if (unplaced.count > 0)
        notes.push_back(std::to_string(unplaced.count) + (unplaced.count == 1 ? " verse" : " verses") + " of " +
                        (used.empty() ? std::string("the source") : used) +
                        " without a place in the KJV numbering, not written: " + unplaced.Said());
    return true;
}
