#include "outfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "console.h"
#include "dosermsg.h"
#include "hostpath.h"
#include "keyboard.h"
#include "replace.h"
#include "stopsig.h"
#include "syscalls.h"

namespace {

// The data files that any run may leave temporaries of.
const char* const kDataFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX",
                                  "KJV.TOP", "KJV.TDX", replace::kRecordName};

constexpr size_t kMaxOutputs = 8;

struct Run {
    std::vector<std::string> names;  // the outputs of the set
    std::vector<OutFile*> files;     // the outputs created (or tried)
    std::string folder;              // host path of the current folder
    int lock = -1;                   // the folder, locked
    bool failed = false;             // exit status 1
    bool abandoned = false;          // the outputs are not to be replaced
    bool unsound = false;            // an output failed
    bool refused = false;            // the run did not start
    bool replaced = false;
    bool pending = false;            // committed, but not all renamed
    std::string firstFile;           // the first output that failed, and how
    std::string firstHow;
};

Run run;

// What a stop signal must see: the temporaries to remove and the tail of
// the line it prints. Written before they count, read by the handler only.
std::atomic<const char*> liveTemps[kMaxOutputs] = {};
char stopTail[512];
std::atomic<size_t> stopTailLength{0};

void RemoveTempsOnStop(int) {
    for (auto& live : liveTemps) {
        if (const char* path = live.exchange(nullptr)) unlink(path);
    }
}

void MessageOnStop(int sig) {
    size_t n = stopTailLength.exchange(0);
    if (n == 0) return;
    const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    console::WriteOnStop("\r\nStopped by ", 13);
    console::WriteOnStop(name, std::strlen(name));
    console::WriteOnStop(stopTail, n);
}

void Live(const OutFile& file) {
    for (auto& live : liveTemps) {
        const char* expected = nullptr;
        if (live.compare_exchange_strong(expected, file.temp.c_str())) return;
    }
}

void Unlive(const OutFile& file) {
    for (auto& live : liveTemps) {
        const char* expected = file.temp.c_str();
        live.compare_exchange_strong(expected, nullptr);
    }
}

std::string Unchanged() {
    return replace::ListOfNames(run.names) + (run.names.size() == 1 ? " is" : " are") + " unchanged.";
}

std::string Text(int err) {
    DosErrorCode code = DosCodeFromErrno(err);
    return DosErrorText(code);
}

// An output failed: the set will not be replaced.
void Spoiled(const OutFile& file, const char* how) {
    run.failed = true;
    run.unsound = true;
    if (run.firstFile.empty()) {
        run.firstFile = file.name;
        run.firstHow = how;
    }
}

void Report(OutFile& file, DosErrorCode code) {
    Spoiled(file, "written");
    if (file.failed) return;
    file.failed = true;
    console::PrintLine("Error writing file " + file.name + ": " + DosErrorText(code));
}

bool Refuse(const std::string& line) {
    console::PrintLine(line);
    run.refused = true;
    run.failed = true;
    return false;
}

// Lock the folder: one run at a time, of any of the programs. The kernel
// frees the lock however the process ends.
bool LockFolder() {
    int fd = hostpath::OpenAboveStdio(run.folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return Refuse("Cannot lock the folder " + run.folder + ": " + Text(errno) + "; nothing was changed.");
    int r;
    do {
        r = sys::calls.flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        sys::calls.close(fd);
        if (err == EWOULDBLOCK) {
            return Refuse("Another run is working in " + run.folder + "; nothing was changed.");
        }
        return Refuse("Cannot lock the folder " + run.folder + ": " + Text(err) + "; nothing was changed.");
    }
    run.lock = fd;
    return true;
}

// A set that an earlier run committed but did not put in place in full.
bool FinishPending() {
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    int found = replace::ReadRecord(run.folder, pairs, failure);
    if (found == 0) return true;
    if (found < 0) {
        std::string what = std::string(replace::kRecordName) + " in " + run.folder;
        if (failure.err != 0) return Refuse(what + " cannot be read: " + Text(failure.err) + "; nothing was changed.");
        return Refuse(what + " is damaged; nothing was changed. Remove it to go on.");
    }
    int renamed = 0;
    if (!replace::FinishRecord(run.folder, pairs, renamed, failure)) {
        return Refuse("Error finishing the replacement of " + replace::TargetNames(pairs) + " left pending by an earlier run: " +
                      failure.path + ": " + Text(failure.err));
    }
    if (renamed > 0) {
        console::PrintLine("Finished replacing " + replace::TargetNames(pairs) + ", left pending by an earlier run.");
    }
    return true;
}

void CloseWithoutSync(OutFile& file) {
    if (file.handle == 0) return;
    DosErrorCode error = 0;
    DosClose(file.handle, error);
    file.handle = 0;
}

void DropTemp(OutFile& file) {
    if (file.temp.empty()) return;
    Unlive(file);
    sys::calls.unlink(file.temp.c_str());
    file.temp.clear();
}

}  // namespace

bool BeginRun(const std::vector<std::string>& outputs) {
    DosResetServices();
    keyboard::ResetInput();
    hostpath::ResetLookups();
    for (auto& live : liveTemps) live.store(nullptr);
    run = Run{};
    run.names = outputs;
    run.folder = hostpath::CurrentDir();
    if (run.folder.empty()) {
        run.folder = ".";
    } else {
        hostpath::HoldCurrentDir(run.folder);
    }
    std::string tail = "; " + Unchanged() + "\r\n";
    tail.resize(std::min(tail.size(), sizeof stopTail));
    std::memcpy(stopTail, tail.data(), tail.size());
    stopTailLength.store(tail.size());
    stopsig::OnStop(stopsig::kFiles, RemoveTempsOnStop);
    stopsig::OnStop(stopsig::kMessage, MessageOnStop);
    if (!LockFolder() || !FinishPending()) {
        stopTailLength.store(0);
        return false;
    }
    std::vector<std::string> bases(std::begin(kDataFiles), std::end(kDataFiles));
    replace::RemoveStaleTemps(run.folder, bases, true);
    return true;
}

bool CreateOut(OutFile& file, DosErrorCode& error) {
    file.handle = 0;
    file.temp.clear();
    run.files.push_back(&file);
    std::string host = hostpath::ToHost(file.name);
    if (host.empty()) {
        error = 3;
    } else {
        file.target = replace::FollowLinks(host);
        struct stat st;
        if (sys::calls.stat(file.target.c_str(), &st) == 0) {
            if (DosErrorCode refused = DosRefusal(st)) {
                error = refused;
            } else if (!S_ISREG(st.st_mode)) {
                // A device or a pipe cannot be replaced: it is written in place.
                DosCreate(file.name + '\0', file.handle, error);
            } else {
                error = -1;
            }
        } else if (errno == ENOENT) {
            error = -1;
        } else {
            error = DosCodeForOpen(errno, file.target);
        }
        if (error == -1) {
            // A link may lead to a file of another name, or in another folder:
            // what stopped runs left beside it goes too (elsewhere only what
            // no running process owns).
            std::string folder = hostpath::FolderOf(file.target);
            std::string base = hostpath::BaseOf(file.target);
            if (folder != run.folder || !hostpath::SameIgnoringCase(base, file.name)) {
                replace::RemoveStaleTemps(folder, {base}, folder == run.folder);
            }
            int err = 0;
            int fd = replace::CreateTemp(file.target, file.temp, err);
            if (fd < 0) {
                file.temp.clear();
                error = DosCodeForOpen(err, file.target);
            } else {
                Live(file);
                DosAdopt(fd, file.handle, error);
                if (error != 0) {
                    sys::calls.close(fd);
                    DropTemp(file);
                }
            }
        }
    }
    if (error != 0) {
        file.handle = 0;
        Spoiled(file, "created");
        return false;
    }
    return true;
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
    if (file.handle == 0) return;
    DosErrorCode error = 0;
    // Bytes that will not be kept need not reach the disk.
    if (!run.unsound && !run.abandoned) {
        DosSync(file.handle, error);
        CheckWrite(file, error);
    }
    DosClose(file.handle, error);
    CheckWrite(file, error);
    file.handle = 0;
}

void NoteFailure() { run.failed = true; }

void AbandonRun() {
    run.failed = true;
    run.abandoned = true;
}

bool ReplaceOutputs() {
    if (run.refused) return false;
    for (OutFile* file : run.files) CloseOut(*file);
    if (run.abandoned || run.unsound) return false;

    std::vector<replace::Pair> pairs;
    std::vector<OutFile*> owners;
    for (OutFile* file : run.files) {
        if (file->temp.empty()) continue;
        pairs.push_back({file->temp, file->target});
        owners.push_back(file);
    }
    // The renames of a set are not cut short by a stop signal: one that
    // comes now takes effect once the set is in place.
    stopsig::Hold();
    replace::Failure failure;
    bool committed = true;
    if (pairs.size() == 1) {
        committed = replace::ReplaceOne(pairs[0], failure);
        if (!committed) {
            console::PrintLine("Error replacing file " + owners[0]->name + ": " + Text(failure.err));
            Spoiled(*owners[0], "replaced");
        } else if (failure.err != 0) {
            console::PrintLine("Error syncing folder " + failure.path + ": " + Text(failure.err));
            run.failed = true;
        }
    } else if (pairs.size() > 1) {
        committed = replace::WriteRecord(run.folder, pairs, failure);
        if (!committed) {
            console::PrintLine("Error writing file " + hostpath::BaseOf(failure.path) + ": " + Text(failure.err));
            run.failed = true;
            run.unsound = true;
        } else {
            if (failure.err != 0) {
                console::PrintLine("Error syncing folder " + failure.path + ": " + Text(failure.err));
                run.failed = true;
            }
            for (OutFile* file : owners) Unlive(*file);
            int renamed = 0;
            failure = {};
            if (!replace::FinishRecord(run.folder, pairs, renamed, failure)) {
                console::PrintLine("Error replacing file " + hostpath::BaseOf(failure.path) + ": " + Text(failure.err));
                run.failed = true;
                run.pending = true;
            }
        }
    }
    if (committed) {
        stopTailLength.store(0);
        for (OutFile* file : owners) {
            Unlive(*file);
            file->temp.clear();
        }
        run.replaced = true;
    }
    stopsig::Release();
    return committed;
}

int EndRun() {
    if (!run.replaced && !run.refused) {
        stopTailLength.store(0);
        for (OutFile* file : run.files) {
            CloseWithoutSync(*file);
            DropTemp(*file);
        }
        std::string line = Unchanged();
        if (!run.firstFile.empty()) line = run.firstFile + " could not be " + run.firstHow + "; " + line;
        console::PrintLine(line);
        run.failed = true;
    } else if (run.pending) {
        console::PrintLine("The replacement of " + replace::ListOfNames(run.names) +
                           " is pending; the next run in this folder finishes it.");
    }
    if (run.lock >= 0) sys::calls.close(run.lock);
    run.lock = -1;
    run.files.clear();
    hostpath::ResetLookups();
    console::Flush();
    return run.failed ? 1 : 0;
}
