// The KJV numbering, which the book files, the topic references and the
// reading program count in, and the versifications a text may come in:
// the public mappings of kjvimport/versification/ (built into the program),
// each a scheme's verses and where the same text stands in "org", the
// original. A verse of a scheme reaches its KJV place through "org" and
// "eng", from which the KJV differs at 3 John 1:15 (the KJV's 1:14) and
// Revelation 12:18 (the start of the KJV's 13:1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace versification {

// The chapters of book 1 to 66 in the KJV, and the verses of its chapter
// (0 for a chapter it lacks).
int KjvChapters(int book);
int KjvVerses(int book, int chapter);

// The schemes --versification names, auto aside.
const std::vector<std::string>& Schemes();
bool IsScheme(std::string_view name);

struct Place {
    int book = 0;  // 1 to 66
    int chapter = 0;
    int verse = 0;
    // Book 0: the code of the book outside the 66 that the scheme places the
    // verse in ("S3Y", "DAG"), where it does.
    char other[4] = {};
};

// The last verse of each chapter of book 1 to 66 in `scheme` ("kjv" or one
// of Schemes()).
std::vector<int> ChapterLengths(std::string_view scheme, int book);

// Where a verse of `scheme` stands in the KJV numbering: its verse is 0 for
// a Psalm's title (joined to verse 1), and the place may be none of the
// KJV's (KjvVerses tells), or book 0 for a verse the scheme counts in a
// book outside the 66 (`other`: the Prayer of Azariah in Daniel 3).
class Mapping {
public:
    explicit Mapping(std::string_view scheme);
    ~Mapping();
    Place ToKjv(Place p) const;

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};

}  // namespace versification
