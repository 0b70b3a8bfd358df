#include "replstr.h"

void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text) {
    if (search.empty()) return;
    size_t pos = 0;
    for (;;) {
        pos = text.find(search, pos);
        if (pos == std::string::npos) return;
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}
