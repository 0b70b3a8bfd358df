#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace console {

namespace {

constexpr size_t kFlushAt = 16 * 1024;

struct Output {
    std::string pending;
    bool lineByLine = false;
    bool ready = false;
};

Output& Out() {
    static Output out;
    if (!out.ready) {
        out.ready = true;
        out.lineByLine = isatty(STDOUT_FILENO) == 1;
        // A console that went away (a closed pipe) must not stop the build
        // half-way: the data files are finished all the same.
        std::signal(SIGPIPE, SIG_IGN);
        std::atexit(Flush);
    }
    return out;
}

void WriteOut(const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = write(STDOUT_FILENO, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        p += r;
        n -= static_cast<size_t>(r);
    }
}

}  // namespace

void Flush() {
    Output& out = Out();
    if (out.pending.empty()) return;
    WriteOut(out.pending.data(), out.pending.size());
    out.pending.clear();
}

void Print(const std::string& text) {
    Output& out = Out();
    out.pending += text;
    if (out.pending.size() >= kFlushAt) Flush();
}

void PrintLine(const std::string& text) {
    Output& out = Out();
    out.pending += text;
    out.pending += "\r\n";
    if (out.lineByLine || out.pending.size() >= kFlushAt) Flush();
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
