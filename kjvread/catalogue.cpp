// kjvread --books: the book catalogue built into the programs, one book a
// line, for scripts that need the books' names and codes.

#include <string>

#include "catalog.h"
#include "parts.h"

void ListBooks(Output& o) {
    for (int b = 1; b <= kBookCount; ++b) {
        o.Put(std::to_string(b) + "\t" + kBookAbbrevs[b - 1] + "\t" + BookTestament(b) + "\t" + kBookNames[b - 1] +
              "\t" + kBookOsisNames[b - 1] + "\t" + kBookUsfmCodes[b - 1] + "\t" + kBookUsualNames[b - 1] + "\n");
    }
}
