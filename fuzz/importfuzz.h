// The fuzz targets of kjvimport's parsers: arbitrary bytes read as one
// format into a collector, and the promises of what it keeps.
//
// Promises checked:
// - no read outside the input (the sanitizers), no crash, no hang;
// - an input that did not fail gives verses whose numbers fit the files
//   (chapter 1 to 255, verse 1 to 32767), whose text fits a verse line and
//   holds none of the bytes 0, 10, 13, 26 and 31, and whose book file
//   has one line a verse;
// - a failure is one line that names the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bookfiles.h"
#include "formats.h"
#include "fuzzutil.h"
#include "verses.h"

namespace fuzz {

inline void CheckImport(Collector& c) {
    std::string failure = c.Finish();
    if (!failure.empty()) {
        Check(failure.rfind(c.File() + ":", 0) == 0, "a failure names the input");
        Check(failure.find('\n') == std::string::npos, "a failure is one line");
        return;
    }
    for (int b = 1; b <= kBookCount; ++b) {
        const std::vector<ImportVerse>& verses = c.Books()[b - 1];
        for (const ImportVerse& v : verses) {
            Check(v.chapter >= 1 && v.chapter <= 255, "a chapter the files hold");
            Check(v.verse >= 1 && v.verse <= 32767, "a verse number the files hold");
            Check(v.text.size() <= kMaxVerseText, "a text a verse line holds");
            Check(v.text.find_first_of(std::string_view("\0\n\r\x1a\x1f", 5)) == std::string::npos,
                  "no byte that breaks a book file");
        }
        std::string file = BookFile(b, verses);
        size_t lines = 0;
        for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
        Check(lines == verses.size(), "one line a verse");
    }
}

// A target's body: `read` the bytes as its format (both ways of white space
// and of letters the code page lacks, chosen by the first byte).
template <typename Read>
int RunImport(const uint8_t* data, size_t size, Read read) {
    bool lossy = size > 0 && (data[0] & 1);
    Collector c(lossy);
    c.SetFile("input");
    read(std::string_view(reinterpret_cast<const char*>(data), size), c);
    CheckImport(c);
    return 0;
}

}  // namespace fuzz
