#include "replstr.h"

void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text) {
    if (search.empty()) return;
    size_t found = text.find(search);
    if (found == std::string::npos) return;
    // One pass over the text: the scan goes on behind each occurrence, which
    // is behind the replacement put in its place.
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (found != std::string::npos) {
        out.append(text, pos, found - pos);
        out += replacement;
        pos = found + search.size();
        found = text.find(search, pos);
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}
