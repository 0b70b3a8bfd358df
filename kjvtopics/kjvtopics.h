// The kjvtopics run, callable in-process: makes the topic list TOPICS.OUT
// that topicgen reads from topical Bibles, its references resolved by the
// verses of the folder's text; or (--check) reports the references of a
// folder's TOPICS.OUT that its text lacks.
#pragma once

#include <cstdio>

// One run with the program's command line (argv[0] is the program). Reports
// go to `out`, notes, the summary and errors to `err`. The exit status: 0;
// 1 for a bad source or a failed write (TOPICS.OUT unchanged), or with
// --check for references the text lacks; 2 on a usage error.
int RunKjvtopics(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
