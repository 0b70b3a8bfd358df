#include "markerfilter.h"

#include <cctype>

namespace {

// A USFM marker left in the text: "\\" and an optional "+", letters and
// digits, and "*" or one blank after it. `at` is at the backslash; its
// length, 0 when there is none; npos when the text ends before it does.
size_t MarkerAt(std::string_view text, size_t at) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == '+') ++i;
    size_t name = i;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return std::string_view::npos;
    if (i == name || !std::isalpha(static_cast<unsigned char>(text[name]))) return 0;
    if (text[i] == '*' || text[i] == ' ') ++i;
    return i - at;
}

}  // namespace

void MarkerFilter::Count(const std::string& verse) {
    ++count_;
    if (verse.empty() || verse == lastVerse_) return;
    lastVerse_ = verse;
    if (verses_.size() < 11) verses_.push_back(verse);
}

void MarkerFilter::Text(Collector& c, std::string_view text, SourcePlace where, bool upper, const std::string& verse) {
    std::string joined;
    if (!held_.empty()) {
        joined = held_ + std::string(text);
        text = joined;
        where = heldAt_;
        upper = heldUpper_;
        held_.clear();
    }
    std::string kept;
    size_t from = 0;
    SourcePlace keptAt = where;  // where `kept` starts in the source
    // The place of byte `at` of the text, counted on from the last one asked.
    size_t placed = 0;
    SourcePlace placedAt = where;
    auto placeOf = [&](size_t at) {
        while (placed < at) {
            if (text[placed++] == '\n') {
                ++placedAt.line;
                placedAt.column = 1;
                continue;
            }
            while (placed < at && (static_cast<unsigned char>(text[placed]) & 0xC0) == 0x80) ++placed;
            ++placedAt.column;
        }
        return placedAt;
    };
    for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 1)) {
        size_t n = MarkerAt(text, i);
        if (n == std::string_view::npos) {
            // The rest may be the start of a marker: held for the next piece.
            kept.append(text.substr(from, i - from));
            held_ = std::string(text.substr(i));
            heldAt_ = where;
            heldUpper_ = upper;
            from = text.size();
            break;
        }
        if (n == 0) continue;
        kept.append(text.substr(from, i - from));
        Count(verse);
        if (text[i + n - 1] != '*') {
            // An opening marker stood for the blank after it: the words
            // either side stay apart.
            if (!kept.empty()) c.Text(kept, keptAt, upper);
            kept.clear();
            c.Break();
            keptAt = placeOf(i + n);
        }
        from = i + n;
        i = from - 1;
    }
    if (from < text.size()) kept.append(text.substr(from));
    if (!kept.empty()) c.Text(kept, keptAt, upper);
}

void MarkerFilter::Flush(Collector& c, const std::string& verse) {
    std::string held = std::move(held_);
    held_.clear();
    if (!c.InVerse() || c.Failed()) return;
    // The text ended: a backslash and a name is a whole marker.
    size_t i = 1;
    if (i < held.size() && held[i] == '+') ++i;
    if (i < held.size() && std::isalpha(static_cast<unsigned char>(held[i]))) {
        Count(verse);
        return;
    }
    c.Text(held, heldAt_, heldUpper_);
}

void MarkerFilter::Note(Collector& c) const {
    if (count_ == 0) return;
    std::string verses;
    for (size_t k = 0; k < verses_.size() && k < 10; ++k) verses += (k ? ", " : "") + verses_[k];
    if (verses_.size() > 10) verses += ", ...";
    c.Note(c.Where(SourcePlace{}) + std::to_string(count_) +
           (count_ == 1 ? " leftover of a USFM marker (such as \\nd) dropped from the text"
                        : " leftovers of USFM markers (such as \\nd) dropped from the text") +
           (verses.empty() ? "" : " of " + verses));
}
