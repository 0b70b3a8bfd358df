// The output set of a run: the files a run renews, which change as one.
//
// A run changes its folder only when it ends in order. Begin locks the
// folder (one run at a time, of any program or tool), finishes a set that an
// earlier run committed but did not put in place, and removes the
// temporaries of runs that have ended (never those of a run that still
// works: each temporary is held under a lock of its own until its run ends,
// replace.h). Each output is written under a temporary name beside the file it
// renews (an output that exists but is no regular file, a device or a pipe,
// is written in place); Close syncs and closes it. Replace, at the end of a
// run that ended in order with every output written in full, puts the whole
// set in place as one (replace.h); any other end leaves every earlier file as
// it was, removes the temporaries and says so in End's last line. A stop by
// SIGINT, SIGTERM or SIGHUP does the same.
//
// The set owns its files: a program asks it for a file by name and holds the
// reference it gets for the rest of the run (the reference stays valid until
// the set is destroyed). There is no run state outside the set; one set is
// live in a process at a time (the stop signals see that one).
//
// A create that fails is reported by the caller ("Error creating file: ...").
// A write that fails or stores fewer bytes than asked (a full disk, a file
// size limit: SIGXFSZ is ignored from Begin on, so such a write fails), a
// failed sync or close, is reported by the set, once per file, on a line of
// its own that names the file and gives the error text. Either makes the
// status 1. A temporary that is gone, or is another file, when the set is to
// be put in place fails the run as well: nothing is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dosfile.h"

struct OutFile {
    std::string name;       // the plain file name, as the reports show it
    FileHandle handle = 0;  // 0 when the create failed (writes then fail quietly)
    bool failed = false;    // a failure of this file was reported
    std::string target{};   // host path of the file it renews (a link followed)
    std::string temp{};     // host path written; empty when written in place
    int hold = -1;          // keeps the temporary's lock until the set ends
    int createErr = 0;      // the host's error (errno) of a failed create
};

// Reset what the support layer keeps from one run to the next (status,
// handles, error codes, keys, directory lookups): a builder calls it first,
// since a program may run more than once in one process (the tests).
void ResetRunServices();

class OutputSet {
public:
    // How the set's lines reach the user: the builders print console lines
    // (the default); a tool passes its own (standard error, with its prefix).
    using Say = void (*)(const std::string& line);

    // `names`: the plain file names of the set, as Create will be asked for
    // them. `label`: how the closing lines name the set; empty gives the list
    // of the names ("KJV.TOP and KJV.TDX"). A set of many files names itself
    // ("the 66 book files"). `stopPrefix`: with `say`, the line of a stop
    // signal goes to standard error behind this prefix ("kjvread: ").
    explicit OutputSet(std::vector<std::string> names, Say say = nullptr, std::string label = {},
                       std::string stopPrefix = {});
    // The lines name the host's error ("No space left on device") and a
    // file by its host path, where the builders name a DOS error ("Write
    // fault") and the plain name: the host tools call this before Begin.
    void UseHostTexts();

    // A set destroyed before End ends as an abandoned run.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Lock the folder (a host path; empty: the current folder, which the run
    // then holds) and tidy it as above. False when the run must not go on:
    // another run works in the folder, the folder cannot be locked, or a
    // pending set cannot be finished; the line is said and End gives 1.
    bool Begin(const std::string& folder = {});

    // Create the file `name` (its temporary). The file, always; `error` is 0
    // or the DOS code of a failed create (the run is then marked failed, the
    // file's handle is 0 and the caller says its own line).
    OutFile& Create(const std::string& name, DosErrorCode& error);
    // The same, a failed create said as the builders say it: "Error
    // creating file: " and the error text.
    OutFile& CreateOrReport(const std::string& name, DosErrorCode& error);

    // After DosWriteString or DosClose on the file: report a failure.
    void CheckWrite(OutFile& file, DosErrorCode error);
    // After DosWriteBlock on the file: report a block that was cut short.
    void CheckBlock(OutFile& file, int16_t wanted, int16_t written);
    // Write `size` bytes to the file (for tools that write whole texts); a
    // failure is reported. False when the bytes were not all written (or
    // the file's create failed).
    bool Write(OutFile& file, const void* bytes, size_t size);
    // Write out, sync and close the file; a failure is reported.
    void Close(OutFile& file);

    // Mark the run as failed (for failures the caller reports itself); the
    // outputs are still replaced when the run ends in order.
    void NoteFailure();
    // The run ends without its outputs: bad or missing input, a failed read.
    void Abandon();
    // Say `line`, abandon the run and end it: End's status.
    int Stop(const std::string& line);

    // At the end of a run that ended in order: put every output in place,
    // when all of them were created, written, synced and closed in full and
    // the run was not abandoned. True when the set was replaced.
    bool Replace();

    // The end of every run: close what is still open, remove what was not
    // put in place, release the folder. A run whose outputs were not
    // replaced ends with a line that names the file that failed and says
    // which files are unchanged. The status: 0 when nothing failed, else 1.
    int End();

    // The host path of the set's folder (after Begin).
    const std::string& Folder() const;
    // How the closing lines name the set.
    const std::string& Label() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
