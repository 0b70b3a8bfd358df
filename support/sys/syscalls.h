// The system-call seam of the support layer.
//
// Every call the programs, the tools and the reading library make to the
// operating system for files and folders (open, read, write, seek, sync,
// close, the status of a path, rename, unlink, the folder lock, permissions,
// links, the whole path of a folder, directory reads, making and removing a
// folder, a temporary folder, the current directory and a change of it,
// moving a descriptor, free space, and the mapping of a file) goes through one table of functions. A
// test swaps entries of the table to make a chosen call fail with a chosen
// errno, or to end the process at that call, and so reaches every failure
// the programs must survive without tricks around them.
//
// The deliberate exceptions, which call the host directly:
// - the stop-signal handler (stopsig.cpp and the parts it runs: the output
//   set's unlink of its temporaries, the console's and the message's write):
//   a signal handler must not go through a table a test may be changing;
// - the console and the keyboard (standard input, output and error, the
//   terminal's modes), which are not files, and the standard I/O streams of
//   the tools' reports (checked at the end of each run, fail.h);
// - kjvserve's sockets and its log lines on standard error (the network
//   and the console, not files);
// - SQLite's own reads of a database that kjvimport imports (kjvimport
//   checks the file through the table first);
// - libzip's reads of a zip archive, which sword/unzip.cpp opens through
//   the table and hands over as a descriptor;
// - the tools a program runs (sword/tool.cpp: the pipe, the start of the
//   child process and the wait for it), which are processes, not files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace sys {

struct Calls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* status);
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*flock)(int fd, int operation);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*dupAbove)(int fd, int lowest);  // fcntl F_DUPFD_CLOEXEC
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    char* (*getcwd)(char* buffer, size_t size);
    int (*statvfs)(const char* path, struct statvfs* status);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    char* (*mkdtemp)(char* pattern);
    int (*chdir)(const char* path);
    int (*fchdir)(int fd);
    int (*dup2)(int fd, int target);
    char* (*realpath)(const char* path, char* resolved);  // the whole path, links followed
};

// The table in use. Entries may be replaced; Host() keeps the originals.
extern Calls calls;

// The host's own functions.
const Calls& Host();

// read through the table, again after an interruption: the bytes read (0 at
// the end of the file), or -1 and errno.
ssize_t ReadRetrying(int fd, void* buffer, size_t count);

// write through the table until all `n` bytes are written, again after an
// interruption. The bytes written; `err` is 0, or the errno when fewer were
// (ENOSPC for a write that wrote nothing).
size_t WriteFully(int fd, const void* bytes, size_t n, int& err);

// fsync through the table, again after an interruption; 0 or the errno.
int SyncFully(int fd);

}  // namespace sys
