#include "reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ascii.h"
#include "bookname.h"
#include "database.h"
#include "decimal.h"

namespace {

// A chapter or verse number as it was written.
std::string Written(int number) { return number == kWrittenZero ? "0" : std::to_string(number); }

// The books of one chapter, where a plain number is a verse: Obadiah,
// Philemon, 2 John, 3 John and Jude.
bool OneChapterBook(int book) { return book == 31 || book == 57 || book == 63 || book == 64 || book == 65; }

// "1", "2" and "3" as the number of a book, written as a word of its own.
std::string Numeral(std::string_view word) {
    std::string key = BookKey(word);
    if (key == "1" || key == "i" || key == "1st" || key == "first") return "1";
    if (key == "2" || key == "ii" || key == "2nd" || key == "second") return "2";
    if (key == "3" || key == "iii" || key == "3rd" || key == "third") return "3";
    return std::string();
}

// Whether a range ends before it starts, as written ("Jude 2-1", "John 3-2",
// "Matt 1-Mal 4"); a place of 0 (the whole chapter or book) or a number
// written as 0 is no end to compare.
bool Backwards(const Place& from, const Place& to) {
    if (from.book != to.book) return to.book < from.book;
    if (from.chapter <= 0 || to.chapter <= 0 || from.chapter != to.chapter) return to.chapter > 0 && to.chapter < from.chapter;
    return from.verse > 0 && to.verse > 0 && to.verse < from.verse;
}

// ---- the words of a text -----------------------------------------------------

enum class Kind { Word, Number, Colon, Dash, Comma, Semicolon, Other };

struct Token {
    Kind kind;
    size_t begin, end;  // in the plain text
    std::string text;
};

// The text with every blank, bracket and quote as a blank and every dash as
// "-" (UTF-8 signs of one byte or more); each of the other bytes as it is.
std::string Plain(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::string_view rest = text.substr(i);
        auto starts = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
        if (c == 0xC2 && starts("\xC2\xA0")) {  // no-break space
            plain += ' ';
            ++i;
        } else if (c == 0xE2 && rest.size() >= 3 && static_cast<unsigned char>(rest[1]) == 0x80) {
            unsigned char third = static_cast<unsigned char>(rest[2]);
            if (third >= 0x90 && third <= 0x95) plain += '-';  // hyphens and dashes
            else if ((third >= 0x98 && third <= 0x9F) || third == 0x89 || third == 0xAF) plain += ' ';  // quotes, thin blanks
            else plain.append(rest.substr(0, 3));
            i += 2;
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '"' || c == '\t' || c == '\r' || c == '\n') {
            plain += ' ';
        } else {
            plain += static_cast<char>(c);
        }
    }
    return plain;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; }

std::vector<Token> Tokens(const std::string& s) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        size_t start = i;
        Kind kind;
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '.') {
            // After a word or a number a full stop ends it ("1 Cor.", "3:16."),
            // between two numbers it is a colon ("3.16"); else it is no part
            // of a reference.
            bool after = i > 0 && (IsDigit(s[i - 1]) || IsLetter(s[i - 1]));
            if (after && IsDigit(s[i - 1]) && i + 1 < s.size() && IsDigit(s[i + 1])) {
                tokens.push_back({Kind::Colon, i, i + 1, ":"});
                ++i;
                continue;
            }
            if (after) {
                ++i;
                continue;
            }
        }
        if (IsDigit(c)) {
            while (i < s.size() && IsDigit(s[i])) ++i;
            kind = Kind::Number;
            // "1st", "2nd", "3rd" are one word.
            std::string_view suffix = std::string_view(s).substr(i, 2);
            if ((suffix == "st" || suffix == "nd" || suffix == "rd") && (i + 2 == s.size() || !IsLetter(s[i + 2]))) {
                i += 2;
                kind = Kind::Word;
            }
        } else if (IsLetter(c)) {
            while (i < s.size() && IsLetter(s[i])) ++i;
            kind = Kind::Word;
        } else if (c == ':' || c == '-' || c == ',' || c == ';') {
            ++i;
            kind = c == ':' ? Kind::Colon : c == '-' ? Kind::Dash : c == ',' ? Kind::Comma : Kind::Semicolon;
        } else {
            while (i < s.size() && s[i] != ' ' && !IsDigit(s[i]) && !IsLetter(s[i])) ++i;
            kind = Kind::Other;
        }
        tokens.push_back({kind, start, i, s.substr(start, i - start)});
    }
    return tokens;
}

// ---- the references of the words --------------------------------------------

// How the place before ends: no place yet, a whole book, a chapter, a verse.
enum class Level { None, Book, Chapter, Verse };

class Parser {
public:
    explicit Parser(std::string_view text) : plain_(Plain(text)), t_(Tokens(plain_)) {}

    std::vector<Reference> Parse() {
        while (i_ < t_.size()) {
            const Token& token = t_[i_];
            if (token.kind == Kind::Comma || token.kind == Kind::Semicolon ||
                (Is(i_, Kind::Word) && BookKey(token.text) == "and" && level_ != Level::None)) {
                ++i_;
                continue;
            }
            size_t start = i_;
            Reference r;
            if (StartsName(i_)) {
                Head(r);
            } else if (Is(i_, Kind::Number) && level_ != Level::None) {
                Continuation(r);
            } else {
                SkipChunk();
                r.error = "not a reference: no book is named before it";
                level_ = Level::None;
            }
            r.text = Text(start);
            r.book = r.from.book;
            // A slip written onto the reference before it ("John 3:16x",
            // "jn3q16") spoils that reference too: both are one error.
            if (!r.error.empty() && !refs_.empty() && lastEnd_ == start && Glued(start)) {
                Reference& spoiled = refs_.back();
                spoiled.text = Text(lastStart_);
                spoiled.error = r.error;
                continue;
            }
            lastStart_ = start;
            lastEnd_ = i_;
            refs_.push_back(r);
        }
        return refs_;
    }

private:
    bool Is(size_t k, Kind kind) const { return k < t_.size() && t_[k].kind == kind; }
    bool Glued(size_t k) const { return k > 0 && k < t_.size() && t_[k - 1].end == t_[k].begin; }

    // The number of a book before its name: "1 Cor", "I Cor", "1Co".
    bool NumeralAt(size_t k) const {
        if (k + 1 >= t_.size() || t_[k + 1].kind != Kind::Word) return false;
        std::string numeral = Numeral(t_[k].text);
        return !numeral.empty() && BeginsBookName(numeral + BookKey(t_[k + 1].text));
    }

    bool StartsName(size_t k) const {
        if (NumeralAt(k)) return true;
        if (!Is(k, Kind::Word)) return false;
        std::string key = BookKey(t_[k].text);
        return key != "ff" && key != "f";
    }

    // The book whose name begins at i_ (StartsName); 0 after an error.
    int Book(Reference& r) {
        size_t start = i_;
        std::string name;
        if (NumeralAt(i_)) name = Numeral(t_[i_++].text);
        name += BookKey(t_[i_++].text);
        while (Is(i_, Kind::Word) && BeginsBookName(name + BookKey(t_[i_].text))) name += BookKey(t_[i_++].text);
        std::string written = Text(start);
        BookMatch m = MatchBook(name, BookReading::kReference);
        if (!m.candidates.empty() && r.error.empty()) r.error = "\"" + written + "\" may be " + m.candidates;
        if (m.book < 0 && m.candidates.empty() && r.error.empty()) r.error = "no book is named \"" + written + "\"";
        return m.book < 0 ? 0 : m.book;
    }

    // A number at i_, moving past it; false (and an error) when there is
    // none or it is too long.
    bool Number(Reference& r, size_t placeStart, int& value) {
        if (!Is(i_, Kind::Number) || t_[i_].text.size() > 9) {
            BadPlace(r, placeStart);
            return false;
        }
        value = std::stoi(t_[i_++].text);
        if (value == 0) value = kWrittenZero;  // no chapter or verse is 0
        return true;
    }

    void BadPlace(Reference& r, size_t placeStart) {
        size_t end = plain_.find(' ', t_[placeStart].begin);
        std::string chunk = plain_.substr(t_[placeStart].begin, end == std::string::npos ? end : end - t_[placeStart].begin);
        if (r.error.empty()) r.error = "\"" + chunk + "\" is not a chapter or a verse";
        SkipChunk();
        level_ = Level::None;
    }

    // The tokens up to the next blank.
    // "3:16a": the part of a verse is the verse.
    void PartOfVerse() {
        if (Is(i_, Kind::Word) && Glued(i_) && t_[i_].text.size() == 1 && ascii::Lower(t_[i_].text[0]) >= 'a' &&
            ascii::Lower(t_[i_].text[0]) <= 'e')
            ++i_;
    }

    void SkipChunk() {
        if (i_ < t_.size()) ++i_;
        while (i_ < t_.size() && Glued(i_)) ++i_;
    }

    // A colon between a book's name and its place is a slip: "John:3" is
    // John 3, "John:3:16" John 3:16.
    void ColonAfterName() {
        if (Is(i_, Kind::Colon) && Is(i_ + 1, Kind::Number) && !NumeralAt(i_ + 1)) ++i_;
    }

    // Between a chapter and its verse: ":", or "v" or "vv" ("John 3v16",
    // "jn3v16", "John 3 v 16"); no book's name begins with a "v".
    bool AtVerseSign() const {
        if (Is(i_, Kind::Colon)) return true;
        if (!Is(i_, Kind::Word) || !Is(i_ + 1, Kind::Number)) return false;
        std::string key = BookKey(t_[i_].text);
        return key == "v" || key == "vv";
    }

    // A book name and its place.
    void Head(Reference& r) {
        int book = Book(r);
        r.from = {book, 0, 0};
        level_ = Level::Book;
        ColonAfterName();
        if (Is(i_, Kind::Number) && !NumeralAt(i_)) {
            size_t placeStart = i_;
            if (!Point(r, placeStart, book, r.from)) return;
            // "John 3 16": a chapter and its verse with a blank between them.
            if (level_ == Level::Chapter && !OneChapterBook(book) && Is(i_, Kind::Number) && !Glued(i_) &&
                !NumeralAt(i_) && !Is(i_ + 1, Kind::Colon)) {
                if (!Number(r, placeStart, r.from.verse)) return;
                PartOfVerse();
                level_ = Level::Verse;
            }
        }
        Rest(r);
    }

    // A place after a reference, in its book.
    void Continuation(Reference& r) {
        size_t placeStart = i_;
        r.from = {book_, chapter_, 0};
        if (!Point(r, placeStart, book_, r.from)) return;
        Rest(r);
    }

    // C, C:V, or V (after a verse, or in a book of one chapter) at i_ into
    // `p`, whose book and (for V) chapter are set.
    bool Point(Reference& r, size_t placeStart, int book, Place& p) {
        int n = 0;
        if (!Number(r, placeStart, n)) return false;
        if (AtVerseSign()) {
            ++i_;
            p = {book, n, 0};
            if (!Number(r, placeStart, p.verse)) return false;
            PartOfVerse();
            level_ = Level::Verse;
        } else if (level_ == Level::Verse) {
            p.verse = n;
            PartOfVerse();
        } else if (OneChapterBook(book)) {
            p = {book, 1, n};
            PartOfVerse();
            level_ = Level::Verse;
        } else {
            p = {book, n, 0};
            level_ = Level::Chapter;
        }
        return true;
    }

    // The end of a range, "ff", and what follows from the place for the next.
    void Rest(Reference& r) {
        size_t placeStart = i_;
        r.to = r.from;
        if (Is(i_, Kind::Dash)) {
            ++i_;
            if (StartsName(i_)) {
                // Into another book: its place, or its end.
                int book = Book(r);
                r.to = {book, 0, 0};
                level_ = Level::Book;
                ColonAfterName();
                if (Is(i_, Kind::Number) && !NumeralAt(i_) && !Point(r, placeStart, book, r.to)) return;
                r.isRange = true;
            } else if (Is(i_, Kind::Number)) {
                // V-W after a verse; C-D, C-D:W, C:V-D:W.
                int n = 0;
                if (!Number(r, placeStart, n)) return;
                if (AtVerseSign()) {
                    ++i_;
                    r.to = {r.from.book, n, 0};
                    if (!Number(r, placeStart, r.to.verse)) return;
                    level_ = Level::Verse;
                } else if (level_ == Level::Verse) {
                    r.to.verse = n;
                } else {
                    r.to = {r.from.book, n, 0};
                    level_ = Level::Chapter;
                }
                r.isRange = true;
            }  // a dash with nothing after it is ignored
        } else if (Is(i_, Kind::Word) && (BookKey(t_[i_].text) == "ff" || BookKey(t_[i_].text) == "f")) {
            ++i_;
            if (level_ == Level::Verse) r.to.verse = 0;
            else r.to.chapter = 0;
            r.isRange = true;
        }
        book_ = r.to.book;
        chapter_ = r.to.chapter;
        if (!r.error.empty() || book_ == 0) level_ = Level::None;
        // Its book and place go on for the next ("Jude 2-1, 5").
        if (r.isRange && r.error.empty() && Backwards(r.from, r.to)) r.error = "the range ends before it starts";
    }

    // The words from token `start` to the one before i_, as written.
    std::string Text(size_t start) const {
        if (start >= i_) return std::string();
        std::string text;
        for (size_t k = t_[start].begin; k < t_[i_ - 1].end; ++k)
            if (plain_[k] != ' ' || text.back() != ' ') text += plain_[k];
        return text;
    }

    std::string plain_;
    std::vector<Token> t_;
    size_t i_ = 0;
    std::vector<Reference> refs_;
    size_t lastStart_ = 0, lastEnd_ = 0;  // the tokens of the last of refs_
    Level level_ = Level::None;  // of the place before
    int book_ = 0, chapter_ = 0;  // where the place before ended
};

// ---- the records of a reference ----------------------------------------------

// The chapters of a book, for messages: "1 to 21".
std::string ChapterSpan(const Database& db, int book) {
    int low = 256, high = -1;
    for (size_t k : db.bookRuns[book]) {
        low = std::min(low, db.runs[k].chapter);
        high = std::max(high, db.runs[k].chapter);
    }
    return low == high ? Num(low) : Num(low) + " to " + Num(high);
}

size_t RunEnd(const ChapterRun& r) { return r.first + r.count - 1; }

// The record where a place starts (or, with `end`, ends); "" or why there
// is none. The end of a range may lie past its chapter or its book
// (`clamp`): it is then the last verse there.
std::string Locate(const Database& db, const Place& p, bool end, bool clamp, size_t& record) {
    const std::vector<size_t>& runs = db.bookRuns[p.book];
    if (runs.empty()) return "the database holds no verse of " + UsualBookName(p.book);
    if (p.chapter == 0) {
        record = end ? RunEnd(db.runs[runs.back()]) : db.runs[runs.front()].first;
        return std::string();
    }
    long run = p.chapter == kWrittenZero ? -1 : FindChapter(db, p.book, p.chapter);
    if (run < 0) {
        bool past = std::all_of(runs.begin(), runs.end(), [&](size_t k) { return db.runs[k].chapter < p.chapter; });
        if (clamp && past) {
            record = RunEnd(db.runs[runs.back()]);
            return std::string();
        }
        return UsualBookName(p.book) + " has no chapter " + Written(p.chapter) + " (its chapters: " +
               ChapterSpan(db, p.book) + ")";
    }
    const ChapterRun& r = db.runs[run];
    if (p.verse == 0) {
        record = end ? RunEnd(r) : r.first;
        return std::string();
    }
    VerseLookup found;
    if (p.verse != kWrittenZero) found = FindVerse(db, static_cast<size_t>(run), p.verse);
    if (found.found) {
        record = found.record;
        return std::string();
    }
    if (!found.error.empty()) return found.error;  // the verse may be the record that cannot be read
    int last = LastVerseNumber(db, static_cast<size_t>(run));
    if (clamp && last > 0 && p.verse > last) {
        record = RunEnd(r);
        return std::string();
    }
    std::string why = UsualBookName(p.book) + " " + Num(p.chapter) + " has no verse " + Written(p.verse);
    // The verses from the chapter's first, which a slip in the book file
    // may have lost.
    Verse first = ReadVerse(db, r.first);
    if (last > 0) why += " (its verses: " + std::to_string(first.error.empty() ? first.number : 1) + " to " + Num(last) + ")";
    return why;
}

}  // namespace

std::vector<Reference> ParseReferences(std::string_view text) { return Parser(text).Parse(); }

std::string ResolveReference(const Database& db, const Reference& ref, size_t& first, size_t& last) {
    if (!ref.error.empty()) return ref.error;
    std::string why = Locate(db, ref.from, false, false, first);
    if (why.empty()) why = Locate(db, ref.to, true, ref.isRange, last);
    if (why.empty() && last < first) why = "the range ends before it starts";
    return why;
}
