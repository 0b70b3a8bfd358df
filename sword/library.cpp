/*
 * Opens a module library, a folder or a zip, and holds its checked modules until it is closed.
 * Open makes the scratch folder, finds the root (unpacking a zip into scratch first) and has
 * ReadConfs parse and check each .conf into lib.modules; a failure at any step leaves the Library
 * empty. Close undoes this, and the destructor calls it too. ModulesOf points into lib.modules, so
 * its result lasts no longer than the open library.
 */
#include "library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ascii.h"
#include "fail.h"
#include "hostpath.h"
#include "syscalls.h"
#include "unzip.h"

namespace sword {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return sys::calls.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system's temporary folder: TMPDIR when it names a folder by an
// absolute path, else /tmp.
std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/' && IsFolder(tmp)) return tmp;
    return "/tmp";
}

// Everything below `path` and `path` itself removed, links as links.
void RemoveTree(const std::string& path) {
    struct stat st;
    // lstat, not stat: a link to a folder is unlinked as a link, and what it points to is left
    // alone.
    if (sys::calls.lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        sys::calls.unlink(path.c_str());
        return;
    }
    std::vector<std::string> entries;
    if (DIR* dir = sys::calls.opendir(path.c_str())) {
        while (struct dirent* e = sys::calls.readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") entries.push_back(name);
        }
        sys::calls.closedir(dir);
    }
    // The names were gathered and the folder closed first, so the recursion does not hold a folder
    // open at each depth, and removes nothing while readdir is still going through it.
    for (const std::string& name : entries) RemoveTree(path + "/" + name);
    sys::calls.rmdir(path.c_str());
}

// The whole of a small file (a .conf), at most `limit` bytes.
bool ReadSmallFile(const std::string& path, std::string& text, std::string& error) {
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot open " + path + ": " + fail::HostText(errno);
        return false;
    }
    constexpr size_t limit = 1 << 20;
    text.clear();
    char buffer[8192];
    ssize_t n;
    // Stops once the text has passed the limit, so a huge file is read no further than a few
    // blocks over 1 MB; exactly 1 MB is still accepted.
    while ((n = sys::ReadRetrying(fd, buffer, sizeof buffer)) > 0 && text.size() <= limit)
        text.append(buffer, static_cast<size_t>(n));
    // Saved now, since close may change errno.
    int err = errno;
    sys::calls.close(fd);
    if (n < 0) {
        error = "cannot read " + path + ": " + fail::HostText(err);
        return false;
    }
    if (text.size() > limit) {
        error = path + ": more than 1 MB: not a module's .conf";
        return false;
    }
    return true;
}

// The folder below `top` that holds mods.d/: `top` itself, or the one
// folder below it that does (a zip whose entries all lie in one folder).
std::string FindRoot(const std::string& top) {
    if (IsFolder(top + "/mods.d")) return top;
    std::vector<std::string> found;
    if (DIR* dir = sys::calls.opendir(top.c_str())) {
        while (struct dirent* e = sys::calls.readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && IsFolder(top + "/" + name + "/mods.d")) found.push_back(name);
        }
        sys::calls.closedir(dir);
    }
    // With two or more such folders the choice would be a guess, so the answer is empty, as with
    // none, and Open reports it.
    return found.size() == 1 ? top + "/" + found[0] : std::string();
}

bool ReadConfs(const std::string& label, Library& lib, std::string& error) {
    std::string folder = lib.root + "/mods.d";
    std::vector<std::string> names;
    DIR* dir = sys::calls.opendir(folder.c_str());
    if (dir == nullptr) {
        error = "cannot read " + label + "'s mods.d: " + fail::HostText(errno);
        return false;
    }
    while (struct dirent* e = sys::calls.readdir(dir)) {
        std::string name = e->d_name;
        // More than 5 characters, so that a file named just ".conf" does not count.
        if (name.size() > 5 && ascii::Lower(name.substr(name.size() - 5)) == ".conf") names.push_back(name);
    }
    sys::calls.closedir(dir);
    // readdir gives no set order; the sort fixes the order of lib.modules, which ModulesOf keeps.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        error = label + ": its mods.d holds no module (.conf file)";
        return false;
    }
    for (const std::string& name : names) {
        std::string text;
        if (!ReadSmallFile(folder + "/" + name, text, error)) return false;
        std::vector<Conf> confs;
        if (!ParseConf(text, label + ": mods.d/" + name, confs, error)) return false;
        for (Conf& conf : confs) {
            if (!ValidModuleName(conf.name)) {
                error = conf.file + ": the module name '" + conf.name.substr(0, 64) +
                        "' is not one of letters, digits, '_' and '-'";
                return false;
            }
            if (!CheckDataPath(conf, error)) return false;
            lib.modules.push_back(std::move(conf));
        }
    }
    return true;
}

}  // namespace

Library::~Library() { Close(*this); }

bool IsLibrary(const std::string& path) {
    struct stat st;
    if (sys::calls.stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return IsFolder(path + "/mods.d");
    // Only a file is looked at: a pipe's first bytes are its reader's.
    if (!S_ISREG(st.st_mode)) return false;
    // O_NONBLOCK keeps open from waiting for a writer should the path have become a pipe since the
    // stat.
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t n = sys::ReadRetrying(fd, head, sizeof head);
    sys::calls.close(fd);
    return n == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

bool Open(const std::string& path, Library& lib, std::string& error) {
    Close(lib);
    std::string pattern = TempRoot() + "/kjv-sword-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so `pattern` holds the real path afterwards.
    if (sys::calls.mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder in " + TempRoot() + ": " + fail::HostText(errno);
        return false;
    }
    // Stored before the steps below can fail, so that Close finds the folder to remove.
    lib.scratch = pattern;
    bool ok = true;
    if (IsFolder(path)) {
        lib.root = path;
        if (!IsFolder(path + "/mods.d")) {
            error = path + ": a folder without mods.d/: not a module library";
            ok = false;
        } else if (path[0] != '/') {
            // The tools run in the temporary folder: the root by an absolute path.
            std::string here = hostpath::CurrentDir();
            if (here.empty()) {
                error = "cannot tell the current folder, in which " + path + " lies";
                ok = false;
            } else {
                lib.root = hostpath::Join(here, path);
            }
        }
    } else {
        // A folder of its own inside scratch keeps the unpacked files apart from what the tools
        // write there, and lets FindRoot see the archive's folders alone.
        std::string unpacked = lib.scratch + "/library";
        if (sys::calls.mkdir(unpacked.c_str(), 0700) != 0) {
            error = "cannot make the folder " + unpacked + ": " + fail::HostText(errno);
            ok = false;
        } else if (!UnpackZip(path, unpacked, error)) {
            ok = false;
        } else {
            lib.root = FindRoot(unpacked);
            if (lib.root.empty()) {
                error = path + ": no mods.d/ folder in the archive: not a SWORD module";
                ok = false;
            }
        }
    }
    if (ok) ok = ReadConfs(path, lib, error);
    if (!ok) Close(lib);
    return ok;
}

void Close(Library& lib) {
    // scratch is removed, not root: for a library opened from a folder, root is the user's own.
    // After the clear a second Close, such as the destructor's, has nothing to remove.
    if (!lib.scratch.empty()) RemoveTree(lib.scratch);
    lib.scratch.clear();
    lib.root.clear();
    lib.modules.clear();
}

std::vector<const Conf*> ModulesOf(const Library& lib, Kind kind) {
    std::vector<const Conf*> out;
    for (const Conf& conf : lib.modules)
        if (KindOf(conf) == kind) out.push_back(&conf);
    return out;
}

}  // namespace sword
