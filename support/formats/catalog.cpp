/*
 * Keeps the fixed facts about the 66 books, their names in five forms and the KJV counts of
 * chapters and verses, and hands them out by book. The names stand row by row in one table, and
 * each public array is one column cut from it at compile time, so the arrays share one order. The
 * verse counts lie in one flat byte array without gaps. The chapters per book are summed into
 * start positions, and a lookup adds the chapter to the start of its book. Callers count books
 * from 1, the tables from 0. Nothing here changes at run time, so calls need no order.
 */
#include "catalog.h"

#include <cstddef>
#include <cstdint>

namespace {

// One row a book, in canonical order: the abbreviation, the name as stored,
// the OSIS name, the USFM code and the name readers use.
struct Book {
    // Becomes the name of the book file once ".TXT" is added, so a change here changes which file
    // is looked for. The number comes last, "SA1", where the USFM code puts it first, "1SA".
    const char* abbrev;
    // At most 16 characters, the width of the name field in a book record; "Songs of Solomon"
    // fills it to the last byte. The spelling is data and stays as it is, even where the last
    // column spells the book otherwise.
    const char* name;
    // Has no fixed width: "Ps" has two characters, "1Thess" six.
    const char* osis;
    // Three characters like the abbreviation, but not to be used in its place: book 8 is "RTH"
    // there and "RUT" here, book 50 "PHI" there and "PHP" here.
    const char* usfm;
    // Differs from the stored name in three rows only: 22 (Song of Solomon), 28 (Hosea) and 50
    // (Philippians).
    const char* usual;
};

// The place of a row is the book number less one, so rows must not be moved: Matthew has to stay
// the 40th for BookTestament to be right, and the chapter and verse tables below follow the same
// order. A row too many does not compile, but a row too few would, and would leave null pointers
// at the end.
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
    // The braces set every slot to null first, which gives the array a definite value throughout
    // while the compiler evaluates the function.
    std::array<const char*, kBookCount> column{};
    // The member pointer is a template argument, so one loop serves all five columns: with
    // &Book::osis, slot 0 gets "Gen" and slot 65 "Rev". Only the pointers are copied; the strings
    // are literals and last as long as the program.
    for (int b = 0; b < kBookCount; ++b) column[static_cast<size_t>(b)] = kBooks[b].*field;
    return column;
}

// The verses of each chapter of the King James Version (the standard text
// of 1769, as the bundled book files hold it), book after book.
constexpr uint8_t kKjvVerses[] = {
    // GEN
    31, 25, 24, 26, 32, 22, 24, 22, 29, 32, 32, 20, 18, 24, 21, 16, 27, 33, 38, 18, 34, 24, 20, 67, 34, 35, 46,
    22, 35, 43, 55, 32, 20, 31, 29, 43, 36, 30, 23, 23, 57, 38, 34, 34, 28, 34, 31, 22, 33, 26,
    // EXO
    22, 25, 22, 31, 23, 30, 25, 32, 35, 29, 10, 51, 22, 31, 27, 36, 16, 27, 25, 26, 36, 31, 33, 18, 40, 37, 21,
    43, 46, 38, 18, 35, 23, 35, 35, 38, 29, 31, 43, 38,
    // LEV
    17, 16, 17, 35, 19, 30, 38, 36, 24, 20, 47, 8, 59, 57, 33, 34, 16, 30, 37, 27, 24, 33, 44, 23, 55, 46, 34,
    // NUM
    54, 34, 51, 49, 31, 27, 89, 26, 23, 36, 35, 16, 33, 45, 41, 50, 13, 32, 22, 29, 35, 41, 30, 25, 18, 65, 23,
    31, 40, 16, 54, 42, 56, 29, 34, 13,
    // DEU
    46, 37, 29, 49, 33, 25, 26, 20, 29, 22, 32, 32, 18, 29, 23, 22, 20, 22, 21, 20, 23, 30, 25, 22, 19, 19, 26,
    68, 29, 20, 30, 52, 29, 12,
    // JOS
    18, 24, 17, 24, 15, 27, 26, 35, 27, 43, 23, 24, 33, 15, 63, 10, 18, 28, 51, 9, 45, 34, 16, 33,
    // JDG
    36, 23, 31, 24, 31, 40, 25, 35, 57, 18, 40, 15, 25, 20, 20, 31, 13, 31, 30, 48, 25,
    // RTH
    22, 23, 18, 22,
    // SA1
    28, 36, 21, 22, 12, 21, 17, 22, 27, 27, 15, 25, 23, 52, 35, 23, 58, 30, 24, 42, 15, 23, 29, 22, 44, 25, 12,
    25, 11, 31, 13,
    // SA2
    27, 32, 39, 12, 25, 23, 29, 18, 13, 19, 27, 31, 39, 33, 37, 23, 29, 33, 43, 26, 22, 51, 39, 25,
    // KI1
    53, 46, 28, 34, 18, 38, 51, 66, 28, 29, 43, 33, 34, 31, 34, 34, 24, 46, 21, 43, 29, 53,
    // KI2
    18, 25, 27, 44, 27, 33, 20, 29, 37, 36, 21, 21, 25, 29, 38, 20, 41, 37, 37, 21, 26, 20, 37, 20, 30,
    // CH1
    54, 55, 24, 43, 26, 81, 40, 40, 44, 14, 47, 40, 14, 17, 29, 43, 27, 17, 19, 8, 30, 19, 32, 31, 31, 32, 34,
    21, 30,
    // CH2
    17, 18, 17, 22, 14, 42, 22, 18, 31, 19, 23, 16, 22, 15, 19, 14, 19, 34, 11, 37, 20, 12, 21, 27, 28, 23, 9,
    27, 36, 27, 21, 33, 25, 33, 27, 23,
    // EZR
    11, 70, 13, 24, 17, 22, 28, 36, 15, 44,
    // NEH
    11, 20, 32, 23, 19, 19, 73, 18, 38, 39, 36, 47, 31,
    // EST
    22, 23, 15, 17, 14, 14, 10, 17, 32, 3,
    // JOB
    22, 13, 26, 21, 27, 30, 21, 22, 35, 22, 20, 25, 28, 22, 35, 22, 16, 21, 29, 29, 34, 30, 17, 25, 6, 14, 23,
    28, 25, 31, 40, 22, 33, 37, 16, 33, 24, 41, 30, 24, 34, 17,
    // PSA
    6, 12, 8, 8, 12, 10, 17, 9, 20, 18, 7, 8, 6, 7, 5, 11, 15, 50, 14, 9, 13, 31, 6, 10, 22, 12, 14, 9, 11, 12,
    24, 11, 22, 22, 28, 12, 40, 22, 13, 17, 13, 11, 5, 26, 17, 11, 9, 14, 20, 23, 19, 9, 6, 7, 23, 13, 11, 11,
    17, 12, 8, 12, 11, 10, 13, 20, 7, 35, 36, 5, 24, 20, 28, 23, 10, 12, 20, 72, 13, 19, 16, 8, 18, 12, 13, 17,
    7, 18, 52, 17, 16, 15, 5, 23, 11, 13, 12, 9, 9, 5, 8, 28, 22, 35, 45, 48, 43, 13, 31, 7, 10, 10, 9, 8, 18,
    19, 2, 29, 176, 7, 8, 9, 4, 8, 5, 6, 5, 6, 8, 8, 3, 18, 3, 3, 21, 26, 9, 8, 24, 13, 10, 7, 12, 15, 21, 10,
    20, 14, 9, 6,
    // PRO
    33, 22, 35, 27, 23, 35, 27, 36, 18, 32, 31, 28, 25, 35, 33, 33, 28, 24, 29, 30, 31, 29, 35, 34, 28, 28, 27,
    28, 27, 33, 31,
    // ECC
    18, 26, 22, 16, 20, 12, 29, 17, 18, 20, 10, 14,
    // SON
    17, 17, 11, 16, 16, 13, 13, 14,
    // ISA
    31, 22, 26, 6, 30, 13, 25, 22, 21, 34, 16, 6, 22, 32, 9, 14, 14, 7, 25, 6, 17, 25, 18, 23, 12, 21, 13, 29,
    24, 33, 9, 20, 24, 17, 10, 22, 38, 22, 8, 31, 29, 25, 28, 28, 25, 13, 15, 22, 26, 11, 23, 15, 12, 17, 13,
    12, 21, 14, 21, 22, 11, 12, 19, 12, 25, 24,
    // JER
    19, 37, 25, 31, 31, 30, 34, 22, 26, 25, 23, 17, 27, 22, 21, 21, 27, 23, 15, 18, 14, 30, 40, 10, 38, 24, 22,
    17, 32, 24, 40, 44, 26, 22, 19, 32, 21, 28, 18, 16, 18, 22, 13, 30, 5, 28, 7, 47, 39, 46, 64, 34,
    // LAM
    22, 22, 66, 22, 22,
    // EZE
    28, 10, 27, 17, 17, 14, 27, 18, 11, 22, 25, 28, 23, 23, 8, 63, 24, 32, 14, 49, 32, 31, 49, 27, 17, 21, 36,
    26, 21, 26, 18, 32, 33, 31, 15, 38, 28, 23, 29, 49, 26, 20, 27, 31, 25, 24, 23, 35,
    // DAN
    21, 49, 30, 37, 31, 28, 28, 27, 27, 21, 45, 13,
    // HOS
    11, 23, 5, 19, 15, 11, 16, 14, 17, 15, 12, 14, 16, 9,
    // JOE
    20, 32, 21,
    // AMO
    15, 16, 15, 13, 27, 14, 17, 14, 15,
    // OBA
    21,
    // JON
    17, 10, 10, 11,
    // MIC
    16, 13, 12, 13, 15, 16, 20,
    // NAH
    15, 13, 19,
    // HAB
    17, 20, 19,
    // ZEP
    18, 15, 20,
    // HAG
    15, 23,
    // ZEC
    21, 13, 10, 14, 11, 15, 14, 23, 17, 12, 17, 14, 9, 21,
    // MAL
    14, 17, 18, 6,
    // MAT
    25, 23, 17, 25, 48, 34, 29, 34, 38, 42, 30, 50, 58, 36, 39, 28, 27, 35, 30, 34, 46, 46, 39, 51, 46, 75, 66,
    20,
    // MAR
    45, 28, 35, 41, 43, 56, 37, 38, 50, 52, 33, 44, 37, 72, 47, 20,
    // LUK
    80, 52, 38, 44, 39, 49, 50, 56, 62, 42, 54, 59, 35, 35, 32, 31, 37, 43, 48, 47, 38, 71, 56, 53,
    // JOH
    51, 25, 36, 54, 47, 71, 53, 59, 41, 42, 57, 50, 38, 31, 27, 33, 26, 40, 42, 31, 25,
    // ACT
    26, 47, 26, 37, 42, 15, 60, 40, 43, 48, 30, 25, 52, 28, 41, 40, 34, 28, 41, 38, 40, 30, 35, 27, 27, 32, 44,
    31,
    // ROM
    32, 29, 31, 25, 21, 23, 25, 39, 33, 21, 36, 21, 14, 23, 33, 27,
    // CO1
    31, 16, 23, 21, 13, 20, 40, 13, 27, 33, 34, 31, 13, 40, 58, 24,
    // CO2
    24, 17, 18, 18, 21, 18, 16, 24, 15, 18, 33, 21, 14,
    // GAL
    24, 21, 29, 31, 26, 18,
    // EPH
    23, 22, 21, 32, 33, 24,
    // PHI
    30, 30, 21, 23,
    // COL
    29, 23, 25, 18,
    // TH1
    10, 20, 13, 18, 28,
    // TH2
    12, 17, 18,
    // TI1
    20, 15, 16, 16, 25, 21,
    // TI2
    18, 26, 17, 22,
    // TIT
    16, 15, 15,
    // PHM
    25,
    // HEB
    14, 18, 19, 16, 14, 20, 28, 13, 28, 39, 40, 29, 25,
    // JAM
    27, 26, 18, 17, 20,
    // PE1
    25, 25, 22, 19, 14,
    // PE2
    21, 22, 18,
    // JO1
    10, 29, 24, 21, 21,
    // JO2
    13,
    // JO3
    14,
    // JUD
    25,
    // REV
    20, 29, 22, 11, 14, 17, 17, 13, 21, 11, 19, 17, 18, 20, 8, 21, 18, 24, 21, 15, 27, 21,
};

// The chapters of each book, and where its chapters start in kKjvVerses.
constexpr uint8_t kKjvChapters[kBookCount] = {
    50, 40, 27, 36, 34, 24, 21, 4, 31, 24, 22, 25, 29, 36, 10, 13, 10, 42, 150, 31, 12, 8, 66, 52, 5, 48, 12,
    14, 3, 9, 1, 4, 7, 3, 3, 3, 2, 14, 4, 28, 16, 24, 21, 28, 16, 16, 13, 6, 6, 4, 4, 5, 3, 6, 4, 3, 1, 13, 5,
    5, 3, 5, 1, 1, 1, 22,
};

// Turns the chapters per book into running sums: entry b is the number of chapters before the book
// in row b. With 50, 40 and 27 chapters at the front, the entries begin 0, 50, 90, 117. The array
// has one entry more than there are books, and that last one is the total, 1189.
constexpr std::array<uint16_t, kBookCount + 1> KjvFirstChapters() {
    // Sixteen bits are needed although the counts themselves fit in a byte: the sums pass 255 by
    // the ninth book, whose chapters end at 267. The zeroed first entry is the start of Genesis,
    // which the loop never writes.
    std::array<uint16_t, kBookCount + 1> first{};
    // Each sum builds on the one before it, so the loop has to run upwards. The addition is done
    // in int, hence the cast back.
    for (int b = 0; b < kBookCount; ++b) first[b + 1] = static_cast<uint16_t>(first[b] + kKjvChapters[b]);
    return first;
}
// Worked out by the compiler, which is what lets the check below stop a build.
constexpr std::array<uint16_t, kBookCount + 1> kKjvFirstChapter = KjvFirstChapters();
// A verse count is one byte, so sizeof is the number of chapters listed. This catches a count left
// out or added, but compares totals only: a chapter taken from one book and given to its neighbour
// still sums to 1189 and shifts the start of the second book unnoticed.
static_assert(kKjvFirstChapter[kBookCount] == sizeof kKjvVerses, "a count of verses for each chapter");

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern before;
// the declarations in catalog.h make these five visible to the rest of the program. Their values
// are constant expressions, so they are in place before any code runs, start-up code of other
// files included.
const std::array<const char*, kBookCount> kBookAbbrevs = Column<&Book::abbrev>();
const std::array<const char*, kBookCount> kBookNames = Column<&Book::name>();
const std::array<const char*, kBookCount> kBookOsisNames = Column<&Book::osis>();
const std::array<const char*, kBookCount> kBookUsfmCodes = Column<&Book::usfm>();
const std::array<const char*, kBookCount> kBookUsualNames = Column<&Book::usual>();

// The range test comes before the table is read, so any int may be passed: 19 gives 150, while 0,
// 67 and negative numbers give 0.
int KjvChapters(int book) { return book >= 1 && book <= kBookCount ? kKjvChapters[book - 1] : 0; }

// Finds the count by position: for Exodus 3 the book starts at 50, and 50 + 3 - 1 = 52 is the
// entry holding 22. The last chapter of Revelation lands on 1167 + 22 - 1 = 1188, the final byte
// of the table.
int KjvVerses(int book, int chapter) {
    // This one test guards the book as well. For a book out of range KjvChapters gives 0, and no
    // chapter is both at least 1 and at most 0, so the line below never sees a bad book. Without
    // the upper limit, Genesis 51 would quietly yield the count of Exodus 1.
    if (chapter < 1 || chapter > KjvChapters(book)) return 0;
    // The counts are bytes; the largest, 176 for Psalm 119, still fits.
    return kKjvVerses[kKjvFirstChapter[book - 1] + chapter - 1];
}
