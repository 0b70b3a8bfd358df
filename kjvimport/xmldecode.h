// The input's encoding: found from its first bytes (a byte-order mark, the
// XML declaration), and the input converted from it to UTF-8 with iconv, a
// block at a time, the place of a byte that does not fit counted for the
// fault.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

#include "sourceplace.h"

// The encoding the input is in, from its first bytes: "" for UTF-8 (a
// byte-order mark of UTF-8, no declaration or one of UTF-8), else the name
// to convert from; `at` the place of the declared name.
std::string InputEncoding(std::string_view head, SourcePlace& at);

// The input converted to UTF-8 (iconv), its place counted for a fault.
class Decoder {
public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder();

    // Conversion from `name`: false when this system converts no such
    // encoding.
    bool Open(const std::string& name);
    bool Active() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // `raw` converted and appended to `out`; false after a byte that does
    // not fit (`error` says what, at `at`). `last`: the input ends with
    // `raw`.
    bool Convert(std::string_view raw, bool last, bool recover, std::string& out, std::string& error, SourcePlace& at);

private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    std::string name_;
    std::string pending_;  // bytes of a character that the next read ends
    long line_ = 1, column_ = 1;  // the place of the next character written
};
