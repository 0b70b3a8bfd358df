// The data files a program writes, and the report of a failed write.
//
// A create that fails is reported by the program itself ("Error creating
// file: ..."). A write that fails or stores fewer bytes than asked (a full
// disk) is reported here, once per file, on a console line of its own that
// names the file and gives the error text. Either makes the run's exit
// status 1.
#pragma once

#include <cstdint>
#include <string>

#include "dosfile.h"

struct OutFile {
    std::string name;       // the plain file name, as the report shows it
    FileHandle handle = 0;  // 0 when the create failed
    bool failed = false;    // a failure of this file was reported
};

// Create the file; false (and the run marked failed) when the create failed.
// The caller prints its own message for that.
bool CreateOut(OutFile& file, DosErrorCode& error);

// After DosWriteString or DosClose on the file: report a failure.
void CheckWrite(OutFile& file, DosErrorCode error);

// After DosWriteBlock on the file: report a block that was cut short.
void CheckBlock(OutFile& file, int16_t wanted, int16_t written);

// Close the file and report a failure of the last buffered bytes.
void CloseOut(OutFile& file);

// Mark the run as failed (for failures the program reports itself).
void NoteFailure();

// The exit status of the run: 0 when nothing failed, else 1.
int RunStatus();

// Everything the support layer keeps from one run to the next, as at the
// program's start: the run status, the file handles and error codes, the
// keys that wait and the directory lookups. Called first by every run.
void BeginRun();
