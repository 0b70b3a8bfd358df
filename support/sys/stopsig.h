// The signals that stop a run: SIGINT, SIGTERM and SIGHUP.
//
// One handler serves the whole support layer. On such a signal it does what
// each part of the layer asked for, in a fixed order (the run's temporary
// files are removed, the terminal gets its modes back, the console's buffered
// output is written out and the line that says which files were left
// unchanged follows it), and then the process ends by the same signal, so that its
// parent sees how it ended. Every step must be async-signal-safe. A signal
// that the program was started with ignored stays ignored.
#pragma once

namespace stopsig {

enum Step { kFiles = 0, kTerminal = 1, kConsole = 2, kMessage = 3, kSteps = 4 };

// Install the handler (once) and set what to do at one step.
void OnStop(Step step, void (*action)(int signal));

// Hold the stop signals back while a run replaces its files (the renames of
// a set must not be cut short by a signal), and let them come again.
void Hold();
void Release();

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, as a write
// to a full disk fails, instead of ending the process by SIGXFSZ.
void IgnoreFileSizeSignal();

}  // namespace stopsig
