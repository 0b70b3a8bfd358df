// Console output: standard output, every line ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// Text without a line end.
void Print(std::string_view text);

// Text followed by CR LF.
void PrintLine(std::string_view text = {});

// A number as the console prints it: one blank before it (the place of the
// sign, a minus for a negative value) and one blank after it.
std::string Number(int64_t value);

// The same form written at `out`, which has room for 22 bytes; the end of
// the bytes written. For lines built without a string of their own.
char* PutNumber(char* out, int64_t value);

// The bell, byte 7, sent to the terminal only: standard error when it is a
// terminal, otherwise nowhere. Never into standard output.
void Bell();

// Write out what is buffered. Also done at exit, and on a stop signal.
void Flush();

// Console output kept in `into` instead of written to standard output, from
// now until Capture(nullptr) (which writes nothing out): a driver that runs
// a builder in-process shows its console only when asked. A stop signal
// still writes what is buffered to standard output.
void Capture(std::string* into);

// Text written at once, from a stop signal's handler (async-signal-safe;
// gives up on a console that has had no room for a while).
void WriteOnStop(const char* text, size_t length);

}  // namespace console
