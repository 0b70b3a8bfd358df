#include "tool.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fail.h"
#include "shown.h"
#include "syscalls.h"

extern char** environ;

namespace sword {

namespace {

// The last line of `text` that is not blank, as a message shows it.
std::string LastLine(const std::string& text) {
    size_t end = text.size();
    while (true) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
        if (end == 0) return std::string();
        size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string::npos) return Shown(line, 200);
        end = start;
    }
}

// The end of the file that holds the tool's standard error (its last 64 KB).
std::string TailOf(const std::string& path) {
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return std::string();
    struct stat st;
    off_t from = 0;
    if (sys::calls.fstat(fd, &st) == 0 && st.st_size > (1 << 16)) from = st.st_size - (1 << 16);
    std::string text;
    char buffer[8192];
    ssize_t n;
    while ((n = sys::calls.pread(fd, buffer, sizeof buffer, from + static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    sys::calls.close(fd);
    return text;
}

// The caller's end closed and the relay ended (it stops at the tool's end
// of its output, or at the first block the caller no longer takes).
void CloseOut(ToolRun& run) {
    if (run.out >= 0) sys::calls.close(run.out);
    run.out = -1;
    if (run.relay.joinable()) run.relay.join();
}

// What the tool writes on `from`, gathered for a millisecond at a time and
// written on `to` in blocks; both closed at the end. Runs on a thread of
// its own with every signal blocked (a write to a pipe the caller closed
// fails with EPIPE there and ends the relay; the tool then gets SIGPIPE).
void Relay(int from, int to) {
    std::vector<char> block(1 << 20);
    while (true) {
        ssize_t n = sys::ReadRetrying(from, block.data(), block.size());
        if (n <= 0) break;
        size_t got = static_cast<size_t>(n);
        // The tool's lines come faster than a reader could take each: wait
        // for more while the block has room.
        while (got < block.size() / 2) {
            struct timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
            struct pollfd p = {from, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
            n = sys::ReadRetrying(from, block.data() + got, block.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        int err = 0;
        if (sys::WriteFully(to, block.data(), got, err) < got) break;
    }
    sys::calls.close(from);
    sys::calls.close(to);
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

const char* ToolName(Tool tool) { return tool == Tool::Mod2osis ? "mod2osis" : "mod2imp"; }

std::string FindTool(Tool tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // A relative folder ("", ".") would be the tool's own working
        // folder, which holds the module's files: never searched.
        if (dir.empty() || dir[0] != '/') continue;
        std::string file = dir + "/" + ToolName(tool);
        struct stat st;
        if (sys::calls.stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return file;
    }
    return std::string();
}

ToolRun::~ToolRun() { StopTool(*this); }

bool StartTool(const Library& lib, Tool tool, const std::string& name, const std::vector<std::string>& options,
               ToolRun& run, std::string& error) {
    StopTool(run);
    run.status = -1;
    run.label = std::string(ToolName(tool)) + " " + name;
    if (!ValidModuleName(name) || lib.root.empty() || lib.scratch.empty()) {
        error = "no module '" + name.substr(0, 64) + "' to run " + ToolName(tool) + " on";
        return false;
    }
    std::string program = FindTool(tool);
    if (program.empty()) {
        error = std::string(ToolName(tool)) + " is not installed (Debian's package " + kToolsPackage + ")";
        return false;
    }
    run.errors = lib.scratch + "/" + ToolName(tool) + ".errors";
    int errFd = sys::calls.open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (errFd < 0) {
        error = "cannot create " + run.errors + ": " + fail::HostText(errno);
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for " + run.label + ": " + fail::HostText(errno);
        sys::calls.close(errFd);
        return false;
    }
    // The environment: the caller's, SWORD_PATH and HOME replaced.
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, "SWORD_PATH=", 11) != 0 && std::strncmp(*e, "HOME=", 5) != 0) env.push_back(*e);
    }
    env.push_back("SWORD_PATH=" + lib.root);
    env.push_back("HOME=" + lib.scratch);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {ToolName(tool), name};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, lib.scratch.c_str());
    // The child starts with the default signal actions (a reader that
    // ignores SIGPIPE must not make the tool ignore it).
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attrs, &defaults);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attrs, argv.data(), envp.data());
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
    sys::calls.close(pipeFds[1]);
    sys::calls.close(errFd);
    if (spawned != 0) {
        sys::calls.close(pipeFds[0]);
        error = "cannot run " + program + ": " + fail::HostText(spawned);
        return false;
    }
    run.pid = pid;
    // The pipe the caller reads, fed by the relay.
    int outFds[2];
    if (pipe2(outFds, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for " + run.label + ": " + fail::HostText(errno);
        sys::calls.close(pipeFds[0]);
        StopTool(run);
        return false;
    }
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);  // the tool runs on while the relay waits
    fcntl(outFds[1], F_SETPIPE_SZ, 1 << 20);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);  // signals stay the caller's thread's
    run.relay = std::thread(Relay, pipeFds[0], outFds[1]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    run.out = outFds[0];
    return true;
}

bool FinishTool(ToolRun& run, std::string& error) {
    CloseOut(run);
    if (run.pid < 0) {
        error = run.label + " was not started";
        return false;
    }
    int status = WaitFor(run.pid);
    run.pid = -1;
    run.status = status;
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string how;
    if (status < 0) how = "could not be waited for: " + fail::HostText(errno);
    else if (WIFEXITED(status)) how = "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status)) how = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    else how = "ended abnormally";
    std::string said = LastLine(TailOf(run.errors));
    error = run.label + " " + how + (said.empty() ? std::string() : ": " + said);
    return false;
}

bool StoppedByReader(const ToolRun& run) {
    return run.status >= 0 && WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE;
}

void StopTool(ToolRun& run) {
    // The tool first: the relay ends with its output.
    if (run.pid > 0) kill(run.pid, SIGTERM);
    CloseOut(run);
    if (run.pid > 0) WaitFor(run.pid);
    run.pid = -1;
}

}  // namespace sword
