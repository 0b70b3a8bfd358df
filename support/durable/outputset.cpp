#include "outputset.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <iterator>

#include "console.h"
#include "dosermsg.h"
#include "fail.h"
#include "hostpath.h"
#include "keyboard.h"
#include "replace.h"
#include "stopsig.h"
#include "syscalls.h"

namespace {

// The data files that any run may leave temporaries of.
const char* const kDataFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX",
                                  "KJV.TOP", "KJV.TDX", replace::kRecordName};

constexpr size_t kMaxOutputs = replace::kMaxPairs;

// What a stop signal must see of the live set: the temporaries to remove,
// the tail of the line it prints and where that line goes. Written before
// they count, read by the handler only.
std::atomic<const char*> liveTemps[kMaxOutputs] = {};
char stopLinePrefix[128];
std::atomic<size_t> stopLinePrefixLength{0};
char stopTail[512];
std::atomic<size_t> stopTailLength{0};
std::atomic<int> stopFd{-1};  // -1: the console

void RemoveTempsOnStop(int) {
    for (auto& live : liveTemps) {
        if (const char* path = live.exchange(nullptr)) unlink(path);
    }
}

// Append `n` bytes to the line at `end`, within `limit`.
char* Put(char* end, const char* limit, const char* text, size_t n) {
    size_t room = static_cast<size_t>(limit - end);
    if (n > room) n = room;
    std::memcpy(end, text, n);
    return end + n;
}

// The line of a stop: on the console after a line end, or on standard error
// behind the tool's prefix (one write: a short line is written whole).
void MessageOnStop(int sig) {
    size_t tail = stopTailLength.exchange(0);
    if (tail == 0) return;
    const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    char line[sizeof stopLinePrefix + sizeof stopTail + 32];
    const char* limit = line + sizeof line;
    int fd = stopFd.load();
    char* end = fd < 0 ? Put(line, limit, "\r\n", 2) : Put(line, limit, stopLinePrefix, stopLinePrefixLength.load());
    end = Put(end, limit, "Stopped by ", 11);
    end = Put(end, limit, name, std::strlen(name));
    end = Put(end, limit, stopTail, tail);
    size_t n = static_cast<size_t>(end - line);
    if (fd < 0) {
        console::WriteOnStop(line, n);
    } else {
        [[maybe_unused]] ssize_t written = write(fd, line, n);  // nothing more can be done in a stop
    }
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

// Copy `text` into a buffer the handler reads; its length goes last.
template <size_t N>
void ForTheHandler(const std::string& text, char (&buffer)[N], std::atomic<size_t>& length) {
    size_t n = std::min(text.size(), N);
    std::memcpy(buffer, text.data(), n);
    length.store(n);
}

std::string DosText(int err) {
    DosErrorCode code = DosCodeFromErrno(err);
    return DosErrorText(code);
}

// The text of a failed write, sync or rename of the commit: an I/O error
// there is a write fault.
std::string DosWriteText(int err) {
    DosErrorCode code = DosCodeFromErrno(err, DosTransfer::Write);
    return DosErrorText(code);
}

void PrintConsoleLine(const std::string& line) { console::PrintLine(line); }

}  // namespace

void ResetRunServices() {
    DosResetServices();
    keyboard::ResetInput();
    hostpath::ResetLookups();
}

struct OutputSet::State {
    std::vector<std::string> names;  // the outputs of the set
    Say say;
    std::string label;
    std::string stopPrefix;
    bool toStderr = false;  // the line of a stop goes to standard error
    bool hostTexts = false;  // the host's error texts and paths (UseHostTexts)
    std::deque<OutFile> files;  // the outputs created (or tried)
    std::string folder;         // host path of the set's folder
    bool heldCurrentDir = false;
    int lock = -1;           // the folder, locked
    bool begun = false;
    bool ended = false;
    int status = 0;
    bool failed = false;     // status 1
    bool abandoned = false;  // the outputs are not to be replaced
    bool unsound = false;    // an output failed
    bool refused = false;    // the run did not start
    bool replaced = false;
    bool pending = false;    // committed, but not all renamed
    std::string firstFile;   // the first output that failed, and how
    std::string firstHow;

    std::string Text(int err) const { return hostTexts ? fail::HostText(err) : DosText(err); }
    std::string WriteText(int err) const { return hostTexts ? fail::HostText(err) : DosWriteText(err); }
    // The text of a failed service call on a file, the DOS code `code`.
    std::string ServiceText(DosErrorCode code) const {
        return hostTexts ? fail::HostText(DosHostError()) : DosErrorText(code);
    }
    // A file as the lines name it.
    const std::string& Named(const OutFile& file) const {
        return hostTexts && !file.target.empty() ? file.target : file.name;
    }

    std::string Unchanged() const {
        return label + (names.size() == 1 ? " is" : " are") + " unchanged.";
    }

    // An output failed: the set will not be replaced.
    void Spoiled(const OutFile& file, const char* how) {
        failed = true;
        unsound = true;
        if (firstFile.empty()) {
            firstFile = file.name;
            firstHow = how;
        }
    }

    void Report(OutFile& file, DosErrorCode code) {
        Spoiled(file, "written");
        if (file.failed) return;
        file.failed = true;
        say("Error writing file " + Named(file) + ": " + ServiceText(code));
    }

    bool Refuse(const std::string& line) {
        say(line);
        refused = true;
        failed = true;
        return false;
    }

    // Lock the folder: one run at a time, of any of the programs and tools.
    // The kernel frees the lock however the process ends.
    bool LockFolder() {
        int fd = hostpath::OpenAboveStdio(folder, O_RDONLY | O_DIRECTORY);
        if (fd < 0) return Refuse("Cannot lock the folder " + folder + ": " + Text(errno) + "; nothing was changed.");
        int r;
        do {
            r = sys::calls.flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            int err = errno;
            sys::calls.close(fd);
            if (err == EWOULDBLOCK) return Refuse("Another run is working in " + folder + "; nothing was changed.");
            return Refuse("Cannot lock the folder " + folder + ": " + Text(err) + "; nothing was changed.");
        }
        lock = fd;
        return true;
    }

    // A set that an earlier run committed but did not put in place in full.
    bool FinishPending() {
        std::vector<replace::Pair> pairs;
        replace::Failure failure;
        int found = replace::ReadRecord(folder, pairs, failure);
        if (found == 0) return true;
        if (found < 0) {
            std::string what = std::string(replace::kRecordName) + " in " + folder;
            if (failure.err != 0) return Refuse(what + " cannot be read: " + Text(failure.err) + "; nothing was changed.");
            return Refuse(what + " is damaged; nothing was changed. Remove it to go on.");
        }
        int renamed = 0;
        if (!replace::FinishRecord(folder, pairs, renamed, failure)) {
            return Refuse("Error finishing the replacement of " + replace::TargetNames(pairs) +
                          " left pending by an earlier run: " + failure.path + ": " + Text(failure.err));
        }
        if (renamed > 0) say("Finished replacing " + replace::TargetNames(pairs) + ", left pending by an earlier run.");
        return true;
    }

    // A failed call of the commit: the line that names what failed.
    void SayFailure(const replace::Failure& failure, const std::string& file) {
        if (failure.folderSync) {
            say("Error syncing folder " + failure.path + ": " + WriteText(failure.err));
        } else {
            say("Error " + file + (hostTexts ? failure.path : hostpath::BaseOf(failure.path)) + ": " +
                WriteText(failure.err));
        }
    }

    // Every temporary is still the file written: one that another run
    // removed (or put another file in the place of) fails the commit.
    bool TemporariesInPlace(const std::vector<OutFile*>& owners) {
        for (OutFile* file : owners) {
            struct stat st;
            if (file->hold >= 0 ? replace::SameFile(file->hold, file->temp)
                                : sys::calls.lstat(file->temp.c_str(), &st) == 0) {
                continue;
            }
            say("Error replacing file " + Named(*file) + ": " + Text(ENOENT));
            Spoiled(*file, "replaced");
            return false;
        }
        return true;
    }

    void CloseFile(OutFile& file) {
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

    void ReleaseHolds() {
        for (OutFile& file : files) {
            if (file.hold >= 0) sys::calls.close(file.hold);
            file.hold = -1;
        }
    }
};

OutputSet::OutputSet(std::vector<std::string> names, Say say, std::string label, std::string stopPrefix)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.label = label.empty() ? replace::ListOfNames(names) : std::move(label);
    s.names = std::move(names);
    s.say = say != nullptr ? say : PrintConsoleLine;
    s.stopPrefix = say != nullptr ? std::move(stopPrefix) : std::string();
    s.toStderr = say != nullptr;
}

OutputSet::~OutputSet() {
    if (state_->begun && !state_->ended) {
        Abandon();
        End();
    }
}

bool OutputSet::Begin(const std::string& folder) {
    State& s = *state_;
    s.begun = true;
    for (auto& live : liveTemps) live.store(nullptr);
    stopsig::IgnoreFileSizeSignal();
    if (folder.empty()) {
        s.folder = hostpath::CurrentDir();
        if (s.folder.empty()) {
            s.folder = ".";
        } else {
            hostpath::HoldCurrentDir(s.folder);
            s.heldCurrentDir = true;
        }
    } else {
        s.folder = folder;
    }
    stopFd.store(s.toStderr ? 2 : -1);
    ForTheHandler(s.stopPrefix, stopLinePrefix, stopLinePrefixLength);
    ForTheHandler("; " + s.Unchanged() + (s.toStderr ? "\n" : "\r\n"), stopTail, stopTailLength);
    stopsig::OnStop(stopsig::kFiles, RemoveTempsOnStop);
    stopsig::OnStop(stopsig::kMessage, MessageOnStop);
    if (!s.LockFolder() || !s.FinishPending()) {
        stopTailLength.store(0);
        return false;
    }
    std::vector<std::string> bases(std::begin(kDataFiles), std::end(kDataFiles));
    for (const std::string& name : s.names) {
        if (std::find(bases.begin(), bases.end(), name) == bases.end()) bases.push_back(name);
    }
    replace::RemoveStaleTemps(s.folder, bases);
    return true;
}

void OutputSet::UseHostTexts() { state_->hostTexts = true; }

OutFile& OutputSet::Create(const std::string& name, DosErrorCode& error) {
    State& s = *state_;
    error = 0;
    OutFile& file = s.files.emplace_back(OutFile{name});
    if (s.files.size() > kMaxOutputs) {
        error = 4;  // too many open files
        file.createErr = EMFILE;
        s.Spoiled(file, "created");
        return file;
    }
    std::string entry = hostpath::FindEntry(s.folder, name);
    file.target = replace::FollowLinks(hostpath::Join(s.folder, entry.empty() ? name : entry));
    struct stat st;
    int fd = -1;
    if (sys::calls.stat(file.target.c_str(), &st) == 0) {
        if (DosErrorCode refused = DosRefusal(st)) {
            error = refused;
            file.createErr = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        } else if (!S_ISREG(st.st_mode)) {
            // A device or a pipe cannot be replaced: it is written in place.
            fd = hostpath::OpenAboveStdio(file.target, O_RDWR | O_CREAT | O_TRUNC);
            if (fd < 0) error = DosCodeForOpen(file.createErr = errno, file.target);
        } else {
            error = -1;
        }
    } else if (errno == ENOENT) {
        error = -1;
    } else {
        error = DosCodeForOpen(file.createErr = errno, file.target);
    }
    if (error == -1) {
        error = 0;
        // A link may lead to a file of another name, or in another folder:
        // what ended runs left beside it goes too.
        std::string folder = hostpath::FolderOf(file.target);
        std::string base = hostpath::BaseOf(file.target);
        if (folder != s.folder || !hostpath::SameIgnoringCase(base, file.name)) {
            replace::RemoveStaleTemps(folder, {base});
        }
        int err = 0;
        // A stop signal waits until the new temporary is known to the
        // handler, which then removes it.
        stopsig::Hold();
        fd = replace::CreateTemp(file.target, file.temp, err);
        if (fd >= 0) Live(file);
        stopsig::Release();
        if (fd < 0) {
            file.temp.clear();
            error = DosCodeForOpen(file.createErr = err, file.target);
        } else {
            // The temporary's lock lasts while this duplicate is open.
            file.hold = sys::calls.dupAbove(fd, 3);
        }
    }
    if (fd >= 0) {
        DosAdopt(fd, file.handle, error);
        if (error != 0) {
            sys::calls.close(fd);
            s.DropTemp(file);
        }
    }
    if (error != 0) {
        file.handle = 0;
        s.Spoiled(file, "created");
    }
    return file;
}

OutFile& OutputSet::CreateOrReport(const std::string& name, DosErrorCode& error) {
    OutFile& file = Create(name, error);
    if (error == 0) return file;
    State& s = *state_;
    if (s.hostTexts) {
        int err = file.createErr != 0 ? file.createErr : DosHostError();
        s.say("Error creating file " + (file.target.empty() ? hostpath::Join(s.folder, name) : file.target) + ": " +
              fail::HostText(err != 0 ? err : EIO));
    } else {
        s.say("Error creating file: " + DosErrorText(error));
    }
    return file;
}

void OutputSet::CheckWrite(OutFile& file, DosErrorCode error) {
    // Writes to a file whose create failed were reported with the create.
    if (error == 0 || file.handle == 0) return;
    state_->Report(file, error);
}

void OutputSet::CheckBlock(OutFile& file, int16_t wanted, int16_t written) {
    if (written >= wanted || file.handle == 0) return;
    // A block cut short without a failed call is a write fault all the same.
    DosErrorCode code = DosBlockError();
    state_->Report(file, code != 0 ? code : 29);
}

bool OutputSet::Write(OutFile& file, const void* bytes, size_t size) {
    if (file.handle == 0) return false;
    DosErrorCode error = 0;
    DosWriteString(file.handle, std::string_view(static_cast<const char*>(bytes), size), error);
    CheckWrite(file, error);
    return error == 0;
}

void OutputSet::Close(OutFile& file) {
    if (file.handle == 0) return;
    DosErrorCode error = 0;
    // Bytes that will not be kept need not reach the disk.
    if (!state_->unsound && !state_->abandoned) {
        DosSync(file.handle, error);
        CheckWrite(file, error);
    }
    DosClose(file.handle, error);
    CheckWrite(file, error);
    file.handle = 0;
}

void OutputSet::NoteFailure() { state_->failed = true; }

void OutputSet::Abandon() {
    state_->failed = true;
    state_->abandoned = true;
}

int OutputSet::Stop(const std::string& line) {
    state_->say(line);
    Abandon();
    return End();
}

bool OutputSet::Replace() {
    State& s = *state_;
    if (s.refused || !s.begun || s.ended || s.replaced) return false;
    for (OutFile& file : s.files) Close(file);
    if (s.abandoned || s.unsound) return false;

    std::vector<replace::Pair> pairs;
    std::vector<OutFile*> owners;
    for (OutFile& file : s.files) {
        if (file.temp.empty()) continue;
        pairs.push_back({file.temp, file.target});
        owners.push_back(&file);
    }
    // The renames of a set are not cut short by a stop signal: one that
    // comes now takes effect once the set is in place.
    stopsig::Hold();
    replace::Failure failure;
    bool committed = s.TemporariesInPlace(owners);
    if (committed && pairs.size() == 1) {
        committed = replace::ReplaceOne(pairs[0], failure);
        if (!committed) {
            s.say("Error replacing file " + s.Named(*owners[0]) + ": " + s.Text(failure.err));
            s.Spoiled(*owners[0], "replaced");
        } else if (failure.err != 0) {
            s.SayFailure(failure, "replacing file ");
            s.failed = true;
        }
    } else if (committed && pairs.size() > 1) {
        committed = replace::WriteRecord(s.folder, pairs, failure);
        if (!committed) {
            s.SayFailure(failure, "writing file ");
            s.failed = true;
            s.unsound = true;
        } else {
            if (failure.err != 0) {
                s.SayFailure(failure, "writing file ");
                s.failed = true;
            }
            for (OutFile* file : owners) Unlive(*file);
            int renamed = 0;
            failure = {};
            if (!replace::FinishRecord(s.folder, pairs, renamed, failure, true)) {
                s.SayFailure(failure, "replacing file ");
                s.failed = true;
                s.pending = true;
            }
        }
    }
    if (committed) {
        stopTailLength.store(0);
        for (OutFile* file : owners) {
            Unlive(*file);
            file->temp.clear();
        }
        s.replaced = true;
    }
    stopsig::Release();
    return committed;
}

int OutputSet::End() {
    State& s = *state_;
    if (s.ended) return s.status;
    s.ended = true;
    if (!s.replaced && !s.refused) {
        stopTailLength.store(0);
        for (OutFile& file : s.files) {
            s.CloseFile(file);
            s.DropTemp(file);
        }
        std::string line = s.Unchanged();
        if (!s.firstFile.empty()) line = s.firstFile + " could not be " + s.firstHow + "; " + line;
        s.say(line);
        s.failed = true;
    } else if (s.pending) {
        s.say("The replacement of " + s.label + " is pending; the next run in this folder finishes it.");
    }
    s.ReleaseHolds();
    if (s.lock >= 0) sys::calls.close(s.lock);
    s.lock = -1;
    if (s.heldCurrentDir) hostpath::ResetLookups();
    console::Flush();
    s.status = s.failed ? 1 : 0;
    return s.status;
}

const std::string& OutputSet::Folder() const { return state_->folder; }

const std::string& OutputSet::Label() const { return state_->label; }
