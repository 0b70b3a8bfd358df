/*
 * Fills a constant table of host functions and the replaceable copy of it, `calls`; Host() still
 * gives the constant one after entries of the copy were swapped.
 */
#include "syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace sys {

namespace {

int HostOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int HostDupAbove(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }

const Calls kHost = {
    HostOpen,  ::read,   ::write,  ::lseek,  ::fsync,  ::close,  ::fstat,       ::stat,
    ::lstat,   ::readlink, ::rename, ::unlink, ::flock, ::fchmod, ::fchown, HostDupAbove,
    ::opendir,
};

}  // namespace

Calls calls = kHost;

const Calls& Host() { return kHost; }

}  // namespace sys
