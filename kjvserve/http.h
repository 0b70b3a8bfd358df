// The parts of HTTP that kjvserve reads and writes itself: the request
// target (path and query, percent-decoded strictly), the answer, and text
// made safe for HTML, for a URL and for JSON.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <map>
#include <string>
#include <string_view>

// A request target is refused beyond this length.
constexpr size_t kMaxTarget = 8192;
// ... and beyond this many query parameters (pieces between '&').
constexpr size_t kMaxParameters = 64;

// A finished answer, kept for the sets it was made from.
struct Reply {
    int status = 200;
    std::string type;      // the Content-Type
    std::string body;
    std::string location;  // for a redirect

    // The answer as the daemon hands it to the library, made once for an
    // answer sent many times; a copy of the answer starts without it.
    struct Wire {
        Wire() = default;
        Wire(const Wire&) {}
        Wire& operator=(const Wire&) { return *this; }
        mutable std::atomic<std::shared_ptr<void>> made;
    } wire;
};

// A redirect (301, 303) to `location`, with a line naming it as its body.
Reply Redirect(int status, const std::string& location);

struct Target {
    std::string path;                          // decoded, "/Gen/1"
    std::map<std::string, std::string> query;  // decoded names and values; the first of a name counts
};

// The target of a request line ("/search?q=living%20water"). "" or why it
// is refused: too long, not a path, a bad percent sign, a NUL (raw or
// encoded), or text that is not UTF-8.
std::string ParseTarget(std::string_view raw, Target& target);

// The number of pieces between '&' in the query of a raw target (0
// without a '?').
size_t CountParameters(std::string_view raw);

// A target in absolute form ("http://host:8437/Gen/1?x"): true, with its
// authority in lower case ("host:8437") and its origin form ("/Gen/1?x";
// "/" for none). False for any other target.
bool SplitAbsoluteForm(std::string_view raw, std::string& authority, std::string& originForm);

// Whether `name` is a header field name: a token (letters, digits and
// !#$%&'*+-.^_`|~), never empty.
bool IsToken(std::string_view name);

// `text` decoded from percent-encoding (with '+' as a blank when `plus`);
// false on a '%' not followed by two hexadecimal digits.
bool PercentDecode(std::string_view text, bool plus, std::string& out);

// `text` for a path segment or a query value: everything but unreserved
// characters percent-encoded.
std::string UrlEncode(std::string_view text);

// `text` (UTF-8) appended with &, <, >, " and ' as character references.
void AppendHtml(std::string& out, std::string_view text);
std::string Html(std::string_view text);
