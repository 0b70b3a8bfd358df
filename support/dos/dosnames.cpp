#include "dosnames.h"

#include <sys/stat.h>

#include <map>
#include <string_view>
#include <vector>

#include "syscalls.h"

namespace hostpath {

namespace {

// The parts of a slashed path, empty ones dropped.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) parts.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

// Folders already looked up below the current directory in this run. A
// build asks for the same few folders again and again, and matching a part
// without regard to case reads its whole directory.
std::map<std::string, std::string>& DirCache() {
    static std::map<std::string, std::string> cache;
    return cache;
}

// The folder `part` of host folder `base`, matched as FindEntry matches;
// as written when there is none.
std::string Folder(const std::string& base, const std::string& part) {
    std::string key = base + '\0' + part;
    auto it = DirCache().find(key);
    if (it != DirCache().end()) return it->second;
    std::string entry = FindEntry(base, part);
    std::string resolved = Join(base, entry.empty() ? part : entry);
    // Only a folder that exists is kept: one that is still to be made must
    // be looked up again.
    struct stat st;
    if (sys::calls.stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) DirCache()[key] = resolved;
    return resolved;
}

// True when the first parts of `parts` name the folder `here` (the parts of
// the current directory) without regard to case: such a name lies in the
// current directory.
bool InFolder(const std::vector<std::string>& parts, const std::vector<std::string>& here) {
    if (parts.size() < here.size()) return false;
    for (size_t i = 0; i < here.size(); ++i) {
        if (!SameIgnoringCase(parts[i], here[i])) return false;
    }
    return true;
}

// The host path of a slashed DOS name. A relative name, and an absolute one
// whose first parts name the current directory, lie in the current
// directory: it is taken as the host gives it, and the folders named below
// it are matched without regard to case. The folders of any other name are
// taken as written, and so is every folder after a "..". The last part, the
// file's own name, is matched without regard to case (or, when `lastIsDir`,
// as a folder: below the current directory only).
std::string ResolveDos(const std::string& name, bool lastIsDir) {
    std::string cwd = CurrentDir();
    // The usual name, the current directory written in full or a name in it
    // ("C:\DIR\GEN.TXT" in C:\DIR), resolved as below without taking the
    // paths apart: a build asks for its few files again and again.
    std::string_view in = name;
    if (in[0] == '/' && cwd.size() > 1 && in.size() >= cwd.size() && SameIgnoringCase(in.substr(0, cwd.size()), cwd)) {
        if (in.size() == cwd.size()) return cwd;
        std::string_view rest = in.substr(cwd.size() + 1);
        if (in[cwd.size()] == '/' && !rest.empty() && rest.find('/') == std::string_view::npos && rest != "." &&
            rest != "..") {
            std::string part(rest);
            if (lastIsDir) return Folder(cwd, part);
            std::string entry = FindEntry(cwd, part);
            return Join(cwd, entry.empty() ? part : entry);
        }
    }
    std::vector<std::string> parts = Parts(name);
    std::string base = "/";
    size_t i = 0;
    bool below = false;
    if (name[0] != '/') {
        if (cwd.empty()) return name;
        base = cwd;
        below = true;
    } else if (!cwd.empty()) {
        std::vector<std::string> here = Parts(cwd);
        if (InFolder(parts, here)) {
            base = cwd;
            i = here.size();
            below = true;
        }
    }
    for (; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "." || part == "..") {
            base = Join(base, part);
            below = below && part == ".";
        } else if (i + 1 == parts.size() && !lastIsDir) {
            std::string entry = FindEntry(base, part);
            base = Join(base, entry.empty() ? part : entry);
        } else {
            base = below ? Folder(base, part) : Join(base, part);
        }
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

void ResetLookups() {
    DirCache().clear();
    HoldCurrentDir({});
}

std::string AsDos(const std::string& hostPath) {
    std::string dos = "C:\\";
    for (size_t i = (!hostPath.empty() && hostPath[0] == '/' ? 1 : 0); i < hostPath.size(); ++i) {
        dos += (hostPath[i] == '/') ? '\\' : hostPath[i];
    }
    return dos;
}

std::string CurrentDirAsDos() {
    std::string cwd = CurrentDir();
    return cwd.empty() ? std::string() : AsDos(cwd);
}

std::string ToHost(const std::string& dosName) {
    std::string name = Slashed(dosName);
    if (name.empty()) return name;
    return ResolveDos(name, false);
}

std::string AsWritten(const std::string& dosName) {
    std::string dir, part;
    SplitToHost(dosName, dir, part);
    if (part.empty() || dir.empty()) return ToHost(dosName);
    return Join(dir, part);
}

void SplitToHost(const std::string& dosName, std::string& hostDir, std::string& namePart) {
    std::string name = Slashed(dosName);
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        namePart = name;
        hostDir = CurrentDir();
        return;
    }
    namePart = name.substr(slash + 1);
    std::string dir = slash == 0 ? "/" : name.substr(0, slash);
    hostDir = ResolveDos(dir, true);
}

}  // namespace hostpath
