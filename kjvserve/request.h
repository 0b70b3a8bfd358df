// The rules a request must meet before it reaches the sets, as plain
// functions of what the client sent: its method, its version, its raw
// target and its headers. Only GET and HEAD are answered (others 405). The
// target is read as the client sent it: longer than 8 KiB, a bad percent
// sign, a NUL, a blank or text that is not UTF-8 gives 400; so do the
// requests HTTP/1.1 says to refuse (no Host or two, a Host that is no
// host[:port], a length with a transfer coding or two lengths, a header name
// that is not a token, a coding after chunked); a coding other than chunked
// gives 501, a chunked body of a GET or HEAD 413 (its size is known only
// once it is read), and so does a declared body of a GET beyond 4 KiB.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http.h"

// A GET's body is read and dropped up to this size; beyond it, 413.
constexpr size_t kMaxGetBody = 4096;

// One header field as the client sent it.
struct Header {
    std::string_view name, value;
};

// This server as a target in absolute form may name it: its host names in
// lower case, whether it takes any (bound to a wildcard), and its port.
struct OurNames {
    std::vector<std::string> names;
    bool anyHost = false;
    unsigned port = 0;
};

// What becomes of a request.
struct Admission {
    int status = 0;       // 0: admitted, its answer made from the sets; else the status of its refusal
    std::string reason;   // why it is refused
    bool atOnce = false;  // refused before its body is read: the connection closes after the answer
    Target target;        // the target in origin form, parsed (for a refusal, as much of its path as reads)
};

// The request of `method` `version` for `rawTarget` (a NUL in it stands for
// one the client sent) with `headers`. Refusals of its framing, its host and
// its method come at once; one of its target at the end of the request, so
// that its connection may be kept.
Admission Admit(std::string_view method, std::string_view version, std::string_view rawTarget,
                const std::vector<Header>& headers, const OurNames& us);

// Whether `host` is a Host header's value: host[:port], the host a name of
// letters, digits and -._~!$&'()*+,;=%XX, an IPv4 address or an IPv6 one in
// brackets; never empty.
bool ValidHost(std::string_view host);
