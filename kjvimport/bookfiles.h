// The 66 book files GEN.TXT ... REV.TXT as textgen reads them: CR LF lines,
// each verse on one verse line (byte 31, the abbreviation and a blank,
// "C:V", a blank, the marker byte, the text); the marker is byte 20 (the
// pilcrow) where a paragraph starts at the verse, else a blank.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "outputset.h"
#include "verses.h"

// The bytes of book b's file (1 to 66).
std::string BookFile(int book, const std::vector<ImportVerse>& verses);

// The plain names of the 66 book files, the output set of a run.
std::vector<std::string> BookFileNames();

// The 66 book files written through the run's output set (Begin done) and
// put in place together; when anything fails, every earlier book file stays
// as it was. False after a failure (said by the set).
bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books);
