/*
 * Takes raw request targets apart and writes text out for URLs and HTML. ParseTarget cuts a target
 * into a path, names and values, runs each piece through PercentDecode and then Clean, and returns
 * the first problem as a message. SplitAbsoluteForm and CountParameters work on the raw, still
 * encoded text. UrlEncode and AppendHtml go the other way. The functions share no state.
 */
#include "http.h"

#include "ascii.h"
#include "utf8.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decoded part of a target: no NUL, valid UTF-8.
bool Clean(const std::string& text) { return text.find('\0') == std::string::npos && utf8::IsValid(text); }

}  // namespace

Reply Redirect(int status, const std::string& location) {
    Reply r;
    r.status = status;
    r.type = "text/plain; charset=utf-8";
    r.location = location;
    r.body = "See " + location + "\n";
    return r;
}

// After false, `out` holds the part decoded so far. "%C3" gives 12 * 16 + 3 = 195; "%2" at the end
// fails because the missing digit counts as -1.
bool PercentDecode(std::string_view text, bool plus, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plus) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

// The target is reset first and then filled step by step, so after a refusal it may hold a path
// and some parameters.
std::string ParseTarget(std::string_view raw, Target& target) {
    target = Target{};
    if (raw.size() > kMaxTarget) return "the request target is longer than " + std::to_string(kMaxTarget) + " bytes";
    if (raw.find('\0') != std::string_view::npos) return "the request target holds a NUL";
    if (raw.empty() || raw[0] != '/') return "the request target is not a path";
    size_t mark = raw.find('?');
    std::string_view path = raw.substr(0, mark);
    // Clean has to follow the decoding: %00 becomes a NUL at this point.
    if (!PercentDecode(path, false, target.path) || !Clean(target.path))
        return "the request target's path is not well encoded";
    if (mark == std::string_view::npos) return std::string();
    std::string_view query = raw.substr(mark + 1);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // At the last pair `amp` is npos, and npos + 1 wraps to 0: without this case the same
        // query would be read forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string name, value;
        // Cutting at & and = comes before decoding, so an encoded one stays part of the value:
        // q=a%26b gives "a&b". A piece without = gets an empty value.
        if (!PercentDecode(pair.substr(0, eq), true, name) ||
            !PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true, value) ||
            !Clean(name) || !Clean(value))
            return "the request target's query is not well encoded";
        target.query.emplace(std::move(name), std::move(value));
    }
    return std::string();
}

// Empty pieces count here though ParseTarget skips them: "/a?" gives 1 and "/a?x&&y" gives 3.
size_t CountParameters(std::string_view raw) {
    size_t mark = raw.find('?');
    if (mark == std::string_view::npos) return 0;
    size_t n = 1;
    for (size_t i = mark + 1; i < raw.size(); ++i) n += raw[i] == '&';
    return n;
}

bool SplitAbsoluteForm(std::string_view raw, std::string& authority, std::string& originForm) {
    const std::string_view scheme = "http://";
    if (!ascii::SameIgnoringCase(raw.substr(0, scheme.size()), scheme)) return false;
    std::string_view rest = raw.substr(scheme.size());
    size_t end = rest.find_first_of("/?#");
    authority = ascii::Lower(std::string(rest.substr(0, end)));
    if (end == std::string_view::npos) originForm = "/";
    else if (rest[end] == '/') originForm = std::string(rest.substr(end));
    else originForm = "/" + std::string(rest.substr(end));
    return true;
}

bool IsToken(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        if (!letter && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// A slash is encoded too, which keeps the text within one path segment. The cast to unsigned keeps
// bytes above 127 from indexing kHex with a negative number: byte C3 gives 12 and 3, so "%C3".
std::string UrlEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                     b == '.' || b == '_' || b == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// The source is read in one pass, so the & of a reference just written is not escaped again; text
// that comes in already escaped would be.
void AppendHtml(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

std::string Html(std::string_view text) {
    std::string out;
    AppendHtml(out, text);
    return out;
}
