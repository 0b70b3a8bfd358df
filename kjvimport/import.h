// The kjvimport run, callable in-process: reads one whole Bible (OSIS,
// USFM, VPL, CSV or JSON) and writes the 66 book files that textgen builds
// the database from.
#pragma once

#include <cstdio>

// One run with the program's command line (argv[0] is the program). The
// summary goes to `out`, notes and errors to `err`. The exit status: 0; 1
// for bad input or a failed write (nothing is written then); 2 on a usage
// error.
int RunKjvimport(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
