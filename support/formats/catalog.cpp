#include "catalog.h"

const std::array<const char*, kBookCount> kBookAbbrevs = {
    "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "RTH", "SA1", "SA2", "KI1",
    "KI2", "CH1", "CH2", "EZR", "NEH", "EST", "JOB", "PSA", "PRO", "ECC", "SON",
    "ISA", "JER", "LAM", "EZE", "DAN", "HOS", "JOE", "AMO", "OBA", "JON", "MIC",
    "NAH", "HAB", "ZEP", "HAG", "ZEC", "MAL", "MAT", "MAR", "LUK", "JOH", "ACT",
    "ROM", "CO1", "CO2", "GAL", "EPH", "PHI", "COL", "TH1", "TH2", "TI1", "TI2",
    "TIT", "PHM", "HEB", "JAM", "PE1", "PE2", "JO1", "JO2", "JO3", "JUD", "REV",
};

const std::array<const char*, kBookCount> kBookNames = {
    "Genesis",         "Exodus",          "Leviticus",       "Numbers",
    "Deuteronomy",     "Joshua",          "Judges",          "Ruth",
    "1 Samuel",        "2 Samuel",        "1 Kings",         "2 Kings",
    "1 Chronicles",    "2 Chronicles",    "Ezra",            "Nehemiah",
    "Esther",          "Job",             "Psalms",          "Proverbs",
    "Ecclesiastes",    "Songs of Solomon", "Isaiah",         "Jeremiah",
    "Lamentations",    "Ezekiel",         "Daniel",          "Hoseah",
    "Joel",            "Amos",            "Obadiah",         "Jonah",
    "Micah",           "Nahum",           "Habakkuk",        "Zephaniah",
    "Haggai",          "Zechariah",       "Malachi",         "Matthew",
    "Mark",            "Luke",            "John",            "Acts",
    "Romans",          "1 Corinthians",   "2 Corinthians",   "Galatians",
    "Ephesians",       "Phillipians",     "Colossians",      "1 Thessalonians",
    "2 Thessalonians", "1 Timothy",       "2 Timothy",       "Titus",
    "Philemon",        "Hebrews",         "James",           "1 Peter",
    "2 Peter",         "1 John",          "2 John",          "3 John",
    "Jude",            "Revelation",
};

const std::array<const char*, kBookCount> kBookOsisNames = {
    "Gen",   "Exod",  "Lev",  "Num",    "Deut",  "Josh",  "Judg",   "Ruth",  "1Sam",  "2Sam",  "1Kgs",
    "2Kgs",  "1Chr",  "2Chr", "Ezra",   "Neh",   "Esth",  "Job",    "Ps",    "Prov",  "Eccl",  "Song",
    "Isa",   "Jer",   "Lam",  "Ezek",   "Dan",   "Hos",   "Joel",   "Amos",  "Obad",  "Jonah", "Mic",
    "Nah",   "Hab",   "Zeph", "Hag",    "Zech",  "Mal",   "Matt",   "Mark",  "Luke",  "John",  "Acts",
    "Rom",   "1Cor",  "2Cor", "Gal",    "Eph",   "Phil",  "Col",    "1Thess", "2Thess", "1Tim", "2Tim",
    "Titus", "Phlm",  "Heb",  "Jas",    "1Pet",  "2Pet",  "1John",  "2John", "3John", "Jude",  "Rev",
};

const std::array<const char*, kBookCount> kBookUsfmCodes = {
    "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "RUT", "1SA", "2SA", "1KI",
    "2KI", "1CH", "2CH", "EZR", "NEH", "EST", "JOB", "PSA", "PRO", "ECC", "SNG",
    "ISA", "JER", "LAM", "EZK", "DAN", "HOS", "JOL", "AMO", "OBA", "JON", "MIC",
    "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "MAT", "MRK", "LUK", "JHN", "ACT",
    "ROM", "1CO", "2CO", "GAL", "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI",
    "TIT", "PHM", "HEB", "JAS", "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV",
};

const std::array<const char*, kBookCount> kBookUsualNames = {
    "Genesis",         "Exodus",          "Leviticus",       "Numbers",
    "Deuteronomy",     "Joshua",          "Judges",          "Ruth",
    "1 Samuel",        "2 Samuel",        "1 Kings",         "2 Kings",
    "1 Chronicles",    "2 Chronicles",    "Ezra",            "Nehemiah",
    "Esther",          "Job",             "Psalms",          "Proverbs",
    "Ecclesiastes",    "Song of Solomon", "Isaiah",          "Jeremiah",
    "Lamentations",    "Ezekiel",         "Daniel",          "Hosea",
    "Joel",            "Amos",            "Obadiah",         "Jonah",
    "Micah",           "Nahum",           "Habakkuk",        "Zephaniah",
    "Haggai",          "Zechariah",       "Malachi",         "Matthew",
    "Mark",            "Luke",            "John",            "Acts",
    "Romans",          "1 Corinthians",   "2 Corinthians",   "Galatians",
    "Ephesians",       "Philippians",     "Colossians",      "1 Thessalonians",
    "2 Thessalonians", "1 Timothy",       "2 Timothy",       "Titus",
    "Philemon",        "Hebrews",         "James",           "1 Peter",
    "2 Peter",         "1 John",          "2 John",          "3 John",
    "Jude",            "Revelation",
};
