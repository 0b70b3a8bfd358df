// The verses of an imported Bible, as the parsers find them: their books,
// numbers, paragraph marks and text in code page 437, checked as they come
// (numbers the files can hold, no verse twice, no verse before one it
// follows, text a verse line can hold, characters the code page holds) and
// noted where the source is odd.
//
// A verse's text goes to its line through a VerseText (versetext.h) once the
// verse is complete; under a versification the verses are then carried into
// the KJV numbering as a step of Finish.
//
// The first fault ends the import (Failed); the parsers stop reading.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookname.h"
#include "catalog.h"
#include "bookverses.h"
#include "chars.h"
#include "versetext.h"

// Text of the source for a message, on one line: control characters (C0
// and C1, the line and paragraph separators) and bytes that are not UTF-8
// as \xNN.
std::string Escaped(std::string_view text);
// A piece of the source quoted in a message: in single quotes, at most 40
// bytes (never part of a character), Escaped.
std::string Quoted(std::string_view text);

// The highest verse number a verse line holds: it stands in three columns.
constexpr long kMaxVerse = 999;

// Books 1 to 66 named for a message: each, a run of three or more as
// "Genesis ... Malachi", and more than ten counted by testament.
std::string BooksNamed(const std::vector<int>& books);

class Collector {
public:
    explicit Collector(bool lossy) : text_(lossy) {}

    // The source's versification ("org", "eng", ..., "auto"; empty: the
    // KJV's own), by which Finish carries its verses into the KJV numbering
    // (renumber.h); verse 0 (a Psalm's title) is then read too.
    void SetVersification(const std::string& scheme) { scheme_ = scheme; }
    // The scheme Finish used ("" for the KJV's own), and how "auto" chose.
    const std::string& Versification() const { return used_; }

    // The file read now, as messages name it.
    void SetFile(const std::string& name) {
        file_ = name;
        files_.push_back(name);
    }
    const std::string& File() const { return file_; }
    // A place's line is a row of `rows` (a table of a database: "FILE: verses
    // row 12: "); "" for lines of text again.
    void SetRows(const std::string& rows) { rows_ = Escaped(rows); }

    // The source's own title of the translation (UTF-8), where it names one;
    // the first one named holds.
    void SetTitle(std::string_view utf8) {
        if (title_.empty()) title_ = std::string(utf8);
    }
    const std::string& Title() const { return title_; }

    // Collapse white space (OSIS, USFM) or take each text as it stands,
    // blanks at its ends aside (VPL, CSV, JSON).
    void SetCollapse(bool collapse) { text_.SetCollapse(collapse); }

    // The book a source name means (MatchBook); a book outside the 66 is
    // noted as skipped, a name that is no book fails the import (naming the
    // books it could be, where it could be several).
    int Book(std::string_view name, SourcePlace where);
    // A book the source numbers outside the 66, noted as skipped by `name`.
    void SkipBook(std::string_view name);

    // A verse of book 1 to 66 opens (the open one ends): `verse` to `last`
    // (a range in one source verse: the text goes to the first, the others
    // stay empty). Numbers that do not fit the files fail the import.
    void StartVerse(int book, long chapter, long verse, long last, SourcePlace where);
    // A verse of a source line: opened (its reference at `where`), its text
    // (at `textAt`), closed (VPL, CSV, JSON).
    void WholeVerse(int book, long chapter, long verse, SourcePlace where, std::string_view text, SourcePlace textAt);
    // Text of the open verse (ignored outside a verse); `upper`: in capitals
    // (a divine name), a closing 's left as it is.
    void Text(std::string_view utf8, SourcePlace where, bool upper = false);
    // White space that markup stands for (a line or paragraph boundary).
    void Space();
    // A note or title was removed here: the words either side stay apart.
    void Break();
    // A paragraph starts: at the open verse when it has no text yet, else at
    // the next verse, unless more text of the open one follows (a paragraph
    // that starts inside a verse marks none).
    void Paragraph();
    // A book of the source starts: a paragraph mark left at the end of the
    // one before ends with it.
    void BookStarts() {
        EndVerse();
        paragraph_ = false;
    }
    void EndVerse();
    bool InVerse() const { return open_; }

    // A note line for the user; and the first fault, which ends the import.
    void Note(const std::string& line);
    // Lines of text before a book's first marker (a licence), ignored.
    void Preface(long lines);
    void Fail(SourcePlace where, const std::string& what);
    bool Failed() const { return !failure_.empty(); }

    // After the whole input: the failure ("" when none) and the notes that
    // only the whole input shows.
    std::string Finish();

    // "FILE:LINE:COL: " for a message.
    std::string Where(SourcePlace where) const;

    const std::array<std::vector<ImportVerse>, kBookCount>& Books() const { return books_; }
    const std::vector<std::string>& Notes() const { return notes_; }
    const chars::Tally& Tally() const { return text_.Tally(); }
    // The books that have verses but no text, after Finish (their book files
    // are written empty).
    const std::vector<int>& BooksWithoutText() const { return withoutText_; }
    // Empty verses in books with text, after Finish.
    long EmptyVerses() const { return emptyVerses_; }

private:
    std::string Label() const;
    void Numbering();

    std::string file_;
    std::string rows_;
    std::string title_;
    std::array<std::vector<ImportVerse>, kBookCount> books_;
    int book_ = 0;            // the open verse's book, 1 to 66
    size_t index_ = 0;        // its index in books_[book_ - 1]
    bool open_ = false;
    SourcePlace verseAt_;
    VerseText text_;          // the open verse's text
    bool hasText_ = false;    // the open verse has more than white space
    bool paragraph_ = false;  // a paragraph starts at the next verse
    struct Seen {
        uint32_t file;
        SourcePlace at;
    };
    bool GivenBefore(int book, int chapter, int verse, Seen& first) const;
    std::vector<std::string> files_;                    // the files read, for Seen
    std::array<std::vector<Seen>, kBookCount> givenAt_;  // each verse's, by its index
    VerseIndex byKey_;                                   // under a versification
    TextStore store_;
    std::vector<std::string> skipped_;                // books outside the 66
    std::vector<std::string> notes_;
    std::string failure_;
    // The import fails for characters the code page lacks: of the verses
    // after the first of them, only those characters are counted, nothing
    // written.
    std::string firstUnwritable_;
    long unwritable_ = 0;
    long prefaceLines_ = 0, prefaceFiles_ = 0;
    std::string firstPreface_;
    // Each book's last verse and the name the source gave the book.
    struct Last {
        int chapter = 0;
        int verse = 0;
        size_t file = 0;
        SourcePlace at;
    };
    std::array<Last, kBookCount> lastVerse_{};
    std::array<std::string, kBookCount> sourceName_{};
    std::string scheme_, used_;
    std::vector<int> withoutText_;
    long emptyVerses_ = 0;
};
