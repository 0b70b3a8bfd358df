/*
 * Decides from a request's method, version, target and headers whether it is taken, and with what
 * status and reason if not. The headers are first gathered into a Framing, and faults in it are
 * answered before the target is looked at. Then come the target, the method and the size of the
 * body, and the first check that fails gives the answer. A target that cannot be parsed is the
 * exception: it is noted, and refused only after the method and body have passed.
 */
#include "request.h"

#include <arpa/inet.h>

#include <algorithm>

#include "ascii.h"
#include "decimal.h"
#include "fail.h"

namespace {

// True for an empty text as well, so callers that need a number test for empty themselves.
bool Digits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A host name: letters, digits, -._~ and !$&'()*+,;= and %XX.
bool RegName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
        if (plain) continue;
        // Both digits must lie inside the name: in "a%4" the % is at 1, and 1 + 2 reaches the size
        // 3, so it is refused.
        if (c != '%' || i + 2 >= name.size() || !HexDigit(name[i + 1]) || !HexDigit(name[i + 2])) return false;
        i += 2;
    }
    return true;
}

// "host:port" as host and port ("" when none); an IPv6 address keeps its
// brackets.
void SplitHostPort(std::string_view authority, std::string_view& host, std::string_view& port) {
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    host = authority;
    port = std::string_view();
    // A colon before the last ']' belongs to the address: "[::1]" has no port, while "[::1]:8080"
    // splits at the last colon.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
}

// Whether `authority` ("host:port", in lower case) names this server.
bool OurAuthority(const OurNames& us, std::string_view authority) {
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host, port;
    SplitHostPort(authority, host, port);
    if (port.empty()) port = "80";
    // The names are compared without brackets, so "[::1]" is looked up as "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Compared as text, so a port written with a leading zero does not match.
    if (port != std::to_string(us.port)) return false;
    if (us.anyHost) return !host.empty();
    return std::find(us.names.begin(), us.names.end(), host) != us.names.end();
}

// What the headers say about the request's framing and its host.
struct Framing {
    int hosts = 0;
    // The views here point into the headers, which must outlive the Framing. Of repeated headers
    // the last value stays, and the count tells that there were several.
    std::string_view host;
    int lengths = 0;
    std::string_view length;
    std::vector<std::string> codings;  // of Transfer-Encoding, in lower case, in order
    bool encoded = false;              // a Transfer-Encoding was sent
    std::string_view badName;          // the first header name that is not a token
    // Kept apart from badName because the bad name may itself be empty.
    bool badNameSeen = false;
};

// The elements of a list header ("gzip, chunked") added to `codings`.
void AddCodings(std::string_view value, std::vector<std::string>& codings) {
    size_t at = 0;
    while (at <= value.size()) {
        // With no comma left the item runs to the end, and at becomes size + 1, which ends the
        // loop. Empty items are skipped: "gzip, , chunked" gives two codings.
        size_t comma = std::min(value.find(',', at), value.size());
        std::string_view item = value.substr(at, comma - at);
        at = comma + 1;
        size_t first = item.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
        codings.push_back(ascii::Lower(std::string(item)));
    }
}

Framing ReadFraming(const std::vector<Header>& headers) {
    Framing f;
    for (const Header& h : headers) {
        if (!IsToken(h.name) && !f.badNameSeen) {
            f.badNameSeen = true;
            f.badName = h.name;
        }
        if (ascii::SameIgnoringCase(h.name, "host")) {
            ++f.hosts;
            f.host = h.value;
        } else if (ascii::SameIgnoringCase(h.name, "content-length")) {
            ++f.lengths;
            f.length = h.value;
        } else if (ascii::SameIgnoringCase(h.name, "transfer-encoding")) {
            f.encoded = true;
            // Several Transfer-Encoding headers add to one list, as if their values were joined by
            // commas.
            AddCodings(h.value, f.codings);
        }
    }
    return f;
}

// Why the framing or the host of a request must be refused (with `status`),
// or "".
std::string FramingFault(const Framing& f, std::string_view version, int& status) {
    status = 400;
    if (f.badNameSeen)
        return f.badName.empty() ? std::string("a header has no name")
                                 : "the header name '" + fail::Printable(f.badName) + "' is not a token";
    if (f.hosts > 1) return "the request has two Host headers";
    if (f.hosts == 0 && version != "HTTP/1.0") return "an HTTP/1.1 request needs a Host header";
    if (f.hosts == 1 && !ValidHost(f.host)) return "the Host header '" + fail::Printable(f.host) + "' names no host";
    if (f.lengths > 1) return "the request has two Content-Length headers";
    if (f.lengths == 1 && f.encoded) return "the request has both a Content-Length and a Transfer-Encoding";
    if (f.encoded) {
        // "chunked, gzip" and "chunked, chunked" are refused here with 400, while "gzip, chunked"
        // passes on to the loop below and gets 501 for gzip. Past these checks, the list is
        // exactly one "chunked".
        auto chunked = std::find(f.codings.begin(), f.codings.end(), "chunked");
        if (chunked != f.codings.end() && chunked + 1 != f.codings.end())
            return "the request's Transfer-Encoding has a coding after chunked";
        if (f.codings.empty()) return "the request's Transfer-Encoding names no coding";
        for (const std::string& coding : f.codings)
            if (coding != "chunked") {
                status = 501;
                return "the transfer coding '" + fail::Printable(coding) + "' is not read; only chunked";
            }
    }
    // Only the form is tested here; Admit holds the value against its limit.
    if (f.lengths == 1 && (f.length.empty() || !Digits(f.length))) return "the request's Content-Length is not a number";
    return std::string();
}

}  // namespace

bool ValidHost(std::string_view value) {
    std::string_view host, port;
    SplitHostPort(value, host, port);
    // An empty port passes, so "host:" is accepted as "host" is.
    if (host.empty() || port.size() > 5 || !Digits(port)) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        // Copied because inet_pton needs a string that ends in a null, which a view does not
        // promise.
        std::string inside(host.substr(1, host.size() - 2));
        in6_addr address;
        return inet_pton(AF_INET6, inside.c_str(), &address) == 1;
    }
    return RegName(host);
}

Admission Admit(std::string_view method, std::string_view version, std::string_view rawTarget,
                const std::vector<Header>& headers, const OurNames& us) {
    Admission a;
    auto refuse = [&](int status, std::string reason, bool atOnce) {
        a.status = status;
        a.reason = std::move(reason);
        a.atOnce = atOnce;
        return a;
    };
    // The path of a refusal decides its form (HTML, or JSON below /api/).
    auto pathOnly = [&](std::string_view raw) {
        // The query is cut off first, so a fault in it does not lose the path. If the path fails
        // too, the target is reset rather than left half filled.
        if (!ParseTarget(raw.substr(0, raw.find('?')), a.target).empty()) a.target = Target{};
    };
    Framing framing = ReadFraming(headers);
    int status = 400;
    std::string fault = FramingFault(framing, version, status);
    if (!fault.empty()) {
        pathOnly(rawTarget);
        return refuse(status, fault, true);
    }
    if (rawTarget.find_first_of(" \t") != std::string_view::npos) {
        pathOnly(rawTarget);
        return refuse(400, "the request target holds a blank", true);
    }
    std::string authority, origin;
    if (SplitAbsoluteForm(rawTarget, authority, origin)) {
        if (!OurAuthority(us, authority)) {
            pathOnly(origin);
            return refuse(400, "the request target names another host", true);
        }
        // From here on an absolute target is handled like one that began with its path.
        rawTarget = origin;
    }
    std::string refused = ParseTarget(rawTarget, a.target);
    // The failed parse is repeated on the path alone; the refusal itself waits, so a POST with a
    // bad target gets 405, not 400.
    if (!refused.empty()) pathOnly(rawTarget);
    if (method != "GET" && method != "HEAD")
        return refuse(405, fail::Printable(method) + " is not served; only GET and HEAD", true);
    // A chunked body's size is known only once it is read, and the library
    // would wait for a chunk of any declared size: a body is taken only with
    // its length.
    if (framing.encoded)
        return refuse(413, "a chunked body of a " + std::string(method) + " is not read; a body is read up to " +
                              std::to_string(kMaxGetBody) + " bytes, with its Content-Length",
                      true);
    size_t body = 0;
    // FramingFault has already turned away a length that is empty or not all digits, so a failure
    // here is answered as too large. The number itself is not kept.
    if (framing.lengths == 1 && !ParseNumber(framing.length, body, kMaxGetBody))
        return refuse(413, "a body of a GET is read up to " + std::to_string(kMaxGetBody) + " bytes", true);
    // The one refusal with atOnce false: by now the method is GET or HEAD and any body has a
    // length within the limit.
    if (!refused.empty()) return refuse(400, refused, false);
    return a;
}
