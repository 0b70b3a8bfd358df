#include "bookname.h"

#include "ascii.h"
#include "catalog.h"
#include "reference.h"

namespace {

bool SameName(std::string_view a, std::string_view b) { return ascii::SameIgnoringCase(a, b); }

// Books of other canons and the other parts of a Bible file, by their OSIS
// names and USFM codes.
constexpr const char* kOtherBooks[] = {
    "Tob",   "Jdt",   "EsthGr", "AddEsth", "Wis",   "Sir",   "Bar",    "EpJer",  "PrAzar", "Sus",   "Bel",
    "1Macc", "2Macc", "3Macc",  "4Macc",   "1Esd",  "2Esd",  "PrMan",  "AddPs",  "Ps151",  "Odes",  "PssSol",
    "EpLao", "4Ezra", "5Ezra",  "6Ezra",   "DanGr", "AddDan", "1En",   "Jub",    "TOB",    "JDT",   "ESG",
    "WIS",   "SIR",   "BAR",    "LJE",     "S3Y",   "SUS",   "BEL",    "1MA",    "2MA",    "3MA",   "4MA",
    "1ES",   "2ES",   "MAN",    "PS2",     "ODA",   "PSS",   "JSA",    "JDB",    "TBS",    "SST",   "DNT",
    "BLT",   "DAG",   "PS3",    "2BA",     "LBA",   "JUB",   "ENO",    "1MQ",    "2MQ",    "3MQ",   "REP",
    "4BA",   "LAO",   "FRT",    "BAK",     "OTH",   "INT",   "CNC",    "GLO",    "TDX",    "NDX",   "XXA",
    "XXB",   "XXC",   "XXD",    "XXE",     "XXF",   "XXG",
};

}  // namespace

int BookOfName(std::string_view name) {
    for (int b = 0; b < kBookCount; ++b) {
        if (SameName(name, kBookOsisNames[b]) || SameName(name, kBookUsfmCodes[b]) ||
            SameName(name, kBookAbbrevs[b]) || SameName(name, kBookNames[b]) || SameName(name, kBookUsualNames[b]))
            return b + 1;
    }
    for (const char* other : kOtherBooks)
        if (SameName(name, other)) return 0;
    // Any other name a reader may give a book ("Phil.", "Song of Songs",
    // "II Kings"), as kjvread reads it; a name that fits several is none.
    std::string candidates;
    int book = ResolveBook(name, candidates);
    return book > 0 ? book : -1;
}
