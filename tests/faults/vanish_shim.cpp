// A file that vanishes between the directory search and the open, for a
// program started with LD_PRELOAD naming this library: every open, open64,
// openat and openat64 of a path whose last part is KJVTEST_VANISH (without
// regard to ASCII case) fails with ENOENT. stat and readdir are left alone,
// so the directory search still finds the file.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Vanished(const char* path) {
    const char* name = getenv("KJVTEST_VANISH");
    if (path == nullptr || name == nullptr || *name == '\0') return false;
    const char* slash = strrchr(path, '/');
    const char* last = slash != nullptr ? slash + 1 : path;
    size_t n = strlen(name);
    if (strlen(last) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(last[i]) != Lower(name[i])) return false;
    return true;
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, va_list args) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return static_cast<mode_t>(va_arg(args, int));
    return 0;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

template <typename Fn>
Fn Next(const char* symbol) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

int Fail() {
    errno = ENOENT;
    return -1;
}

}  // namespace

// On a 64-bit host open64 and openat64 are open and openat under another
// name.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Vanished(path)) return Fail();
    static OpenFn next = Next<OpenFn>("open");
    return next(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Vanished(path)) return Fail();
    static OpenAtFn next = Next<OpenAtFn>("openat");
    return next(dir, path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
