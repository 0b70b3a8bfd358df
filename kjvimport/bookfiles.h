// The 66 book files GEN.TXT ... REV.TXT as textgen reads them: CR LF lines,
// each verse on one verse line (byte 31, the abbreviation and a blank,
// "C:V", a blank, the marker byte, the text); the marker is byte 20 (the
// pilcrow) where a paragraph starts at the verse, else a blank.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "verses.h"

// The bytes of book b's file (1 to 66).
std::string BookFile(int book, const std::vector<ImportVerse>& verses);

// How a line for the user is said (standard error, with the program's prefix).
using SayLine = void (*)(const std::string& line);

// The 66 book files written into `folder` as one set: written aside, synced
// and put in place together; when anything fails, every earlier book file
// stays as it was. The exit status: 0, or 1 after a failure (said).
int WriteBookFiles(const std::string& folder, const std::array<std::vector<ImportVerse>, kBookCount>& books,
                   SayLine say);
