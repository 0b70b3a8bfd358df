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

#include "fail.h"
#include "hostpath.h"
#include "replace.h"
#include "stopsig.h"
#include "syscalls.h"

namespace {

// The data files that any run may leave temporaries of.
const char* const kDataFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX",
                                  "KJV.TOP", "KJV.TDX", replace::kRecordName};

constexpr size_t kMaxOutputs = replace::kMaxPairs;

// What a stop signal must see of the live set: the temporaries to remove,
// the line it says and how it writes it. Written before they count, read by
// the handler only.
std::atomic<const char*> liveTemps[kMaxOutputs] = {};
char stopHead[128];
std::atomic<size_t> stopHeadLength{0};
char stopTail[512];
std::atomic<size_t> stopTailLength{0};
std::atomic<void (*)(const char*, size_t)> stopWriter{nullptr};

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

// The line of a stop, in one write (a short line is written whole).
void MessageOnStop(int sig) {
    size_t tail = stopTailLength.exchange(0);
    auto writer = stopWriter.load();
    if (tail == 0 || writer == nullptr) return;
    const char* name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    char line[sizeof stopHead + sizeof stopTail + 32];
    const char* limit = line + sizeof line;
    char* end = Put(line, limit, stopHead, stopHeadLength.load());
    end = Put(end, limit, "Stopped by ", 11);
    end = Put(end, limit, name, std::strlen(name));
    end = Put(end, limit, stopTail, tail);
    writer(line, static_cast<size_t>(end - line));
}

// A host tool's line of a stop: standard error, at once.
void WriteToStderr(const char* bytes, size_t n) {
    [[maybe_unused]] ssize_t written = write(2, bytes, n);  // nothing more can be done in a stop
}

void SayThroughFail(const std::string& line) { fail::Say(line); }

std::string HostTextOf(int err, IoCall, const std::string&) { return fail::HostText(err); }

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

}  // namespace

Voice HostVoice(std::string label) {
    Voice voice;
    voice.say = SayThroughFail;
    voice.text = HostTextOf;
    voice.hostPaths = true;
    voice.writeOnStop = WriteToStderr;
    voice.stopHead = std::string(fail::ProgramName()) + ": ";
    voice.lineEnd = "\n";
    voice.label = std::move(label);
    return voice;
}

struct OutputSet::State {
    std::vector<std::string> names;  // the outputs of the set
    Voice voice;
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

    void Say(const std::string& line) const { voice.say(line); }
    std::string Text(int err, IoCall call = IoCall::Other, const std::string& path = {}) const {
        return voice.text(err, call, path);
    }
    // A file as the lines name it.
    const std::string& Named(const OutFile& file) const {
        return voice.hostPaths && !file.target.empty() ? file.target : file.name;
    }

    std::string Unchanged() const {
        return voice.label + (names.size() == 1 ? " is" : " are") + " unchanged.";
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

    void Report(OutFile& file, const std::string& reason) {
        Spoiled(file, "written");
        if (file.failed) return;
        file.failed = true;
        Say("Error writing file " + Named(file) + ": " + reason);
    }

    // The create of `file` failed with `err`.
    OutFile& NotCreated(OutFile& file, int err) {
        file.fd = -1;
        file.error = err;
        Spoiled(file, "created");
        return file;
    }

    bool Refuse(const std::string& line) {
        Say(line);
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
        if (renamed > 0) Say("Finished replacing " + replace::TargetNames(pairs) + ", left pending by an earlier run.");
        return true;
    }

    // A failed call of the commit: the line that names what failed.
    void SayFailure(const replace::Failure& failure, const std::string& file) {
        if (failure.folderSync) {
            Say("Error syncing folder " + failure.path + ": " + Text(failure.err, IoCall::Write, failure.path));
        } else {
            Say("Error " + file + (voice.hostPaths ? failure.path : hostpath::BaseOf(failure.path)) + ": " +
                Text(failure.err, IoCall::Write, failure.path));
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
            Say("Error replacing file " + Named(*file) + ": " + Text(ENOENT));
            Spoiled(*file, "replaced");
            return false;
        }
        return true;
    }

    void CloseFile(OutFile& file) {
        if (file.fd < 0) return;
        sys::calls.close(file.fd);
        file.fd = -1;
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

OutputSet::OutputSet(std::vector<std::string> names, Voice voice) : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (voice.label.empty()) voice.label = replace::ListOfNames(names);
    s.names = std::move(names);
    s.voice = std::move(voice);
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
    stopWriter.store(s.voice.writeOnStop);
    ForTheHandler(s.voice.stopHead, stopHead, stopHeadLength);
    ForTheHandler("; " + s.Unchanged() + s.voice.lineEnd, stopTail, stopTailLength);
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

OutFile& OutputSet::Create(const std::string& name) {
    State& s = *state_;
    OutFile& file = s.files.emplace_back(OutFile{name});
    if (s.files.size() > kMaxOutputs) return s.NotCreated(file, EMFILE);
    struct stat st;
    int err = hostpath::Resolve(s.folder, name, file.target, st);
    if (err != 0 && err != ENOENT) return s.NotCreated(file, err);
    bool exists = err == 0;
    // What a DOS create would refuse is refused, also for a privileged
    // user: a folder, and a file without any write bit (read-only here).
    if (exists && S_ISDIR(st.st_mode)) return s.NotCreated(file, EISDIR);
    if (exists && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return s.NotCreated(file, EACCES);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe cannot be replaced: it is written in place.
        file.fd = hostpath::OpenAboveStdio(file.target, O_RDWR | O_CREAT | O_TRUNC);
        if (file.fd < 0) return s.NotCreated(file, errno);
        return file;
    }
    // A link may lead to a file of another name, or in another folder:
    // what ended runs left beside it goes too.
    std::string folder = hostpath::FolderOf(file.target);
    std::string base = hostpath::BaseOf(file.target);
    if (folder != s.folder || !hostpath::SameIgnoringCase(base, file.name)) {
        replace::RemoveStaleTemps(folder, {base});
    }
    // A stop signal waits until the new temporary is known to the handler,
    // which then removes it.
    stopsig::Hold();
    int fd = replace::CreateTemp(file.target, exists ? &st : nullptr, file.temp, err);
    if (fd >= 0) Live(file);
    stopsig::Release();
    if (fd < 0) {
        file.temp.clear();
        return s.NotCreated(file, err);
    }
    // The temporary's lock lasts while this duplicate is open.
    file.hold = sys::calls.dupAbove(fd, 3);
    file.fd = fd;
    file.regular = true;
    return file;
}

OutFile& OutputSet::CreateOrReport(const std::string& name) {
    OutFile& file = Create(name);
    if (file.fd >= 0) return file;
    State& s = *state_;
    std::string path = file.target.empty() ? hostpath::Join(s.folder, name) : file.target;
    std::string text = s.Text(file.error, IoCall::Open, path);
    s.Say(s.voice.hostPaths ? "Error creating file " + path + ": " + text : "Error creating file: " + text);
    return file;
}

void OutputSet::CreateFailed(OutFile& file, int err) {
    State& s = *state_;
    s.CloseFile(file);
    s.DropTemp(file);
    s.NotCreated(file, err);
}

bool OutputSet::Write(OutFile& file, const void* bytes, size_t size) {
    if (file.fd < 0) return false;
    int err = 0;
    sys::WriteFully(file.fd, bytes, size, err);
    if (err != 0) WriteFailed(file, state_->Text(err, IoCall::Write, file.target));
    return err == 0;
}

void OutputSet::WriteFailed(OutFile& file, const std::string& reason) {
    // Writes to a file whose create failed were reported with the create.
    if (file.error != 0) return;
    state_->Report(file, reason);
}

void OutputSet::Close(OutFile& file) {
    if (file.fd < 0) return;
    State& s = *state_;
    // Bytes that will not be kept need not reach the disk; a device or a
    // pipe has nothing to sync.
    if (!s.unsound && !s.abandoned && file.regular) {
        if (int err = sys::SyncFully(file.fd); err != 0) WriteFailed(file, s.Text(err, IoCall::Write, file.target));
    }
    if (sys::calls.close(file.fd) != 0) WriteFailed(file, s.Text(errno, IoCall::Write, file.target));
    file.fd = -1;
}

void OutputSet::NoteFailure() { state_->failed = true; }

void OutputSet::Abandon() {
    state_->failed = true;
    state_->abandoned = true;
}

int OutputSet::Stop(const std::string& line) {
    state_->Say(line);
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
            s.Say("Error replacing file " + s.Named(*owners[0]) + ": " + s.Text(failure.err));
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
        s.Say(line);
        s.failed = true;
    } else if (s.pending) {
        s.Say("The replacement of " + s.voice.label + " is pending; the next run in this folder finishes it.");
    }
    s.ReleaseHolds();
    if (s.lock >= 0) sys::calls.close(s.lock);
    s.lock = -1;
    if (s.heldCurrentDir) hostpath::HoldCurrentDir({});
    s.status = s.failed ? 1 : 0;
    return s.status;
}

const std::string& OutputSet::Folder() const { return state_->folder; }

const std::string& OutputSet::Label() const { return state_->voice.label; }

const Voice& OutputSet::Speaks() const { return state_->voice; }
