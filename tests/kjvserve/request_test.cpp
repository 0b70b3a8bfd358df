// The rules a request must meet, without a socket: one row a request, its
// method, version, target and headers, and what becomes of it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "request.h"

namespace {

// The rows fill these members by position, so their order here is the order of the columns in the
// table. Note that the version comes before the target, unlike in a request line.
struct Row {
    const char* what;
    // Strings with a length of their own, because one target contains a NUL.
    std::string method, version, target;
    std::vector<Header> headers;
    int status;          // 0: admitted
    bool atOnce;         // refused before the body is read
    // Empty in the rows of admitted requests, where the search for it matches any reason and so
    // checks nothing.
    std::string reason;  // a part of it
    // Also compared for refused requests. It is empty where the path itself cannot be used; a
    // fault in the query or in a header leaves it filled.
    std::string path;    // the target's path as parsed
};

// The Host of a proper request, with the port of the server described in the test. Rows about
// other matters use it so that the Host is not what they are refused for.
const std::vector<Header> kHost = {{"Host", "127.0.0.1:8437"}};

// Puts the extra headers after the valid Host, so a row has just the fault it is about. An added
// Host therefore makes a second one, and its lower-case name shows that case does not matter.
std::vector<Header> With(std::vector<Header> more) {
    std::vector<Header> all = kHost;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(KjvserveRequest, AdmitTellsEachRequestsFate) {
    // The names the server goes by, whether it is bound to a wildcard, and its port.
    OurNames us{{"127.0.0.1", "localhost"}, false, 8437};
    // Where two faults meet, the row fixes which one is told: a chunked POST is a 405 for its
    // method, not a 413 for its body. The order of codings matters too: gzip before chunked is a
    // 501, anything after chunked a 400. A body of 4096 bytes is admitted, 4097 is not. An
    // absolute target without a port means port 80 and so is not this server on 8437. The Host
    // header is held to its form only, as [::1] passes without being among the names.
    const std::vector<Row> rows = {
        {"a chapter", "GET", "HTTP/1.1", "/Gen/1", kHost, 0, false, "", "/Gen/1"},
        {"a HEAD with a query", "HEAD", "HTTP/1.1", "/search?q=living%20water", kHost, 0, false, "", "/search"},
        {"HTTP/1.0 without Host", "GET", "HTTP/1.0", "/", {}, 0, false, "", "/"},
        {"HTTP/1.1 without Host", "GET", "HTTP/1.1", "/", {}, 400, true, "needs a Host header", "/"},
        {"two Hosts", "GET", "HTTP/1.1", "/", With({{"host", "a"}}), 400, true, "two Host headers", "/"},
        {"a Host with a path", "GET", "HTTP/1.1", "/", {{"Host", "127.0.0.1/x"}}, 400, true, "names no host", "/"},
        {"an empty Host", "GET", "HTTP/1.1", "/", {{"Host", ""}}, 400, true, "names no host", "/"},
        {"a Host with letters for a port", "GET", "HTTP/1.1", "/", {{"Host", "a:80x"}}, 400, true, "names no host", "/"},
        {"a Host of an IPv6 address", "GET", "HTTP/1.1", "/", {{"Host", "[::1]:8437"}}, 0, false, "", "/"},
        {"a Host of no IPv6 address", "GET", "HTTP/1.1", "/", {{"Host", "[::g]"}}, 400, true, "names no host", "/"},
        {"a header without a name", "GET", "HTTP/1.1", "/", With({{"", "b"}}), 400, true, "a header has no name", "/"},
        {"a header name with a blank", "GET", "HTTP/1.1", "/", With({{"X Name", "1"}}), 400, true,
         "the header name 'X\\x20Name' is not a token", "/"},
        {"two lengths", "GET", "HTTP/1.1", "/", With({{"Content-Length", "0"}, {"content-length", "0"}}), 400, true,
         "two Content-Length", "/"},
        {"a length that is no number", "GET", "HTTP/1.1", "/", With({{"Content-Length", "1x"}}), 400, true,
         "is not a number", "/"},
        {"a length and a coding", "GET", "HTTP/1.1", "/",
         With({{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}), 400, true, "both a Content-Length", "/"},
        {"chunked", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", "Chunked"}}), 413, true,
         "a chunked body of a GET is not read; a body is read up to 4096 bytes", "/"},
        {"a chunked HEAD", "HEAD", "HTTP/1.1", "/Gen/1", With({{"Transfer-Encoding", "chunked"}}), 413, true,
         "a chunked body of a HEAD", "/Gen/1"},
        {"a chunked POST", "POST", "HTTP/1.1", "/", With({{"Transfer-Encoding", "chunked"}}), 405, true,
         "POST is not served", "/"},
        {"gzip", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", "gzip"}}), 501, true,
         "the transfer coding 'gzip' is not read; only chunked", "/"},
        {"gzip, then chunked", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", "gzip, chunked"}}), 501, true,
         "'gzip'", "/"},
        {"gzip and chunked in two headers", "GET", "HTTP/1.1", "/",
         With({{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}}), 501, true, "'gzip'", "/"},
        {"xchunked", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", "xchunked"}}), 501, true, "'xchunked'", "/"},
        {"chunked, then gzip", "GET", "HTTP/1.1", "/api/books", With({{"Transfer-Encoding", "chunked, gzip"}}), 400,
         true, "a coding after chunked", "/api/books"},
        {"chunked twice", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", "chunked, chunked"}}), 400, true,
         "a coding after chunked", "/"},
        {"a coding of blanks", "GET", "HTTP/1.1", "/", With({{"Transfer-Encoding", " , "}}), 400, true,
         "names no coding", "/"},
        {"a GET body too large", "GET", "HTTP/1.1", "/Gen/1", With({{"Content-Length", "4097"}}), 413, true,
         "read up to 4096 bytes", "/Gen/1"},
        {"a small GET body", "GET", "HTTP/1.1", "/Gen/1", With({{"Content-Length", "4096"}}), 0, false, "", "/Gen/1"},
        {"a POST", "POST", "HTTP/1.1", "/api/books", kHost, 405, true, "POST is not served; only GET and HEAD",
         "/api/books"},
        {"a raw blank in the target", "GET", "HTTP/1.1", "/Gen 1", kHost, 400, true, "holds a blank", "/Gen 1"},
        {"the absolute form for this server", "GET", "HTTP/1.1", "http://LOCALHOST:8437/Gen/1?t=kjv", kHost, 0, false,
         "", "/Gen/1"},
        {"the absolute form for another host", "GET", "HTTP/1.1", "http://example.org:8437/Gen/1", kHost, 400, true,
         "names another host", "/Gen/1"},
        {"the absolute form for another port", "GET", "HTTP/1.1", "http://127.0.0.1/Gen/1", kHost, 400, true,
         "names another host", "/Gen/1"},
        // Faults of the target are answered at the end of the request.
        {"a bad percent sign", "GET", "HTTP/1.1", "/api/search?q=%zz", kHost, 400, false, "not well encoded",
         "/api/search"},
        {"a NUL", "GET", "HTTP/1.1", std::string("/Gen/1\0", 7), kHost, 400, false, "holds a NUL", ""},
        {"a path that is no UTF-8", "GET", "HTTP/1.1", "/caf%E9", kHost, 400, false, "not well encoded", ""},
        {"a target too long", "GET", "HTTP/1.1", "/" + std::string(8192, 'a'), kHost, 400, false,
         "longer than 8192 bytes", ""},
    };
    // Each row is checked in full even after a failure, and its description says which one it was.
    for (const Row& r : rows) {
        Admission a = Admit(r.method, r.version, r.target, r.headers, us);
        EXPECT_EQ(a.status, r.status) << r.what << ": " << a.reason;
        // True for faults in the method, the headers or the form of the target, which are answered
        // before a body is read; false for admitted requests and for faults in the target's
        // content or length.
        EXPECT_EQ(a.atOnce, r.atOnce) << r.what;
        EXPECT_NE(a.reason.find(r.reason), std::string::npos) << r.what << ": " << a.reason;
        EXPECT_EQ(a.target.path, r.path) << r.what;
    }
    // A query is parsed with the path, once.
    Admission a = Admit("GET", "HTTP/1.1", "/search?q=living+water&page=2&q=other", kHost, us);
    // The + becomes a blank, and of two values for q the first one counts. at throws when the name
    // is missing, which fails the test.
    EXPECT_EQ(a.target.query.at("q"), "living water");
    EXPECT_EQ(a.target.query.at("page"), "2");
    // Bound to a wildcard, any host of the right port is ours.
    OurNames any{{}, true, 80};
    // Without a port the target means port 80, which is the port here. The 8437 in the Host header
    // is no obstacle, as the target's own host and port are the ones compared.
    EXPECT_EQ(Admit("GET", "HTTP/1.1", "http://example.org/", kHost, any).status, 0);
    // The wildcard frees the name but not the port: 81 is still another server.
    EXPECT_EQ(Admit("GET", "HTTP/1.1", "http://example.org:81/", kHost, any).status, 400);
}

}  // namespace
