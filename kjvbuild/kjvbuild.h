// The kjvbuild run, callable in-process: textgen, bookgen and chaptgen in
// that order, then topicgen when the folder holds TOPICS.OUT, each through
// its own run code, in one folder.
#pragma once

#include <cstdio>

// One run with the program's command line (argv[0] is the program). Its
// lines go to `out`, errors to `err`. The exit status: 0; the status of the
// first builder that failed (the later ones are not run); 2 on a usage
// error or a folder that cannot be entered.
int RunKjvbuild(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
