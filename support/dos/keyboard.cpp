#include "keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "stopsig.h"

namespace keyboard {

namespace {

struct Input {
    bool ready = false;
    bool terminal = false;
    bool ended = false;  // end of input, or no input at all: nothing will come
    bool saved = false;
    struct termios original {};
    unsigned char buf[512];
    size_t head = 0;
    size_t tail = 0;
    struct timespec lastEmpty {};
    bool hadEmpty = false;
};

Input in;

void Restore() {
    if (in.saved) tcsetattr(STDIN_FILENO, TCSANOW, &in.original);
}

void RestoreOnStop(int) { Restore(); }

void Setup() {
    if (in.ready) return;
    in.ready = true;
    in.terminal = isatty(STDIN_FILENO) == 1;
    if (!in.terminal || tcgetattr(STDIN_FILENO, &in.original) != 0) return;
    // The way back is in place before the mode changes, so that a signal
    // that comes at once still finds it.
    in.saved = true;
    std::atexit(Restore);
    stopsig::OnStop(stopsig::kTerminal, RestoreOnStop);
    struct termios raw = in.original;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

double Millis(const struct timespec& a, const struct timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

// Take what is waiting on standard input into the buffer, waiting up to
// `waitMs` milliseconds (-1: as long as it takes). Without a wait, a poll that
// found nothing is not repeated for a few milliseconds, so that a build
// polling before every input line costs no system call per line.
void Fill(int waitMs) {
    if (in.ended || in.head < in.tail) return;
    in.head = in.tail = 0;
    if (waitMs == 0 && in.hadEmpty) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (Millis(in.lastEmpty, now) < 5.0) return;
    }
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0 || (p.revents & POLLNVAL) != 0) {
        in.ended = true;
        return;
    }
    if (r == 0) {
        in.hadEmpty = true;
        clock_gettime(CLOCK_MONOTONIC, &in.lastEmpty);
        return;
    }
    ssize_t n;
    do {
        n = read(STDIN_FILENO, in.buf, sizeof in.buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        in.tail = static_cast<size_t>(n);
        in.hadEmpty = false;
    } else if (!in.terminal && !(n < 0 && errno == EAGAIN)) {
        in.ended = true;
    } else if ((p.revents & (POLLHUP | POLLERR)) != 0) {
        in.ended = true;  // the terminal hung up: no key will ever come
    }
}

int Byte() { return in.buf[in.head++]; }

int TildeKey(int param) {
    switch (param) {
        case 1: case 7: return -71;   // Home
        case 2: return -82;           // Ins
        case 3: return -83;           // Del
        case 4: case 8: return -79;   // End
        case 5: return -73;           // PgUp
        case 6: return -81;           // PgDn
        case 11: case 12: case 13: case 14: case 15: return -59 - (param - 11);  // F1-F5
        case 17: case 18: case 19: case 20: case 21: return -64 - (param - 17);  // F6-F10
        default: return 0;
    }
}

int FinalKey(int c) {
    switch (c) {
        case 'A': return -72;
        case 'B': return -80;
        case 'C': return -77;
        case 'D': return -75;
        case 'H': return -71;
        case 'F': return -79;
        case 'P': return -59;
        case 'Q': return -60;
        case 'R': return -61;
        case 'S': return -62;
        default: return 0;
    }
}

// The bytes of an escape sequence follow its Esc at once; a pause this long
// after an Esc means a lone Esc.
constexpr int kSequenceMs = 25;

// The key after an Esc byte on a terminal: Esc itself when nothing follows,
// else the escape sequence decoded (0 for one that means no DOS key).
int AfterEsc() {
    Fill(kSequenceMs);
    if (in.head >= in.tail) return kEsc;
    int intro = in.buf[in.head];
    if (intro != '[' && intro != 'O') return kEsc;
    ++in.head;
    int param = 0;
    bool first = true;
    for (;;) {
        Fill(kSequenceMs);
        if (in.head >= in.tail) return 0;
        int c = Byte();
        // The Linux console sends F1 to F5 as Esc [ [ A to Esc [ [ E.
        if (first && intro == '[' && c == '[') {
            Fill(kSequenceMs);
            if (in.head >= in.tail) return 0;
            int f = Byte();
            return (f >= 'A' && f <= 'E') ? -59 - (f - 'A') : 0;
        }
        first = false;
        if (c >= '0' && c <= '9') {
            param = param * 10 + (c - '0');
            if (param > 1000) param = 1000;
        } else if (c == ';') {
            param = 0;
        } else if (c >= 0x40 && c <= 0x7E) {
            return c == '~' ? TildeKey(param) : FinalKey(c);
        } else {
            return 0;
        }
    }
}

int TakeKey() {
    int c = Byte();
    if (c == kEsc && in.terminal) return AfterEsc();
    return c;
}

}  // namespace

void ResetInput() {
    in.ended = false;
    in.head = in.tail = 0;
    in.hadEmpty = false;
}

namespace {

[[gnu::noinline]] int PollInput() {
    Setup();
    Fill(0);
    if (in.head >= in.tail) return 0;
    return TakeKey();
}

}  // namespace

int Poll() {
    // The common case, polled before every input line: nothing will come.
    // It is kept small so that it can be inlined into the reading loops.
    if (in.ended && in.head >= in.tail) return 0;
    return PollInput();
}

int WaitKey() {
    Setup();
    for (;;) {
        Fill(-1);
        if (in.head >= in.tail) {
            if (in.ended) return 0;
            continue;
        }
        int key = TakeKey();
        if (key == 0 && !in.terminal) {
            // A DOS key of two bytes: a zero byte, then the scan code.
            Fill(-1);
            if (in.head >= in.tail) return 0;
            key = -Byte();
        }
        if (key != 0) return key;
    }
}

}  // namespace keyboard
