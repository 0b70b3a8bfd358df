// The book catalogue: the 66 books in canonical order, shared by the programs,
// the checker and the reading library. A book number, 1 to 66, is a position
// in it.
#pragma once

#include <array>

constexpr int kBookCount = 66;

// Abbreviations of books 1 to 66 (index 0 is book 1), three upper-case
// characters each; they name the book files.
extern const std::array<const char*, kBookCount> kBookAbbrevs;

// Names of books 1 to 66, at most 16 characters each, exactly as stored.
extern const std::array<const char*, kBookCount> kBookNames;

// The testament letter of book 1 to 66: 'O' up to Malachi, 'N' from Matthew
// (the book whose abbreviation is "MAT") on.
constexpr int kFirstNewTestamentBook = 40;
constexpr char BookTestament(int book) { return book < kFirstNewTestamentBook ? 'O' : 'N'; }

// The names other software knows the books by, books 1 to 66 (index 0 is
// book 1): the OSIS book names ("Gen", "Phil"), the USFM book codes ("GEN",
// "PHP") and the names readers use ("Philippians", "Song of Solomon"). The
// data files keep kBookNames as they are; a reader shows kBookUsualNames.
extern const std::array<const char*, kBookCount> kBookOsisNames;
extern const std::array<const char*, kBookCount> kBookUsfmCodes;
extern const std::array<const char*, kBookCount> kBookUsualNames;

// The KJV numbering, which the book files, the topic references and the
// reading program count in: the chapters of book 1 to 66 and the verses of
// each chapter (0 for a book or a chapter it lacks).
int KjvChapters(int book);
int KjvVerses(int book, int chapter);
