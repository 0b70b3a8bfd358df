// How a program fails: one way for every program and tool.
//
// The program's name is set once, at the start of its run; every line below
// begins with it. A usage error is one line on standard error and status 2.
// An error of the host is one line that ends with the host's own text of the
// error ("No space left on device"). Standard output is checked at the end
// of every run (the help, the version, a report, a summary): output that
// could not be written (a full disk, a closed pipe) makes the run fail with
// status 1 and one line, so that no script takes a lost report for a run
// that ended in order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace fail {

// The name the lines begin with, and where they go (standard error unless a
// caller that runs the program in its own process says otherwise).
void SetProgramName(const char* name, std::FILE* err = stderr);
const char* ProgramName();
std::FILE* ErrorFile();

// "PROGRAM: WHAT" on the error file.
void Say(std::string_view what);

// The same in one write of the error file's descriptor, without the
// stream's lock: for the lines of many threads at once (a server's log),
// which then neither mix nor wait for each other.
void SayAtOnce(std::string_view what);

// "PROGRAM: WHAT (see PROGRAM --help)"; returns 2, the status of a usage error.
int UsageError(std::string_view what);

// "PROGRAM: WHAT: REASON", the reason the host's text of `err` (errno);
// returns 1.
int Error(std::string_view what, int err);

// The host's text of an errno value.
std::string HostText(int err);

// Text from outside the program (a client's bytes) for a line: every byte
// that is not printable ASCII, and the backslash, as \xNN (blanks too
// unless `blanks`); at most `most` bytes of it, then how many there were.
std::string Printable(std::string_view text, bool blanks = false, size_t most = 200);

// At the end of a run: write out what `out` (standard output) holds. The
// status given back is `status`, or 1 (when `status` was 0) after one line
// "PROGRAM: cannot write standard output: REASON" when any of the run's
// output could not be written. The line is said once a run.
int CloseStdout(int status, std::FILE* out = stdout);

// Write `text` on `out` at once: true, or false after the line above.
bool WriteOutput(std::string_view text, std::FILE* out = stdout);

}  // namespace fail
