/*
 * Turns the calls of a parser into checked verses grouped by book, and ends with either one
 * failure message or a set of notes. StartVerse closes the verse before, checks the new numbers
 * and opens an entry. Text, Space and Break feed the shared buffer text_, and EndVerse makes the
 * verse's line from it and stores it. The first fault recorded in failure_ makes StartVerse and
 * Text refuse further input, while EndVerse still closes the open verse. Finish must come after
 * all input: it closes the last verse, carries the text into the KJV numbering where a scheme is
 * set, and gathers what can be judged only on the whole.
 */
#include "verses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "renumber.h"
#include "utf8.h"
#include "versification.h"

namespace {

// ORs all bytes together and tests once at the end, with no branch per byte. A text of 13 bytes
// takes one word and five single bytes.
bool AllAscii(std::string_view text) {
    // Eight bytes at a time.
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        // memcpy reads the word without needing text to be aligned. The byte order does not
        // matter, as the final mask is the same for each byte.
        std::memcpy(&word, text.data() + i, 8);
        bits |= word;
    }
    for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
    // A byte outside ASCII has its top bit set, and OR never clears a bit, so one such byte
    // anywhere shows in the mask.
    return (bits & 0x8080808080808080ull) == 0;
}

}  // namespace

std::string Escaped(std::string_view text) {
    std::string out;
    auto hex = [&](unsigned char ch) {
        char h[8];
        std::snprintf(h, sizeof h, "\\x%02X", ch);
        out += h;
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x80) {
            if (ch < 0x20 || ch == 0x7F) hex(ch);
            else out += static_cast<char>(ch);
            ++i;
            continue;
        }
        // A character of UTF-8 as it is, but for those that end a line or
        // steer a terminal (C1 controls, the line and paragraph separators).
        size_t bad = utf8::FirstInvalid(text.substr(i, std::min<size_t>(4, text.size() - i)));
        // FirstInvalid saw at most four bytes, which may cut the following character short. So
        // only a fault at offset 0 concerns the character at i; any other result means that this
        // one is whole.
        size_t at = i;
        char32_t c = bad == 0 ? 0xFFFD : utf8::Next(text, at);
        if (bad == 0 || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            // An invalid byte is escaped alone and the scan resumes at the next one, so it cannot
            // swallow a good character after it. A valid control has all its bytes escaped: U+0085
            // becomes \xC2\x85.
            size_t end = bad == 0 ? i + 1 : at;
            for (; i < end; ++i) hex(static_cast<unsigned char>(text[i]));
            continue;
        }
        out.append(text.substr(i, at - i));
        i = at;
    }
    return out;
}

std::string Quoted(std::string_view text) {
    // A cut that lands on a continuation byte (10xxxxxx) moves back to the lead byte, dropping
    // that character whole: with a three-byte character at bytes 39 to 41 the cut becomes 39.
    size_t cut = std::min<size_t>(text.size(), 40);
    while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The limit counts source bytes before escaping, so the quoted piece can come out longer: 40
    // control bytes make 160 characters.
    return "'" + Escaped(text.substr(0, cut)) + (cut < text.size() ? "...'" : "'");
}

std::string Collector::Where(SourcePlace where) const {
    if (!rows_.empty() && where.line > 0) return file_ + ": " + rows_ + " row " + std::to_string(where.line) + ": ";
    std::string s = file_;
    if (where.line > 0) s += ":" + std::to_string(where.line);
    if (where.line > 0 && where.column > 0) s += ":" + std::to_string(where.column);
    return s + ": ";
}

void Collector::Note(const std::string& line) { notes_.push_back(line); }

void Collector::Preface(long lines) {
    if (prefaceFiles_++ == 0) firstPreface_ = file_;
    prefaceLines_ += lines;
}

// Later faults are dropped, as they may merely follow from the first. Where adds at least ": ", so
// failure_ is never empty after a fault, which is what Failed tests.
void Collector::Fail(SourcePlace where, const std::string& what) {
    if (failure_.empty()) failure_ = Where(where) + what;
}

// Returns 1 to 66 for a known book, 0 for one outside the 66, which is no fault, and a negative
// number once the import has failed. Callers must check before using the result as an index.
int Collector::Book(std::string_view name, SourcePlace where) {
    BookMatch match = MatchBook(name);
    int book = match.book;
    if (book < 0 && !match.candidates.empty()) {
        Fail(where, "the book " + Quoted(name) + " could be " + match.candidates + "; name it in full");
    } else if (book < 0) {
        Fail(where, "unknown book " + Quoted(name));
    } else if (book == 0) {
        std::string n(name);
        if (std::find(skipped_.begin(), skipped_.end(), n) == skipped_.end()) skipped_.push_back(n);
    } else if (sourceName_[book - 1].empty()) {
        // The first name the source uses for the book is kept, so that StartVerse can report a
        // verse out of order in the source's own wording.
        sourceName_[book - 1] = Escaped(name.substr(0, 40));
    }
    return book;
}

void Collector::SkipBook(std::string_view name) {
    std::string n(name);
    if (std::find(skipped_.begin(), skipped_.end(), n) == skipped_.end()) skipped_.push_back(n);
}

// Needs book_ and index_ to point at an entry. They stay set after a verse is closed, which
// EndVerse relies on, as it clears open_ before it builds messages.
std::string Collector::Label() const {
    const ImportVerse& v = books_[book_ - 1][index_];
    return std::string(kBookUsualNames[book_ - 1]) + " " + std::to_string(v.chapter) + ":" + std::to_string(v.verse);
}

// Every check comes before the first change to the book's verses, so a refused verse adds no entry
// and leaves no verse open. A range is accepted or refused as a whole.
void Collector::StartVerse(int book, long chapter, long verse, long last, SourcePlace where) {
    EndVerse();
    // Closing the verse before may itself have failed, for instance on a text that is too long.
    if (Failed()) return;
    auto label = [&] { return std::string(kBookUsualNames[book - 1]) + " " + std::to_string(chapter) + ":"; };
    if (chapter < 1 || chapter > 255) {
        Fail(where, "chapter " + std::to_string(chapter) + " of " + kBookUsualNames[book - 1] +
                        " does not fit the files (1 to 255)");
        return;
    }
    // Verse 0, a Psalm's title in some versifications, is joined to verse 1
    // when the verses are carried into the KJV numbering.
    long lowest = scheme_.empty() ? 1 : 0;
    if (verse == 0 && lowest == 1) {
        Fail(where, label() + "0: verse 0 (a Psalm's title in some numberings) is read only with --versification");
        return;
    }
    if (last < verse && verse >= lowest && verse <= kMaxVerse) {
        Fail(where, label() + std::to_string(verse) + "-" + std::to_string(last) + ": the range of verses runs backwards");
        return;
    }
    if (verse < lowest || verse > kMaxVerse || last < verse || last > kMaxVerse) {
        // Names the larger number, the one that breaks the limit in a range such as 998-1001.
        Fail(where, label() + std::to_string(last > verse ? last : verse) + ": the verse number does not fit the files (1 to " +
                        std::to_string(kMaxVerse) + ")");
        return;
    }
    std::vector<ImportVerse>& verses = books_[book - 1];
    // The range adds last - verse + 1 entries, hence >= here: with 32760 held, 1-7 passes (32766)
    // and fills the book to 32767, while 1-8 is refused. The cast needs last >= verse, checked
    // above.
    if (verses.size() + static_cast<size_t>(last - verse) >= 32767) {
        Fail(where, std::string(kBookUsualNames[book - 1]) + " has more verses than a book can hold (32767)");
        return;
    }
    size_t file = files_.empty() ? 0 : files_.size() - 1;
    // Each number of the range is looked up, so 5-7 after a lone verse 6 is reported as a repeat
    // of verse 6.
    for (long v = verse; v <= last; ++v) {
        Seen s;
        if (GivenBefore(book, static_cast<int>(chapter), static_cast<int>(v), s)) {
            std::string first = s.file < files_.size() ? files_[s.file] : file_;
            if (s.at.line > 0) first += (rows_.empty() ? ":" : " " + rows_ + " row ") + std::to_string(s.at.line);
            Fail(where, label() + std::to_string(v) + " again (first at " + first + ")");
            return;
        }
    }
    // A chapter or verse that comes back after the text moved on would be
    // out of reach in the book file; under a versification the verses are
    // put in their places afterwards.
    Last& before = lastVerse_[book - 1];
    // Repeats were refused above, so what is left here is a number that was passed over earlier,
    // such as verse 3 coming after 2 and 4. Chapter 0 means that the book has no verse yet.
    if (scheme_.empty() && before.chapter > 0 &&
        (chapter < before.chapter || (chapter == before.chapter && verse < before.verse))) {
        std::string name = sourceName_[book - 1].empty() ? kBookUsualNames[book - 1] : sourceName_[book - 1];
        auto at = [&](size_t f, SourcePlace p) {
            if (p.line <= 0) return std::string();
            std::string s = " at line " + std::to_string(p.line);
            if (f != file && f < files_.size()) s += " of " + files_[f];
            return s;
        };
        Fail(where, name + " " + std::to_string(chapter) + ":" + std::to_string(verse) + at(file, where) + " after " +
                        name + " " + std::to_string(before.chapter) + ":" + std::to_string(before.verse) +
                        at(before.file, before.at) + ": a chapter or verse that comes back is out of order");
        return;
    }
    // Writes through the reference into lastVerse_. It keeps the end of the range, so after 3-5
    // the next verse in order is 6.
    before = Last{static_cast<int>(chapter), static_cast<int>(last), file, where};
    if (verses.empty()) {
        // As many verses as the book has in the KJV, the most of any text.
        size_t kjv = 0;
        for (int c = 1; c <= versification::KjvChapters(book); ++c)
            kjv += static_cast<size_t>(versification::KjvVerses(book, c));
        verses.reserve(kjv);
        givenAt_[book - 1].reserve(kjv);
    }
    // The open verse is held as an index, not a pointer, since books_ may move its entries as it
    // grows.
    book_ = book;
    index_ = verses.size();
    for (long v = verse; v <= last; ++v) {
        ImportVerse iv;
        iv.chapter = static_cast<int>(chapter);
        iv.verse = static_cast<int>(v);
        // Must run before the push_back: the size at this point is the index the new entry will
        // get, which GivenBefore later uses in givenAt_.
        if (!scheme_.empty())
            byKey_.Add(VerseKey(book, iv.chapter, iv.verse), static_cast<uint32_t>(verses.size()));
        verses.push_back(iv);
        // Grows in step with verses, so that one index serves both. All numbers of a range share
        // the place of the range.
        givenAt_[book - 1].push_back(Seen{static_cast<uint32_t>(file), where});
    }
    // The mark goes to the first verse of a range, the one that receives the text, and is then
    // used up.
    verses[index_].paragraph = paragraph_;
    paragraph_ = false;
    open_ = true;
    verseAt_ = where;
    text_.Start(where);
    hasText_ = false;
}

// Whether a verse was given before, and where. Without a versification the
// verses come in order (StartVerse refuses any other), so only one at or
// before the book's last can have been, and the book's verses are searched
// (once: it ends the import); under one they come in any order and are
// found by their key.
bool Collector::GivenBefore(int book, int chapter, int verse, Seen& first) const {
    uint32_t index = 0;
    if (!scheme_.empty()) {
        if (!byKey_.Find(VerseKey(book, chapter, verse), index)) return false;
        first = givenAt_[book - 1][index];
        return true;
    }
    const Last& before = lastVerse_[book - 1];
    if (before.chapter == 0 || chapter > before.chapter || (chapter == before.chapter && verse > before.verse))
        return false;
    const std::vector<ImportVerse>& verses = books_[book - 1];
    for (size_t i = verses.size(); i-- > 0;) {
        if (verses[i].chapter == chapter && verses[i].verse == verse) {
            first = givenAt_[book - 1][i];
            return true;
        }
    }
    return false;
}

void Collector::WholeVerse(int book, long chapter, long verse, SourcePlace where, std::string_view text, SourcePlace textAt) {
    StartVerse(book, chapter, verse, verse, where);
    // StartVerse has closed any earlier verse, so an open one here can only be the new one. If it
    // was refused, the text must not be added anywhere.
    if (!open_) return;
    Text(text, textAt);
    EndVerse();
}

void Collector::Space() {
    if (open_) text_.Space();
}

void Collector::Break() {
    if (open_) text_.Break();
}

void Collector::Paragraph() {
    // The open verse has already taken paragraph_ at its start, so its entry is marked directly.
    // Once it has text the mark waits instead: the next StartVerse takes it, or further words of
    // this verse cancel it in Text.
    if (open_ && !hasText_) books_[book_ - 1][index_].paragraph = true;
    else paragraph_ = true;
}

void Collector::EndVerse() {
    // Makes a second call harmless, which matters because StartVerse, BookStarts, Finish and the
    // parsers all call this without checking.
    if (!open_) return;
    open_ = false;
    std::string_view text;
    if (!Failed()) {
        VerseText::Unwritables unwritable;
        text = text_.Line(unwritable_ > 0, unwritable);
        // Must precede the addition below: unwritable_ is still 0 only for the first verse with
        // such a character, whose place and label are kept for Finish.
        if (unwritable.count > 0 && unwritable_ == 0)
            firstUnwritable_ = Where(text_.PlaceOf(unwritable.at)) + chars::Describe(unwritable.first) + " in " +
                               Label() + " is not in code page 437";
        unwritable_ += unwritable.count;
        if (text.size() > kMaxVerseText) {
            Fail(verseAt_, Label() + ": the text is longer than a verse line can hold (" +
                               std::to_string(kMaxVerseText) + " bytes); is the end of a verse missing?");
        }
    }
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // After an earlier failure the view is still empty, and the entry gets an empty text.
    books_[book_ - 1][index_].text = store_.Store(text);
}

void Collector::Text(std::string_view utf8, SourcePlace where, bool upper) {
    if (!open_ || Failed() || utf8.empty()) return;
    bool blank = utf8.find_first_not_of(std::string_view(" \t\n\r\f\v")) == std::string_view::npos;
    // ASCII is valid UTF-8 as it stands, so the slower check is left to text with other bytes.
    if (!AllAscii(utf8)) {
        size_t bad = utf8::FirstInvalid(utf8);
        if (bad != std::string_view::npos) {
            Fail(PlaceIn(utf8, bad, where), "the input is not UTF-8 (byte 0x" + [&] {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(utf8[bad]));
                return std::string(hex);
            }() + ")");
            return;
        }
    }
    text_.Add(utf8, where, upper);
    // Far more source text than a verse line can hold, white space and all:
    // the end of a verse is missing.
    if (text_.Size() > 16 * kMaxVerseText) {
        // EndVerse would report the same fault, but only after the rest of the input had piled up
        // in text_. The wide margin leaves the exact limit to EndVerse, which measures the
        // finished line.
        Fail(verseAt_, Label() + ": the text is longer than a verse line can hold (" + std::to_string(kMaxVerseText) +
                           " bytes); is the end of a verse missing?");
        return;
    }
    // Blank text does not count as a start, so a paragraph after mere white space still marks this
    // verse.
    if (!blank) {
        hasText_ = true;
        paragraph_ = false;  // a paragraph that began inside this verse
    }
}

std::string BooksNamed(const std::vector<int>& books) {
    // Runs of three or more books in canonical order as "FIRST ... LAST".
    auto runs = [](const std::vector<int>& list) {
        std::string s;
        // Expects the books in ascending order. Books 1, 2, 3, 5, 6 give one run from the first to
        // the third, then the fifth and sixth by name, as a pair is not shortened.
        for (size_t i = 0; i < list.size();) {
            size_t j = i;
            while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
            if (!s.empty()) s += ", ";
            s += kBookUsualNames[list[i] - 1];
            if (j >= i + 2) s += std::string(" ... ") + kBookUsualNames[list[j] - 1];
            else if (j == i + 1) s += std::string(", ") + kBookUsualNames[list[j] - 1];
            i = j + 1;
        }
        return s;
    };
    if (books.size() <= 10) return runs(books);
    // Splitting first keeps a run from crossing the testaments in a long list; in a list of up to
    // ten it may.
    std::vector<int> old, fresh;
    for (int b : books) (b < kFirstNewTestamentBook ? old : fresh).push_back(b);
    std::string s;
    if (!old.empty())
        s += (old.size() == kFirstNewTestamentBook - 1 ? "all 39" : std::to_string(old.size())) +
             " of the Old Testament: " + runs(old);
    if (!fresh.empty()) {
        if (!s.empty()) s += "; ";
        s += (fresh.size() == kBookCount - kFirstNewTestamentBook + 1 ? "all 27" : std::to_string(fresh.size())) +
             " of the New Testament: " + runs(fresh);
    }
    return s;
}


namespace {

// A book can have entries and still no text, as an empty verse keeps its entry.
bool HasText(const std::vector<ImportVerse>& verses) {
    return std::any_of(verses.begin(), verses.end(), [](const ImportVerse& v) { return !v.text.empty(); });
}

}  // namespace

// The verses carried from the source's versification into the KJV
// numbering (a step of its own), and checked against it.
void Collector::Numbering() {
    used_ = scheme_;
    // givenAt_ and byKey_ go by the positions the parser filled, so this may run only when no
    // further verse will be looked up.
    if (!scheme_.empty() && !Renumber(books_, scheme_, store_, used_, notes_)) {
        Fail(SourcePlace{}, std::string("the joined text of a verse is longer than a verse line can hold"));
        return;
    }
    // The KJV's places: those the source's text lacks, and the source's
    // verses outside them.
    Places outside, absent;
    for (int b = 1; b <= kBookCount; ++b) {
        const std::vector<ImportVerse>& verses = books_[b - 1];
        // A book without text is left out here, or each of its places would be listed; Finish
        // names it as a whole.
        if (!HasText(verses)) continue;
        // The KJV's places of the book one after the other: chapter c's
        // verses from start[c - 1].
        int chapters = versification::KjvChapters(b);
        // Running totals, one more than the chapters: Genesis begins 0, 31, 56, so 2:3 stands at
        // 31 + 2 = 33, and the last total is the size of present.
        std::vector<size_t> start(static_cast<size_t>(chapters) + 1, 0);
        for (int c = 1; c <= chapters; ++c)
            start[c] = start[c - 1] + static_cast<size_t>(versification::KjvVerses(b, c));
        std::vector<bool> present(start[chapters], false);
        for (const ImportVerse& v : verses) {
            // Has to be tested before present is indexed. It relies on KjvVerses giving 0 for a
            // chapter the book lacks, which sends such verses to outside. Verse 0 falls into
            // neither group.
            if (v.verse > versification::KjvVerses(b, v.chapter)) outside.Add(b, v.chapter, v.verse);
            else if (v.verse >= 1) present[start[v.chapter - 1] + static_cast<size_t>(v.verse - 1)] = true;
        }
        // Presence goes by entry, not by text: the later verses of a range count as present here,
        // and Finish counts them as empty.
        for (int c = 1; c <= chapters; ++c)
            for (int v = 1; v <= versification::KjvVerses(b, c); ++v)
                if (!present[start[c - 1] + static_cast<size_t>(v - 1)]) absent.Add(b, c, v);
    }
    if (outside.count > 0)
        Note(std::to_string(outside.count) + (outside.count == 1 ? " verse has" : " verses have") +
             " no place in the KJV numbering: " + outside.Said() +
             (scheme_.empty() ? " (--versification carries a text into it)" : ""));
    if (absent.count > 0)
        Note(std::to_string(absent.count) + " KJV " + (absent.count == 1 ? "place" : "places") +
             " without a verse in the books of the source: " + absent.Said());
}

std::string Collector::Finish() {
    // The last verse has no successor to close it, and closing it may still add a failure or
    // unwritable characters, so this comes before any test.
    EndVerse();
    // These characters do not stop the import when met, so that the message can give their full
    // number. Any other fault takes precedence.
    if (failure_.empty() && unwritable_ > 0) {
        failure_ = firstUnwritable_;
        // The first is already described, so five in all read as "4 more such characters".
        if (unwritable_ > 1) failure_ += "; " + std::to_string(unwritable_ - 1) + " more such characters";
        failure_ += " (--lossy writes letters as their base letters)";
    }
    if (failure_.empty() && std::all_of(books_.begin(), books_.end(), [](const auto& b) { return b.empty(); }))
        failure_ = Where(SourcePlace{}) + "the input holds no verse of the 66 books";
    if (!failure_.empty()) return failure_;
    // Runs before books are sorted into missing, empty and filled, since it can change which
    // verses they hold.
    Numbering();
    if (!failure_.empty()) return failure_;
    if (prefaceFiles_ > 0) {
        std::string line = std::to_string(prefaceLines_) + (prefaceLines_ == 1 ? " line" : " lines") +
                           " of text before \\id ignored in ";
        if (prefaceFiles_ == 1) line += firstPreface_;
        else line += std::to_string(prefaceFiles_) + " files (the first: " + firstPreface_ + ")";
        Note(line);
    }
    if (!skipped_.empty()) {
        std::string names;
        for (const std::string& n : skipped_) {
            if (!names.empty()) names += ", ";
            names += Escaped(n);
        }
        Note("skipped " + std::to_string(skipped_.size()) + (skipped_.size() == 1 ? " book" : " books") +
             " outside the 66: " + names);
    }
    // A book of empty verses is no text: its book file is written empty.
    std::vector<int> missing;
    Places empty;
    for (int b = 1; b <= kBookCount; ++b) {
        std::vector<ImportVerse>& verses = books_[b - 1];
        if (verses.empty()) {
            missing.push_back(b);
        } else if (!HasText(verses)) {
            // Recorded before clearing, as afterwards the book could not be told from one the
            // source lacks. Clearing also lets the test below find an input with no text at all.
            withoutText_.push_back(b);
            verses.clear();
        } else {
            for (const ImportVerse& v : verses)
                if (v.text.empty()) empty.Add(b, v.chapter, v.verse);
        }
    }
    // Every verse empty: writing it would empty every book file.
    if (std::all_of(books_.begin(), books_.end(), [](const auto& b) { return b.empty(); }))
        return failure_ = Where(SourcePlace{}) + "the input holds no text of the 66 books: every verse is empty";
    emptyVerses_ = empty.count;
    if (!missing.empty())
        Note("the source has no verse of " + std::to_string(missing.size()) + (missing.size() == 1 ? " book" : " books") +
             " (" + BooksNamed(missing) + ")");
    if (!withoutText_.empty())
        Note(std::to_string(withoutText_.size()) + (withoutText_.size() == 1 ? " book" : " books") +
             " without text: " + BooksNamed(withoutText_));
    if (empty.count > 0)
        Note(std::to_string(empty.count) + (empty.count == 1 ? " empty verse" : " empty verses") +
             " in books with text: " + empty.Said());
    return std::string();
}
