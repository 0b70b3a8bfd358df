// Leftovers of USFM markers in the text of an XML document ("\nd "), as
// some converters leave them: dropped from the verses' text, counted, and
// noted once at the end with the first verses that held one. An opening
// marker stood for the blank after it, so the words either side stay apart.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "verses.h"

class MarkerFilter {
public:
    // Whether `text` needs the filter: it holds a backslash, or a piece held
    // before waits for it.
    bool Needed(std::string_view text) const {
        return !held_.empty() || (!text.empty() && std::memchr(text.data(), '\\', text.size()) != nullptr);
    }
    bool Holding() const { return !held_.empty(); }

    // Text of the open verse (`verse` its label for the note, "" outside
    // one) at `where`, the markers dropped and the rest given to `c`; the
    // end of the text that may be the start of a marker is held for the
    // next piece.
    void Text(Collector& c, std::string_view text, SourcePlace where, bool upper, const std::string& verse);
    // The text ended (another event came): what was held is a marker or text.
    void Flush(Collector& c, const std::string& verse);
    // After the whole input: the note of the leftovers dropped.
    void Note(Collector& c) const;

private:
    void Count(const std::string& verse);

    std::string held_;
    SourcePlace heldAt_;
    bool heldUpper_ = false;
    long count_ = 0;
    std::vector<std::string> verses_;  // the first ten verses that held one
    std::string lastVerse_;
};
