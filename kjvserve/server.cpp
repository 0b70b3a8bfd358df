// The server: its command line, the daemon of libmicrohttpd with a pool of
// threads (each serving many connections), the log of requests and the
// stop by signal.
//
// Only GET and HEAD are answered (others 405). The request target is read
// as the client sent it: longer than 8 KiB, more than 64 parameters, a bad
// percent sign, a NUL, a blank or text that is not UTF-8 gives 400; so do
// the requests HTTP/1.1 says to refuse (no Host or two, a length with a
// chunked body or two lengths, a header name that is not a token). A body
// of a GET beyond 4 KiB gives 413.
//
// Connections: a connection that sends nothing for the timeout (5 s) is
// closed, and so is one that has not sent a whole request within the
// header timeout (10 s) of its start or of its previous answer, however
// slowly it trickles; one client address holds at most an eighth of the
// connections. The limit of connections follows the limit of open files,
// which is raised to its hard limit at the start. The library polls with
// epoll, so connections are not bound by select's 1024, and reads and
// writes before it polls (its "turbo" mode: fewer system calls a request).
// An answer that is not kept and may take long to make (a search, the
// verses of references or of a topic) is made by a small pool of threads of
// its own while its connection is suspended: the other connections of the
// library's thread are answered meanwhile.
//
// Nothing is written to the disk and no file is served: every answer is
// made from the data files of the served set.

#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "cmdline.h"
#include "fail.h"
#include "http.h"
#include "served.h"
#include "site.h"
#include "syscalls.h"

namespace {

using Clock = std::chrono::steady_clock;

// A line on standard error in one write, so that the lines of threads do
// not mix.
void Say(const std::string& line) {
    std::string text = "kjvserve: " + line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// A request target for the log: bytes that are not printable ASCII as \xNN,
// at most 200 of them.
std::string Printable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < 200; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x21 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (text.size() > 200) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

// A GET's body is read and dropped up to this size; beyond it, 413.
constexpr size_t kMaxGetBody = 4096;

int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// A client's address as text ("127.0.0.1", "::1").
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address == nullptr) return text;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

struct Request;

// One TCP connection from its start to its close: its socket, since when
// the server waits for a whole request on it, and the request it reads.
struct Peer {
    MHD_socket fd = MHD_INVALID_SOCKET;
    std::string address;
    std::atomic<int64_t> waitingSince{0};  // Now() at the start or the last answer; 0 while answering
    bool cut = false;                      // shut by the header deadline (under the table's mutex)
    Request* request = nullptr;            // from its request line to its end (the library's threads only)
};

// The open connections, for the header deadline. A connection leaves the
// table (under the mutex) before the library closes its socket, so a
// socket found here is still the connection's.
struct Peers {
    std::mutex mutex;
    std::unordered_set<Peer*> all;
    std::condition_variable stop;
    bool stopping = false;
};

// The threads that make the answers which may take long, one job at a time
// each, in the order given.
class Makers {
public:
    ~Makers() { Stop(); }
    void Start(unsigned count) {
        for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this] { Run(); });
    }
    void Add(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    // Every job given is done, then the threads end.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            stop_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        for (auto& job : jobs_) job();  // given while none ran
        jobs_.clear();
    }

private:
    void Run() {
        // Behind the library's threads when the processors are all busy.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

struct Server {
    std::unique_ptr<Shelf> shelf;
    Makers makers;  // of the answers that may take long
    std::atomic<long> inFlight{0};  // answers queued and not yet sent
    std::atomic<bool> closing{false};  // stopping: every answer closes its connection
    Peers peers;
    int64_t headerTimeout = 0;  // nanoseconds
    std::vector<std::string> names;  // our own hosts, in lower case, for absolute-form targets
    bool anyHost = false;            // bound to a wildcard: any host is ours
    unsigned port = 0;
};

// One request, from its request line to the end of its answer: it keeps the
// set and the answer it was given.
struct Request {
    std::string sent;    // the target as the client sent it, for the log
    std::string target;  // in origin form
    uintptr_t targetAt = 0;  // where the library holds the request line's target
    std::string method = "-";
    int status = 0;
    bool headersRead = false;  // the handler has been called once
    bool counted = false;      // its answer is counted in flight
    bool heldNul = false;      // its target held a NUL
    size_t bodySize = 0;       // bytes of a GET's body read
    bool suspended = false;    // its answer is being made aside, its connection suspended
    std::shared_ptr<const Reply> made;  // that answer, once `ready`
    std::atomic<bool> ready{false};
    Clock::time_point start = Clock::now();
    std::shared_ptr<const Reply> reply;
};

void Finish(Server& server, Request* request);

Peer* PeerOf(struct MHD_Connection* connection) {
    const union MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Peer*>(info->socket_context) : nullptr;
}

void NotifyConnection(void* cls, struct MHD_Connection* connection, void** context,
                      enum MHD_ConnectionNotificationCode code) {
    Peers& peers = static_cast<Server*>(cls)->peers;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* peer = new Peer;
        const union MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const union MHD_ConnectionInfo* from = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (fd) peer->fd = fd->connect_fd;
        peer->address = AddressText(from ? from->client_addr : nullptr);
        peer->waitingSince = Now();
        std::lock_guard<std::mutex> lock(peers.mutex);
        peers.all.insert(peer);
        *context = peer;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* peer = static_cast<Peer*>(*context);
        if (peer == nullptr) return;
        // A request the library dropped without its end (one it refused
        // while reading it) ends here.
        if (peer->request) Finish(*static_cast<Server*>(cls), peer->request);
        {
            std::lock_guard<std::mutex> lock(peers.mutex);
            peers.all.erase(peer);
        }
        *context = nullptr;
        delete peer;
    }
}

// Every tenth of the header timeout (at most every 100 ms): the connections
// that have waited longer than the header timeout for a whole request are
// shut down, which the library sees as their end. They are shut 64 at a
// time, so that the library's threads, which take the table's mutex at
// each connection's start and close, wait little even when thousands end.
void SweepHeaders(Server* server) {
    Peers& peers = server->peers;
    auto every = std::chrono::nanoseconds(std::min<int64_t>(server->headerTimeout / 10, 100'000'000));
    long seconds = static_cast<long>(server->headerTimeout / 1'000'000'000);
    std::unique_lock<std::mutex> lock(peers.mutex);
    while (!peers.stop.wait_for(lock, every, [&] { return peers.stopping; })) {
        int64_t now = Now();
        std::vector<Peer*> late;
        for (Peer* peer : peers.all) {
            int64_t since = peer->waitingSince.load();
            if (since != 0 && !peer->cut && now - since >= server->headerTimeout) late.push_back(peer);
        }
        std::vector<std::string> cut;
        for (size_t at = 0; at < late.size(); at += 64) {
            for (size_t k = at; k < late.size() && k < at + 64; ++k) {
                Peer* peer = late[k];
                // Gone, answered meanwhile, or a new connection in the place
                // of one gone: its own time counts.
                int64_t since = peers.all.count(peer) ? peer->waitingSince.load() : 0;
                if (since == 0 || peer->cut || now - since < server->headerTimeout) continue;
                shutdown(peer->fd, SHUT_RDWR);
                peer->cut = true;
                cut.push_back(peer->address);
            }
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
        lock.unlock();
        for (const std::string& address : cut)
            Say("closed a connection from " + address + ": no whole request within " + std::to_string(seconds) + " s");
        lock.lock();
    }
}

// An answer written on the socket by this program, for a request the
// library cannot hold (too many parameters: it would run out of room for
// them and never answer). The socket is then shut for writing; the library
// sees the client's end of the connection.
void AnswerAtOnce(MHD_socket fd, const Reply& reply) {
    std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                        (reply.status == 400 ? "Bad Request" : "Error") +
                        "\r\nConnection: close\r\nContent-Type: " + reply.type +
                        "\r\nX-Content-Type-Options: nosniff\r\nContent-Length: " + std::to_string(reply.body.size()) +
                        "\r\n\r\n" + reply.body;
    size_t done = 0;
    for (int k = 0; k < 100 && done < bytes.size(); ++k) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shutdown(fd, SHUT_WR);
}

// Called once the request line is read, before the library splits its
// query into parameters.
void* StartRequest(void* cls, const char* uri, struct MHD_Connection* connection) {
    (void)cls;
    auto* request = new Request;
    if (Peer* peer = PeerOf(connection)) peer->request = request;
    request->target = uri ? uri : "";
    request->sent = request->target;
    request->targetAt = reinterpret_cast<uintptr_t>(uri);
    size_t parameters = CountParameters(request->target);
    if (parameters > kMaxParameters) {
        const union MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        std::string why = "the request target has " + std::to_string(parameters) + " parameters; at most " +
                          std::to_string(kMaxParameters) + " are read";
        Target target;
        ParseTarget(request->target.substr(0, request->target.find('?')), target);
        Reply reply = Refusal(400, target.path, why);
        request->status = reply.status;
        request->reply = std::make_shared<const Reply>(std::move(reply));
        if (fd) AnswerAtOnce(fd->connect_fd, *request->reply);
    }
    return request;
}

void EndRequest(void* cls, struct MHD_Connection* connection, void** state, enum MHD_RequestTerminationCode) {
    auto* server = static_cast<Server*>(cls);
    Peer* peer = PeerOf(connection);
    if (peer) peer->waitingSince = Now();
    auto* request = static_cast<Request*>(*state);
    if (request == nullptr) return;
    *state = nullptr;
    if (peer) peer->request = nullptr;
    if (request->status == 0) {  // refused by the library itself
        const union MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
        if (info) request->status = static_cast<int>(info->http_status);
    }
    Finish(*server, request);
}

// A request's line in the log, once its answer has gone out or its
// connection has ended.
void Finish(Server& server, Request* request) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - request->start).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ms", ms);
    Say(Printable(request->method) + " " + Printable(request->sent) + " " +
        (request->status ? std::to_string(request->status) : std::string("-")) + " " + time);
    if (request->counted) server.inFlight.fetch_sub(1);
    delete request;
}

enum MHD_Result Send(Server& server, struct MHD_Connection* connection, Request& request,
                     std::shared_ptr<const Reply> reply, bool allow = false) {
    request.reply = std::move(reply);
    const Reply& r = *request.reply;
    request.status = r.status;
    if (Peer* peer = PeerOf(connection)) peer->waitingSince = 0;
    struct MHD_Response* response =
        MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", r.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'");
    if (!r.location.empty()) MHD_add_response_header(response, "Location", r.location.c_str());
    if (allow) MHD_add_response_header(response, "Allow", "GET, HEAD");
    if (server.closing) MHD_add_response_header(response, "Connection", "close");
    enum MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(r.status), response);
    MHD_destroy_response(response);
    if (queued == MHD_YES && !request.counted) {
        request.counted = true;
        server.inFlight.fetch_add(1);
    }
    return queued;
}

enum MHD_Result Refuse(Server& server, struct MHD_Connection* connection, Request& request, int status,
                       const std::string& why) {
    Target target;
    ParseTarget(request.target.substr(0, request.target.find('?')), target);
    return Send(server, connection, request, std::make_shared<const Reply>(Refusal(status, target.path, why)));
}

// Whether the request line held a NUL in its target: the library parses the
// line in place and passes the target as a C string, which then ends at the
// NUL, while the version still starts after the target's end.
bool CutAtNul(const Request& request, const char* version) {
    uintptr_t at = reinterpret_cast<uintptr_t>(version);
    return at > request.targetAt && at - request.targetAt <= (uintptr_t{1} << 20) &&
           at - 1 - request.targetAt > request.target.size();
}

// What the request's headers say about its framing and its host.
struct Framing {
    int hosts = 0;
    std::string host;
    int lengths = 0;
    std::string length;
    bool chunked = false;  // a Transfer-Encoding
    std::string badName;   // the first header name that is not a token
};

enum MHD_Result ReadHeader(void* cls, enum MHD_ValueKind, const char* key, size_t keySize, const char* value,
                           size_t valueSize) {
    auto& f = *static_cast<Framing*>(cls);
    std::string_view name(key ? key : "", key ? keySize : 0);
    std::string_view text(value ? value : "", value ? valueSize : 0);
    auto is = [&](std::string_view other) {
        if (name.size() != other.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[i])) != other[i]) return false;
        return true;
    };
    if (!IsToken(name) && f.badName.empty()) f.badName = name.empty() ? std::string("(empty)") : std::string(name);
    if (is("host")) {
        ++f.hosts;
        f.host = text;
    } else if (is("content-length")) {
        ++f.lengths;
        f.length = text;
    } else if (is("transfer-encoding")) {
        f.chunked = true;
    }
    return MHD_YES;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether `authority` ("host:port") names this server.
bool OurAuthority(const Server& server, const std::string& authority) {
    if (authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    std::string port = "80";
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (port != std::to_string(server.port)) return false;
    if (server.anyHost) return !host.empty();
    return std::find(server.names.begin(), server.names.end(), host) != server.names.end();
}

// Why the request must be refused with 400 before its target is read, or "".
std::string FramingFault(struct MHD_Connection* connection, const char* version, Framing& f) {
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &ReadHeader, &f);
    if (!f.badName.empty()) return "the header name '" + Printable(f.badName) + "' is not a token";
    if (f.hosts > 1) return "the request has two Host headers";
    if (f.hosts == 0 && std::strcmp(version, "HTTP/1.0") != 0) return "an HTTP/1.1 request needs a Host header";
    if (f.lengths > 1) return "the request has two Content-Length headers";
    if (f.lengths == 1 && f.chunked) return "the request has both a Content-Length and a Transfer-Encoding";
    if (f.lengths == 1 && (f.length.empty() || f.length.find_first_not_of("0123456789") != std::string::npos))
        return "the request's Content-Length is not a number";
    return std::string();
}

// Called once the headers are read, then for each piece of a body, then
// once more at its end. A GET or HEAD is answered at the end of its request
// (an answer queued before it would close the connection); any other method,
// a fault of framing and a body too large at once, the body unread.
enum MHD_Result Handle(void* cls, struct MHD_Connection* connection, const char*, const char* method,
                       const char* version, const char*, size_t* uploadSize, void** state) {
    auto& server = *static_cast<Server*>(cls);
    auto* request = static_cast<Request*>(*state);
    if (request == nullptr) return MHD_NO;
    if (request->suspended) {
        // Resumed: its answer is made.
        if (!request->ready.load(std::memory_order_acquire)) return MHD_YES;
        request->suspended = false;
        return Send(server, connection, *request, std::move(request->made));
    }
    if (request->reply) {
        *uploadSize = 0;
        return request->counted ? MHD_YES : MHD_NO;  // not counted: answered on the socket already
    }
    request->method = method;
    if (!request->headersRead) {
        request->headersRead = true;
        request->heldNul = CutAtNul(*request, version);
        Framing framing;
        std::string fault = FramingFault(connection, version, framing);
        if (!fault.empty()) return Refuse(server, connection, *request, 400, fault);
        if (request->target.find_first_of(" \t") != std::string::npos)
            return Refuse(server, connection, *request, 400, "the request target holds a blank");
        std::string authority, origin;
        if (SplitAbsoluteForm(request->target, authority, origin)) {
            if (!OurAuthority(server, authority))
                return Refuse(server, connection, *request, 400, "the request target names another host");
            request->target = origin;
        }
        if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
            Target target;
            ParseTarget(request->target, target);
            std::string why = Printable(method) + " is not served; only GET and HEAD";
            return Send(server, connection, *request, std::make_shared<const Reply>(Refusal(405, target.path, why)),
                        true);
        }
        if (framing.lengths == 1 && (framing.length.size() > 9 || std::stoul(framing.length) > kMaxGetBody))
            return Refuse(server, connection, *request, 413,
                          "a body of a GET is read up to " + std::to_string(kMaxGetBody) + " bytes");
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        // A body of a GET is read and dropped; one of unknown length that
        // grows too large is answered at its end (the library takes no
        // answer in the middle of a body), within the header timeout.
        request->bodySize += *uploadSize;
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request->bodySize > kMaxGetBody)
        return Refuse(server, connection, *request, 413,
                      "a body of a GET is read up to " + std::to_string(kMaxGetBody) + " bytes");
    Target target;
    std::string refused = ParseTarget(request->target, target);
    if (request->heldNul) refused = "the request target holds a NUL";
    if (!refused.empty()) return Refuse(server, connection, *request, 400, refused);
    if (std::shared_ptr<const Reply> quick = QuickAnswer(*server.shelf, target))
        return Send(server, connection, *request, std::move(quick));
    // Made aside; counted in flight from now, so that a stop waits for it
    // (the library cannot stop with a connection suspended).
    if (Peer* peer = PeerOf(connection)) peer->waitingSince = 0;
    request->suspended = true;
    request->counted = true;
    server.inFlight.fetch_add(1);
    MHD_suspend_connection(connection);
    server.makers.Add([&server, connection, request, target] {
        request->made = Answer(*server.shelf, target);
        request->ready.store(true, std::memory_order_release);
        MHD_resume_connection(connection);
    });
    return MHD_YES;
}

// The library's own lines, escaped, but for those about one request; at
// most ten a second, so that a flood
// of refused connections does not flood the log.
void LibraryLog(void*, const char* format, va_list ap) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, ap);
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // A request line too long for the library is refused before there is
    // a request to log: its line here, in the form of the others.
    if (text.rfind("Error processing request (HTTP response code is 414", 0) == 0) {
        Say("- (a request line longer than the 32 KiB a connection holds) 414 -");
        return;
    }
    // A request the library refuses has a line of its own; a client that
    // leaves before the end of its request needs none.
    for (const char* known : {"Error processing request", "Not enough memory in pool", "Connection was closed by remote"})
        if (text.rfind(known, 0) == 0) return;
    const std::string closing = "losing connection.";
    if (text.size() >= closing.size() && text.compare(text.size() - closing.size(), closing.size(), closing) == 0) return;
    static std::atomic<int64_t> second{0};
    static std::atomic<int> lines{0};
    int64_t now = Now() / 1'000'000'000;
    if (second.exchange(now) != now) lines = 0;
    if (++lines > 10) return;
    std::string out;
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    Say("libmicrohttpd: " + out);
}

// ---- the command line ------------------------------------------------------

const char kUsage[] =
    "Usage: kjvserve [-C [KEY=]FOLDER ...] [--port N] [--bind HOST] [--threads N] [--timeout SECONDS]\n"
    "                [--header-timeout SECONDS] [--per-address N]\n"
    "Serves the data files in FOLDER (default: the current folder) to a browser:\n"
    "the books, chapters, references, searches and topics as pages, and as JSON\n"
    "below /api/. Each -C is one translation, under KEY (else the folder's name\n"
    "in lower case): ?t=KEY shows it, ?t=KEY1,KEY2 side by side; the first is\n"
    "the default. Listens on 127.0.0.1 port 8437 unless told otherwise (--bind: an\n"
    "address, or a host name: each of its addresses). A connection must send a\n"
    "whole request within --header-timeout (10 s); one address holds at most\n"
    "--per-address connections (an eighth of the limit). A rebuilt\n"
    "database is served once its builder has finished. Ends on SIGINT or SIGTERM.\n"
    "Exit status: 0 after a stop by signal, 1 when FOLDER holds no database or the\n"
    "address cannot be used, 2 on a usage error.\n"
    "Options: --help, --version.\n";

struct Options {
    std::vector<ShelfEntry> folders;  // none: the current folder
    std::string bind = "127.0.0.1";
    long port = 8437;
    long threads = 0;  // 0: one per processor, at most 8
    long timeout = 5;
    long headerTimeout = 10;  // a whole request within this many seconds
    long perAddress = 0;      // connections from one address; 0: an eighth of the limit
};


bool Whole(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// A -C value added to the folders served; 0 or the status of a usage error.
int AddFolder(const std::string& value, std::vector<ShelfEntry>& folders) {
    ShelfEntry entry;
    std::string why = ParseShelfEntry(value, entry);
    if (!why.empty()) return fail::UsageError(why);
    for (const ShelfEntry& e : folders)
        if (e.key == entry.key)
            return fail::UsageError("-C " + value + ": the key '" + entry.key + "' is taken by " + e.folder +
                              "; give another as -C KEY=FOLDER");
    folders.push_back(entry);
    return 0;
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            if (argc != 2) return fail::UsageError(arg + " takes no other argument");
            int status = AnswerHelpOrVersion(arg, kUsage);
            return status == 0 ? -1 : status;
        }
        struct Valued {
            const char* name;
            long low, high;
            long* number;
            std::string* text;
        } const valued[] = {{"-C", 0, 0, nullptr, nullptr},
                            {"--bind", 0, 0, nullptr, &o.bind},
                            {"--port", 0, 65535, &o.port, nullptr},
                            {"--threads", 1, 256, &o.threads, nullptr},
                            {"--timeout", 1, 3600, &o.timeout, nullptr},
                            {"--header-timeout", 1, 3600, &o.headerTimeout, nullptr},
                            {"--per-address", 1, 1000000, &o.perAddress, nullptr}};
        const Valued* option = nullptr;
        for (const Valued& v : valued)
            if (arg == v.name) option = &v;
        if (option == nullptr) return fail::UsageError("unknown argument '" + arg + "'");
        if (i + 1 >= argc) return fail::UsageError(arg + " needs a value");
        const char* value = argv[++i];
        if (arg == "-C") {
            if (int status = AddFolder(value, o.folders); status != 0) return status;
        } else if (option->text) *option->text = value;
        else if (!Whole(value, option->low, option->high, *option->number))
            return fail::UsageError(arg + " needs a whole number from " + std::to_string(option->low) + " to " +
                              std::to_string(option->high));
    }
    return 0;
}

// One address to listen on, with its socket once it is bound.
struct Listener {
    sockaddr_storage address{};
    socklen_t size = 0;
    std::string text;  // "127.0.0.1", "::1"
    int fd = -1;
    struct MHD_Daemon* daemon = nullptr;
};

std::string NumericHost(const sockaddr* address, socklen_t size) {
    char host[NI_MAXHOST] = "?";
    getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

// The addresses of --bind (a numeric address or a host name), each once,
// in the order the resolver gives them; "" or why there are none.
std::string Resolve(const Options& o, std::vector<Listener>& listeners) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(o.port);
    int status = getaddrinfo(o.bind.c_str(), port.c_str(), &hints, &found);
    if (status != 0) return "cannot resolve --bind " + o.bind + ": " + gai_strerror(status);
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Listener l;
        std::memcpy(&l.address, a->ai_addr, a->ai_addrlen);
        l.size = a->ai_addrlen;
        l.text = NumericHost(a->ai_addr, a->ai_addrlen);
        bool seen = false;
        for (const Listener& other : listeners) seen = seen || other.text == l.text;
        if (!seen) listeners.push_back(l);
    }
    freeaddrinfo(found);
    if (listeners.empty()) return "--bind " + o.bind + " names no IPv4 or IPv6 address";
    return std::string();
}

void SetPort(Listener& l, unsigned port) {
    if (l.address.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(l.address).sin6_port = htons(port);
    else reinterpret_cast<sockaddr_in&>(l.address).sin_port = htons(port);
}

// Binds and listens on every address (an ephemeral port: the first one's
// port for them all); "" or the line that says why not.
std::string Listen(const Options& o, std::vector<Listener>& listeners, unsigned& port) {
    port = static_cast<unsigned>(o.port);
    for (Listener& l : listeners) {
        SetPort(l, port);
        l.fd = socket(l.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        if (l.fd >= 0) setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (l.fd >= 0 && l.address.ss_family == AF_INET6) setsockopt(l.fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (l.fd < 0 || bind(l.fd, reinterpret_cast<sockaddr*>(&l.address), l.size) != 0 || listen(l.fd, 1024) != 0) {
            int error = errno;
            std::string where = l.text == o.bind ? o.bind : o.bind + " (" + l.text + ")";
            if (error == EADDRINUSE) return "port " + std::to_string(port) + " is in use on " + where;
            return "cannot listen on " + where + " port " + std::to_string(port) + ": " + std::strerror(error);
        }
        if (port == 0) {
            sockaddr_storage bound{};
            socklen_t size = sizeof bound;
            getsockname(l.fd, reinterpret_cast<sockaddr*>(&bound), &size);
            port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                     : reinterpret_cast<sockaddr_in&>(bound).sin_port);
        }
    }
    return std::string();
}

bool Loopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
}

bool Wildcard(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
}

// The limit of open files raised to its hard limit; the connections that
// fit in it, leaving room for the data files, the watch and the sockets
// to listen on.
unsigned ConnectionLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1000;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = std::min<rlim_t>(files.rlim_max, rlim_t{1} << 20);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    rlim_t open = files.rlim_cur == RLIM_INFINITY ? (rlim_t{1} << 20) : files.rlim_cur;
    return static_cast<unsigned>(std::clamp<rlim_t>(open > 128 ? open - 64 : open / 2, 16, 65536));
}

// The signal of `stops` that came within `ms` milliseconds, or 0.
int SignalWithin(const sigset_t& stops, long ms) {
    timespec wait{ms / 1000, (ms % 1000) * 1'000'000};
    int signal = sigtimedwait(&stops, nullptr, &wait);
    return signal > 0 ? signal : 0;
}

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// A run of the builders that works in the folder at the start is waited
// for (a while), so that the first set is whole. False when a stop signal
// came meanwhile (`signal`).
bool WaitForBuilders(const std::string& folder, const sigset_t& stops, int& signal) {
    if (!FolderBusy(folder)) return true;
    Say("a run of the builders works in " + folder + "; waiting for it to finish");
    for (int k = 0; k < 300 && FolderBusy(folder); ++k)
        if ((signal = SignalWithin(stops, 100)) != 0) return false;
    if (FolderBusy(folder))
        Say("the files of " + folder + " are still being replaced; they may not agree until that run finishes");
    return true;
}

// "http://127.0.0.1:8437/", "http://[::1]:8437/".
std::string Url(const Listener& l, unsigned port) {
    std::string host = l.address.ss_family == AF_INET6 ? "[" + l.text + "]" : l.text;
    return "http://" + host + ":" + std::to_string(port) + "/";
}

// The sets of the folders, each opened once no builder works in it; 0 or
// the status to end with (-1: a stop signal came first, `signal`).
int OpenShelf(const std::vector<ShelfEntry>& folders, Shelf& shelf, const sigset_t& stops, int& signal) {
    for (const ShelfEntry& e : folders) {
        if (!WaitForBuilders(e.folder, stops, signal)) return -1;
        std::shared_ptr<ServedSet> first;
        std::string why = OpenSet(e.folder, first);
        if (!why.empty()) {
            Say(why + "; there is no database to serve");
            return 1;
        }
        shelf.libraries.push_back(
            std::make_unique<Library>(e.key, e.folder, first, Say, folders.size() > 1 ? e.folder + ": " : ""));
    }
    return 0;
}

int Serve(Options o) {
    if (o.folders.empty()) {
        ShelfEntry here;
        ParseShelfEntry(".", here);
        o.folders.push_back(here);
    }
    for (const ShelfEntry& e : o.folders) {
        struct stat st;
        if (sys::calls.stat(e.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            Say(e.folder + " is not a folder");
            return 1;
        }
    }
    if (o.bind.empty()) return fail::UsageError("--bind needs an address or a host name");
    std::vector<Listener> listeners;
    std::string why = Resolve(o, listeners);
    if (!why.empty()) {
        Say(why);
        return 1;
    }

    // The stop signals are taken by this thread alone: the daemon's threads
    // start with them blocked.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int signal = 0;
    Server server;
    server.shelf = std::make_unique<Shelf>();
    int opened = OpenShelf(o.folders, *server.shelf, stops, signal);
    if (opened < 0) {
        Say(std::string("stopping on ") + SignalName(signal) + " before serving");
        return 0;
    }
    if (opened > 0) return opened;
    std::string served;
    for (const ShelfEntry& e : o.folders) served += (served.empty() ? "" : ", ") + e.folder;
    server.headerTimeout = o.headerTimeout * 1'000'000'000;
    why = Listen(o, listeners, server.port);
    if (!why.empty()) {
        Say(why);
        for (Listener& l : listeners)
            if (l.fd >= 0) close(l.fd);
        return 1;
    }
    server.names.push_back(Lower(o.bind));
    for (const Listener& l : listeners) {
        server.names.push_back(Lower(l.text));
        server.anyHost = server.anyHost || Wildcard(l.address);
        if (Loopback(l.address)) server.names.push_back("localhost");
    }

    unsigned threads = static_cast<unsigned>(
        o.threads > 0 ? o.threads : std::clamp<long>(std::thread::hardware_concurrency(), 2, 8));
    unsigned limit = std::max(16u, ConnectionLimit() / static_cast<unsigned>(listeners.size()));
    unsigned perAddress = o.perAddress > 0 ? static_cast<unsigned>(o.perAddress) : std::max(8u, limit / 8);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ERROR_LOG;
    server.makers.Start(std::max(2u, threads / 2));
    for (Listener& l : listeners) {
        l.daemon = MHD_start_daemon(
            flags | (l.address.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0), static_cast<uint16_t>(server.port), nullptr,
            nullptr, &Handle, &server,
            MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog, nullptr,
            MHD_OPTION_LISTEN_SOCKET, l.fd,
            MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, limit,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddress,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(o.timeout),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
            MHD_OPTION_STRICT_FOR_CLIENT, 0,
            MHD_OPTION_URI_LOG_CALLBACK, &StartRequest, &server,
            MHD_OPTION_NOTIFY_COMPLETED, &EndRequest, &server,
            MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, &server,
            MHD_OPTION_END);
        if (l.daemon == nullptr) {
            Say("cannot serve on " + l.text + " port " + std::to_string(server.port) + ": " + std::strerror(errno));
            for (Listener& other : listeners) {
                if (other.daemon) MHD_stop_daemon(other.daemon);
                else if (other.fd >= 0) close(other.fd);
            }
            return 1;
        }
    }
    std::string urls;
    for (const Listener& l : listeners) urls += (urls.empty() ? "" : " and ") + Url(l, server.port);
    std::printf("kjvserve: serving %s at %s\n", served.c_str(), urls.c_str());
    std::fflush(stdout);
    for (const Listener& l : listeners)
        if (!Loopback(l.address)) Say("listening on " + l.text + ": other machines can reach this server");
    server.shelf->Watch();
    std::thread sweeper(SweepHeaders, &server);

    while (sigwait(&stops, &signal) != 0) {
    }
    Say(std::string("stopping on ") + SignalName(signal) + " after the requests in flight");
    server.shelf->Stop();
    // No new connection, and none kept for another request: the answers in
    // flight are the last.
    server.closing = true;
    for (Listener& l : listeners) {
        MHD_socket listener = MHD_quiesce_daemon(l.daemon);
        if (listener != MHD_INVALID_SOCKET) close(listener);
    }
    auto deadline = Clock::now() + std::chrono::seconds(o.timeout + 5);
    while (server.inFlight.load() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> lock(server.peers.mutex);
        server.peers.stopping = true;
    }
    server.peers.stop.notify_all();
    sweeper.join();
    server.makers.Stop();  // every suspended connection resumed
    for (Listener& l : listeners) MHD_stop_daemon(l.daemon);
    return 0;
}

}  // namespace

int RunKjvserve(int argc, char** argv) {
    fail::SetProgramName("kjvserve");
    Options options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    return fail::CloseStdout(Serve(options));
}
