#include "replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hostpath.h"
#include "syscalls.h"

namespace replace {

const char kRecordName[] = "KJV.PENDING";

namespace {

constexpr char kRecordHead[] = "KJV PENDING 1\n";

int temporaries = 0;  // temporaries made by this process, for unique names

using hostpath::BaseOf;
using hostpath::FolderOf;
using hostpath::Join;

// A path of the record: relative when it lies in the folder itself.
std::string Relative(const std::string& folder, const std::string& path) {
    return FolderOf(path) == folder ? BaseOf(path) : path;
}

uint64_t Checksum(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A call tried once more when it fails: a passing fault must not leave a
// set half replaced.
template <typename Call>
int Twice(Call call) {
    int err = call();
    if (err != 0) err = call();
    return err;
}

int Rename(const std::string& from, const std::string& to) {
    return sys::calls.rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Unlink(const std::string& path) {
    if (sys::calls.unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

// fsync of a folder; 0 or the errno.
int SyncFolder(const std::string& folder) {
    int fd = hostpath::OpenAboveStdio(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int err = sys::SyncFully(fd);
    sys::calls.close(fd);
    return err;
}

// The folders of a set of pairs, each once.
std::vector<std::string> Folders(const std::vector<Pair>& pairs) {
    std::vector<std::string> folders;
    for (const Pair& p : pairs) {
        std::string f = FolderOf(p.target);
        bool seen = false;
        for (const std::string& g : folders) seen = seen || g == f;
        if (!seen) folders.push_back(f);
    }
    return folders;
}

// The sync of a folder, tried twice; false with the failure.
bool SyncOneFolder(const std::string& folder, Failure& failure) {
    int err = Twice([&] { return SyncFolder(folder); });
    if (err == 0) return true;
    failure = {folder, err, true};
    return false;
}

bool SyncFolders(const std::vector<std::string>& folders, Failure& failure) {
    for (const std::string& f : folders) {
        if (!SyncOneFolder(f, failure)) return false;
    }
    return true;
}

// flock through the seam, again after an interruption; 0 or the errno.
int Lock(int fd, int operation) {
    int r;
    do {
        r = sys::calls.flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

bool SameStatus(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One path of the record: its length, a colon, the bytes, a line end.
void PutPath(std::string& out, const std::string& path) {
    out += std::to_string(path.size());
    out += ':';
    out += path;
    out += '\n';
}

bool GetPath(const std::string& in, size_t& pos, std::string& path) {
    size_t colon = in.find(':', pos);
    if (colon == std::string::npos || colon == pos || colon - pos > 9) return false;
    size_t length = 0;
    for (size_t i = pos; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(in[i] - '0');
    }
    if (length == 0 || colon + 1 + length + 1 > in.size() || in[colon + 1 + length] != '\n') {
        return false;
    }
    path = in.substr(colon + 1, length);
    pos = colon + 1 + length + 1;
    return path.find('\0') == std::string::npos;
}

bool ParseRecord(const std::string& folder, const std::string& bytes, std::vector<Pair>& pairs) {
    size_t sum = bytes.rfind("SUM ");
    if (bytes.compare(0, sizeof kRecordHead - 1, kRecordHead) != 0 || sum == std::string::npos) {
        return false;
    }
    char expected[40];
    std::snprintf(expected, sizeof expected, "SUM %016llx\n",
                  static_cast<unsigned long long>(Checksum(bytes.substr(0, sum))));
    if (bytes.compare(sum, std::string::npos, expected) != 0) return false;
    size_t pos = sizeof kRecordHead - 1;
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) return false;
    int count = std::atoi(bytes.substr(pos, end - pos).c_str());
    if (count < 1 || count > kMaxPairs) return false;
    pos = end + 1;
    pairs.clear();
    for (int i = 0; i < count; ++i) {
        Pair p;
        if (!GetPath(bytes, pos, p.temp) || !GetPath(bytes, pos, p.target)) return false;
        p.temp = Join(folder, p.temp);
        p.target = Join(folder, p.target);
        pairs.push_back(p);
    }
    return pos == sum;
}

}  // namespace

int CreateTemp(const std::string& target, const struct stat* existing, std::string& temp, int& err) {
    bool exists = existing != nullptr;
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + "." + std::to_string(getpid()) + "-" + std::to_string(++temporaries) + ".tmp";
        int fd = hostpath::OpenAboveStdio(temp, flags, exists ? 0600 : 0666);
        if (fd < 0) {
            err = errno;
            if (err == EEXIST) continue;
            return -1;
        }
        // Locked at once. A run that tidies the folder may have taken the
        // new file for an ended run's in the moment between: it is then
        // gone, or about to go (no one else makes a name of this process),
        // and the next name is tried. A file system without locks leaves
        // the temporary unlocked.
        int locked = Lock(fd, LOCK_EX | LOCK_NB);
        if (locked == EWOULDBLOCK || (locked == 0 && !SameFile(fd, temp))) {
            sys::calls.close(fd);
            Unlink(temp);
            continue;
        }
        if (exists) {
            // The group first: a change of group may clear the set-group bit.
            // Only a group the user belongs to can be set; otherwise the
            // file keeps the user's own, as any new file does.
            (void)sys::calls.fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
            if (sys::calls.fchmod(fd, existing->st_mode & 07777) != 0) {
                err = errno;
                sys::calls.close(fd);
                sys::calls.unlink(temp.c_str());
                return -1;
            }
        }
        return fd;
    }
    err = EEXIST;
    return -1;
}

bool WriteRecord(const std::string& folder, const std::vector<Pair>& pairs, Failure& failure) {
    std::string bytes = kRecordHead;
    bytes += std::to_string(pairs.size()) + "\n";
    for (const Pair& p : pairs) {
        PutPath(bytes, Relative(folder, p.temp));
        PutPath(bytes, Relative(folder, p.target));
    }
    char sum[40];
    std::snprintf(sum, sizeof sum, "SUM %016llx\n", static_cast<unsigned long long>(Checksum(bytes)));
    bytes += sum;

    std::string record = Join(folder, kRecordName);
    std::string temp;
    int err = 0;
    int fd = CreateTemp(record, nullptr, temp, err);
    if (fd < 0) {
        failure = {record, err};
        return false;
    }
    sys::WriteFully(fd, bytes.data(), bytes.size(), err);
    if (err == 0) err = sys::SyncFully(fd);
    // A duplicate keeps the lock until the record is in place.
    int hold = sys::calls.dupAbove(fd, 3);
    if (sys::calls.close(fd) != 0 && err == 0) err = errno;
    // The temporaries' own names must be on the disk before the record that
    // names them is.
    Failure folderFailure;
    bool synced = err != 0 || SyncFolders(Folders(pairs), folderFailure);
    if (err == 0 && synced) err = Rename(temp, record);
    if (err != 0 || !synced) Unlink(temp);
    if (hold >= 0) sys::calls.close(hold);
    if (!synced) {
        failure = folderFailure;
        return false;
    }
    if (err != 0) {
        failure = {record, err};
        return false;
    }
    // The record is in place: the set is committed, if not yet durably when
    // the folder's sync fails.
    SyncOneFolder(folder, failure);
    return true;
}

int ReadRecord(const std::string& folder, std::vector<Pair>& pairs, Failure& failure) {
    std::string record = Join(folder, kRecordName);
    int fd = hostpath::OpenAboveStdio(record, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        failure = {record, errno};
        return -1;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = sys::ReadRetrying(fd, buffer, sizeof buffer);
        if (n < 0) {
            failure = {record, errno};
            sys::calls.close(fd);
            return -1;
        }
        if (n == 0 || bytes.size() > 1 << 20) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    sys::calls.close(fd);
    if (!ParseRecord(folder, bytes, pairs)) {
        failure = {record, 0};
        return -1;
    }
    return 1;
}

bool FinishRecord(const std::string& folder, const std::vector<Pair>& pairs, int& renamed,
                  Failure& failure, bool thisRun) {
    renamed = 0;
    for (const Pair& p : pairs) {
        int err = Twice([&] { return Rename(p.temp, p.target); });
        // A temporary of an earlier run that is gone was renamed before
        // that run ended.
        if (err == ENOENT && !thisRun) continue;
        if (err != 0) {
            failure = {p.target, err};
            return false;
        }
        ++renamed;
    }
    if (!SyncFolders(Folders(pairs), failure)) return false;
    // The record goes last. Its removal need not reach the disk at once: a
    // record that comes back after a power cut names temporaries that are
    // all gone, and the next run just removes it.
    std::string record = Join(folder, kRecordName);
    int err = Twice([&] { return Unlink(record); });
    if (err != 0) {
        failure = {record, err};
        return false;
    }
    return true;
}

std::string ListOfNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::string TargetNames(const std::vector<Pair>& pairs) {
    std::vector<std::string> names;
    for (const Pair& p : pairs) names.push_back(BaseOf(p.target));
    return ListOfNames(names);
}

bool ReplaceOne(const Pair& pair, Failure& failure) {
    int err = Rename(pair.temp, pair.target);
    if (err != 0) {
        failure = {pair.target, err};
        return false;
    }
    SyncOneFolder(FolderOf(pair.target), failure);
    return true;
}

bool SameFile(int fd, const std::string& temp) {
    struct stat open, named;
    return sys::calls.fstat(fd, &open) == 0 && sys::calls.lstat(temp.c_str(), &named) == 0 &&
           SameStatus(open, named);
}

// Whether the folder entry `name` is a temporary of a file named `base`.
static bool IsTempOf(const std::string& name, const std::string& base) {
    if (name.size() <= base.size() + 1 || name[base.size()] != '.') return false;
    if (!hostpath::SameIgnoringCase(name.substr(0, base.size()), base)) return false;
    // ".<pid>-<n>.tmp"
    const std::string tail = name.substr(base.size() + 1);
    if (tail.size() < 7 || tail.compare(tail.size() - 4, 4, ".tmp") != 0) return false;
    std::string numbers = tail.substr(0, tail.size() - 4);
    size_t dash = numbers.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == numbers.size() || dash > 9) return false;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i != dash && (numbers[i] < '0' || numbers[i] > '9')) return false;
    }
    return true;
}

// Remove the temporary at `path` when no run holds it: the lock is taken
// without waiting, and the name must still lead to the file locked.
static void RemoveIfEnded(const std::string& path) {
    int fd = hostpath::OpenAboveStdio(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    if (Lock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) Unlink(path);
    sys::calls.close(fd);
}

void RemoveStaleTemps(const std::string& folder, const std::vector<std::string>& bases) {
    DIR* d = sys::calls.opendir(folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> temps;
    while (struct dirent* e = sys::calls.readdir(d)) {
        std::string name = e->d_name;
        for (const std::string& base : bases) {
            if (!IsTempOf(name, base)) continue;
            temps.push_back(name);
            break;
        }
    }
    sys::calls.closedir(d);
    for (const std::string& name : temps) RemoveIfEnded(Join(folder, name));
}

std::vector<Temporary> FindTemps(const std::string& folder, const std::vector<std::string>& bases) {
    std::vector<Temporary> temps;
    DIR* d = sys::calls.opendir(folder.c_str());
    if (d == nullptr) return temps;
    while (struct dirent* e = sys::calls.readdir(d)) {
        std::string name = e->d_name;
        for (const std::string& base : bases) {
            if (!IsTempOf(name, base)) continue;
            temps.push_back({name});
            break;
        }
    }
    sys::calls.closedir(d);
    std::sort(temps.begin(), temps.end(), [](const Temporary& a, const Temporary& b) { return a.name < b.name; });
    for (Temporary& t : temps) {
        int fd = hostpath::OpenAboveStdio(Join(folder, t.name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (sys::calls.fstat(fd, &st) == 0) t.size = static_cast<long long>(st.st_size);
        // A shared lock, let go at once: it is refused while a run holds
        // the file under its own.
        t.held = Lock(fd, LOCK_SH | LOCK_NB) == EWOULDBLOCK;
        sys::calls.close(fd);
    }
    return temps;
}

}  // namespace replace
