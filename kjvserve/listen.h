// Where kjvserve listens: the addresses of --bind, their sockets, and the
// connections the limit of open files leaves room for.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

struct MHD_Daemon;

// One address to listen on, with its socket once it is bound.
struct Listener {
    sockaddr_storage address{};
    socklen_t size = 0;
    std::string text;  // "127.0.0.1", "::1"
    int fd = -1;
    MHD_Daemon* daemon = nullptr;  // the daemon that serves it, once started
};

// The addresses of --bind (a numeric address or a host name), each once,
// in the order the resolver gives them; "" or why there are none.
std::string Resolve(const std::string& bind, long port, std::vector<Listener>& listeners);

// Binds and listens on every address at `port` (0: an ephemeral port, the
// first one's for them all, given back in `port`); "" or the line that says
// why not.
std::string Listen(const std::string& bind, std::vector<Listener>& listeners, unsigned& port);

bool Loopback(const sockaddr_storage& address);
bool Wildcard(const sockaddr_storage& address);

// The limit of open files raised to its hard limit; the connections that
// fit in it, leaving room for the data files, the watch and the sockets
// to listen on.
unsigned ConnectionLimit();

// "http://127.0.0.1:8437/", "http://[::1]:8437/".
std::string Url(const Listener& l, unsigned port);
