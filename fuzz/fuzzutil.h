// Helpers of the fuzz targets that run a program in-process: a scratch
// folder for the process, the console caught in a file, whole files written
// and read back, and the check that turns a broken promise into a finding.
//
// The scratch folder lies in a memory file system where there is one
// (/dev/shm) and is removed when the process exits; syncs are no-ops there
// (the seam's fsync swapped): what a sync promises cannot be fuzzed in-process,
// and on a disk it would take most of each input's time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "dosoutput.h"
#include "syscalls.h"

namespace fuzz {

// A finding: the promise that failed, on standard error, then abort().
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The arguments with every relative path made absolute (the corpus folders
// and the paths of -artifact_prefix=, -exact_artifact_path= and the like):
// a finding is written while the current directory is the scratch folder.
inline void AbsoluteArguments(int* argc, char*** argv) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    kept.clear();
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        size_t at = 0;
        if (i > 0 && arg[0] == '-') {
            size_t eq = arg.find('=');
            bool path = eq != std::string::npos &&
                        (arg.find("artifact") != std::string::npos || arg.rfind("-dict=", 0) == 0);
            at = path ? eq + 1 : arg.size();
        }
        if (i > 0 && at < arg.size() && arg[at] != '/') arg.insert(at, std::string(cwd) + "/");
        kept.push_back(arg);
    }
    args.clear();
    for (std::string& arg : kept) args.push_back(arg.data());
    args.push_back(nullptr);
    *argv = args.data();
}

// The folder the process started in and the scratch folder of the process.
struct Folders {
    int home = -1;
    int scratch = -1;
};

inline Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// The folder and everything in it (no links followed); errors are ignored.
inline void RemoveTree(int parent, const char* name) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* d = fdopendir(fd)) {
            std::vector<std::string> names;
            while (struct dirent* e = readdir(d)) {
                std::string entry = e->d_name;
                if (entry != "." && entry != "..") names.push_back(entry);
            }
            for (const std::string& entry : names) {
                if (unlinkat(dirfd(d), entry.c_str(), 0) != 0) RemoveTree(dirfd(d), entry.c_str());
            }
            closedir(d);
        } else {
            close(fd);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// The path of the scratch folder, for its removal at exit.
inline std::string& ScratchPath() {
    static std::string path;
    return path;
}

// The scratch folder as the current directory, for the time of one input:
// libFuzzer itself writes its corpus and findings by paths relative to the
// folder it started in, so every input must end with LeaveScratch().
// The first call makes the folder (once per process) and sends standard
// output, the programs' console, into a file of its own, so that libFuzzer's
// reports on standard error stay readable and each run's console can be read.
inline void EnterScratch() {
    Folders& f = TheFolders();
    if (f.scratch < 0) {
        sys::calls.fsync = [](int) { return 0; };
        const char* tmp = std::getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : tmp != nullptr && *tmp ? tmp : "/tmp";
        std::string dir = base + "/kjvfuzz.XXXXXX";
        Check(mkdtemp(dir.data()) != nullptr, "mkdtemp");
        ScratchPath() = dir;
        std::atexit([] { RemoveTree(AT_FDCWD, ScratchPath().c_str()); });
        f.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        f.scratch = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(f.home >= 0 && f.scratch >= 0, "open the folders");
        // The console file beside, in the same file system, with no name.
        int console = openat(f.scratch, "console", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        Check(console >= 0 && unlinkat(f.scratch, "console", 0) == 0, "a file for the console");
        Check(dup2(console, STDOUT_FILENO) == STDOUT_FILENO, "dup2 onto standard output");
        close(console);
    }
    Check(fchdir(f.scratch) == 0, "change to the scratch folder");
}

inline void LeaveScratch() { Check(fchdir(TheFolders().home) == 0, "change back"); }

// EnterScratch() for the life of the object.
struct InScratch {
    InScratch() { EnterScratch(); }
    ~InScratch() { LeaveScratch(); }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;
};

inline void WriteFile(const std::string& name, std::string_view bytes) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "create a scratch file");
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        Check(n > 0, "write a scratch file");
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// The whole file; `present` false (and no bytes) when it does not exist.
inline std::string ReadFile(const std::string& name, bool* present = nullptr) {
    std::string bytes;
    int fd = open(name.c_str(), O_RDONLY);
    if (present != nullptr) *present = fd >= 0;
    if (fd < 0) return bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return bytes;
}

inline bool Exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

// Before a run: an empty console.
inline void BeginConsole() {
    console::Flush();
    Check(ftruncate(STDOUT_FILENO, 0) == 0, "empty the console file");
    Check(lseek(STDOUT_FILENO, 0, SEEK_SET) == 0, "rewind the console file");
}

// After a run: its console lines, without their CR LF; only the last `keep`
// of them when that is given (counted from the end, so that the line at
// size() - k is the same line either way), since a run may print thousands.
inline std::vector<std::string> EndConsole(size_t keep = SIZE_MAX) {
    console::Flush();
    std::string text;
    char chunk[65536];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(STDOUT_FILENO, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
        at += n;
    }
    std::vector<std::pair<size_t, size_t>> spans;  // each line's start and end
    for (size_t pos = 0; pos < text.size();) {
        size_t end = std::min(text.find("\r\n", pos), text.size());
        spans.emplace_back(pos, end);
        pos = end + 2;
    }
    std::vector<std::string> lines;
    for (size_t k = spans.size() - std::min(keep, spans.size()); k < spans.size(); ++k)
        lines.push_back(text.substr(spans[k].first, spans[k].second - spans[k].first));
    return lines;
}

// After a program's run: what its services hold (handles, searches, the
// folders looked up) given back now, not at the start of the next run, so
// that an input frees what it made: libFuzzer runs every input that made
// more than it freed once more, looking for a leak.
inline void ReleaseRunServices() { ResetRunServices(); }

// Whether the current folder holds a temporary or a commit record of a run.
inline bool HasTemporaries() {
    DIR* d = opendir(".");
    if (d == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if ((name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) || name == "KJV.PENDING") found = true;
    }
    closedir(d);
    return found;
}

// The last line that is not empty ("" when there is none).
inline std::string LastLine(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->empty()) return *it;
    }
    return std::string();
}

inline bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace fuzz
