// The textgen run, callable in-process: builds KJV.DAT, KJV.IDX and KJV.BOO
// from the book files of the current directory.
#pragma once

// One complete run, with its console output, from a fresh state (nothing of
// an earlier run in the same process is kept). Returns the exit status: 0, or
// 1 after an error report or a failed create or write.
int RunTextgen();
