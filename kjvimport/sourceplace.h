// A place in the input, and the count of places over UTF-8 text: lines, and
// characters on a line (a byte that is no continuation byte starts one).
#pragma once

#include <cstring>

// A place in the input; 0 where it is not known.
struct SourcePlace {
    long line = 0;
    long column = 0;
};

// Characters of UTF-8 in [from, to).
inline long CharsIn(const char* from, const char* to) {
    long n = 0;
    for (; from < to; ++from) n += (static_cast<unsigned char>(*from) & 0xC0) != 0x80;
    return n;
}

// The place after the text [from, to) that starts at `line`, `column`.
inline void CountPlace(const char* from, const char* to, long& line, long& column) {
    const char* nl = nullptr;
    for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(to - p)))); ++p) {
        ++line;
        nl = p;
    }
    if (nl != nullptr) column = 1 + CharsIn(nl + 1, to);
    else column += CharsIn(from, to);
}
