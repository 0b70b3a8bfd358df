// Console output: standard output, every line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace console {

// Text without a line end.
void Print(const std::string& text);

// Text followed by CR LF.
void PrintLine(const std::string& text = std::string());

// A number as the console prints it: one blank before it (the place of the
// sign, a minus for a negative value) and one blank after it.
std::string Number(int64_t value);

// The bell, byte 7, sent to the terminal only: standard error when it is a
// terminal, otherwise nowhere. Never into standard output.
void Bell();

// Write out what is buffered. Also done at exit, and on a stop signal.
void Flush();

// Text written at once, from a stop signal's handler (async-signal-safe;
// gives up on a console that has had no room for a while).
void WriteOnStop(const char* text, size_t length);

}  // namespace console
