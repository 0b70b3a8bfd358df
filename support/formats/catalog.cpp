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
