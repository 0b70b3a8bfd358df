// kjvserve against clients that mean it harm or do not follow HTTP/1.1:
// requests it must refuse at once, slow headers beside a client that must
// be answered, many connections from one address, the log of the bytes a
// client sent, and the start and the stop (127.0.0.1 only).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "sampledb.h"
#include "testutil.h"

using serve::Answer;
using serve::Count;
using testutil::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Steady clock, so a change of the wall clock during a test cannot bend the measured times; the
// result keeps its fraction, 1.5 for 1500 ms.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A connection to 127.0.0.1:`port` from the source address `from`
// ("127.0.0.2"), or -1.
int ConnectFrom(const char* from, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets bind pick a free one, so many connections can share one source address.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // bind must come before connect, or the kernel would choose the source address itself. When
    // either fails the socket is closed here, so a caller that gets -1 has nothing to close.
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed `fd` (or sent something) within `seconds`.
bool ClosedWithin(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both count as not closed; 0.5 s becomes 500 ms.
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    char c;
    // A socket is also readable at its end, so one recv tells the cases apart: 0 (orderly close)
    // or an error such as a reset gives true, a byte of data gives false. That byte is consumed.
    return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// A GET of `target` on a fresh connection from `from`: its status (0: none
// within 5 s).
int GetFrom(const char* from, int port, const std::string& target) {
    int fd = ConnectFrom(from, port);
    // A connection that could not be made gives the same 0 as one that got no answer, so callers
    // can test for a refusal without knowing at which step it came.
    if (fd < 0) return 0;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL: if the server has already closed the connection, send fails with an error
    // instead of raising SIGPIPE, which would end the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string data;
    auto end = Clock::now() + std::chrono::seconds(5);
    // The first line end is enough, since only the status line is wanted. Polling in slices of 100
    // ms lets the loop look at the 5 s limit even when nothing arrives.
    while (Clock::now() < end && data.find("\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // "HTTP/1.1 " is 9 characters, so atoi starts at the status and stops at the blank after it:
    // "HTTP/1.1 200 OK" gives 200.
    return data.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(data.c_str() + 9) : 0;
}

// Fixture with one server for the whole suite, started with a timeout of 2 s. Tests that need
// other options or that stop the server start their own. The log of the shared server grows from
// test to test, so a test should look there for text that its own requests put in.
class KjvserveHostile : public SampleDatabases {
protected:
    // This static function hides the one of the base class, and gtest calls only this one, so the
    // base's must be called by hand, and first, because the server is started on full_.
    static void SetUpTestSuite() {
        SampleDatabases::SetUpTestSuite();
        server_ = new serve::Server(full_->path(), {"--timeout", "2"});
    }
    // The reverse of the set-up: the server goes before the base class tears down what it was
    // started on.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        SampleDatabases::TearDownTestSuite();
    }
    // A fatal failure here keeps the test body from running, so every test of the suite can rely
    // on a server that has a port.
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->startLine() << server_->Log(); }

    static inline serve::Server* server_ = nullptr;
};

// Each request is answered at once (well before the timeout of 2 s that
// would otherwise close it), and the server answers the next client.
TEST_F(KjvserveHostile, RequestsHttpRefusesAreAnsweredAtOnceAndTheServerGoesOn) {
    // The last headers and the blank line that ends them. Cases put their own headers before it,
    // so "Host: elsewhere" makes two Hosts with this one, and put a body after it.
    const std::string end = "Host: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const std::string port = std::to_string(server_->port());
    std::string params;
    // 1000 times "&a" is only 2000 bytes, far below the 8 KiB a target may have, so these requests
    // are refused for the number of their parameters and not for their length.
    for (int k = 0; k < 1000; ++k) params += "&a";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // The sizes are exact. "/Gen/1?x=" has 9 characters, so with 8192 - 9 more the target is 8192
    // bytes and is served; "/" and 8192 more make 8193, which is refused. Chunk sizes are
    // hexadecimal: 10000 is 65536 bytes, and sixteen f's are 2^64-1, a size that would overflow if
    // anything were added to it in 64 bits. That case sends a single byte of its chunk, so the 413
    // has to come from the announced size.
    const std::vector<Case> cases = {
        {"two Host headers", "GET /Gen/1 HTTP/1.1\r\nHost: elsewhere\r\n" + end, 400},
        {"Content-Length and Transfer-Encoding",
         "GET /Gen/1 HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n" + end + "0\r\n\r\n", 400},
        {"two lengths", "GET /Gen/1 HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n" + end, 400},
        {"a length that is no number", "GET /Gen/1 HTTP/1.1\r\nContent-Length: 1x\r\n" + end, 400},
        {"a header name with a blank", "GET /Gen/1 HTTP/1.1\r\nX Name: 1\r\n" + end, 400},
        {"a header without a name", "GET /Gen/1 HTTP/1.1\r\n: b\r\n" + end, 400},
        {"a blank before the colon", "GET /Gen/1 HTTP/1.1\r\nX-Name : 1\r\n" + end, 400},
        {"a raw blank in the target", "GET /Gen 1 HTTP/1.1\r\n" + end, 400},
        {"1000 parameters", "GET /search?q=love" + params + " HTTP/1.1\r\n" + end, 400},
        {"1000 parameters of a HEAD", "HEAD /?a" + params + " HTTP/1.1\r\n" + end, 400},
        {"a GET body of 64 KiB", "GET /Gen/1 HTTP/1.1\r\nContent-Length: 65536\r\n" + end + std::string(65536, 'x'), 413},
        {"a chunked GET body of 64 KiB",
         "GET /Gen/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + end + "10000\r\n" + std::string(65536, 'x') +
             "\r\n0\r\n\r\n",
         413},
        {"a chunk of 2^64-1 bytes", "GET /Gen/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + end + "ffffffffffffffff\r\nx",
         413},
        {"a small GET body", "GET /Gen/1 HTTP/1.1\r\nContent-Length: 5\r\n" + end + "hello", 200},
        {"the absolute form for this server", "GET http://127.0.0.1:" + port + "/Gen/1 HTTP/1.1\r\n" + end, 200},
        {"the absolute form for localhost", "GET http://LOCALHOST:" + port + "/Gen/1 HTTP/1.1\r\n" + end, 200},
        {"the absolute form for another host", "GET http://example.org:" + port + "/Gen/1 HTTP/1.1\r\n" + end, 400},
        {"the absolute form for another port", "GET http://127.0.0.1:1/Gen/1 HTTP/1.1\r\n" + end, 400},
        {"HTTP/1.0 without Host", "GET /Gen/1 HTTP/1.0\r\n\r\n", 200},
        {"a header of 64 KiB", "GET /Gen/1 HTTP/1.1\r\nX-Big: " + std::string(65536, 'b') + "\r\n" + end, 431},
        {"a request line of 64 KiB", "GET /" + std::string(65536, 'a') + " HTTP/1.1\r\n" + end, 414},
        // The longest target read, and one byte beyond it, with headers of a browser's size.
        {"a target of 8 KiB", "GET /Gen/1?x=" + std::string(8192 - 9, 'a') + " HTTP/1.1\r\nUser-Agent: " +
             std::string(300, 'u') + "\r\nAccept: " + std::string(300, 'a') + "\r\n" + end, 200},
        {"a target one byte beyond 8 KiB", "GET /" + std::string(8192, 'a') + " HTTP/1.1\r\n" + end, 400},
        {"a transfer coding of gzip", "GET /Gen/1 HTTP/1.1\r\nTransfer-Encoding: gzip\r\n" + end, 501},
        {"gzip before chunked", "GET /Gen/1 HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n" + end + "0\r\n\r\n", 501},
        {"chunked before gzip", "GET /Gen/1 HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n" + end, 400},
        {"a Host with a path", "GET /Gen/1 HTTP/1.1\r\nHost: 127.0.0.1/x\r\nConnection: close\r\n\r\n", 400},
        {"an empty Host", "GET /Gen/1 HTTP/1.1\r\nHost:\r\nConnection: close\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        auto start = Clock::now();
        // Exchange reads until the connection closes, so the time checked below covers the
        // server's close as well as its answer. The limit of 10 s still lets a late answer be
        // read, so a wrong status and a slow one fail separately.
        Answer a = serve::Exchange(server_->port(), c.bytes, 10);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_LT(SecondsSince(start), 1.5) << c.what;
        if (c.status == 200) {
            EXPECT_NE(a.body.find("In the beginning God"), std::string::npos) << c.what;
        }
        // A fresh connection after each case, so a request that harmed the server is named by the
        // failure.
        EXPECT_EQ(serve::Get(server_->port(), "/").status, 200) << "after " << c.what;
    }
    // Every one of them has its line in the log, with its status.
    std::string log;
    // The log is read again for up to 100 × 20 ms = 2 s, because a line may reach the file after
    // the client has its answer. The assignment inside the condition leaves the last text read in
    // `log` for the checks below.
    for (int k = 0; k < 100 && Count(log = server_->Log(), "search?q=love&a&a") == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(log.find("kjvserve: - /search?q=love&a&a"), std::string::npos) << log;
    EXPECT_NE(log.find(" 400 "), std::string::npos);
    // The absolute form is logged as the client sent it, not cut down to its path.
    EXPECT_NE(log.find("GET http://127.0.0.1:" + port + "/Gen/1 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 431 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 414 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /Gen/1 501 "), std::string::npos) << log;
    EXPECT_EQ(log.find("libmicrohttpd"), std::string::npos) << log;
}

// Every byte of the method and of the target that is no printable ASCII is
// written as \xNN.
TEST_F(KjvserveHostile, TheLogEscapesEveryByteAClientSent) {
    // The escape byte stands in the method, which makes it an unknown one (405); the next request
    // has its bytes in the path (404). Both targets contain "esc", which the wait below counts up
    // to 2.
    serve::Exchange(server_->port(), "G\x1b[31mET /esc?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    serve::Exchange(server_->port(),
                    "GET /caf\xC3\xA9\x7F?esc=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string log;
    for (int k = 0; k < 100 && Count(log = server_->Log(), "esc") < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(log.find("kjvserve: G\\x1B[31mET /esc?a=1 405 "), std::string::npos) << log;
    EXPECT_NE(log.find("kjvserve: GET /caf\\xC3\\xA9\\x7F?esc=2 404 "), std::string::npos) << log;
    // A raw escape byte would make a terminal that shows the log obey the client, here by changing
    // the colour.
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// Connections that send their header a byte every 200 ms are closed at the
// header timeout (1 s), though the idle timeout (5 s) never comes; a client
// beside them is answered all along.
TEST_F(KjvserveHostile, TricklingHeadersAreClosedAndAClientBesideThemIsAnswered) {
    // The 300 slow connections come from two addresses, 150 each, so a limit of 1000 keeps the
    // share per address out of this test: only the header timeout can close them.
    serve::Server server(full_->path(), {"--timeout", "5", "--header-timeout", "1", "--per-address", "1000"});
    ASSERT_TRUE(server.running()) << server.Log();
    std::vector<int> slow;
    for (int k = 0; k < 300; ++k) {
        const char* from = k % 2 ? "127.0.0.2" : "127.0.0.3";
        int fd = ConnectFrom(from, server.port());
        ASSERT_GE(fd, 0) << k;
        slow.push_back(fd);
    }
    // The blank line that ends a header is missing, so this request is never whole. At 200 ms a
    // byte, the part up to "X-Slow: " alone (46 bytes) takes over 9 s, so the loop below ends at
    // its limit of 4 s and not for want of bytes.
    const std::string header = "GET /Gen/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    std::vector<bool> open(slow.size(), true);
    auto start = Clock::now();
    int probes = 0;
    for (size_t at = 0; at < header.size() && SecondsSince(start) < 4; ++at) {
        // A failed send only stops further sends on that connection. The first send after a close
        // can still succeed, so `open` is not used to count the closed ones; ClosedWithin does
        // that afterwards.
        for (size_t k = 0; k < slow.size(); ++k)
            if (open[k] && send(slow[k], &header[at], 1, MSG_NOSIGNAL) != 1) open[k] = false;
        auto probe = Clock::now();
        EXPECT_EQ(GetFrom("127.0.0.1", server.port(), "/Gen/1"), 200) << "after " << SecondsSince(start) << " s";
        EXPECT_LT(SecondsSince(probe), 1.0);
        ++probes;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // At 200 ms a round, 4 s hold at most 20 probes; fewer than 10 would mean that the rounds
    // dragged and the client was hardly tested beside the slow ones.
    EXPECT_GE(probes, 10);
    size_t closed = 0;
    for (int fd : slow) {
        // Adds 1 for true. Connections already closed return at once; only one still open costs
        // the 0.5 s.
        closed += ClosedWithin(fd, 0.5);
        close(fd);
    }
    EXPECT_EQ(closed, slow.size());
    // One line for each slow connection, naming the 1 s of --header-timeout and not the idle
    // timeout. The failure message is cut to 2000 characters because the log has hundreds of
    // lines.
    EXPECT_GE(Count(server.Log(), ": no whole request within 1 s"), slow.size()) << server.Log().substr(0, 2000);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// One address holds at most --per-address connections; others are answered.
TEST_F(KjvserveHostile, OneAddressHoldsNoMoreThanItsShare) {
    serve::Server server(full_->path(), {"--per-address", "20"});
    ASSERT_TRUE(server.running()) << server.Log();
    std::vector<int> held;
    for (int k = 0; k < 20; ++k) {
        int fd = ConnectFrom("127.0.0.2", server.port());
        ASSERT_GE(fd, 0);
        // The 16 bytes are the request line with its line end and no more, so the server goes on
        // waiting for headers and the connection keeps its place.
        send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
        held.push_back(fd);
    }
    // Gives the server time to take all 20 before the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(GetFrom("127.0.0.2", server.port(), "/"), 0);  // the 21st is refused
    EXPECT_EQ(GetFrom("127.0.0.3", server.port(), "/"), 200);
    EXPECT_EQ(GetFrom("127.0.0.1", server.port(), "/"), 200);
    close(held.back());
    held.pop_back();
    int status = 0;
    // The server learns of the close in its own time, so the request is repeated, with waits of up
    // to 50 × 50 ms = 2.5 s in all.
    for (int k = 0; k < 50 && (status = GetFrom("127.0.0.2", server.port(), "/")) != 200; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status, 200);  // a place freed is taken again
    for (int fd : held) close(fd);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A request the library could not hold does not hold up the stop.
TEST_F(KjvserveHostile, ARefusedRequestDoesNotHoldUpTheStop) {
    // With 30 s the idle timeout cannot be what ends the connection within the 5 s allowed below.
    serve::Server server(full_->path(), {"--timeout", "30"});
    ASSERT_TRUE(server.running()) << server.Log();
    std::string params;
    for (int k = 0; k < 1000; ++k) params += "&a";
    int fd = ConnectFrom("127.0.0.1", server.port());
    std::string request = "GET /" + params + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);  // left open by the client
    // The request has to be read and refused before the signal, or the stop would not meet the
    // state under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = Clock::now();
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_LT(SecondsSince(start), 5);
    close(fd);
}

// The test holds a port itself: it binds to port 0, listens, and asks getsockname which port the
// kernel chose. The socket stays open until kjvserve has run, so the port is surely taken.
TEST_F(KjvserveHostile, APortInUseIsOneLineOfOurs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    std::string port = std::to_string(ntohs(a.sin_port));
    serve::Ended e = serve::RunToEnd({"-C", full_->path(), "--port", port});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "kjvserve: port " + port + " is in use on 127.0.0.1\n");
    close(fd);

    // Names under .invalid are reserved and never resolve. The resolver's reason differs between
    // systems, so only the start of the message and its single line end are checked.
    serve::Ended unknown = serve::RunToEnd({"-C", full_->path(), "--port", "0", "--bind", "no-such-host.invalid"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(Count(unknown.err, "\n"), 1u) << unknown.err;
    EXPECT_EQ(unknown.err.rfind("kjvserve: cannot resolve --bind no-such-host.invalid: ", 0), 0u) << unknown.err;
}

// --bind localhost: each address the resolver gives is said and served.
TEST_F(KjvserveHostile, BindTakesAHostName) {
    addrinfo hints{};
    // One socket type gives one entry for each address instead of one for each type; the family
    // stays open, so IPv4 and IPv6 both come.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo("localhost", "80", &hints, &found), 0);
    std::vector<std::string> addresses;
    // The resolver's order is kept and repeats are dropped, because the start line is compared as
    // a whole. An IPv6 address gets the brackets a URL needs: ::1 becomes [::1].
    for (addrinfo* a = found; a; a = a->ai_next) {
        char host[NI_MAXHOST];
        getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
        std::string text = a->ai_family == AF_INET6 ? "[" + std::string(host) + "]" : host;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.push_back(text);
    }
    freeaddrinfo(found);
    serve::Server server(full_->path(), {"--bind", "localhost"});
    if (std::find(addresses.begin(), addresses.end(), "127.0.0.1") == addresses.end())
        GTEST_SKIP() << "localhost is not 127.0.0.1 here";
    ASSERT_TRUE(server.running()) << server.startLine() << server.Log();
    std::string expected;
    for (const std::string& a : addresses)
        expected += (expected.empty() ? "" : " and ") + ("http://" + a + ":" + std::to_string(server.port()) + "/");
    EXPECT_EQ(server.startLine(), "kjvserve: serving " + full_->path() + " at " + expected);
    EXPECT_EQ(serve::Get(server.port(), "/Gen/1").status, 200);
    EXPECT_EQ(server.Stop(SIGINT), 0);
}

// A stop signal while the server waits for a run of the builders to finish
// ends it with status 0, before it listens.
TEST_F(KjvserveHostile, AStopDuringTheFirstWaitEndsWithStatus0) {
    for (int signal : {SIGTERM, SIGINT}) {
        TempDir dir;
        CopyWith(dir, "KJV.DAT", [](std::string&) {});
        testutil::WriteFile(dir / "KJV.PENDING", "a commit record");  // a run of the builders is under way
        TempDir logs;
        // Forked by hand because the signal must arrive while the server still waits; RunToEnd
        // only returns once the process has ended.
        pid_t pid = fork();
        if (pid == 0) {
            int err = open((logs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int out = open((logs / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            dup2(out, STDOUT_FILENO);
            // execl returns only when it fails; _exit then ends the child without running the test
            // program's exit handlers or flushing its copied buffers.
            execl(KJVSERVE_EXE, KJVSERVE_EXE, "-C", dir.path().c_str(), "--port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits up to 200 × 25 ms = 5 s for the server to say that it is waiting, so that the
        // signal falls into that wait and not into the start of the process.
        for (int k = 0; k < 200 && testutil::ReadFile(logs / "err").find("waiting") == std::string::npos; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        auto start = Clock::now();
        kill(pid, signal);
        int raw = 0;
        waitpid(pid, &raw, 0);
        EXPECT_LT(SecondsSince(start), 5);
        // False when the signal itself killed the process, so the server must have caught it and
        // ended on its own.
        ASSERT_TRUE(WIFEXITED(raw)) << signal;
        EXPECT_EQ(WEXITSTATUS(raw), 0) << signal;
        std::string err = testutil::ReadFile(logs / "err");
        EXPECT_NE(err.find("; waiting for it to finish\n"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("kjvserve: stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                           " before serving\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(testutil::ReadFile(logs / "out"), "");
    }
}

}  // namespace
