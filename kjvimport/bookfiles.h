// The 66 book files GEN.TXT ... REV.TXT as textgen reads them, each verse
// on one verse line (records.h); the output set of a run is
// rec::BookFileNames().
#pragma once

#include <array>
#include <string>
#include <vector>

#include "outputset.h"
#include "verses.h"

// The bytes of book b's file (1 to 66).
std::string BookFile(int book, const std::vector<ImportVerse>& verses);

// The 66 book files written through the run's output set (Begin done) and
// put in place together; when anything fails, every earlier book file stays
// as it was. False after a failure (said by the set).
bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books);
