/*
 * Ties the exit status of a run to the failures of its output files. The checks after a write, a
 * block or a close end in Report, which marks the run as failed each time but prints one line per
 * file; a failed create only marks the run. BeginRun clears that mark, so RunStatus has to be read
 * before the next run begins.
 */
#include "outfile.h"

#include "console.h"
#include "dosermsg.h"
#include "hostpath.h"
#include "keyboard.h"

namespace {

bool runFailed = false;

void Report(OutFile& file, DosErrorCode code) {
    runFailed = true;
    if (file.failed) return;
    file.failed = true;
    console::PrintLine("Error writing file " + file.name + ": " + DosErrorText(code));
}

}  // namespace

bool CreateOut(OutFile& file, DosErrorCode& error) {
    DosCreate(file.name + '\0', file.handle, error);
    if (error != 0) runFailed = true;
    return error == 0;
}

void CheckWrite(OutFile& file, DosErrorCode error) {
    // Writes to a file whose create failed were reported with the create.
    if (error == 0 || file.handle == 0) return;
    Report(file, error);
}

void CheckBlock(OutFile& file, int16_t wanted, int16_t written) {
    if (written >= wanted || file.handle == 0) return;
    DosErrorCode code = 0;  // the code of the failed write
    Report(file, code);
}

void CloseOut(OutFile& file) {
    DosErrorCode error = 0;
    DosClose(file.handle, error);
    CheckWrite(file, error);
}

void NoteFailure() { runFailed = true; }

int RunStatus() { return runFailed ? 1 : 0; }

void BeginRun() {
    runFailed = false;
    DosResetServices();
    keyboard::ResetInput();
    hostpath::ResetLookups();
}
