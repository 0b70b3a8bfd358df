// The daemon: libmicrohttpd with a pool of threads (each serving many
// connections) and the pool that makes the slow answers, the log of
// requests and the stop by signal. The rules a request must meet are
// request.h's; this file hands them what the library read.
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
// library's thread are answered meanwhile. A request with more than 64
// parameters is answered on its socket before the library splits them.
//
// Nothing is written to the disk and no file is served: every answer is
// made from the data files of the served set.

#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ascii.h"
#include "fail.h"
#include "http.h"
#include "listen.h"
#include "options.h"
#include "pool.h"
#include "request.h"
#include "served.h"
#include "site.h"
#include "syscalls.h"

namespace {

using Clock = std::chrono::steady_clock;

// A line of the log: standard error, one line in one write.
void Say(const std::string& line) { fail::SayAtOnce(line); }

using fail::Printable;

// The memory of one connection, all of which the library holds while the
// connection is open, idle or not: a request line with the longest target
// read (8 KiB), its headers and the head of its answer. A request line that
// does not fit is refused with 414, headers that do not fit with 431.
constexpr size_t kConnectionMemory = 11 * 1024;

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

struct Server {
    std::unique_ptr<Shelf> shelf;
    Makers makers;  // of the answers that may take long
    std::atomic<long> inFlight{0};  // answers queued and not yet sent
    std::atomic<bool> closing{false};  // stopping: every answer closes its connection
    Peers peers;
    int64_t headerTimeout = 0;  // nanoseconds
    OurNames us;                // for targets in absolute form
};

// One request, from its request line to the end of its answer: it keeps the
// set and the answer it was given.
struct Request {
    std::string sent;        // the target as the client sent it (to a NUL), for the log
    uintptr_t targetAt = 0;  // where the library holds the request line's target
    std::string method = "-";
    int status = 0;
    bool headersRead = false;  // the handler has been called once
    bool counted = false;      // its answer is counted in flight
    Admission admission;       // what the rules made of it, once its headers are read
    bool suspended = false;    // its answer is being made aside, its connection suspended
    Asked asked;               // what it asks, for the answer made aside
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
    request->sent = uri ? uri : "";
    request->targetAt = reinterpret_cast<uintptr_t>(uri);
    size_t parameters = CountParameters(request->sent);
    if (parameters > kMaxParameters) {
        const union MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        std::string why = "the request target has " + std::to_string(parameters) + " parameters; at most " +
                          std::to_string(kMaxParameters) + " are read";
        Target target;
        ParseTarget(request->sent.substr(0, request->sent.find('?')), target);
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

// The library's response of an answer, with its headers. The caller holds
// it (and the answer, whose body it points at) as long as it is queued.
struct MHD_Response* ResponseOf(const Reply& r, bool allow, bool closing) {
    struct MHD_Response* response =
        MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return nullptr;
    MHD_add_response_header(response, "Content-Type", r.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'");
    if (!r.location.empty()) MHD_add_response_header(response, "Location", r.location.c_str());
    if (allow) MHD_add_response_header(response, "Allow", "GET, HEAD");
    if (closing) MHD_add_response_header(response, "Connection", "close");
    return response;
}

// A kept answer's response is made once and queued for every request that
// gets it (the library counts its uses); others are made for their request.
enum MHD_Result Send(Server& server, struct MHD_Connection* connection, Request& request,
                     std::shared_ptr<const Reply> reply, bool allow = false) {
    request.reply = std::move(reply);
    const Reply& r = *request.reply;
    request.status = r.status;
    if (Peer* peer = PeerOf(connection)) peer->waitingSince = 0;
    bool closing = server.closing;
    std::shared_ptr<void> made = allow || closing ? nullptr : r.wire.made.load(std::memory_order_acquire);
    if (!made) {
        struct MHD_Response* response = ResponseOf(r, allow, closing);
        if (response == nullptr) return MHD_NO;
        made = std::shared_ptr<void>(response, [](void* p) { MHD_destroy_response(static_cast<MHD_Response*>(p)); });
        if (!allow && !closing) r.wire.made.store(made, std::memory_order_release);
    }
    enum MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(r.status), static_cast<MHD_Response*>(made.get()));
    if (queued == MHD_YES && !request.counted) {
        request.counted = true;
        server.inFlight.fetch_add(1);
    }
    return queued;
}

enum MHD_Result Refuse(Server& server, struct MHD_Connection* connection, Request& request) {
    const Admission& a = request.admission;
    return Send(server, connection, request, std::make_shared<const Reply>(Refusal(a.status, a.target.path, a.reason)),
                a.status == 405);
}

// Whether the request line held a NUL in its target: the library parses the
// line in place and passes the target as a C string, which then ends at the
// NUL, while the version still starts after the target's end.
bool CutAtNul(const Request& request, const char* version) {
    uintptr_t at = reinterpret_cast<uintptr_t>(version);
    return at > request.targetAt && at - request.targetAt <= (uintptr_t{1} << 20) &&
           at - 1 - request.targetAt > request.sent.size();
}

enum MHD_Result AddHeader(void* cls, enum MHD_ValueKind, const char* key, size_t keySize, const char* value,
                          size_t valueSize) {
    static_cast<std::vector<Header>*>(cls)->push_back(
        {std::string_view(key ? key : "", key ? keySize : 0), std::string_view(value ? value : "", value ? valueSize : 0)});
    return MHD_YES;
}

// What the rules make of the request whose headers the library has read.
Admission AdmitRequest(const Server& server, struct MHD_Connection* connection, const Request& request,
                       const char* method, const char* version) {
    std::vector<Header> headers;
    headers.reserve(16);
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &AddHeader, &headers);
    // A NUL the library cut the target at stays one for the rules.
    std::string raw = CutAtNul(request, version) ? request.sent + '\0' : request.sent;
    return Admit(method, version, raw, headers, server.us);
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
        request->admission = AdmitRequest(server, connection, *request, method, version);
        return request->admission.atOnce ? Refuse(server, connection, *request) : MHD_YES;
    }
    if (*uploadSize != 0) {
        // A body of a GET, of a length it declared within kMaxGetBody (any
        // other is refused at once), is read and dropped.
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request->admission.status != 0) return Refuse(server, connection, *request);
    request->asked.target = std::move(request->admission.target);
    if (std::shared_ptr<const Reply> quick = QuickAnswer(*server.shelf, request->asked))
        return Send(server, connection, *request, std::move(quick));
    // Made aside; counted in flight from now, so that a stop waits for it
    // (the library cannot stop with a connection suspended).
    if (Peer* peer = PeerOf(connection)) peer->waitingSince = 0;
    request->suspended = true;
    request->counted = true;
    server.inFlight.fetch_add(1);
    MHD_suspend_connection(connection);
    server.makers.Add([&server, connection, request] {
        request->made = MakeAnswer(*server.shelf, request->asked);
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
        Say("- (a request line longer than the " + std::to_string(kConnectionMemory / 1024) +
            " KiB a connection holds) 414 -");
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
    Say("libmicrohttpd: " + Printable(text, true, 512));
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
        std::string name = folders.size() > 1 ? e.folder + ": " : "";
        if (!first->note.empty()) Say(name + first->note);
        shelf.libraries.push_back(std::make_unique<Library>(e.key, e.folder, first, Say, name));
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
    std::string why = Resolve(o.bind, o.port, listeners);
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
    server.us.port = static_cast<unsigned>(o.port);
    why = Listen(o.bind, listeners, server.us.port);
    if (!why.empty()) {
        Say(why);
        for (Listener& l : listeners)
            if (l.fd >= 0) close(l.fd);
        return 1;
    }
    server.us.names.push_back(ascii::Lower(o.bind));
    for (const Listener& l : listeners) {
        server.us.names.push_back(ascii::Lower(l.text));
        server.us.anyHost = server.us.anyHost || Wildcard(l.address);
        if (Loopback(l.address)) server.us.names.push_back("localhost");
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
            flags | (l.address.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0), static_cast<uint16_t>(server.us.port), nullptr,
            nullptr, &Handle, &server,
            MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog, nullptr,
            MHD_OPTION_LISTEN_SOCKET, l.fd,
            MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, limit,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddress,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(o.timeout),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
            MHD_OPTION_STRICT_FOR_CLIENT, 0,
            MHD_OPTION_URI_LOG_CALLBACK, &StartRequest, &server,
            MHD_OPTION_NOTIFY_COMPLETED, &EndRequest, &server,
            MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, &server,
            MHD_OPTION_END);
        if (l.daemon == nullptr) {
            Say("cannot serve on " + l.text + " port " + std::to_string(server.us.port) + ": " + fail::HostText(errno));
            for (Listener& other : listeners) {
                if (other.daemon) MHD_stop_daemon(other.daemon);
                else if (other.fd >= 0) close(other.fd);
            }
            return 1;
        }
    }
    std::string urls;
    for (const Listener& l : listeners) urls += (urls.empty() ? "" : " and ") + Url(l, server.us.port);
    std::printf("%s: serving %s at %s\n", fail::ProgramName(), served.c_str(), urls.c_str());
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
