// The chaptgen run, callable in-process: builds KJV.CDX from KJV.IDX in the
// current directory.
#pragma once

// One complete run, with its console output, from a fresh state. Returns the
// exit status: 0, or 1 after an error report or a failed create or write.
int RunChaptgen();
