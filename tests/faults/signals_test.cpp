// A run stopped by SIGINT or SIGTERM puts the terminal back as it was and
// ends with a status that is not success.
//
// The program runs on a pseudo-terminal: its standard input, output and error
// are the slave side, so it reads the keyboard without waiting and without
// echo and writes its console line by line. The terminal's buffer is filled
// before the start, all but a few kilobytes, and the master is not read: the
// program cannot finish, at the latest it blocks writing its console a little
// way into the run, with the terminal in its keyboard mode. It is stopped the
// moment the terminal changes mode. Every wait is bounded.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "testutil.h"

namespace {

using testutil::TempDir;
using Clock = std::chrono::steady_clock;

constexpr auto kModeWait = std::chrono::seconds(10);
constexpr auto kEndWait = std::chrono::seconds(10);
// Room left in the terminal's buffer: more than a program prints before its
// first look at the keyboard, far less than a whole run prints.
constexpr size_t kHeadroom = 4096;

// Both sides of a pseudo-terminal; the test keeps the slave open throughout
// to look at its modes.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slaveName;
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// The slave side of the terminal whose master is open.
::testing::AssertionResult OpenSlave(Pty& pty) {
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0)
        return ::testing::AssertionFailure() << "grantpt/unlockpt: " << std::strerror(errno);
    const char* name = ptsname(pty.master);
    if (name == nullptr) return ::testing::AssertionFailure() << "ptsname: " << std::strerror(errno);
    pty.slaveName = name;
    pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return ::testing::AssertionFailure() << "open " << name << ": " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// Read what the master holds, waiting up to `waitMs` for the first byte, at
// most `most` bytes, kept in `into` when given; gives the number read.
size_t Drain(int master, int waitMs, size_t most = SIZE_MAX, std::string* into = nullptr) {
    size_t total = 0;
    char buf[4096];
    while (total < most) {
        struct pollfd p {master, POLLIN, 0};
        if (poll(&p, 1, total == 0 ? waitMs : 0) <= 0 || (p.revents & POLLIN) == 0) break;
        ssize_t n = read(master, buf, std::min(sizeof buf, most - total));
        if (n <= 0) break;
        if (into != nullptr) into->append(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    return total;
}

// Fill the terminal's output buffer from the slave side until it takes no
// more, then take `headroom` bytes out again at the master.
::testing::AssertionResult FillBuffer(const Pty& pty, size_t headroom) {
    int writer = open(pty.slaveName.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) return ::testing::AssertionFailure() << "open writer: " << std::strerror(errno);
    std::string chunk(256, 'x');
    size_t filled = 0;
    bool full = false;
    while (filled < (64u << 20)) {
        ssize_t n = write(writer, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            full = n < 0 && errno == EAGAIN;
            break;
        }
        filled += static_cast<size_t>(n);
    }
    int saved = errno;
    close(writer);
    if (!full) return ::testing::AssertionFailure() << "the terminal never filled: " << std::strerror(saved);
    size_t taken = 0;
    auto until = Clock::now() + std::chrono::seconds(5);
    while (taken < headroom && Clock::now() < until) taken += Drain(pty.master, 100, headroom - taken);
    if (taken < headroom) return ::testing::AssertionFailure() << "took back only " << taken << " bytes";
    return ::testing::AssertionSuccess();
}

// Start `exe` in `dir` on the terminal, in a session of its own with the
// terminal as its controlling terminal, so that a typed Ctrl-C reaches it;
// `ignored`, when not 0, is a signal that it starts with ignored.
pid_t StartOnTerminal(const std::string& exe, const std::string& dir, const Pty& pty, int ignored) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (ignored != 0) signal(ignored, SIG_IGN);
    setsid();
    ioctl(pty.slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(pty.slave, fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// The started program; one still running when the test ends (a failed
// wait) is killed and reaped.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    bool Ended() {
        if (!ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    }
    ~Child() {
        if (pid <= 0 || ended) return;
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

bool KeyboardMode(const struct termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

enum class Stop { Kill, CtrlC };

struct SignalCase {
    const char* program;
    int signal;
    Stop how;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.program << " " << strsignal(c.signal) << (c.how == Stop::CtrlC ? " (Ctrl-C)" : "");
}

std::string Exe(const std::string& program) {
#ifdef TEXTGEN_EXE
    if (program == "textgen") return TEXTGEN_EXE;
#endif
#ifdef TOPICGEN_EXE
    if (program == "topicgen") return TOPICGEN_EXE;
#endif
    return "";
}

// A run of one program on a terminal whose buffer is full but for a few
// kilobytes.
class OnTerminal : public ::testing::Test {
protected:
    void Start(const std::string& program, int ignored = 0) {
        std::string exe = Exe(program);
        if (exe.empty()) GTEST_SKIP() << program << " is not built";
        testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir_.path());
        testutil::WriteFile(dir_ / "TOPICS.OUT", testutil::ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
        pty_.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (pty_.master < 0) GTEST_SKIP() << "no pseudo-terminal to be had: " << std::strerror(errno);
        ASSERT_TRUE(OpenSlave(pty_));
        ASSERT_EQ(tcgetattr(pty_.slave, &original_), 0);
        ASSERT_FALSE(KeyboardMode(original_)) << "a new terminal is expected in line mode with echo";
        ASSERT_TRUE(FillBuffer(pty_, kHeadroom));
        child_.pid = StartOnTerminal(exe, dir_.path(), pty_, ignored);
        ASSERT_GT(child_.pid, 0) << "fork: " << std::strerror(errno);
    }

    // The program puts the terminal into its keyboard mode at its first look
    // at the keyboard, then blocks on the full buffer. The mode is watched
    // without pause, so that a signal follows the change at once: a program
    // that changes the mode before it is ready to put it back is caught.
    void AwaitKeyboardMode() {
        auto until = Clock::now() + kModeWait;
        for (;;) {
            struct termios now {};
            ASSERT_EQ(tcgetattr(pty_.slave, &now), 0);
            if (KeyboardMode(now)) break;
            if (child_.Ended()) FAIL() << "the run ended before the terminal left line mode, status " << child_.status;
            if (Clock::now() > until) FAIL() << "the terminal never left line mode";
            sched_yield();
        }
        ASSERT_FALSE(child_.Ended()) << "the run ended early";
    }

    // Take what the program prints until it ends.
    void AwaitEnd() {
        auto until = Clock::now() + kEndWait;
        while (!child_.Ended()) {
            if (Clock::now() > until) FAIL() << "the run did not end";
            Drain(pty_.master, 20, SIZE_MAX, &console_);
        }
        Drain(pty_.master, 50, SIZE_MAX, &console_);
    }

    void ExpectModesRestored() {
        struct termios now {};
        ASSERT_EQ(tcgetattr(pty_.slave, &now), 0);
        EXPECT_EQ(now.c_lflag, original_.c_lflag) << "local modes not restored";
        EXPECT_NE(now.c_lflag & ICANON, 0u);
        EXPECT_NE(now.c_lflag & ECHO, 0u);
        EXPECT_EQ(now.c_cc[VMIN], original_.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], original_.c_cc[VTIME]);
    }

    void TearDown() override {
        if (!HasFailure()) return;
        // The end of what the program printed, without the bytes that filled
        // the buffer.
        size_t start = console_.find_first_not_of('x');
        std::string shown = start == std::string::npos ? std::string() : console_.substr(start);
        if (shown.size() > 400) shown = shown.substr(shown.size() - 400);
        std::cerr << "console at the end:\n" << shown << "\n";
    }

    TempDir dir_;
    Pty pty_;
    struct termios original_ {};
    Child child_;
    std::string console_;
};

class Signals : public OnTerminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, TerminalRestoredAndStatusNotSuccess) {
    const SignalCase& c = GetParam();
    Start(c.program);
    if (IsSkipped() || HasFatalFailure()) return;
    AwaitKeyboardMode();
    if (HasFatalFailure()) return;

    if (c.how == Stop::Kill) {
        ASSERT_EQ(kill(child_.pid, c.signal), 0);
    } else {
        const char interrupt = static_cast<char>(original_.c_cc[VINTR]);
        ASSERT_EQ(write(pty_.master, &interrupt, 1), 1);
    }
    AwaitEnd();
    if (HasFatalFailure()) return;

    int status = child_.status;
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), c.signal) << strsignal(WTERMSIG(status));
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0) << "a stopped run must not report success";
    }
    EXPECT_EQ(console_.find("All Done."), std::string::npos) << "the run was to be stopped half-way";
    ExpectModesRestored();
}

const SignalCase kCases[] = {
    {"textgen", SIGTERM, Stop::Kill},
    {"textgen", SIGINT, Stop::Kill},
    {"textgen", SIGINT, Stop::CtrlC},
    {"topicgen", SIGTERM, Stop::Kill},
    {"topicgen", SIGINT, Stop::Kill},
    {"topicgen", SIGINT, Stop::CtrlC},
};

INSTANTIATE_TEST_SUITE_P(Runs, Signals, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             std::string name = info.param.program;
                             name += info.param.signal == SIGTERM ? "_SIGTERM" : "_SIGINT";
                             if (info.param.how == Stop::CtrlC) name += "_CtrlC";
                             return name;
                         });

// A signal that the program was started with ignored (as by a supervisor
// that keeps it from being stopped) stays ignored: the run ends as usual,
// and the terminal is put back at its end.
TEST_F(OnTerminal, SignalIgnoredAtStartStaysIgnored) {
    Start("textgen", SIGTERM);
    if (IsSkipped() || HasFatalFailure()) return;
    AwaitKeyboardMode();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(child_.pid, SIGTERM), 0);
    AwaitEnd();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WIFEXITED(child_.status)) << "ended by signal " << WTERMSIG(child_.status);
    EXPECT_EQ(WEXITSTATUS(child_.status), 0);
    EXPECT_NE(console_.find("All Done."), std::string::npos) << "the run must go on to its end";
    ExpectModesRestored();
}

}  // namespace
