// A kjvserve process for a test, and a small HTTP client that sends exactly
// the bytes it is given.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "testutil.h"

namespace serve {

// kjvserve started on 127.0.0.1 with an ephemeral port, its standard error
// in a file of its own.
class Server {
public:
    Server(const std::string& folder, const std::vector<std::string>& args = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& startLine() const { return startLine_; }
    // The exit status after `signal`, or -1 when it did not end within 20 s.
    int Stop(int signal);
    std::string Log() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string startLine_;
    testutil::TempDir logDir_;
};

// The exit status, standard output and standard error of kjvserve run with
// `args` until it ends (for runs that must end before they listen).
struct Ended {
    int status = -1;
    std::string out, err;
};
Ended RunToEnd(const std::vector<std::string>& args);

struct Answer {
    int status = 0;  // 0: the connection closed without an answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One exchange on a fresh connection: `bytes` sent as they are, the answer
// read until the connection closes or `seconds` pass.
Answer Exchange(int port, const std::string& bytes, double seconds = 10);

// GET (or HEAD) of `target` with "Connection: close".
Answer Get(int port, const std::string& target, const std::string& method = "GET");

// A keep-alive connection for many requests; it connects again when the
// server closed it.
class Connection {
public:
    explicit Connection(int port) : port_(port) {}
    ~Connection();
    Answer Get(const std::string& target);

private:
    int port_;
    int fd_ = -1;
    std::string pending_;  // bytes read beyond the last answer
};

// The number of times `part` stands in `text`.
size_t Count(const std::string& text, const std::string& part);

}  // namespace serve
