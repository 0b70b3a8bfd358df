#include "hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "syscalls.h"

namespace hostpath {

namespace {

constexpr int kMaxLinks = 40;

// The current directory held for a run; empty when none is held.
std::string& HeldCwd() {
    static std::string held;
    return held;
}

// The entry of `dir` that equals `name` without regard to case, first in
// byte order; "" when there is none.
std::string EntryIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = sys::calls.opendir(dir.empty() ? "/" : dir.c_str());
    if (d == nullptr) return std::string();
    std::string best;
    while (struct dirent* e = sys::calls.readdir(d)) {
        std::string entry(e->d_name);
        if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    sys::calls.closedir(d);
    return best;
}

// The path a symbolic link at `path` (of length `size`, as lstat gives it)
// points to, relative to the link's folder; "" when it cannot be read.
std::string LinkTarget(const std::string& path, off_t size) {
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 255) + 2);
    ssize_t n = sys::calls.readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
    std::string link(buffer.data(), static_cast<size_t>(n));
    return link[0] == '/' ? link : Join(FolderOf(path), link);
}

// Follow the links from `path`, whose lstat gave `status` (0 or the errno
// in `err`), to the end of the chain.
void FollowFrom(std::string& path, struct stat& status, int& err) {
    for (int hop = 0; hop < kMaxLinks && err == 0 && S_ISLNK(status.st_mode); ++hop) {
        std::string next = LinkTarget(path, status.st_size);
        if (next.empty()) return;
        path = next;
        err = sys::calls.lstat(path.c_str(), &status) == 0 ? 0 : errno;
    }
}

}  // namespace

int OpenAboveStdio(const std::string& hostPath, int flags, mode_t mode) {
    int fd = sys::calls.open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > 2) return fd;
    int moved = sys::calls.dupAbove(fd, 3);
    int saved = errno;
    sys::calls.close(fd);
    errno = saved;
    return moved;
}

void HoldCurrentDir(const std::string& dir) { HeldCwd() = dir; }

std::string CurrentDir() {
    if (!HeldCwd().empty()) return HeldCwd();
    std::vector<char> buf(4096);
    for (;;) {
        if (sys::calls.getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

std::string FindEntry(const std::string& dir, const std::string& name) {
    struct stat st;
    if (sys::calls.lstat(Join(dir, name).c_str(), &st) == 0) return name;
    return EntryIgnoringCase(dir, name);
}

int Resolve(const std::string& folder, const std::string& name, std::string& path, struct stat& status) {
    path = Join(folder, name);
    int err = sys::calls.lstat(path.c_str(), &status) == 0 ? 0 : errno;
    if (err == ENOENT) {
        std::string entry = EntryIgnoringCase(folder, name);
        if (!entry.empty()) {
            path = Join(folder, entry);
            err = sys::calls.lstat(path.c_str(), &status) == 0 ? 0 : errno;
        }
    }
    FollowFrom(path, status, err);
    return err;
}

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    struct stat st;
    int err = sys::calls.lstat(current.c_str(), &st) == 0 ? 0 : errno;
    FollowFrom(current, st, err);
    return current;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace hostpath
