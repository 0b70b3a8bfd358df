// The kjvcheck run, callable in-process: the check of a folder's data files,
// and with --sources of them against what they were built from.
#pragma once

#include <cstdio>

// One run with the program's command line (argv[0] is the program). The
// report goes to `out`, errors to `err`; returns the exit status: 0 when all
// holds, 1 when a problem was found, 2 on a usage error or when the check
// cannot be made.
int RunKjvcheck(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
