// Reading text files by lines.
//
// A line ends at LF; a CR just before the LF is not part of the line, nor is
// a CR that ends the file. A last line without a line end is a line. A byte
// 26 (the DOS end-of-file mark) ends the file. All other bytes, 128 to 255
// included, are passed through as they are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dosfile.h"

struct TextFile {
    int fd = -1;
    std::unique_ptr<char[]> buf;  // one chunk of the file, left uninitialised
    size_t pos = 0;
    size_t end = 0;
    bool ended = false;         // no byte will come any more
    DosErrorCode readError = 0;  // set when a read failed (the file then ends)
    long lineNumber = 0;         // number of the line last read, from 1
    std::string spill;           // a line that runs over the end of a chunk
};

// Open a text file by its DOS name for reading. 0, or the DOS error code.
DosErrorCode OpenText(const std::string& dosName, TextFile& file);

// Refill the buffer of a file whose buffer is used up; false at the end.
bool RefillText(TextFile& file);

// True when no line is left.
inline bool AtEndOfText(TextFile& file) { return file.pos >= file.end && !RefillText(file); }

// The next line, without its line end (empty at the end of the file). The
// view stays valid until the next call on the file.
void ReadTextLine(TextFile& file, std::string_view& line);

void CloseText(TextFile& file);
