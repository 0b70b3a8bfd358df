// The command line of the programs.
//
// The programs take no arguments: a plain run does what it always did. Only
// "--help" (a short usage on standard output) and "--version" are known, and
// both end the program before it touches any file. Any other argument is a
// usage error: a message on standard error and exit status 2, before anything
// is created or opened, so that a stray argument typed by habit never
// truncates the database files of the current folder.
//
// The tools with arguments of their own (kjvcheck, kjvread) answer --help and
// --version and write their reports through the same functions.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Sets the program's name (fail.h); returns only when there are no arguments.
void GuardCommandLine(int argc, char** argv, const char* program, const char* summary);

// When `arg` is "--help" or "--version": writes `usage` or "PROGRAM VERSION"
// (the name set by fail::SetProgramName) on `out` and returns the exit
// status, 0, or 1 when it cannot be written (fail.h). Otherwise returns -1.
int AnswerHelpOrVersion(std::string_view arg, const std::string& usage, std::FILE* out = stdout);
