/*
 * Replaces the support layer's table of system calls with wrappers that can make a chosen call
 * fail or end the process. Each wrapper first asks Hit, which counts the call and decides; a call
 * that is let through then goes to the host's table. The fault plan lives in file-wide variables,
 * so one plan stands at a time, and arming a new one clears the last. RunInChild arms the plan
 * after a fork, which keeps both the plan and a sudden exit out of the test's own process.
 */
#include "sysfault.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "syscalls.h"
#include "testutil.h"

namespace sysfault {

namespace {

long counted = 0;
// Compared after counting, so 0 matches no call.
long target = 0;
Action action = Action::Count;
bool fired = false;
std::string writePrefix;
int writeErr = 0;
std::string openName;
int openErr = 0;
std::set<int> marked;  // descriptors of the file whose writes fail

// "a/b.txt" gives "b.txt"; a path without a slash is returned whole.
std::string LastPart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// True when this call is to fail (errno set); ends the process for Exit.
bool Hit(int err) {
    // Counted before the comparison, so the first call is number 1: with target 3, calls 1 and 2
    // pass, the third is hit, and the fourth passes again.
    ++counted;
    if (action == Action::Count || counted != target) return false;
    fired = true;
    if (action == Action::Exit) _exit(kExitStatus);
    errno = err;
    return true;
}

// The wrappers must go on through this table and not through sys::calls, which holds the wrappers
// themselves while armed and would recurse without end.
const sys::Calls& H() { return sys::Host(); }

int Open(const char* path, int flags, mode_t mode) {
    if (Hit(EIO)) return -1;
    if (!openName.empty() && LastPart(path) == openName) {
        errno = openErr;
        return -1;
    }
    int fd = H().open(path, flags, mode);
    // Write sees only a descriptor, so the name has to be judged here. The prefix must stand at
    // the start of the last part: "ab" marks "x/abc" but not "x/cab".
    if (fd >= 0 && !writePrefix.empty() && LastPart(path).rfind(writePrefix, 0) == 0) marked.insert(fd);
    return fd;
}
ssize_t Read(int fd, void* b, size_t n) { return Hit(EIO) ? -1 : H().read(fd, b, n); }
ssize_t Pread(int fd, void* b, size_t n, off_t o) { return Hit(EIO) ? -1 : H().pread(fd, b, n, o); }
ssize_t Write(int fd, const void* b, size_t n) {
    if (Hit(ENOSPC)) return -1;
    if (marked.count(fd)) {
        errno = writeErr;
        return -1;
    }
    return H().write(fd, b, n);
}
off_t Lseek(int fd, off_t o, int w) { return Hit(EIO) ? -1 : H().lseek(fd, o, w); }
// Counted and failed as armed, but not passed on: no test cuts the power,
// and a process ended at a call loses nothing the kernel holds, so a sync
// would only make the every-call loops (dozens of files a run) slow.
int Fsync(int fd) {
    if (Hit(EIO)) return -1;
    struct stat st;
    return H().fstat(fd, &st);
}
int Close(int fd) {
    if (Hit(EIO)) {
        H().close(fd);  // a failed close still frees the descriptor
        marked.erase(fd);
        // Set again because the real close may have changed errno since Hit set it.
        errno = EIO;
        return -1;
    }
    // The mark goes before the number is freed: the next open may get the same number for another
    // file, whose writes would then fail.
    marked.erase(fd);
    return H().close(fd);
}
int Fstat(int fd, struct stat* st) { return Hit(EIO) ? -1 : H().fstat(fd, st); }
int Stat(const char* p, struct stat* st) { return Hit(EIO) ? -1 : H().stat(p, st); }
int Lstat(const char* p, struct stat* st) { return Hit(EIO) ? -1 : H().lstat(p, st); }
ssize_t Readlink(const char* p, char* b, size_t n) { return Hit(EIO) ? -1 : H().readlink(p, b, n); }
int Rename(const char* a, const char* b) { return Hit(EIO) ? -1 : H().rename(a, b); }
int Unlink(const char* p) { return Hit(EIO) ? -1 : H().unlink(p); }
int Flock(int fd, int op) { return Hit(EIO) ? -1 : H().flock(fd, op); }
int Fchmod(int fd, mode_t m) { return Hit(EIO) ? -1 : H().fchmod(fd, m); }
int Fchown(int fd, uid_t u, gid_t g) { return Hit(EIO) ? -1 : H().fchown(fd, u, g); }
int DupAbove(int fd, int lowest) {
    if (Hit(EMFILE)) return -1;
    int moved = H().dupAbove(fd, lowest);
    // The copy refers to the same open file, so its writes must fail as well.
    if (moved >= 0 && marked.count(fd)) marked.insert(moved);
    return moved;
}
DIR* Opendir(const char* p) { return Hit(EIO) ? nullptr : H().opendir(p); }
// Null alone also means the end of the folder; the errno set by Hit is what marks this as a
// failure.
struct dirent* Readdir(DIR* d) { return Hit(EIO) ? nullptr : H().readdir(d); }
int Closedir(DIR* d) {
    if (Hit(EIO)) {
        H().closedir(d);  // as a failed close, it frees the stream
        errno = EIO;
        return -1;
    }
    return H().closedir(d);
}
char* Getcwd(char* b, size_t n) { return Hit(EIO) ? nullptr : H().getcwd(b, n); }
int Statvfs(const char* p, struct statvfs* st) { return Hit(EIO) ? -1 : H().statvfs(p, st); }
void* Mmap(void* a, size_t n, int prot, int flags, int fd, off_t o) {
    // mmap reports failure with MAP_FAILED, not with null.
    return Hit(EIO) ? MAP_FAILED : H().mmap(a, n, prot, flags, fd, o);
}
int Munmap(void* a, size_t n) {
    if (Hit(EIO)) {
        H().munmap(a, n);  // the mapping goes all the same
        errno = EIO;
        return -1;
    }
    return H().munmap(a, n);
}
int Mkdir(const char* p, mode_t m) { return Hit(EIO) ? -1 : H().mkdir(p, m); }
int Rmdir(const char* p) { return Hit(EIO) ? -1 : H().rmdir(p); }
char* Mkdtemp(char* p) { return Hit(EIO) ? nullptr : H().mkdtemp(p); }
int Chdir(const char* p) { return Hit(EIO) ? -1 : H().chdir(p); }
int Fchdir(int fd) { return Hit(EIO) ? -1 : H().fchdir(fd); }
char* Realpath(const char* p, char* r) { return Hit(EIO) ? nullptr : H().realpath(p, r); }
// The parameter hides the file-wide target in here; Hit still compares with the file-wide one.
int Dup2(int fd, int target) {
    if (Hit(EBADF)) return -1;
    int moved = H().dup2(fd, target);
    if (moved >= 0 && marked.count(fd)) marked.insert(moved);
    return moved;
}

void Install() {
    // Designated initializers must follow the order in which sys::Calls declares its members.
    sys::calls = sys::Calls{
        .open = Open, .read = Read, .pread = Pread, .write = Write, .lseek = Lseek, .fsync = Fsync, .close = Close,
        .fstat = Fstat, .stat = Stat, .lstat = Lstat, .readlink = Readlink, .rename = Rename,
        .unlink = Unlink, .flock = Flock, .fchmod = Fchmod, .fchown = Fchown, .dupAbove = DupAbove,
        .opendir = Opendir, .readdir = Readdir, .closedir = Closedir, .getcwd = Getcwd,
        .statvfs = Statvfs, .mmap = Mmap, .munmap = Munmap, .mkdir = Mkdir,
        .rmdir = Rmdir, .mkdtemp = Mkdtemp, .chdir = Chdir, .fchdir = Fchdir, .dup2 = Dup2,
        .realpath = Realpath,
    };
}

// writeErr and openErr may keep old values, since they are read only after a marked descriptor or
// a matching openName, and both are cleared here.
void Clear() {
    counted = 0;
    target = 0;
    action = Action::Count;
    fired = false;
    writePrefix.clear();
    openName.clear();
    marked.clear();
}

}  // namespace

// If the run makes fewer than nth calls, fired stays false, so a loop over nth can tell that it
// has passed the last call.
void Arm(long nth, Action a) {
    Clear();
    target = nth;
    action = a;
    Install();
}

// The action stays Count, so Hit lets each call pass. Only files opened after this are marked; a
// descriptor already open keeps working.
void FailWritesTo(const std::string& prefix, int err) {
    Clear();
    writePrefix = prefix;
    writeErr = err;
    Install();
}

void FailOpensOf(const std::string& name, int err) {
    Clear();
    openName = name;
    openErr = err;
    Install();
}

void Disarm() {
    Clear();
    sys::calls = sys::Host();
}

Outcome RunInChild(const std::string& dir, int (*run)(), const std::function<void()>& arm) {
    // Made before the fork so that both processes know the paths. The child leaves through _exit
    // and runs no destructor, so the parent alone removes the folder.
    testutil::TempDir scratch;
    std::string consolePath = scratch / "console";
    std::string reportPath = scratch / "report";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        arm();
        int status = run();
        // Saved first, because Disarm resets it.
        bool wasFired = fired;
        Disarm();
        testutil::WriteFile(reportPath, wasFired ? "1" : "0");
        _exit(status);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    // A child killed by signal 11 gives 139.
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.console = testutil::ReadFile(consolePath);
    std::string report = testutil::ReadFile(reportPath);
    // ReadFile gives an empty string for a missing report, which means that the child ended before
    // writing it. The exit status is then the only sign: 99 counts as fired, a crash does not.
    if (!report.empty()) {
        o.fired = report[0] == '1';
    } else {
        o.fired = o.status == kExitStatus;
    }
    return o;
}

}  // namespace sysfault
