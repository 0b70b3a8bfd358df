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
// The set works on the host's descriptors and errno values. How it speaks
// is one object, its voice, chosen when the set is made: a host tool's
// lines go to standard error behind the program's name and give the host's
// texts and paths ("Error writing file /data/GEN.TXT: No space left on
// device"), a builder's go to the console with the DOS texts and the plain
// names ("Error writing file KJV.DAT: Write fault"; the builders' set,
// dosoutput.h, puts the files under DOS handles).
//
// A create that fails is reported by CreateOrReport, or by the caller of
// Create. A write that fails or stores fewer bytes than asked (a full disk,
// a file size limit: SIGXFSZ is ignored from Begin on, so such a write
// fails), a failed sync or close, is reported by the set, once per file, on
// a line of its own that names the file and gives the error text. Either
// makes the status 1. A temporary that is gone, or is another file, when the
// set is to be put in place fails the run as well: nothing is replaced.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// What a failed call was doing: a voice may tell a failed open, and a
// failed write, sync, close or rename, from other calls by its text.
enum class IoCall { Open, Write, Other };

// How a set speaks.
struct Voice {
    // Say one line (a failure, the closing line).
    void (*say)(const std::string& line) = nullptr;
    // The text of the host's error `err` of a call of kind `call` on the host
    // path `path`.
    std::string (*text)(int err, IoCall call, const std::string& path) = nullptr;
    // Files named by their host paths; else by their plain names, and a
    // failed create without a name ("Error creating file: ...").
    bool hostPaths = false;
    // The line of a stop signal, `stopHead` "Stopped by SIGTERM; ... are
    // unchanged." `lineEnd`, written by `writeOnStop` from the handler (it
    // must be safe there).
    void (*writeOnStop)(const char* bytes, size_t n) = nullptr;
    std::string stopHead;
    std::string lineEnd;
    // How the closing lines name the set; empty gives the list of its names
    // ("KJV.TOP and KJV.TDX"). A set of many files names itself ("the 66
    // book files").
    std::string label;
};

// The voice of a host tool: its lines through fail.h (standard error, behind
// the program's name, also the line of a stop), the host's texts, host paths.
Voice HostVoice(std::string label = {});

struct OutFile {
    std::string name;       // the plain file name, as Create was asked for it
    int fd = -1;            // the descriptor written; -1 when the create failed, and after Close
    int error = 0;          // the host's error (errno) of a failed create; 0 when it succeeded
    bool failed = false;    // a failure of this file was reported
    bool regular = false;   // a temporary (else a device or a pipe written in place)
    std::string target{};   // host path of the file it renews (links followed)
    std::string temp{};     // host path written; empty when written in place
    int hold = -1;          // keeps the temporary's lock until the set ends
};

class OutputSet {
public:
    // `names`: the plain file names of the set, as Create will be asked for
    // them; `voice`: how the set speaks.
    OutputSet(std::vector<std::string> names, Voice voice);

    // A set destroyed before End ends as an abandoned run.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Lock the folder (a host path; empty: the current folder, which the run
    // then holds) and tidy it as above. False when the run must not go on:
    // another run works in the folder, the folder cannot be locked, or a
    // pending set cannot be finished; the line is said and End gives 1.
    bool Begin(const std::string& folder = {});

    // Create the file `name` (its temporary): the file, always. Its `fd` is
    // open for writing, or -1 with the host's error in `error` (the run is
    // then marked failed, and the caller says its own line). The name is
    // looked up once: the entry of that name without regard to case, links
    // followed.
    OutFile& Create(const std::string& name);
    // The same, a failed create said in the set's voice: "Error creating
    // file PATH: REASON" (host paths), or "Error creating file: REASON".
    OutFile& CreateOrReport(const std::string& name);
    // A file just created that its caller cannot take after all (`err`): its
    // descriptor closed, its temporary removed, the file counted as not
    // created. The caller says its own line.
    void CreateFailed(OutFile& file, int err);

    // Write `size` bytes to the file; a failure is reported. False when the
    // bytes were not all written (or the file's create failed).
    bool Write(OutFile& file, const void* bytes, size_t size);
    // A write of the file failed in the caller's own layer: report it, with
    // `reason` as its text, once per file.
    void WriteFailed(OutFile& file, const std::string& reason);
    // Sync and close the file; a failure is reported.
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
    // How the set speaks.
    const Voice& Speaks() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
