// The command line of the programs.
//
// The programs take no arguments: a plain run does what it always did. Only
// "--help" (a short usage on standard output) and "--version" are known, and
// both end the program before it touches any file. Any other argument is a
// usage error: a message on standard error and exit status 2, before anything
// is created or opened, so that a stray argument typed by habit never
// truncates the database files of the current folder.
#pragma once

// Returns only when there are no arguments.
void GuardCommandLine(int argc, char** argv, const char* program, const char* summary);
