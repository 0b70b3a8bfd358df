#include "hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "syscalls.h"

namespace hostpath {

namespace {

// The current directory held for a run; empty when none is held.
std::string& HeldCwd() {
    static std::string held;
    return held;
}

std::string HostCwd() {
    if (!HeldCwd().empty()) return HeldCwd();
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
    struct stat st;
    return sys::calls.lstat(path.c_str(), &st) == 0;
}

// One part of a path below `base`: as written when it exists, else the entry
// that matches it without regard to case; as written when there is none.
std::string ResolvePart(const std::string& base, const std::string& part) {
    std::string prefix = base == "/" ? "/" : base + "/";
    if (part == "." || part == "..") return prefix + part;
    std::string entry = FindEntry(base, part);
    return prefix + (entry.empty() ? part : entry);
}

// Directories already looked up in this run. A build asks for the same few
// folders again and again, and matching a part without regard to case reads
// its whole directory.
std::map<std::string, std::string>& DirCache() {
    static std::map<std::string, std::string> cache;
    return cache;
}

// Resolve the parts of `rel` one by one below `base` (an absolute host path).
// All parts but the last are directories, and so is the last when `isDir`;
// directory lookups are kept.
std::string Resolve(std::string base, const std::string& rel, bool isDir = false) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t next = rel.find('/', pos);
        if (next == std::string::npos) next = rel.size();
        if (next > pos) parts.push_back(rel.substr(pos, next - pos));
        pos = next + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 == parts.size() && !isDir) return ResolvePart(base, parts[i]);
        std::string key = base + '\0' + parts[i];
        auto it = DirCache().find(key);
        if (it != DirCache().end()) {
            base = it->second;
            continue;
        }
        std::string resolved = ResolvePart(base, parts[i]);
        // Only a directory that exists is kept: one that is still to be made
        // must be looked up again.
        struct stat st;
        if (sys::calls.stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) DirCache()[key] = resolved;
        base = resolved;
    }
    return base;
}

// The DOS name up to its zero byte, drive dropped, backslashes turned into "/".
std::string Slashed(const std::string& dosName) {
    std::string name = dosName.substr(0, dosName.find('\0'));
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        name.erase(0, 2);
    }
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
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

void ResetLookups() {
    DirCache().clear();
    HeldCwd().clear();
}

void HoldCurrentDir(const std::string& dir) { HeldCwd() = dir; }

std::string CurrentDir() { return HostCwd(); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string FindEntry(const std::string& dir, const std::string& name) {
    std::string prefix = dir == "/" ? "/" : dir + "/";
    if (Exists(prefix + name)) return name;
    DIR* d = sys::calls.opendir(dir.empty() ? "/" : dir.c_str());
    if (d == nullptr) return std::string();
    std::string best;
    while (struct dirent* e = readdir(d)) {
        std::string entry(e->d_name);
        if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
    return best;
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

std::string CurrentDirAsDos() {
    std::string cwd = HostCwd();
    if (cwd.empty()) return std::string();
    std::string dos = "C:\\";
    for (size_t i = (cwd[0] == '/' ? 1 : 0); i < cwd.size(); ++i) {
        dos += (cwd[i] == '/') ? '\\' : cwd[i];
    }
    return dos;
}

std::string ToHost(const std::string& dosName) {
    std::string name = Slashed(dosName);
    if (name.empty()) return name;
    if (name[0] == '/') return Resolve("/", name);
    std::string cwd = HostCwd();
    if (cwd.empty()) return name;
    return Resolve(cwd, name);
}

std::string AsWritten(const std::string& dosName) {
    std::string dir, part;
    SplitToHost(dosName, dir, part);
    if (part.empty() || dir.empty()) return ToHost(dosName);
    return dir == "/" ? "/" + part : dir + "/" + part;
}

void SplitToHost(const std::string& dosName, std::string& hostDir, std::string& namePart) {
    std::string name = Slashed(dosName);
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        namePart = name;
        hostDir = HostCwd();
        return;
    }
    namePart = name.substr(slash + 1);
    std::string dir = name.substr(0, slash);
    if (name[0] == '/') {
        hostDir = Resolve("/", dir, true);
    } else {
        std::string cwd = HostCwd();
        hostDir = cwd.empty() ? dir : Resolve(cwd, dir, true);
    }
}

}  // namespace hostpath
