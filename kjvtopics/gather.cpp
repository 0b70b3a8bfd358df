/*
 * Reads OSIS references into spans, and turns spans into the verses the text really has. Topic
 * gives a topic's index, ParseOsisRef the spans of a reference, and Add looks a span up chapter by
 * chapter in the numbering and appends verse keys. What the text lacks is recorded and gathering
 * goes on. Zero means "not given" from the parser through the spans to Add, where it widens to a
 * whole chapter or book. Topics are passed by index, since references into the vector would break
 * as it grows.
 */
#include "gather.h"

#include <algorithm>
#include <array>

#include "bookname.h"
#include "catalog.h"

namespace topics {

namespace {

// The book of an OSIS name: the exact OSIS names first (the common case),
// then the one reading of names; 0 outside the 66, -1 no book.
int OsisBook(std::string_view name) {
    static const std::unordered_map<std::string_view, int> names = [] {
        std::unordered_map<std::string_view, int> m;
        for (int b = 1; b <= kBookCount; ++b) m.emplace(kBookOsisNames[b - 1], b);
        return m;
    }();
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    return MatchBook(name, BookReading::kSource).book;
}

// Five digits at most keep the value under 100000, so the int cannot overflow. Zero is refused,
// because 0 later means that no number was given.
bool Number(std::string_view text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value > 0;
}

// One side of an OSIS range: BOOK, BOOK.C or BOOK.C.V (a grain after "!"
// dropped); `book` 0 outside the 66, -1 when unreadable. `bare`: the side may
// be numbers alone, of the book before ("Gen.1.1-3").
struct Side {
    // -2 stands for numbers alone, until ParseOne puts in the start's book.
    int book = -1;
    int chapter = 0, verse = 0;
    int numbers = 0;  // how many numbers were written
};

bool ReadSide(std::string_view text, Side& s, bool bare) {
    // The grain goes before the prefix is sought, so a colon inside a grain is not taken for one:
    // "Bible:Gen.1.1!a" leaves "Gen.1.1".
    size_t bang = text.find('!');
    if (bang != std::string_view::npos) text = text.substr(0, bang);
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) text = text.substr(colon + 1);  // a work prefix
    std::array<std::string_view, 3> parts;
    size_t count = 0;
    while (true) {
        size_t dot = text.find('.');
        if (count == 3) return false;
        parts[count++] = text.substr(0, dot);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    size_t first = 0;
    int dummy;
    // The first part must be digits alone to count as a number; "1Cor" fails Number and is read as
    // a book.
    if (bare && Number(parts[0], dummy)) {
        s.book = -2;  // the book before
    } else {
        if (parts[0].empty()) return false;
        s.book = OsisBook(parts[0]);
        if (s.book < 0) return false;
        first = 1;
    }
    s.numbers = static_cast<int>(count - first);
    if (s.numbers > 2) return false;
    if (s.numbers >= 1 && !Number(parts[first], s.chapter)) return false;
    if (s.numbers == 2 && !Number(parts[first + 1], s.verse)) return false;
    return true;
}

bool ParseOne(std::string_view text, std::vector<Span>& spans, long& outside) {
    size_t dash = text.find('-');
    Side from, to;
    if (!ReadSide(text.substr(0, dash), from, false)) return false;
    if (dash == std::string_view::npos) {
        to = from;
    } else {
        if (!ReadSide(text.substr(dash + 1), to, true)) return false;
        if (to.book == -2) {
            // Numbers alone: the last of the start's numbers on ("Gen.1.1-3"
            // is verses 1 to 3, "Gen.1.1-2.3" to chapter 2 verse 3).
            to.book = from.book;
            // In "Gen.1.1-3" the 3 was read as a chapter and moves to the verse, with chapter 1
            // taken from the start. In "Gen.1-3" the start has no verse, so 3 stays a chapter.
            if (to.numbers == 1 && from.numbers == 2) {
                to.verse = to.chapter;
                to.chapter = from.chapter;
                to.numbers = 2;
            }
        }
    }
    if (from.book == 0 || to.book == 0) {
        ++outside;
        return true;
    }
    Span s;
    s.fromBook = from.book;
    s.fromChapter = from.chapter;
    s.fromVerse = from.verse;
    s.toBook = to.book;
    s.toChapter = to.chapter;
    s.toVerse = to.verse;
    spans.push_back(s);
    return true;
}

}  // namespace

// When an unreadable reference gives false, the spans of those before it stay in `spans`. Blank
// text gives false as well.
bool ParseOsisRef(std::string_view text, std::vector<Span>& spans, long& outside) {
    bool any = false;
    while (true) {
        size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return any;
        text.remove_prefix(start);
        size_t end = text.find_first_of(" \t\r\n");
        if (!ParseOne(text.substr(0, end), spans, outside)) return false;
        any = true;
        if (end == std::string_view::npos) return true;
        text.remove_prefix(end);
    }
}

std::string SpanText(const Span& s) {
    auto place = [](int chapter, int verse) {
        std::string t;
        if (chapter > 0) t += std::to_string(chapter);
        if (chapter > 0 && verse > 0) t += ":" + std::to_string(verse);
        return t;
    };
    std::string text = UsualBookName(s.fromBook);
    std::string from = place(s.fromChapter, s.fromVerse);
    if (!from.empty()) text += " " + from;
    if (s.toBook == s.fromBook && s.toChapter == s.fromChapter && s.toVerse == s.fromVerse) return text;
    if (s.toBook != s.fromBook) {
        text += "-" + UsualBookName(s.toBook);
        std::string to = place(s.toChapter, s.toVerse);
        return to.empty() ? text : text + " " + to;
    }
    if (s.toChapter == s.fromChapter && s.fromVerse > 0 && s.toVerse > 0) return text + "-" + std::to_string(s.toVerse);
    return text + "-" + place(s.toChapter, s.toVerse);
}

std::string CollapsedName(std::string_view text) {
    std::string out;
    bool blank = false;
    // A blank is held back until the next visible byte, so none is written at the end. The
    // unsigned value matters: where char is signed, bytes from 0x80 up would be negative and pass
    // for blanks.
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7F) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

size_t Gathering::Topic(std::string_view name) {
    std::string key = CollapsedName(name);
    // The size before the push is the new topic's index; for a known name emplace changes nothing
    // and gives the old one. Names that differ in case are separate topics.
    auto [it, added] = byName.emplace(key, topics.size());
    if (added) topics.push_back(SourceTopic{key, {}, {}});
    return it->second;
}

void Gathering::See(size_t topic, std::string_view target) {
    ++crossReferences;
    topics[topic].see.push_back(CollapsedName(target));
}

void Gathering::Add(size_t topic, const Span& s) {
    ++references;
    const Numbering& n = numbering;
    std::vector<uint32_t>& out = topics[topic].verses;
    // Leads to one entry per reference, however many gaps it has; the verses that exist are still
    // added.
    bool lacks = false;
    int lastBook = std::max(s.toBook, s.fromBook);
    for (int book = s.fromBook; book <= lastBook; ++book) {
        int chapters = n.Chapters(book);
        bool firstBook = book == s.fromBook, lastOfRange = book == lastBook;
        // The span's chapters bind only in its first and last book; books between are taken whole.
        int fromChapter = firstBook && s.fromChapter > 0 ? s.fromChapter : 1;
        int toChapter = lastOfRange && s.toChapter > 0 ? s.toChapter : chapters;
        if (chapters == 0 || fromChapter > toChapter) {
            lacks = true;
            continue;
        }
        for (int chapter = fromChapter; chapter <= toChapter; ++chapter) {
            const std::vector<uint16_t>* verses = n.Chapter(book, chapter);
            if (!verses) {
                lacks = true;
                continue;
            }
            bool first = firstBook && chapter == fromChapter && s.fromChapter > 0;
            bool last = lastOfRange && chapter == toChapter && s.toChapter > 0;
            // For 1:30-2:3, chapter 1 runs from 30 to its last verse and chapter 2 from 1 to 3.
            // The chapter's list must be ascending and not empty, for back() and the searches
            // below.
            long lo = first && s.fromVerse > 0 ? s.fromVerse : 1;
            long hi = last && s.toVerse > 0 ? s.toVerse : verses->back();
            if (lo > hi) {
                lacks = true;
                continue;
            }
            // Held to 16 bits before the cast: 65537 would otherwise wrap to 1 and find a verse.
            auto begin = std::lower_bound(verses->begin(), verses->end(), static_cast<uint16_t>(std::min(lo, 65535L)));
            auto end = hi >= 65535 ? verses->end() : std::upper_bound(begin, verses->end(), static_cast<uint16_t>(hi));
            // The count shows gaps: for 3 to 6 with 5 absent, three verses are found where four
            // are due.
            if (end - begin != hi - lo + 1) lacks = true;
            for (auto v = begin; v != end; ++v) out.push_back(VerseKey(book, chapter, *v));
        }
    }
    if (lacks) lacking.push_back(Lacking{topic, s, std::string()});
}

void Gathering::Lacks(size_t topic, const std::string& place) {
    ++references;
    lacking.push_back(Lacking{topic, Span{}, place});
}

}  // namespace topics
