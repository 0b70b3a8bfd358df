/*
 * Picks one field out of a delimited text and strips a matching pair of quotes or brackets.
 * CountChar first rejects an n beyond the last field, then TokenBounds locates the field to copy.
 */
#include "extrcttk.h"

#include <memory>

#include "dosdrive.h"

namespace {

struct QuoteLists {
    std::string opening = "\"'(";
    std::string closing = "\"')";
};

// Made at the first call and kept for the run.
std::unique_ptr<QuoteLists> quotes;

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void ExtractToken(std::string& text, const std::string& delimiter, int16_t n,
                  std::string& result) {
    if (!quotes) quotes = std::make_unique<QuoteLists>();
    result.clear();
    if (text.empty() || n < 1) return;
    // With "a,b" and "," the text becomes "a,b,", so two separators mean two fields. An empty
    // delimiter matches here and then counts 0 separators, which ends the call.
    if (!EndsWith(text, delimiter)) text += delimiter;
    int16_t separators = 0;
    CountChar(text, delimiter, separators);
    if (n > separators) return;
    int16_t start = 0;
    int16_t length = 0;
    TokenBounds(text, delimiter, n, start, length);
    // TokenBounds keeps the field inside the text; the checks only make sure.
    if (start < 1 || length < 1 || static_cast<size_t>(start) > text.size()) return;
    result = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
    if (result.size() >= 2) {
        // Equal positions in the two lists make a pair: "(" and ")" are both at 2.
        size_t open = quotes->opening.find(result.front());
        size_t close = quotes->closing.find(result.back());
        if (open != std::string::npos && open == close) {
            result = result.substr(1, result.size() - 2);
        }
    }
}
