/*
 * Turns the --bind value into listening sockets and works out how many connections the process can
 * hold. Resolve fills `listeners` with addresses; Listen then walks the same vector, puts the port
 * into each address and stores the socket in its fd. The port Listen hands back is the one to give
 * Url, since a request for port 0 ends in another number. Loopback and Wildcard classify an
 * address by its family.
 */
#include "listen.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fail.h"

namespace {

std::string NumericHost(const sockaddr* address, socklen_t size) {
    char host[NI_MAXHOST] = "?";
    getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

void SetPort(Listener& l, unsigned port) {
    if (l.address.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(l.address).sin6_port = htons(port);
    else reinterpret_cast<sockaddr_in&>(l.address).sin_port = htons(port);
}

}  // namespace

std::string Resolve(const std::string& bind, long port, std::vector<Listener>& listeners) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // Asking for one socket type keeps the resolver from listing an address once per type; repeats
    // that remain are dropped below by comparing the numeric text.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = getaddrinfo(bind.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) return "cannot resolve --bind " + bind + ": " + gai_strerror(status);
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
    if (listeners.empty()) return "--bind " + bind + " names no IPv4 or IPv6 address";
    return std::string();
}

// Returns at the first failure; sockets opened until then stay open in `listeners`.
std::string Listen(const std::string& bind, std::vector<Listener>& listeners, unsigned& port) {
    for (Listener& l : listeners) {
        SetPort(l, port);
        l.fd = socket(l.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        if (l.fd >= 0) setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // An IPv6 wildcard socket could otherwise take IPv4 connections too and clash with an IPv4
        // socket on the same port.
        if (l.fd >= 0 && l.address.ss_family == AF_INET6) setsockopt(l.fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (l.fd < 0 || ::bind(l.fd, reinterpret_cast<sockaddr*>(&l.address), l.size) != 0 || listen(l.fd, 1024) != 0) {
            // Saved at once, since building the strings below may change errno.
            int error = errno;
            std::string where = l.text == bind ? bind : bind + " (" + l.text + ")";
            if (error == EADDRINUSE) return "port " + std::to_string(port) + " is in use on " + where;
            return "cannot listen on " + where + " port " + std::to_string(port) + ": " + fail::HostText(error);
        }
        // Runs for the first address alone: `port` is nonzero afterwards, and SetPort gives the
        // same number to the others.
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

unsigned ConnectionLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1000;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = std::min<rlim_t>(files.rlim_max, rlim_t{1} << 20);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    rlim_t open = files.rlim_cur == RLIM_INFINITY ? (rlim_t{1} << 20) : files.rlim_cur;
    // Above 128 files, 64 are held back; at 128 or below, half. 1024 gives 960, 100 gives 50, and
    // 20 gives 10, which the clamp lifts to 16.
    return static_cast<unsigned>(std::clamp<rlim_t>(open > 128 ? open - 64 : open / 2, 16, 65536));
}

std::string Url(const Listener& l, unsigned port) {
    std::string host = l.address.ss_family == AF_INET6 ? "[" + l.text + "]" : l.text;
    return "http://" + host + ":" + std::to_string(port) + "/";
}
