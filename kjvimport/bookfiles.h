// The 66 book files GEN.TXT ... REV.TXT as textgen reads them, each verse
// on one verse line (records.h); the output set of a run is
// rec::BookFileNames().
#pragma once

#include <array>
#include <string>
#include <vector>

#include "outputset.h"
#include "verses.h"

// The title file beside the book files: one line, the translation's title
// in UTF-8, ended by "\n". textgen and the reading program do not read it.
constexpr const char* kTitleFileName = "TITLE.TXT";

// The bytes of the title file of `title`.
std::string TitleFile(const std::string& title);

// The bytes of book b's file (1 to 66); into `file`, in place of what it held.
std::string BookFile(int book, const std::vector<ImportVerse>& verses);
void BookFileInto(std::string& file, int book, const std::vector<ImportVerse>& verses);

// The 66 book files written through the run's output set (Begin done) and
// put in place together; when anything fails, every earlier book file stays
// as it was. False after a failure (said by the set).
bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books);

// The same for the books marked in `write` (the others are left out of the
// set and stay as they are) and, where `title` is given, the title file,
// written but not yet put in place (the caller's Replace does that).
bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books,
                    const std::array<bool, kBookCount>& write, const std::string* title);
