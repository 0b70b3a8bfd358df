// The kjvread run, callable in-process: looks up, searches and exports the
// data files of a folder.
#pragma once

#include <cstdio>

// One run with the program's command line (argv[0] is the program). Prints
// on `out` (standard output) and `err` (standard error); returns the exit
// status: 0, 1 when a reference, a verse or a data file failed, 2 on a usage
// error.
int RunKjvread(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
