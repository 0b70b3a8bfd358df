// The verses a folder's text holds, which references are resolved by: its
// database (KJV.DAT, KJV.IDX and KJV.BOO) when it has one, else its book
// files, else the KJV numbering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"

namespace topics {

struct Numbering {
    // chapters[book - 1][chapter - 1]: the verse numbers of that chapter, in
    // ascending order (empty for a chapter the text lacks).
    std::array<std::vector<std::vector<uint16_t>>, kBookCount> chapters;
    std::string from;  // "the database", "the book files", "the KJV numbering"

    // The verses of a chapter; nullptr when the text has no such chapter.
    const std::vector<uint16_t>* Chapter(int book, int chapter) const;
    int Chapters(int book) const;  // the last chapter number of a book (0: none)
    bool Holds(int book, int chapter, int verse) const;
};

// The KJV's own numbering (31102 verses in 1189 chapters).
Numbering KjvNumbering();

// The numbering of the text in `folder` (a host path); "" or an error that
// names the file (a database that cannot be read, a book file that cannot).
std::string LoadNumbering(const std::string& folder, Numbering& n);

}  // namespace topics
