#include "console.h"

#include <poll.h>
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

// The buffered output. Bytes are copied in before `used` counts them, and
// `sent` counts those already written out, so that a stop signal writes out
// exactly what is left, never a half-copied line.
struct Output {
    char bytes[kCapacity];
    std::atomic<size_t> used{0};
    std::atomic<size_t> sent{0};
    bool lineByLine = false;
    bool ready = false;
};

Output out;
std::string* captured = nullptr;

void WriteOut(const char* p, size_t n) {
    if (captured != nullptr) {
        captured->append(p, n);
        return;
    }
    while (n > 0) {
        ssize_t r = write(STDOUT_FILENO, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        p += r;
        n -= static_cast<size_t>(r);
    }
}

// On a stop signal: what is buffered goes out before the process ends, in
// pieces small enough never to block on a console that has room, and not
// at all to one that has had none for a while (a stopped terminal, a full
// pipe): a stop must never hang.
// Returns the bytes written.
size_t WriteWithoutHanging(const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        struct pollfd ready {STDOUT_FILENO, POLLOUT, 0};
        if (poll(&ready, 1, 200) != 1 || (ready.revents & POLLOUT) == 0) break;
        size_t piece = n - done < 512 ? n - done : 512;
        ssize_t r = write(STDOUT_FILENO, p + done, piece);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void FlushOnStop(int) {
    size_t from = out.sent.load();
    size_t to = out.used.load();
    if (from >= to) return;
    out.sent.store(from + WriteWithoutHanging(out.bytes + from, to - from));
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

// Write out the buffer, then `extra`.
void Send(const char* extra, size_t n) {
    size_t used = out.used.load();
    size_t from = out.sent.load();
    if (captured != nullptr && from < used) {
        captured->append(out.bytes + from, used - from);
        from = used;
    }
    while (from < used) {
        ssize_t r = write(STDOUT_FILENO, out.bytes + from, used - from);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        from += static_cast<size_t>(r);
        out.sent.store(from);
    }
    out.used.store(0);
    out.sent.store(0);
    WriteOut(extra, n);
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
    if (n > 0) std::memcpy(o.bytes + used, p, n);  // an empty view may have no bytes at all
    if (lineEnd) std::memcpy(o.bytes + used + n, "\r\n", 2);
    o.used.store(used + whole);
}

}  // namespace

void WriteOnStop(const char* text, size_t length) { WriteWithoutHanging(text, length); }

void Flush() {
    if (out.used.load() == 0) return;
    Send(nullptr, 0);
}

void Capture(std::string* into) {
    Flush();
    captured = into;
}

void Print(std::string_view text) {
    Append(text.data(), text.size(), false);
    if (out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

void PrintLine(std::string_view text) {
    Append(text.data(), text.size(), true);
    if (out.lineByLine || out.used.load(std::memory_order_relaxed) >= kFlushAt) Flush();
}

char* PutNumber(char* out, int64_t value) {
    if (value >= 0) *out++ = ' ';
    out = std::to_chars(out, out + 20, value).ptr;
    *out++ = ' ';
    return out;
}

std::string Number(int64_t value) {
    char form[24];
    return std::string(form, PutNumber(form, value));
}

void Bell() {
    if (isatty(STDERR_FILENO) != 1) return;
    Flush();
    const char bell = 7;
    ssize_t r = write(STDERR_FILENO, &bell, 1);
    (void)r;
}

}  // namespace console
