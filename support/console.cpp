#include "console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "stopsig.h"

namespace console {

namespace {

constexpr size_t kCapacity = 64 * 1024;
constexpr size_t kFlushAt = 16 * 1024;

// The buffered output. Bytes are copied in before `used` counts them, so a
// stop signal that writes out `used` bytes never sees a half-copied line.
struct Output {
    char bytes[kCapacity];
    std::atomic<size_t> used{0};
    bool lineByLine = false;
    bool ready = false;
};

Output out;

void WriteOut(const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = write(STDOUT_FILENO, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        p += r;
        n -= static_cast<size_t>(r);
    }
}

// On a stop signal: what is buffered goes out before the process ends.
void FlushOnStop(int) {
    WriteOut(out.bytes, out.used.load());
    out.used.store(0);
}

Output& Out() {
    if (!out.ready) {
        out.ready = true;
        out.lineByLine = isatty(STDOUT_FILENO) == 1;
        // A console that went away (a closed pipe) must not stop the build
        // half-way: the data files are finished all the same.
        signal(SIGPIPE, SIG_IGN);
        std::atexit(Flush);
        stopsig::OnStop(stopsig::kConsole, FlushOnStop);
    }
    return out;
}

// Write out the buffer and then `extra`, with the stop signals held so that
// nothing goes out twice.
void Send(const char* extra, size_t n) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, &old);
    WriteOut(out.bytes, out.used.load());
    out.used.store(0);
    WriteOut(extra, n);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void Append(const char* p, size_t n) {
    Output& o = Out();
    size_t used = o.used.load(std::memory_order_relaxed);
    if (used + n > kCapacity) {
        if (n > kCapacity) return Send(p, n);
        Send(nullptr, 0);
        used = 0;
    }
    std::memcpy(o.bytes + used, p, n);
    o.used.store(used + n);
}

}  // namespace

void Flush() {
    if (out.used.load() == 0) return;
    Send(nullptr, 0);
}

void Print(const std::string& text) {
    Append(text.data(), text.size());
    if (out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

void PrintLine(const std::string& text) {
    Append(text.data(), text.size());
    Append("\r\n", 2);
    if (out.lineByLine || out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

std::string Number(int64_t value) {
    std::string form(value < 0 ? "" : " ");
    form += std::to_string(value);
    form += ' ';
    return form;
}

void Bell() {
    if (isatty(STDERR_FILENO) != 1) return;
    Flush();
    const char bell = 7;
    ssize_t r = write(STDERR_FILENO, &bell, 1);
    (void)r;
}

}  // namespace console
