// The lookup of references: each reference's verses, or a line on standard
// error that names the reference and why it gives none.
#include <unistd.h>

#include <cstdio>

#include "parts.h"
#include "reference.h"
#include "verseformat.h"

void PutVerses(Output& o, const Database& db, size_t first, size_t last) {
    // Both ends count: 5 to 7 is three verses. A record that cannot be read costs only its own
    // line.
    for (size_t i = first; i <= last; ++i) {
        Verse v = ReadVerse(db, i);
        if (v.error.empty()) o.Put(VerseLine(v));
        else o.Error(v.error);
    }
}

// Resolves the whole text before LookUp prints a verse, so a reference that fails to resolve is
// reported ahead of the verses of its neighbours.
std::vector<Span> ReferenceSpans(Output& o, const Database& db, std::string_view text) {
    std::vector<Span> spans;
    for (const Reference& ref : ParseReferences(text)) {
        size_t first = 0, last = 0;
        std::string why = ResolveReference(db, ref, first, last);
        if (!why.empty()) o.Error(ref.text + ": " + why);
        else spans.push_back({first, last});
    }
    return spans;
}

void LookUp(Output& o, const Database& db, std::string_view text) {
    for (const Span& span : ReferenceSpans(o, db, text)) PutVerses(o, db, span.first, span.last);
}

void LookUpLines(Output& o, const Database& db) {
    bool terminal = isatty(STDIN_FILENO);
    std::string line;
    int c;
    // An int keeps byte 255 distinct from EOF.
    while ((c = std::getchar()) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        LookUp(o, db, line);
        line.clear();
        // At a terminal each answer must show before the next line is typed; piped input can wait
        // for the buffer to fill.
        if (terminal) o.Flush();
    }
    // The last line may lack its LF.
    if (!line.empty()) LookUp(o, db, line);
}
