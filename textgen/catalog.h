// The book catalogue: the 66 books in canonical order.
#pragma once

#include <array>

constexpr int kBookCount = 66;

// Abbreviations of books 1 to 66 (index 0 is book 1), three upper-case
// characters each; they name the book files.
extern const std::array<const char*, kBookCount> kBookAbbrevs;

// Names of books 1 to 66, at most 16 characters each, exactly as stored.
extern const std::array<const char*, kBookCount> kBookNames;
