/*
 * Each marker test cuts the marker down to its base name and looks that up in a short literal
 * list, so levels and nesting make no difference. Verse labels are parsed apart from this.
 */
#include "markers.h"

#include <initializer_list>

#include "formats.h"

namespace markers {

bool OneOf(std::string_view m, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (m == n) return true;
    return false;
}

std::string_view Base(std::string_view m) {
    // The "+" goes first, then every trailing digit: "+q2" gives "q".
    if (!m.empty() && m[0] == '+') m.remove_prefix(1);
    while (!m.empty() && m.back() >= '0' && m.back() <= '9') m.remove_suffix(1);
    return m;
}

bool DroppedParagraph(std::string_view m) {
    std::string_view b = Base(m);
    // "is1" and "ip" are caught by their first letter; "it" is a character style and stays.
    if (!b.empty() && b[0] == 'i' && b != "it") return true;  // introductions
    return OneOf(b, {"h", "toc", "toca", "mt", "mte", "ms", "mr", "s", "sr", "r", "d", "sp", "sd", "cl", "cp",
                     "cd", "rem", "sts", "restore", "usfm", "ide", "qa", "qd", "lit"});
}

bool StartsParagraph(std::string_view m) { return OneOf(Base(m), {"p", "pi", "pc", "po", "pmo"}); }

bool DroppedSpan(std::string_view m) {
    return OneOf(Base(m), {"f", "fe", "ef", "x", "ex", "fig", "rq", "va", "vp", "ca", "cat", "jmp"});
}

bool VerseNumbers(std::string_view text, long& first, long& last) {
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!ParseNumber(text, first)) return false;
        last = first;
        return true;
    }
    // The order of the two numbers is not compared here: "14-12" is split like "12-14".
    return ParseNumber(text.substr(0, dash), first) && ParseNumber(text.substr(dash + 1), last);
}

}  // namespace markers
