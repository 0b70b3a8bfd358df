/*
 * Holds the catalogue as one private table, a row a book, and hands it out as five parallel
 * arrays, one for each way of naming a book. Column copies one member out of each row, so the
 * arrays agree in order and length by construction. A caller uses the same index, the book number
 * less one, in each of them. The initializers are constant expressions, so the arrays are ready
 * before any start-up code runs.
 */
#include "catalog.h"

#include <cstddef>

namespace {

// One row a book, in canonical order: the abbreviation, the name as stored,
// the OSIS name, the USFM code and the name readers use.
struct Book {
    // Also the stem of the book file's name through rec::BookFileName, so a change here renames a
    // file: "RTH" gives RTH.TXT, though the USFM code is RUT.
    const char* abbrev;
    // Differs from the usual name in three rows, Songs of Solomon, Hoseah and Phillipians. These
    // are the stored spellings and must not be corrected here.
    const char* name;
    const char* osis;
    const char* usfm;
    const char* usual;
};

// A row's position is its book number less one. MAT must stay at index 39, since BookTestament
// compares the number with 40 and never looks at this table. A row too many does not compile; a
// row too few does, and leaves null pointers at the end.
constexpr Book kBooks[kBookCount] = {
    {"GEN", "Genesis", "Gen", "GEN", "Genesis"},
    {"EXO", "Exodus", "Exod", "EXO", "Exodus"},
    {"LEV", "Leviticus", "Lev", "LEV", "Leviticus"},
    {"NUM", "Numbers", "Num", "NUM", "Numbers"},
    {"DEU", "Deuteronomy", "Deut", "DEU", "Deuteronomy"},
    {"JOS", "Joshua", "Josh", "JOS", "Joshua"},
    {"JDG", "Judges", "Judg", "JDG", "Judges"},
    {"RTH", "Ruth", "Ruth", "RUT", "Ruth"},
    {"SA1", "1 Samuel", "1Sam", "1SA", "1 Samuel"},
    {"SA2", "2 Samuel", "2Sam", "2SA", "2 Samuel"},
    {"KI1", "1 Kings", "1Kgs", "1KI", "1 Kings"},
    {"KI2", "2 Kings", "2Kgs", "2KI", "2 Kings"},
    {"CH1", "1 Chronicles", "1Chr", "1CH", "1 Chronicles"},
    {"CH2", "2 Chronicles", "2Chr", "2CH", "2 Chronicles"},
    {"EZR", "Ezra", "Ezra", "EZR", "Ezra"},
    {"NEH", "Nehemiah", "Neh", "NEH", "Nehemiah"},
    {"EST", "Esther", "Esth", "EST", "Esther"},
    {"JOB", "Job", "Job", "JOB", "Job"},
    {"PSA", "Psalms", "Ps", "PSA", "Psalms"},
    {"PRO", "Proverbs", "Prov", "PRO", "Proverbs"},
    {"ECC", "Ecclesiastes", "Eccl", "ECC", "Ecclesiastes"},
    {"SON", "Songs of Solomon", "Song", "SNG", "Song of Solomon"},
    {"ISA", "Isaiah", "Isa", "ISA", "Isaiah"},
    {"JER", "Jeremiah", "Jer", "JER", "Jeremiah"},
    {"LAM", "Lamentations", "Lam", "LAM", "Lamentations"},
    {"EZE", "Ezekiel", "Ezek", "EZK", "Ezekiel"},
    {"DAN", "Daniel", "Dan", "DAN", "Daniel"},
    {"HOS", "Hoseah", "Hos", "HOS", "Hosea"},
    {"JOE", "Joel", "Joel", "JOL", "Joel"},
    {"AMO", "Amos", "Amos", "AMO", "Amos"},
    {"OBA", "Obadiah", "Obad", "OBA", "Obadiah"},
    {"JON", "Jonah", "Jonah", "JON", "Jonah"},
    {"MIC", "Micah", "Mic", "MIC", "Micah"},
    {"NAH", "Nahum", "Nah", "NAM", "Nahum"},
    {"HAB", "Habakkuk", "Hab", "HAB", "Habakkuk"},
    {"ZEP", "Zephaniah", "Zeph", "ZEP", "Zephaniah"},
    {"HAG", "Haggai", "Hag", "HAG", "Haggai"},
    {"ZEC", "Zechariah", "Zech", "ZEC", "Zechariah"},
    {"MAL", "Malachi", "Mal", "MAL", "Malachi"},
    {"MAT", "Matthew", "Matt", "MAT", "Matthew"},
    {"MAR", "Mark", "Mark", "MRK", "Mark"},
    {"LUK", "Luke", "Luke", "LUK", "Luke"},
    {"JOH", "John", "John", "JHN", "John"},
    {"ACT", "Acts", "Acts", "ACT", "Acts"},
    {"ROM", "Romans", "Rom", "ROM", "Romans"},
    {"CO1", "1 Corinthians", "1Cor", "1CO", "1 Corinthians"},
    {"CO2", "2 Corinthians", "2Cor", "2CO", "2 Corinthians"},
    {"GAL", "Galatians", "Gal", "GAL", "Galatians"},
    {"EPH", "Ephesians", "Eph", "EPH", "Ephesians"},
    {"PHI", "Phillipians", "Phil", "PHP", "Philippians"},
    {"COL", "Colossians", "Col", "COL", "Colossians"},
    {"TH1", "1 Thessalonians", "1Thess", "1TH", "1 Thessalonians"},
    {"TH2", "2 Thessalonians", "2Thess", "2TH", "2 Thessalonians"},
    {"TI1", "1 Timothy", "1Tim", "1TI", "1 Timothy"},
    {"TI2", "2 Timothy", "2Tim", "2TI", "2 Timothy"},
    {"TIT", "Titus", "Titus", "TIT", "Titus"},
    {"PHM", "Philemon", "Phlm", "PHM", "Philemon"},
    {"HEB", "Hebrews", "Heb", "HEB", "Hebrews"},
    {"JAM", "James", "Jas", "JAS", "James"},
    {"PE1", "1 Peter", "1Pet", "1PE", "1 Peter"},
    {"PE2", "2 Peter", "2Pet", "2PE", "2 Peter"},
    {"JO1", "1 John", "1John", "1JN", "1 John"},
    {"JO2", "2 John", "2John", "2JN", "2 John"},
    {"JO3", "3 John", "3John", "3JN", "3 John"},
    {"JUD", "Jude", "Jude", "JUD", "Jude"},
    {"REV", "Revelation", "Rev", "REV", "Revelation"},
};

// One column of the table.
template <const char* Book::*field>
constexpr std::array<const char*, kBookCount> Column() {
    std::array<const char*, kBookCount> column{};
    // With field set to &Book::osis, b = 18 takes "Ps" from the row of book 19.
    for (int b = 0; b < kBookCount; ++b) column[static_cast<size_t>(b)] = kBooks[b].*field;
    return column;
}

}  // namespace

// The extern declarations in catalog.h give these arrays external linkage; a const at namespace
// scope would otherwise be visible in this file only.
const std::array<const char*, kBookCount> kBookAbbrevs = Column<&Book::abbrev>();
const std::array<const char*, kBookCount> kBookNames = Column<&Book::name>();
const std::array<const char*, kBookCount> kBookOsisNames = Column<&Book::osis>();
const std::array<const char*, kBookCount> kBookUsfmCodes = Column<&Book::usfm>();
const std::array<const char*, kBookCount> kBookUsualNames = Column<&Book::usual>();
