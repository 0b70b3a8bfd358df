// The output set of a builder (outputset.h): its files under DOS handles,
// its lines in the builders' voice.
//
// A builder writes its outputs through the DOS services (DosWriteString,
// DosWriteBlock, DosSeekEnd) on the handle of each file; the handle takes
// the descriptor of the set's file without owning it, and the set syncs and
// closes it. A file that the handle table has no room for fails its create
// with code 4, "Too many open files (no handles left)". The lines go to the
// console and give the DOS texts and the plain names ("Error writing file
// KJV.DAT: Write fault"); the line of a stop comes after a line end on the
// console.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "dosfile.h"
#include "outputset.h"

// Reset what the support layer keeps from one run to the next (status,
// handles, error codes, keys, directory lookups): a builder calls it first,
// since a program may run more than once in one process (the tests).
void ResetRunServices();

// The builders' voice: console lines, the DOS texts of the host's errors,
// plain names. `say` in place of the console (a test's own list).
Voice BuilderVoice(std::string label = {}, void (*say)(const std::string& line) = nullptr);

// The DOS code of a host error (errno) as the builders' lines give it for
// a call of kind `call` on the host path `path`.
DosErrorCode DosCodeOf(int err, IoCall call, const std::string& path);

// One output of a builder: the set's file and its handle (0 when the create
// failed: the services then fail on it quietly).
struct DosOutFile {
    OutFile& file;
    FileHandle handle = 0;
};

class DosOutputSet {
public:
    explicit DosOutputSet(std::vector<std::string> names, Voice voice = BuilderVoice());

    // As the set's: the current folder (held for the run) unless another
    // is named.
    bool Begin(const std::string& folder = {});

    // Create the file `name` under a handle; `error` is 0 or the DOS code of
    // a failed create, said as the builders say it: "Error creating file: "
    // and the error text.
    DosOutFile& CreateOrReport(const std::string& name, DosErrorCode& error);

    // After DosWriteString on the file: report a failure.
    void CheckWrite(DosOutFile& out, DosErrorCode error);
    // After DosWriteBlock on the file: report a block that was cut short.
    void CheckBlock(DosOutFile& out, int16_t wanted, int16_t written);
    // Write out what the handle holds, then sync and close the file; a
    // failure is reported.
    void Close(DosOutFile& out);

    // As the set's (outputset.h); End also writes out the console.
    void NoteFailure();
    void Abandon();
    int Stop(const std::string& line);
    bool Replace();
    int End();

    OutputSet& Set();

private:
    OutputSet set_;
    std::deque<DosOutFile> files_;
};
