// The KJV numbering of the book catalogue: the numbering topics are resolved
// by when a folder holds neither a database nor book files.
#include "numbering.h"

#include "catalog.h"

namespace topics {

Numbering KjvNumbering() {
    Numbering n;
    n.from = "the KJV numbering";
    for (int b = 1; b <= kBookCount; ++b) {
        for (int c = 1; c <= KjvChapters(b); ++c) {
            int length = KjvVerses(b, c);
            std::vector<uint16_t> verses(static_cast<size_t>(length));
            for (int v = 1; v <= length; ++v) verses[static_cast<size_t>(v - 1)] = static_cast<uint16_t>(v);
            n.chapters[b - 1].push_back(std::move(verses));
        }
    }
    return n;
}

}  // namespace topics
