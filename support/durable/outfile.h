// The data files a run writes, and how they replace the files they renew.
//
// A run changes its folder only when it ends in order. BeginRun locks the
// folder (one run at a time, of any program), finishes a set of files that
// an earlier run left pending and removes the temporaries of runs that were
// stopped. Each output is written under a temporary name beside the file it
// renews (an output that exists but is no regular file, a device or a pipe,
// is written in place); CloseOut syncs and closes it. ReplaceOutputs, at the
// end of a run that ended in order with every output written in full, puts
// the whole set in place as one (replace.h); any other end leaves every
// earlier file as it was, removes the temporaries and says so in EndRun's
// last line. A stop by SIGINT, SIGTERM or SIGHUP does the same.
//
// A create that fails is reported by the program itself ("Error creating
// file: ..."). A write that fails or stores fewer bytes than asked (a full
// disk), a failed sync or close, is reported here, once per file, on a
// console line of its own that names the file and gives the error text.
// Either makes the run's exit status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dosfile.h"

struct OutFile {
    std::string name;       // the plain file name, as the report shows it
    FileHandle handle = 0;  // 0 when the create failed
    bool failed = false;    // a failure of this file was reported
    std::string target{};   // host path of the file it renews (a link followed)
    std::string temp{};     // host path written; empty when written in place
};

// Start a run in the current folder that writes the files `outputs` (their
// plain names, the set that changes as one). Resets what the support layer
// keeps from one run to the next (status, handles, error codes, keys,
// directory lookups), then locks the folder and tidies it as above. False
// when the run must not go on: another run works in the folder, the folder
// cannot be locked, or a pending set cannot be finished; the line is printed
// and EndRun gives 1.
bool BeginRun(const std::vector<std::string>& outputs);

// Create the file (its temporary); false (and the run marked failed) when
// the create failed. The caller prints its own message for that.
bool CreateOut(OutFile& file, DosErrorCode& error);

// After DosWriteString or DosClose on the file: report a failure.
void CheckWrite(OutFile& file, DosErrorCode error);

// After DosWriteBlock on the file: report a block that was cut short.
void CheckBlock(OutFile& file, int16_t wanted, int16_t written);

// Write out, sync and close the file; a failure is reported.
void CloseOut(OutFile& file);

// Mark the run as failed (for failures the program reports itself); the
// outputs are still replaced when the run ends in order.
void NoteFailure();

// The run ends without its outputs: bad or missing input, a failed read.
void AbandonRun();

// At the end of a run that ended in order: put every output in place, when
// all of them were created, written, synced and closed in full and the run
// was not abandoned. True when the set was replaced.
bool ReplaceOutputs();

// The end of every run: close what is still open, remove what was not put
// in place, release the folder. A run whose outputs were not replaced ends
// with a line that names the file that failed and says which files are
// unchanged. The exit status: 0 when nothing failed, else 1.
int EndRun();
