/*
 * Sends system calls through a replaceable table and builds on it three loops that repeat a call
 * interrupted by a signal. Each attempt looks up its entry afresh, so a replaced entry takes
 * effect even between two attempts of one loop.
 */
#include "syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace sys {

namespace {

// open and fcntl are variadic, so they need wrappers with the fixed parameters of the table's
// pointers.
int HostOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostDupAbove(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }

// Named entries: adding one cannot shift another.
const Calls kHost = {
    .open = HostOpen, .read = ::read, .pread = ::pread, .write = ::write, .lseek = ::lseek, .fsync = ::fsync,
    .close = ::close, .fstat = ::fstat, .stat = ::stat, .lstat = ::lstat, .readlink = ::readlink,
    .rename = ::rename, .unlink = ::unlink, .flock = ::flock, .fchmod = ::fchmod, .fchown = ::fchown,
    .dupAbove = HostDupAbove, .opendir = ::opendir, .readdir = ::readdir, .closedir = ::closedir,
    .getcwd = ::getcwd, .statvfs = ::statvfs, .mmap = ::mmap, .munmap = ::munmap, .mkdir = ::mkdir,
    .rmdir = ::rmdir, .mkdtemp = ::mkdtemp, .chdir = ::chdir, .fchdir = ::fchdir, .dup2 = ::dup2,
    .realpath = ::realpath,
};

}  // namespace

// A copy, so replacing entries here leaves the originals in kHost intact.
Calls calls = kHost;

const Calls& Host() { return kHost; }

ssize_t ReadRetrying(int fd, void* buffer, size_t count) {
    ssize_t r;
    do {
        r = calls.read(fd, buffer, count);
    } while (r < 0 && errno == EINTR);
    return r;
}

size_t WriteFully(int fd, const void* bytes, size_t n, int& err) {
    const char* p = static_cast<const char*>(bytes);
    err = 0;
    size_t done = 0;
    while (done < n) {
        ssize_t r = calls.write(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno and would repeat forever, so it ends the loop as
        // ENOSPC.
        if (r <= 0) {
            err = r < 0 ? errno : ENOSPC;
            break;
        }
        // After 4 of 10 bytes, the next attempt starts at p + 4 and asks for 6.
        done += static_cast<size_t>(r);
    }
    return done;
}

int SyncFully(int fd) {
    int r;
    do {
        r = calls.fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

}  // namespace sys
