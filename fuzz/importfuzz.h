// The fuzz targets of kjvimport's parsers: arbitrary bytes read as one
// format into a collector, and the promises of what it keeps.
//
// Promises checked:
// - no read outside the input (the sanitizers), no crash, no hang;
// - an input that did not fail gives verses whose numbers fit the files
//   (chapter 1 to 255, verse 1 to 32767), whose text fits a verse line and
//   holds none of the bytes 0, 10, 13, 26 and 31, and whose book file
//   has one line a verse;
// - a failure is one line that names the input;
// - what an import accepts, its book files exported again in the VPL form
//   (kjvread --export vpl: "ABB C:V text", the text in UTF-8) and imported
//   again, gives the same book files (paragraph marks aside: VPL has none).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bookfiles.h"
#include "catalog.h"
#include "cp437.h"
#include "formats.h"
#include "fuzzutil.h"
#include "verses.h"

namespace fuzz {

// The verse lines of a book file as VPL lines.
inline std::string VplOf(const std::string& file) {
    std::string vpl;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find("\r\n", at);
        Check(end != std::string::npos && file[at] == '\x1f', "a book file of verse lines");
        std::string_view line(file.data() + at + 1, end - at - 1);
        size_t blank = line.find(' ');
        size_t place = line.find(' ', blank + 1);
        Check(blank != std::string_view::npos && place != std::string_view::npos && place + 1 < line.size(),
              "a verse line: the book, the place, the marker");
        vpl.append(line.substr(0, place + 1));
        AppendUtf8(vpl, line.substr(place + 2));
        vpl += '\n';
        at = end + 2;
    }
    return vpl;
}

// A book file's bytes with its paragraph marks taken off.
inline std::string Unmarked(std::string file) {
    for (size_t at = 0; at < file.size();) {
        size_t place = file.find(' ', file.find(' ', at) + 1);
        file[place + 1] = ' ';
        at = file.find("\r\n", at) + 2;
    }
    return file;
}

// The book files of `c` exported as VPL and imported again give the same
// book files.
inline void CheckReadBack(const Collector& c, bool lossy) {
    std::string vpl;
    std::array<std::string, kBookCount> files;
    for (int b = 1; b <= kBookCount; ++b) {
        files[b - 1] = BookFile(b, c.Books()[b - 1]);
        vpl += VplOf(files[b - 1]);
    }
    Collector again(lossy);
    again.SetFile("export");
    ReadVpl(vpl, again);
    std::string failure = again.Finish();
    if (!failure.empty()) std::fprintf(stderr, "read back: %s\n", failure.c_str());
    Check(failure.empty(), "the book files read back as VPL");
    for (int b = 1; b <= kBookCount; ++b) {
        if (Unmarked(files[b - 1]) != Unmarked(BookFile(b, again.Books()[b - 1])))
            std::fprintf(stderr, "book %d differs read back\n", b);
        Check(Unmarked(files[b - 1]) == Unmarked(BookFile(b, again.Books()[b - 1])), "the same book files read back");
    }
}

inline void CheckImport(Collector& c, bool lossy) {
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
    CheckReadBack(c, lossy);
}

// A target's body: `read` the bytes as its format (both ways of white space
// and of letters the code page lacks, chosen by the first byte).
template <typename Read>
int RunImport(const uint8_t* data, size_t size, Read read) {
    bool lossy = size > 0 && (data[0] & 1);
    Collector c(lossy);
    c.SetFile("input");
    read(std::string_view(reinterpret_cast<const char*>(data), size), c);
    CheckImport(c, lossy);
    return 0;
}

}  // namespace fuzz
