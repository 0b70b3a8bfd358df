/*
 * Tells the encoding from marks, from the zero bytes around an unmarked "<?", or from the name in
 * the XML declaration, and converts with iconv. A non-empty name from InputEncoding is what
 * Decoder::Open takes. Convert then carries the iconv state, an unfinished character and the
 * running place from call to call, so blocks must come in input order, the final one with `last`
 * set.
 */
#include "xmldecode.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "ascii.h"
#include "fail.h"

std::string InputEncoding(std::string_view head, SourcePlace& at) {
    auto starts = [&](std::string_view p) { return head.substr(0, p.size()) == p; };
    if (starts("\xEF\xBB\xBF")) return "";
    // The four-byte marks are tried first: UTF-32LE's begins with the two bytes of UTF-16LE's,
    // which would otherwise match.
    if (starts(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
    if (starts(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
    if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) return "UTF-16LE";
    if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) return "UTF-16BE";
    if (!starts("<?xml")) return "";
    size_t end = head.find("?>");
    std::string_view decl = head.substr(0, end);
    size_t e = decl.find("encoding");
    if (e == std::string_view::npos) return "";
    size_t i = e + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return "";
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return "";
    size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos) return "";
    std::string_view name = decl.substr(i + 1, close - i - 1);
    // Not an encoding's name (EncName): the parser says what is wrong.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) || name.size() > 64) return "";
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_' && ch != '-') return "";
    at = SourcePlace{1, 1};
    // Counts through the opening quote, so `at` is the name's first character: in <?xml
    // encoding="X"?> the quote is at offset 15 and the column becomes 17.
    for (size_t k = 0; k < i + 1; ++k) {
        if (decl[k] == '\n') ++at.line, at.column = 1;
        else ++at.column;
    }
    if (ascii::SameIgnoringCase(name, "UTF-8") || ascii::SameIgnoringCase(name, "UTF8")) return "";
    // A file that says UTF-16 or UCS-2 but whose bytes are 8-bit (no mark,
    // no zero bytes) is read as UTF-8, as libxml2 reads it.
    for (const char* wide : {"UTF-16", "UTF16", "UCS-2", "UCS2", "UTF-32", "UCS-4", "ISO-10646-UCS-2"})
        if (ascii::SameIgnoringCase(name, wide)) return "UTF-8";
    return std::string(name);
}

Decoder::~Decoder() {
    if (Active()) iconv_close(cd_);
}

bool Decoder::Open(const std::string& name) {
    name_ = name;
    cd_ = iconv_open("UTF-8", name.c_str());
    return Active();
}

bool Decoder::Convert(std::string_view raw, bool last, bool recover, std::string& out, std::string& error, SourcePlace& at) {
    std::string in = pending_ + std::string(raw);
    pending_.clear();
    char* src = in.data();
    size_t left = in.size();
    while (left > 0) {
        size_t used = out.size();
        // A guess at the room needed; where it falls short, iconv reports E2BIG with `src` and
        // `left` moved on, and the loop adds more.
        out.resize(used + left * 4 + 16);
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        size_t r = iconv(cd_, &src, &left, &dst, &room);
        int code = r == static_cast<size_t>(-1) ? errno : 0;
        out.resize(static_cast<size_t>(dst - out.data()));
        CountPlace(out.data() + used, out.data() + out.size(), line_, column_);
        if (code == E2BIG) continue;
        // A block may cut a character in two, such as one byte of a UTF-16 pair: its bytes wait in
        // pending_ and lead the next block. With `last` set nothing can complete them, so it is a
        // fault.
        if (code == EINVAL && !last) {
            pending_.assign(src, left);
            return true;
        }
        // What was converted before the fault is already in `out` and counted, so this is the
        // place of the character that failed.
        at = SourcePlace{line_, column_};
        if (code == EILSEQ || code == EINVAL) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(*src));
            std::string what = code == EINVAL ? "the input ends inside a character of " + name_
                                              : std::string("the byte ") + hex + " does not fit the encoding " + name_;
            error = what + " that the file declares" +
                    (recover ? " (recovery cannot read past a byte of another encoding)" : "");
            return false;
        }
        if (code != 0) {
            error = "cannot convert the input from " + name_ + ": " + fail::HostText(code);
            return false;
        }
    }
    return true;
}
