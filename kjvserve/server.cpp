// The server: its command line, the daemon of libmicrohttpd with a pool of
// threads (each serving many connections), the log of requests and the
// stop by signal.
//
// Only GET and HEAD are answered (others 405). The request target is read
// as the client sent it: longer than 8 KiB, a bad percent sign, a NUL or
// text that is not UTF-8 gives 400. A connection that sends nothing for
// the timeout (5 s) is closed, so headers that never end do not hold a
// thread. Nothing is written to the disk and no file is served: every
// answer is made from the data files of the served set.

#include "server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmdline.h"
#include "http.h"
#include "served.h"
#include "site.h"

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

struct Server {
    std::unique_ptr<Shelf> shelf;
    std::atomic<long> inFlight{0};
};

// One request, from its request line to the end of its answer: it keeps the
// set and the answer it was given.
struct Request {
    std::string target;
    uintptr_t targetAt = 0;  // where the library holds the request line's target
    std::string method = "-";
    int status = 0;
    bool headersRead = false;  // the handler has been called once
    Clock::time_point start = Clock::now();
    std::shared_ptr<const Reply> reply;
};

void* StartRequest(void* cls, const char* uri, struct MHD_Connection*) {
    static_cast<Server*>(cls)->inFlight.fetch_add(1);
    auto* request = new Request;
    request->target = uri ? uri : "";
    request->targetAt = reinterpret_cast<uintptr_t>(uri);
    return request;
}

void EndRequest(void* cls, struct MHD_Connection*, void** state, enum MHD_RequestTerminationCode) {
    auto* request = static_cast<Request*>(*state);
    if (request == nullptr) return;
    *state = nullptr;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - request->start).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ms", ms);
    Say(request->method + " " + Printable(request->target) + " " +
        (request->status ? std::to_string(request->status) : std::string("-")) + " " + time);
    delete request;
    static_cast<Server*>(cls)->inFlight.fetch_sub(1);
}

enum MHD_Result Send(struct MHD_Connection* connection, Request& request, std::shared_ptr<const Reply> reply,
                     bool allow = false) {
    request.reply = std::move(reply);
    const Reply& r = *request.reply;
    request.status = r.status;
    struct MHD_Response* response =
        MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", r.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'");
    if (!r.location.empty()) MHD_add_response_header(response, "Location", r.location.c_str());
    if (allow) MHD_add_response_header(response, "Allow", "GET, HEAD");
    enum MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(r.status), response);
    MHD_destroy_response(response);
    return queued;
}

// Whether the request line held a NUL in its target: the library parses the
// line in place and passes the target as a C string, which then ends at the
// NUL, while the version still starts after the target's end.
bool CutAtNul(const Request& request, const char* version) {
    uintptr_t at = reinterpret_cast<uintptr_t>(version);
    return at > request.targetAt && at - request.targetAt <= (uintptr_t{1} << 20) &&
           at - 1 - request.targetAt > request.target.size();
}

// Called once the headers are read, then for each piece of a body, then
// once more at its end. A GET or HEAD is answered at the end of its request
// (an answer queued before it would close the connection); any other method
// at once, its body unread.
enum MHD_Result Handle(void* cls, struct MHD_Connection* connection, const char*, const char* method,
                       const char* version, const char*, size_t* uploadSize, void** state) {
    auto* request = static_cast<Request*>(*state);
    if (request == nullptr) return MHD_NO;
    if (request->reply) return MHD_YES;
    request->method = method;
    Target target;
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
        ParseTarget(request->target, target);
        std::string why = std::string(method) + " is not served; only GET and HEAD";
        return Send(connection, *request, std::make_shared<const Reply>(Refusal(405, target.path, why)), true);
    }
    if (!request->headersRead || *uploadSize != 0) {
        request->headersRead = true;
        *uploadSize = 0;  // a body of a GET is read and dropped
        return MHD_YES;
    }
    std::string refused = ParseTarget(request->target, target);
    if (CutAtNul(*request, version)) refused = "the request target holds a NUL";
    if (!refused.empty()) return Send(connection, *request, std::make_shared<const Reply>(Refusal(400, target.path, refused)));
    return Send(connection, *request, Answer(*static_cast<Server*>(cls)->shelf, target));
}

void LibraryLog(void*, const char* format, va_list ap) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, ap);
    std::string text = line;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    Say(text);
}

// ---- the command line ------------------------------------------------------

const char kUsage[] =
    "Usage: kjvserve [-C [KEY=]FOLDER ...] [--port N] [--bind ADDRESS] [--threads N] [--timeout SECONDS]\n"
    "Serves the data files in FOLDER (default: the current folder) to a browser:\n"
    "the books, chapters, references, searches and topics as pages, and as JSON\n"
    "below /api/. Each -C is one translation, under KEY (else the folder's name\n"
    "in lower case): ?t=KEY shows it, ?t=KEY1,KEY2 side by side; the first is\n"
    "the default. Listens on 127.0.0.1 port 8437 unless told otherwise; a rebuilt\n"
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
};

int UsageError(const std::string& what) {
    std::fprintf(stderr, "kjvserve: %s (see kjvserve --help)\n", what.c_str());
    return 2;
}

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
    if (!why.empty()) return UsageError(why);
    for (const ShelfEntry& e : folders)
        if (e.key == entry.key)
            return UsageError("-C " + value + ": the key '" + entry.key + "' is taken by " + e.folder +
                              "; give another as -C KEY=FOLDER");
    folders.push_back(entry);
    return 0;
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            if (argc != 2) return UsageError(arg + " takes no other argument");
            int status = AnswerHelpOrVersion(arg, "kjvserve", kUsage);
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
                            {"--timeout", 1, 3600, &o.timeout, nullptr}};
        const Valued* option = nullptr;
        for (const Valued& v : valued)
            if (arg == v.name) option = &v;
        if (option == nullptr) return UsageError("unknown argument '" + arg + "'");
        if (i + 1 >= argc) return UsageError(arg + " needs a value");
        const char* value = argv[++i];
        if (arg == "-C") {
            if (int status = AddFolder(value, o.folders); status != 0) return status;
        } else if (option->text) *option->text = value;
        else if (!Whole(value, option->low, option->high, *option->number))
            return UsageError(arg + " needs a whole number from " + std::to_string(option->low) + " to " +
                              std::to_string(option->high));
    }
    return 0;
}

// The address to listen on, numeric IPv4 or IPv6.
bool Address(const Options& o, sockaddr_storage& address, bool& v6) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(o.port);
    if (getaddrinfo(o.bind.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    v6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);
    return true;
}

bool Loopback(const sockaddr_storage& address, bool v6) {
    if (v6) return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
}

// A run of the builders that works in the folder at the start is waited
// for (a while), so that the first set is whole.
void WaitForBuilders(const std::string& folder) {
    if (!FolderBusy(folder)) return;
    Say("a run of the builders works in " + folder + "; waiting for it to finish");
    for (int k = 0; k < 300 && FolderBusy(folder); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (FolderBusy(folder))
        Say("the files of " + folder + " are still being replaced; they may not agree until that run finishes");
}

// The sets of the folders, each opened once no builder works in it; 0 or
// the status to end with.
int OpenShelf(const std::vector<ShelfEntry>& folders, Shelf& shelf) {
    for (const ShelfEntry& e : folders) {
        struct stat st;
        if (stat(e.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            Say(e.folder + " is not a folder");
            return 1;
        }
    }
    for (const ShelfEntry& e : folders) {
        WaitForBuilders(e.folder);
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
    sockaddr_storage address{};
    bool v6 = false;
    if (!Address(o, address, v6)) return UsageError("--bind needs a numeric IPv4 or IPv6 address, not '" + o.bind + "'");
    Server server;
    server.shelf = std::make_unique<Shelf>();
    if (int status = OpenShelf(o.folders, *server.shelf); status != 0) return status;
    std::string served;
    for (const ShelfEntry& e : o.folders) served += (served.empty() ? "" : ", ") + e.folder;

    // The stop signals are taken by this thread alone: the daemon's threads
    // start with them blocked.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    unsigned threads = static_cast<unsigned>(
        o.threads > 0 ? o.threads : std::clamp<long>(std::thread::hardware_concurrency(), 2, 8));
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
                     (v6 ? MHD_USE_IPv6 : 0);
    struct MHD_Daemon* daemon = MHD_start_daemon(
        flags, static_cast<uint16_t>(o.port), nullptr, nullptr, &Handle, &server,
        MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(o.timeout),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_URI_LOG_CALLBACK, &StartRequest, &server,
        MHD_OPTION_NOTIFY_COMPLETED, &EndRequest, &server,
        MHD_OPTION_END);
    if (daemon == nullptr) {
        Say("cannot listen on " + o.bind + " port " + std::to_string(o.port) + ": " + std::strerror(errno));
        return 1;
    }
    const union MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    unsigned port = info ? info->port : static_cast<unsigned>(o.port);
    std::string host = v6 ? "[" + o.bind + "]" : o.bind;
    std::printf("kjvserve: serving %s at http://%s:%u/\n", served.c_str(), host.c_str(), port);
    std::fflush(stdout);
    if (!Loopback(address, v6)) Say("listening on " + o.bind + ": other machines can reach this server");
    server.shelf->Watch();

    int signal = 0;
    while (sigwait(&stops, &signal) != 0) {
    }
    Say(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + " after the requests in flight");
    server.shelf->Stop();
    MHD_socket listener = MHD_quiesce_daemon(daemon);
    if (listener != MHD_INVALID_SOCKET) close(listener);
    auto deadline = Clock::now() + std::chrono::seconds(o.timeout + 5);
    while (server.inFlight.load() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MHD_stop_daemon(daemon);
    return 0;
}

}  // namespace

int RunKjvserve(int argc, char** argv) {
    Options options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    return Serve(options);
}
