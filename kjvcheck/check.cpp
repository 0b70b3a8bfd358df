// The consistency check of the data files of one folder, the heart of
// kjvcheck and of the in-process drivers that check what a program wrote.
// The files are read through the reading library (database/), each record
// decoded by the codecs of records.h.

#include "check.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "decimal.h"
#include "replace.h"
#include "database.h"
#include "datafile.h"
#include "records.h"
#include "syscalls.h"

using namespace rec;

namespace {

constexpr size_t kMaxTopics = 500;

// A single-precision field as it reads, whatever its bits hold.
std::string RealText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A topic's reference as a reader names it: "Exodus 3:29" ("book 67 1:1"
// for a book the catalogue does not hold).
std::string Reference(int book, int chapter, int verse) {
    return BookLabel(book) + " " + Num(chapter) + ":" + std::to_string(verse);
}

using ::Printable;

template <size_t N>
std::string Printable(const std::array<char, N>& field) {
    return ::Printable(std::string_view(field.data(), N));
}

// "book 1 (Genesis)".
std::string BookNamed(int book) { return "book " + Num(book) + " (" + BookLabel(book) + ")"; }

// ---- the verse index and the text ----------------------------------------

struct IndexedVerse {
    VerseRecord record;
    bool numbered = false;  // its number is known: read from its line, or counted on to an empty verse
    int number = 0;
};

// ---- the book table ------------------------------------------------------

struct BookFacts {
    size_t verses = 0;
    size_t chapters = 0;
    bool any = false;
    size_t first = 0;  // index of the book's first record
    bool hasChapter1 = false;
    size_t firstChapter1 = 0;  // index of the first record of chapter 1
    uint64_t textBefore = 0;   // LineLength + 2 over the verse lines of the books before it
};

bool Unreached(const BookRecord& r) { return r.DatOffset == 0.0f && r.IdxOffset == 0 && r.VerseCount == 0 && r.ChapterCount == 0; }

// ---- the topic files -----------------------------------------------------

struct TopicEntry {
    std::string name;  // printable
    uint32_t tdxOffset;
    int16_t refCount;
};

uint64_t TopicEnd(const TopicEntry& t) { return uint64_t(t.tdxOffset) + kTopicRefRecord * uint64_t(std::max<int16_t>(t.refCount, 0)); }

uint64_t VerseKey(int book, int chapter, int verse) {
    return (uint64_t(book) << 24) | (uint64_t(chapter) << 16) | uint16_t(verse);
}

// A set of verse keys in one table, open addressing: the references of
// KJV.TDX are looked up in it by the hundred thousand.
class VerseKeySet {
public:
    explicit VerseKeySet(size_t count) {
        size_t size = 16;
        while (size < 2 * count) size *= 2;
        slots_.assign(size, kEmpty);
    }
    void Insert(uint64_t key) {
        size_t at = Slot(key);
        while (slots_[at] != kEmpty && slots_[at] != key) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = key;
    }
    bool Holds(uint64_t key) const {
        for (size_t at = Slot(key);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == key) return true;
            if (slots_[at] == kEmpty) return false;
        }
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t{0};  // no key: keys are 32 bits
    size_t Slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1); }
    std::vector<uint64_t> slots_;
};

// One check of a folder: what it has found, and what it has read of the
// files that later checks use.
struct Checker {
    // ---- the report ---------------------------------------------------------

    std::vector<ProblemKind> problems;
    std::vector<std::string> notes;

    // One problem; `kind` groups the lines that are cut after kShownPerKind.
    void Problem(const std::string& kind, const std::string& line) { AddProblem(problems, kind, line); }
    // The same with the line made by `line()` only while the kind still shows
    // lines: in a file of any bytes every record may be a problem.
    template <typename MakeLine>
    void ProblemOf(const std::string& kind, MakeLine line) {
        auto k = std::find_if(problems.begin(), problems.end(), [&](const ProblemKind& p) { return p.name == kind; });
        if (k != problems.end() && k->shown.size() >= kShownPerKind) ++k->total;
        else AddProblem(problems, kind, line());
    }

    void Note(const std::string& line) { notes.push_back("Note: " + line); }

    // ---- files --------------------------------------------------------------

    // An absent file gives a note, an unreadable one a problem; true when it
    // can be checked.
    bool Usable(const DataFile& file) {
        if (!file.present()) {
            Note(std::string(file.name()) + " not found; its checks are skipped");
            return false;
        }
        if (!file.error().empty()) {
            Problem("unreadable", std::string(file.name()) + ": " + file.error());
            return false;
        }
        return true;
    }

    // Whole records of a file; a trailing part record is a problem.
    size_t Records(const DataFile& file, size_t size) {
        if (file.size() % size != 0)
            Problem(std::string(file.name()) + " length",
                    std::string(file.name()) + ": length " + Num(file.size()) + " is not a multiple of " + Num(size) +
                        "; the last " + Num(file.size() % size) + " bytes are ignored");
        return file.RecordCount(size);
    }

    std::vector<IndexedVerse> verses;
    std::vector<ChapterRun> runs;

    // "KJV.IDX record 12 (Genesis 1:13)", the verse number where it is known.
    std::string Where(size_t i) {
        const IndexedVerse& v = verses[i];
        std::string place = BookLabel(v.record.Book) + " " + Num(v.record.Chapter);
        if (v.numbered) place += ":" + std::to_string(v.number);
        return RecordAt("KJV.IDX", i, place);
    }

    void ReadVerseIndex(const DataFile& idx) {
        size_t n = Records(idx, kVerseRecord);
        verses.reserve(n);
        for (size_t i = 0; i < n; ++i) verses.push_back({VerseRecordAt(idx, i)});
        runs = ChapterRuns(idx);
        if (n == 0) Problem("idx empty", "KJV.IDX: no verse records; textgen did not read any verse");
        for (size_t i = 0; i < n; ++i) {
            const VerseRecord& v = verses[i].record;
            if (v.Book < 1 || v.Book > kBookCount)
                ProblemOf("idx book",
                          [&] { return RecordAt("KJV.IDX", i) + ": book " + Num(v.Book) + " is outside 1 to 66"; });
            else if (i > 0 && v.Book < verses[i - 1].record.Book)
                ProblemOf("idx order", [&] {
                    return RecordAt("KJV.IDX", i) + ": book " + Num(v.Book) + " after book " +
                           Num(verses[i - 1].record.Book);
                });
            if (v.LineLength < 0)
                ProblemOf("idx length", [&] {
                    return RecordAt("KJV.IDX", i) + ": LineLength " + std::to_string(v.LineLength) + " is negative";
                });
        }
    }

    void CheckVerseLines(const DataFile& dat) {
        std::string_view text = dat.bytes();
        for (size_t i = 0; i < verses.size(); ++i) {
            IndexedVerse& v = verses[i];
            const VerseRecord& r = v.record;
            // Made only for a problem; after the line's verse number is read it names it.
            auto where = [&] { return Where(i) + ": "; };
            if (r.LineLength < 0) continue;
            if (r.LineLength == 0) {
                if (r.DatOffset > text.size())
                    Problem("dat range", where() + "DatOffset " + Num(r.DatOffset) + " is beyond the end of KJV.DAT");
                continue;  // an empty verse has no line
            }
            uint64_t end = uint64_t(r.DatOffset) + uint64_t(r.LineLength);
            if (end + 2 > text.size()) {
                Problem("dat range", where() + "line at " + Num(r.DatOffset) + " of length " + Num(r.LineLength) +
                                         " runs beyond the end of KJV.DAT");
                continue;
            }
            const uint8_t* line = dat.data() + r.DatOffset;
            v.numbered = ReadVerseNumber(line, size_t(r.LineLength), v.number);
            if (r.DatOffset > 0 && text[r.DatOffset - 1] != '\n')
                Problem("dat line start", where() + "DatOffset " + Num(r.DatOffset) + " is not at the start of a line");
            if (text[end] != '\r' || text[end + 1] != '\n')
                Problem("dat line end", where() + "the line at " + Num(r.DatOffset) + " does not end in CR LF after " +
                                            Num(r.LineLength) + " bytes");
            // A lone CR is a byte of the text (the book files pass it through);
            // only an LF would break the line.
            else if (std::memchr(line, '\n', size_t(r.LineLength)))
                Problem("dat line end", where() + "the line at " + Num(r.DatOffset) + " holds a line end within its length");
            if (!v.numbered)
                Problem("dat verse number", where() + "the line at " + Num(r.DatOffset) +
                                                " does not start with a right-aligned verse number and a blank");
        }
        // An empty verse has no line and so no number of its own: it takes the
        // number after the verse before it in its chapter (1 at a chapter start).
        for (const ChapterRun& run : runs)
            for (size_t i = run.first; i < run.first + run.count; ++i)
                if (verses[i].record.LineLength == 0) {
                    bool first = i == run.first;
                    verses[i].numbered = first || verses[i - 1].numbered;
                    verses[i].number = first ? 1 : verses[i - 1].number + 1;
                }
    }

    // Within a chapter each DatOffset is the previous one + LineLength + 2, or the
    // same after an empty verse.
    void CheckOffsetChain() {
        for (const ChapterRun& run : runs) {
            for (size_t i = run.first + 1; i < run.first + run.count; ++i) {
                const VerseRecord& prev = verses[i - 1].record;
                if (prev.LineLength < 0) continue;
                uint64_t expected = uint64_t(prev.DatOffset) + (prev.LineLength == 0 ? 0 : uint64_t(prev.LineLength) + 2);
                if (verses[i].record.DatOffset != expected)
                    Problem("idx chain", RecordAt("KJV.IDX", i) + ": DatOffset " + Num(verses[i].record.DatOffset) +
                                             ", expected " + Num(expected) + " after the record before it");
            }
        }
    }

    // KJV.DAT holds nothing but the title, the headings textgen writes and the
    // verse lines: between two verse lines exactly the headings of the books and
    // the chapter that begin there, after the last one only the headings of
    // books without verses. Read in file order; it stops where the index leaves
    // the order of a build (a problem of its own).
    void CheckTextLayout(const DataFile& dat) {
        std::string_view text = dat.bytes();
        std::string title = std::string(kDatTitle) + "\r\n";
        if (text.substr(0, title.size()) != title) {
            Problem("dat layout", text.empty() ? "KJV.DAT: empty; it does not even hold the title line"
                                               : "KJV.DAT: does not begin with the title line \"" +
                                                     std::string(kDatTitle) + "\"");
            return;
        }
        uint64_t at = title.size();
        int book = 0, chapter = 0;
        std::string expected;  // the headings before the next verse line
        for (size_t i = 0; i < verses.size(); ++i) {
            const VerseRecord& r = verses[i].record;
            if (r.Book < book || r.Book > kBookCount || r.LineLength < 0) return;
            if (r.Book > book) {
                for (int b = book + 1; b <= r.Book; ++b) expected += DatBookHeading(kBookNames[b - 1]);
                book = r.Book;
                chapter = 0;
            }
            if (r.Chapter != chapter) expected += DatChapterHeading(r.Chapter);
            chapter = r.Chapter;
            if (r.LineLength == 0) continue;
            if (r.DatOffset < at || uint64_t(r.DatOffset) + uint64_t(r.LineLength) + 2 > text.size()) return;
            std::string_view between = text.substr(at, r.DatOffset - at);
            if (between != expected) {
                Problem("dat layout", "KJV.DAT offset " + Num(at) + ": before the line of " + Where(i) + " stand \"" +
                                          Printable(between.substr(0, 60)) + (between.size() > 60 ? "..." : "") +
                                          "\", expected \"" + Printable(expected) + "\"");
                return;
            }
            expected.clear();
            at = uint64_t(r.DatOffset) + uint64_t(r.LineLength) + 2;
        }
        // After the last verse line: the headings of the books after it that
        // textgen reached without finding a verse, then the end.
        while (book < kBookCount && text.substr(at).substr(0, DatBookHeading(kBookNames[book]).size()) ==
                                        DatBookHeading(kBookNames[book]))
            at += DatBookHeading(kBookNames[book++]).size();
        if (at < text.size())
            Problem("dat layout", "KJV.DAT offset " + Num(at) + ": " + Num(text.size() - at) +
                                      " bytes after the last verse line that are no book heading: \"" +
                                      Printable(text.substr(at, 60)) + (text.size() - at > 60 ? "..." : "") + "\"");
    }

    // Within a book the chapters count up from 1, and within a chapter the
    // verses (a verse line keeps the last three digits of its number).
    void CheckOrder() {
        std::vector<bool> seen(256);
        int highest = 0;  // the highest chapter of the book so far
        for (size_t k = 0; k < runs.size(); ++k) {
            const ChapterRun& run = runs[k];
            if (run.book < 1 || run.book > kBookCount) continue;
            bool bookStarts = k == 0 || runs[k - 1].book != run.book;
            if (bookStarts) {
                std::fill(seen.begin(), seen.end(), false);
                highest = 0;
            }
            int previous = bookStarts ? 0 : runs[k - 1].chapter;
            if (run.chapter != highest + 1) {
                std::string what;
                if (seen[run.chapter]) what = "chapter " + Num(run.chapter) + " comes back after chapter " + Num(previous);
                else if (bookStarts) what = BookLabel(run.book) + " begins with chapter " + Num(run.chapter);
                else if (run.chapter < highest) what = "chapter " + Num(run.chapter) + " after chapter " + Num(previous);
                else what = "chapter " + Num(run.chapter) + " after chapter " + Num(previous) + ": chapters are missing";
                ProblemOf("chapter order", [&] { return Where(run.first) + ": " + what; });
            }
            seen[run.chapter] = true;
            highest = std::max(highest, run.chapter);

            int last = 0;  // the verse number before, 0 at the chapter's start
            for (size_t i = run.first; i < run.first + run.count; ++i) {
                const IndexedVerse& v = verses[i];
                if (!v.numbered) {
                    last = -1;
                    continue;
                }
                if (last >= 0 && v.number != (last + 1) % 1000) {
                    std::string what;
                    if (last == 0) what = "the chapter begins with verse " + std::to_string(v.number);
                    else if (v.number == last) what = "verse " + std::to_string(v.number) + " again";
                    else if (v.number < last) what = "verse " + std::to_string(v.number) + " after verse " + Num(last);
                    else what = "verse " + std::to_string(v.number) + " after verse " + Num(last) + ": verses are missing";
                    ProblemOf("verse order", [&] { return Where(i) + ": " + what; });
                }
                last = v.number;
            }
        }
    }

    std::vector<BookFacts> BookFactsOf() {
        std::vector<BookFacts> facts(kBookCount + 1);
        uint64_t text = 0;
        int lastBook = -1;
        for (size_t i = 0; i < verses.size(); ++i) {
            const VerseRecord& v = verses[i].record;
            if (v.Book >= 1 && v.Book <= kBookCount) {
                BookFacts& f = facts[v.Book];
                if (!f.any) {
                    f.any = true;
                    f.first = i;
                    f.textBefore = text;
                }
                ++f.verses;
                // textgen counts a chapter at every change of the chapter
                // number in a book, starting from chapter 0: verses of chapter 0
                // at the start of a book are in no chapter.
                int current = (i > 0 && v.Book == lastBook) ? verses[i - 1].record.Chapter : 0;
                if (v.Chapter != current) ++f.chapters;
                if (v.Chapter == 1 && !f.hasChapter1) {
                    f.hasChapter1 = true;
                    f.firstChapter1 = i;
                }
            }
            lastBook = v.Book;
            if (v.LineLength > 0) text += uint64_t(v.LineLength) + 2;
        }
        return facts;
    }

    // Every book has verses, but the books after the last one that textgen read
    // when it was stopped (their fields from offset 20 on still zero), which is
    // a note.
    void CheckBookCoverage(const std::vector<BookFacts>& facts, const DataFile* boo) {
        if (verses.empty()) return;
        int lastRead = 0;
        for (int b = 1; b <= kBookCount; ++b)
            if (facts[b].any) lastRead = b;
        std::vector<bool> missing(kBookCount + 2, false);
        for (int b = 1; b <= kBookCount; ++b) missing[b] = !facts[b].any;
        NoteMissingTestaments(facts, boo, missing);
        for (int b = 1; b <= kBookCount;) {
            if (!missing[b]) {
                ++b;
                continue;
            }
            int to = b;
            while (to < kBookCount && missing[to + 1]) ++to;
            std::string books = b == to ? BookNamed(b) : "books " + Num(b) + " (" + BookLabel(b) + ") to " +
                                                              Num(to) + " (" + BookLabel(to) + ")";
            bool stopped = b > lastRead && boo && boo->size() == kBookTableLength;
            for (int k = b; stopped && k <= to; ++k) stopped = Unreached(BookRecordAt(*boo, size_t(k - 1)));
            if (stopped) Note("KJV.IDX has no verse of " + books + ", which textgen did not reach (it was stopped)");
            else Problem("book missing", "KJV.IDX: no verse of " + books);
            b = to + 1;
        }
    }

    // A Bible of one testament: the other has no verse, and the book table
    // counts no verse or chapter of its books either. A note, and its books
    // are no longer `missing`. Books after the last one read with a book
    // missing before them are rather the ones a stopped textgen did not
    // reach.
    void NoteMissingTestaments(const std::vector<BookFacts>& facts, const DataFile* boo, std::vector<bool>& missing) {
        if (!boo || boo->size() != kBookTableLength) return;
        bool allBefore = true;  // every book before this testament has verses
        for (char testament : {'O', 'N'}) {
            int first = 0, last = 0;
            bool none = true;
            for (int b = 1; b <= kBookCount; ++b) {
                if (BookTestament(b) != testament) continue;
                if (first == 0) first = b;
                last = b;
                BookRecord r = BookRecordAt(*boo, size_t(b - 1));
                none = none && !facts[b].any && r.VerseCount == 0 && r.ChapterCount == 0;
            }
            if (none && allBefore) {
                Note("KJV.IDX has no verse of the " + std::string(testament == 'O' ? "Old" : "New") + " Testament (books " +
                     Num(first) + " to " + Num(last) + ") and KJV.BOO counts none: the database is of the " +
                     (testament == 'O' ? "New" : "Old") + " Testament alone");
                for (int b = first; b <= last; ++b) missing[b] = false;
            }
            for (int b = first; b <= last; ++b) allBefore = allBefore && facts[b].any;
        }
    }

    // "KJV.BOO record 3: ", made only for a problem that is found.
    static std::string BooAt(size_t b) { return RecordAt("KJV.BOO", b) + ": "; }

    void CheckBookTable(const DataFile& boo, bool haveIdx) {
        if (boo.size() != kBookTableLength)
            Problem("boo length", "KJV.BOO: length " + Num(boo.size()) + ", expected " + Num(kBookTableLength) +
                                      (boo.size() == 0 ? " (textgen did not finish)" : ""));
        size_t books = std::min<size_t>(boo.RecordCount(kBookRecord), kBookCount);
        for (size_t b = 0; b < books; ++b) {
            BookRecord r = BookRecordAt(boo, b);
            BookRecord expected;
            expected.Abbrev = TextField<kBookAbbrevLength>(kBookAbbrevs[b]);
            expected.Testament = BookTestament(int(b) + 1);
            expected.BookName = TextField<kBookNameLength>(kBookNames[b]);
            if (r.Abbrev != expected.Abbrev)
                ProblemOf("boo catalogue", [&] {
                    return BooAt(b) + "Abbrev \"" + Printable(r.Abbrev) + "\", expected \"" + kBookAbbrevs[b] + "\"";
                });
            if (r.Testament != expected.Testament)
                ProblemOf("boo catalogue", [&] {
                    return BooAt(b) + "Testament \"" + Printable(std::string_view(&r.Testament, 1)) +
                           "\", expected \"" + std::string(1, expected.Testament) + "\"";
                });
            if (r.BookName != expected.BookName)
                ProblemOf("boo catalogue", [&] {
                    return BooAt(b) + "BookName \"" + Printable(r.BookName) + "\", expected \"" +
                           Printable(expected.BookName) + "\"";
                });
        }
        if (!haveIdx) return;

        std::vector<BookFacts> facts = BookFactsOf();
        CheckBookCoverage(facts, &boo);
        uint64_t countSum = 0;
        for (size_t b = 0; b < books; ++b) {
            BookRecord r = BookRecordAt(boo, b);
            countSum += r.VerseCount > 0 ? uint64_t(r.VerseCount) : 0;
            const BookFacts& f = facts[b + 1];
            if (r.VerseCount != int64_t(f.verses))
                ProblemOf("boo counts", [&] {
                    return BooAt(b) + "VerseCount " + std::to_string(r.VerseCount) + ", KJV.IDX holds " +
                           Num(f.verses) + " records of the book";
                });
            if (r.ChapterCount != int64_t(f.chapters))
                ProblemOf("boo counts", [&] {
                    return BooAt(b) + "ChapterCount " + std::to_string(r.ChapterCount) + ", KJV.IDX holds " +
                           Num(f.chapters) + " chapters of the book";
                });
        }
        if (books == size_t(kBookCount) && countSum != verses.size())
            Problem("boo sum", "KJV.BOO: the VerseCounts add up to " + Num(countSum) + ", KJV.IDX holds " +
                                   Num(verses.size()) + " records");

        // bookgen has run when the first book's DatOffset is its first verse
        // line's offset; textgen leaves 0 there for the first book of the index.
        if (verses.empty() || books == 0) return;
        int firstBook = verses[0].record.Book;
        if (firstBook < 1 || firstBook > int(books)) return;
        float firstDat = BookRecordAt(boo, size_t(firstBook - 1)).DatOffset;
        bool bookgenRan = verses[0].record.DatOffset != 0 && firstDat == static_cast<float>(verses[0].record.DatOffset);
        if (!bookgenRan) Note("bookgen not run; the provisional book positions of textgen are checked");
        for (size_t b = 0; b < books; ++b) {
            const BookFacts& f = facts[b + 1];
            BookRecord r = BookRecordAt(boo, b);
            double expectDat;
            uint64_t expectIdx;
            if (bookgenRan) {
                if (!f.hasChapter1) continue;  // bookgen leaves such a book alone
                expectDat = static_cast<float>(verses[f.firstChapter1].record.DatOffset);
                expectIdx = kVerseRecord * f.firstChapter1;
            } else {
                if (f.verses == 0) continue;  // not reached, or nothing to locate
                expectDat = static_cast<float>(f.textBefore);
                expectIdx = kVerseRecord * (f.first + 1000 * ((f.verses - 1) / 1000));
            }
            if (r.DatOffset != expectDat)
                ProblemOf("boo positions", [&] {
                    return BooAt(b) + "DatOffset " + RealText(r.DatOffset) + ", expected " + RealText(expectDat);
                });
            if (r.IdxOffset != expectIdx)
                ProblemOf("boo positions",
                          [&] { return BooAt(b) + "IdxOffset " + Num(r.IdxOffset) + ", expected " + Num(expectIdx); });
        }
    }

    // ---- the chapter index --------------------------------------------------

    // chaptgen counts leading records of book 0, chapter 0 into no chapter.
    size_t LeadingScratchRuns() { return !runs.empty() && runs[0].book == 0 && runs[0].chapter == 0 ? 1 : 0; }

    void CheckChapterIndex(const DataFile& cdx) {
        size_t n = Records(cdx, kChapterRecord);
        size_t skip = LeadingScratchRuns();
        size_t expected = runs.size() - skip;
        if (n != expected)
            Problem("cdx count", "KJV.CDX: " + Num(n) + " chapter records, KJV.IDX holds " + Num(expected) + " chapters");
        for (size_t k = 0; k < std::min(n, expected); ++k) {
            ChapterRecord r = ChapterRecordAt(cdx, k);
            const ChapterRun& run = runs[k + skip];
            if (r.Book != run.book || r.Chapter != run.chapter || r.IdxOffset != kVerseRecord * run.first ||
                r.VerseCount != int64_t(run.count))
                ProblemOf("cdx runs", [&] {
                    return RecordAt("KJV.CDX", k) + ": book " + Num(r.Book) + " chapter " + Num(r.Chapter) + " at " +
                           Num(r.IdxOffset) + " with " + std::to_string(r.VerseCount) + " verses, KJV.IDX has book " +
                           Num(run.book) + " chapter " + Num(run.chapter) + " at " + Num(kVerseRecord * run.first) +
                           " with " + Num(run.count);
                });
        }
    }

    std::vector<TopicEntry> topics;

    void CheckTopicTable(const DataFile& top, const DataFile* tdx) {
        size_t n = Records(top, kTopicRecord);
        for (size_t k = 0; k < n; ++k) {
            TopicRecord r = TopicRecordAt(top, k);
            topics.push_back({Printable(FieldText(r.TopicName)), r.TdxOffset, r.RefCount});
        }
        if (n > kMaxTopics) Problem("top count", "KJV.TOP: " + Num(n) + " topics, more than " + Num(kMaxTopics));
        for (size_t k = 0; k < n; ++k)
            if (topics[k].refCount < 0)
                Problem("top tiling", RecordAt("KJV.TOP", k, topics[k].name) + ": RefCount " +
                                          std::to_string(topics[k].refCount) + " is negative");
        if (!tdx) return;
        uint64_t length = tdx->size() - tdx->size() % kTopicRefRecord;
        if (n == 0) {
            // topicgen writes KJV.TOP at its end, so references without a topic
            // are what a run leaves that did not finish.
            if (length > 0)
                Problem("top missing", "KJV.TOP: no topics, but KJV.TDX holds " + Num(length / kTopicRefRecord) +
                                          " references: topicgen did not finish (run it again)");
            return;
        }
        if (topics[0].tdxOffset % kTopicRefRecord != 0 || topics[0].tdxOffset > length)
            Problem("top tiling", RecordAt("KJV.TOP", 0, topics[0].name) + ": TdxOffset " + Num(topics[0].tdxOffset) +
                                      " is not a record of KJV.TDX");
        for (size_t k = 1; k < n; ++k) {
            uint64_t expected = TopicEnd(topics[k - 1]);
            if (topics[k].tdxOffset != expected)
                Problem("top tiling", RecordAt("KJV.TOP", k, topics[k].name) + ": TdxOffset " +
                                          Num(topics[k].tdxOffset) + ", expected " + Num(expected));
        }
        uint64_t end = TopicEnd(topics[n - 1]);
        if (end != length)
            Problem("top tiling", RecordAt("KJV.TOP", n - 1, topics[n - 1].name) + ": its references end at " +
                                      Num(end) + ", KJV.TDX is " + Num(length) + " bytes");
    }

    // The topic a KJV.TDX record belongs to, by the offsets of KJV.TOP; empty
    // when no topic's references hold it.
    std::string TopicOf(uint64_t offset) {
        auto it = std::upper_bound(topics.begin(), topics.end(), offset,
                                   [](uint64_t o, const TopicEntry& t) { return o < t.tdxOffset; });
        if (it == topics.begin()) return std::string();
        const TopicEntry& t = *std::prev(it);
        if (offset >= TopicEnd(t)) return std::string();
        return t.name;
    }

    void CheckReferences(const DataFile& tdx) {
        VerseKeySet held(verses.size());
        for (const IndexedVerse& v : verses)
            if (v.numbered && v.number >= 0) held.Insert(VerseKey(v.record.Book, v.record.Chapter, v.number));
        size_t n = tdx.RecordCount(kTopicRefRecord);
        bool sorted = std::is_sorted(topics.begin(), topics.end(),
                                     [](const TopicEntry& a, const TopicEntry& b) { return a.tdxOffset < b.tdxOffset; });
        for (size_t i = 0; i < n; ++i) {
            TopicRefRecord r = TopicRefRecordAt(tdx, i);
            if (held.Holds(VerseKey(r.Book, r.Chapter, r.Verse))) continue;
            std::string topic = sorted ? TopicOf(kTopicRefRecord * i) : std::string();
            Problem("tdx verse", RecordAt("KJV.TDX", i, topic.empty() ? "" : "topic " + topic) + ": " +
                                     Reference(r.Book, r.Chapter, r.Verse) + " names no verse of the database");
        }
    }


    // A title file written after KJV.DAT (by the clock's seconds: a copy of a
    // whole folder writes its files within one): a translation was imported
    // after the database was built, and the server shows the folder's name
    // until the builders run.
    void CheckTitle(const std::string& folder) {
        std::string title = FindInFolder(folder, "TITLE.TXT"), text = FindInFolder(folder, "KJV.DAT");
        struct stat t, d;
        if (title.empty() || text.empty() || sys::calls.stat(title.c_str(), &t) != 0 ||
            sys::calls.stat(text.c_str(), &d) != 0 || t.st_mtim.tv_sec <= d.st_mtim.tv_sec)
            return;
        Note("TITLE.TXT is newer than KJV.DAT: the book files are newer than the database (run the builders)");
    }

    // A set of files that a run committed but did not put in place in full: the
    // files in place may be a mix of old and new until the next run of a
    // program in the folder finishes it.
    void CheckPending(const std::string& folder) {
        std::vector<replace::Pair> pairs;
        replace::Failure failure;
        int found = replace::ReadRecord(folder, pairs, failure);
        if (found == 0) return;
        if (found < 0) {
            Problem("pending", std::string(replace::kRecordName) + ": a commit record that cannot be read");
            return;
        }
        Problem("pending", std::string(replace::kRecordName) + ": the replacement of " + replace::TargetNames(pairs) +
                               " is pending (a run stopped while it put them in place); the next run of a "
                               "program in this folder finishes it");
    }
};

}  // namespace

// Bytes of a file as they can be shown on a terminal: blanks and printable
// ASCII as they are, a backslash as "\\", every other byte as "\xNN".
std::string Printable(std::string_view bytes) {
    std::string shown;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            shown += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    return shown;
}

void AddProblem(std::vector<ProblemKind>& problems, const std::string& kind, const std::string& line) {
    auto it = std::find_if(problems.begin(), problems.end(), [&](const ProblemKind& k) { return k.name == kind; });
    if (it == problems.end()) {
        static const char* const kContent[] = {"chapter order", "verse order", "book missing", "idx empty",
                                               "top missing"};
        bool content = std::find(std::begin(kContent), std::end(kContent), kind) != std::end(kContent);
        problems.push_back({kind, {}, 0, content});
        it = problems.end() - 1;
    }
    if (it->shown.size() < kShownPerKind) it->shown.push_back(line);
    ++it->total;
}

size_t CheckReport::ProblemCount() const {
    size_t total = 0;
    for (const ProblemKind& kind : problems) total += kind.total;
    return total;
}

size_t CheckReport::DisagreementCount() const {
    size_t total = 0;
    for (const ProblemKind& kind : problems)
        if (!kind.content) total += kind.total;
    return total;
}

bool CheckReport::Has(const std::string& kind) const {
    return std::any_of(problems.begin(), problems.end(), [&](const ProblemKind& k) { return k.name == kind; });
}

CheckReport CheckFolder(const std::string& folder) {
    Checker c;
    DataFile dat = DataFile::Open(folder, "KJV.DAT"), idx = DataFile::Open(folder, "KJV.IDX"),
             boo = DataFile::Open(folder, "KJV.BOO"), cdx = DataFile::Open(folder, "KJV.CDX"),
             top = DataFile::Open(folder, "KJV.TOP"), tdx = DataFile::Open(folder, "KJV.TDX");
    bool anything = false;
    for (const DataFile* f : {&dat, &idx, &boo, &cdx, &top, &tdx}) anything = anything || f->present();
    bool haveDat = c.Usable(dat), haveIdx = c.Usable(idx), haveBoo = c.Usable(boo), haveCdx = c.Usable(cdx),
         haveTop = c.Usable(top), haveTdx = c.Usable(tdx);

    // The checks, one file or one pair of files each.
    if (haveIdx) c.ReadVerseIndex(idx);
    if (haveIdx && haveDat) {
        c.CheckVerseLines(dat);
        c.CheckOffsetChain();
        c.CheckTextLayout(dat);
        c.CheckOrder();
    } else if (haveIdx || haveDat) {
        c.Note("the verse lines need both KJV.IDX and KJV.DAT; not checked");
    }
    if (haveBoo) c.CheckBookTable(boo, haveIdx);
    else if (haveIdx) c.CheckBookCoverage(c.BookFactsOf(), nullptr);
    if (haveCdx && haveIdx) c.CheckChapterIndex(cdx);
    else if (haveCdx) c.Note("KJV.CDX needs KJV.IDX; not checked");
    if (haveTdx) c.Records(tdx, kTopicRefRecord);
    if (haveTop) c.CheckTopicTable(top, haveTdx ? &tdx : nullptr);
    if (haveTdx && haveIdx && haveDat) c.CheckReferences(tdx);
    else if (haveTdx) c.Note("the references of KJV.TDX need KJV.IDX and KJV.DAT; not checked");

    if (!anything) c.Problem("no files", "no data files in " + folder);
    c.CheckPending(folder);
    c.CheckTitle(folder);

    CheckReport report;
    std::bitset<256> books;  // the Book values seen
    for (const IndexedVerse& v : c.verses) books.set(v.record.Book);
    report.books = books.count();
    report.chapters = c.runs.size() - c.LeadingScratchRuns();
    report.verses = c.verses.size();
    report.topics = c.topics.size();
    report.references = haveTdx ? tdx.RecordCount(kTopicRefRecord) : 0;
    report.notes = std::move(c.notes);
    report.problems = std::move(c.problems);
    return report;
}
