/*
 * Starts kjvserve as a child process and speaks HTTP to it over loopback sockets, byte for byte as
 * the test asks. The Server constructor forks the process and takes the port from its first line
 * of output; Exchange, Get and Connection then work on that port. Both kinds of client share one
 * loop: ParseAnswer tries the bytes gathered so far, and ReadMore adds to them until an answer is
 * whole, the connection ends or the time is up. Failures come back as values, such as port 0 or
 * status 0, for the test to check.
 */
#include "client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "testutil.h"

namespace serve {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into `args`, which must outlive the result. The closing null is what execv
// takes as the end of the list.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KJVSERVE_EXE));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A line from `fd` within `seconds`; "" when none came.
std::string ReadLine(int fd, double seconds) {
    std::string line;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the clock again. Reading one byte at a
        // time takes nothing beyond the line end; a line cut off by the end of the output is
        // returned as far as it came.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// A process ended by a signal gives 128 plus its number, as in a shell: SIGKILL (9) gives 137.
int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the whole test program.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// More bytes from `fd` into `data` within the time left; false at the end
// of the connection or of the time.
bool ReadMore(int fd, std::string& data, Clock::time_point end) {
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<size_t>(n));
        return true;
    }
    return false;
}

// The answer at the start of `data`, when it is there whole; its length in
// `used`. The body runs for Content-Length (none after HEAD).
bool ParseAnswer(const std::string& data, bool head, Answer& a, size_t& used) {
    size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    a = Answer{};
    // Keeps the line end of the last header, so that every line in here ends with "\r\n" and the
    // search in the loop below finds one each time.
    std::string lines = data.substr(0, end + 2);
    size_t eol = lines.find("\r\n");
    std::string first = lines.substr(0, eol);
    // "HTTP/1.1 200" has 12 characters, and the status begins at offset 9.
    if (first.size() < 12) return false;
    a.status = std::atoi(first.c_str() + 9);
    for (size_t at = eol + 2; at < lines.size();) {
        size_t next = lines.find("\r\n", at);
        std::string line = lines.substr(at, next - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = next + 2;
    }
    size_t length = head || !a.headers.count("content-length") ? 0 : std::stoul(a.headers["content-length"]);
    // With the header complete but the body still short, `a` already has its status and headers
    // while `used` is untouched. Exchange may thus return a status with an empty body when the
    // time runs out.
    if (data.size() < end + 4 + length) return false;
    a.body = data.substr(end + 4, length);
    used = end + 4 + length;
    return true;
}

}  // namespace

// Port 0 lets the system choose a free port, so servers of several tests can run side by side.
// When the pipe or the start fails, port_ stays 0 and running() is false.
Server::Server(const std::string& folder, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> all = {"-C", folder, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        int log = open((logDir_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDERR_FILENO);
        close(out[0]);
        std::vector<char*> argv = Argv(all);
        execv(KJVSERVE_EXE, argv.data());
        // Reached only when execv failed. _exit leaves out the exit handlers and buffered output
        // that the child inherited from the test program.
        _exit(127);
    }
    // While the parent held this end open, a child that died early would give no end of file, and
    // ReadLine would wait its full 20 s.
    close(out[1]);
    startLine_ = ReadLine(out[0], 20);
    close(out[0]);
    size_t colon = startLine_.rfind(':');
    if (startLine_.find("http://127.0.0.1:") != std::string::npos && colon != std::string::npos)
        port_ = std::atoi(startLine_.c_str() + colon + 1);
}

Server::~Server() {
    if (pid_ > 0) Stop(SIGKILL);
}

int Server::Stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int raw = 0;
    // 400 waits of 50 ms make the 20 s. Once the process is reaped, pid_ becomes -1, so the
    // destructor can't signal a number the system may have given to another process.
    for (int k = 0; k < 400; ++k) {
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = 0;
            return Status(raw);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return -1;
}

std::string Server::Log() const { return testutil::ReadFile(logDir_ / "log"); }

Ended RunToEnd(const std::vector<std::string>& args) {
    testutil::TempDir scratch;
    Ended e;
    std::vector<std::string> all = args;
    testutil::RunResult r = testutil::Run(KJVSERVE_EXE, scratch.path(), "", testutil::Stdin::DevNull, all);
    e.status = r.status;
    e.out = r.out;
    e.err = r.err;
    return e;
}

Answer Exchange(int port, const std::string& bytes, double seconds) {
    Answer a;
    int fd = Connect(port);
    if (fd < 0) return a;
    // The result is left aside on purpose of the loop below: a server may answer and close before
    // it has taken all the bytes, and that answer is still looked for.
    SendAll(fd, bytes);
    std::string data;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    bool head = bytes.rfind("HEAD ", 0) == 0;
    size_t used = 0;
    while (!ParseAnswer(data, head, a, used) && ReadMore(fd, data, end)) {
    }
    close(fd);
    return a;
}

Answer Get(int port, const std::string& target, const std::string& method) {
    return Exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

Connection::~Connection() {
    if (fd_ >= 0) close(fd_);
}

Answer Connection::Get(const std::string& target) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The second attempt is for a kept connection that the server has closed meanwhile, which
    // shows only when it is used.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (fd_ < 0) {
            fd_ = Connect(port_);
            pending_.clear();
        }
        Answer a;
        size_t used = 0;
        auto end = Clock::now() + std::chrono::seconds(20);
        if (fd_ >= 0 && SendAll(fd_, request)) {
            while (!ParseAnswer(pending_, false, a, used) && ReadMore(fd_, pending_, end)) {
            }
            // A status alone is not enough, since ParseAnswer sets it before the body is whole;
            // `used` is set only for a complete answer.
            if (a.status != 0 && used > 0) {
                // Bytes after this answer belong to the next one and stay in pending_; a new
                // connection clears them.
                pending_.erase(0, used);
                if (a.headers["connection"] == "close") {
                    close(fd_);
                    fd_ = -1;
                }
                return a;
            }
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;  // closed by the server between requests: once more on a new connection
    }
    return Answer{};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Goes on behind each match, so overlapping ones are not counted: "aa" stands once in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace serve
