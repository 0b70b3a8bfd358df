#include "console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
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

// Append `n` bytes, and CR LF after them when `lineEnd`: copied in full
// before `used` counts them, with one store.
void Append(const char* p, size_t n, bool lineEnd) {
    Output& o = Out();
    size_t whole = n + (lineEnd ? 2 : 0);
    size_t used = o.used.load(std::memory_order_relaxed);
    if (used + whole > kCapacity) {
        if (whole > kCapacity) {
            Send(p, n);
            if (lineEnd) Append("\r\n", 2, false);
            return;
        }
        Send(nullptr, 0);
        used = 0;
    }
    std::memcpy(o.bytes + used, p, n);
    if (lineEnd) std::memcpy(o.bytes + used + n, "\r\n", 2);
    o.used.store(used + whole);
}

}  // namespace

void Flush() {
    if (out.used.load() == 0) return;
    Send(nullptr, 0);
}

void Print(const std::string& text) {
    Append(text.data(), text.size(), false);
    if (out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

void PrintLine(const std::string& text) {
    Append(text.data(), text.size(), true);
    if (out.lineByLine || out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

std::string Number(int64_t value) {
    char form[24];
    char* end = form;
    if (value >= 0) *end++ = ' ';
    end = std::to_chars(end, form + sizeof form - 1, value).ptr;
    *end++ = ' ';
    return std::string(form, end);
}

void Bell() {
    if (isatty(STDERR_FILENO) != 1) return;
    Flush();
    const char bell = 7;
    ssize_t r = write(STDERR_FILENO, &bell, 1);
    (void)r;
}

}  // namespace console
