#include "versetext.h"

#include <algorithm>

#include "utf8.h"

namespace {

bool Opening(char32_t c) { return c == '(' || c == '[' || c == '{' || c == 0x201C || c == 0x2018; }
bool Closing(char32_t c) {
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' || c == ']' ||
           c == '}' || c == '\'' || c == '"' || c == 0x201D || c == 0x2019;
}

bool Printable(char32_t c) { return c > 0x20 && c < 0x7F; }

}  // namespace

SourcePlace PlaceIn(std::string_view text, size_t at, SourcePlace where) {
    for (size_t i = 0; i < at;) {
        if (text[i] == '\n') {
            ++where.line;
            where.column = 1;
            ++i;
        } else {
            utf8::Next(text, i);
            if (where.column > 0) ++where.column;
        }
    }
    return where;
}

void VerseText::Start(SourcePlace where) {
    verseAt_ = where;
    out_.clear();
    raw_.clear();
    pieces_.clear();
    marks_.clear();
    upper_ = false;
}

void VerseText::Add(std::string_view utf8, SourcePlace where, bool upper) {
    if (upper != upper_) {
        marks_.push_back({raw_.size(), upper ? Mark::Upper : Mark::Lower});
        upper_ = upper;
    }
    pieces_.push_back({raw_.size(), where});
    raw_ += utf8;
}

SourcePlace VerseText::PlaceOf(size_t at) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at, [](size_t a, const Piece& p) { return a < p.at; });
    if (it == pieces_.begin()) return verseAt_;
    --it;
    return PlaceIn(std::string_view(raw_).substr(it->at), at - it->at, it->where);
}

std::string_view VerseText::Line(bool counting, Unwritables& unwritable) {
    unwritable = Unwritables{};
    if (Plain()) return PlainText();
    out_.clear();
    unwritable_ = &unwritable;
    // Only counting: the line cannot be too long (a character of the source
    // text is at most three of its canonical composition and each of those
    // at most a blank and two bytes).
    counting_ = counting && !lossy_ && raw_.size() <= kMaxVerseText / 8;
    Convert();
    unwritable_ = nullptr;
    if (counting_) {
        counting_ = false;
        return std::string_view();
    }
    return out_;
}

// The blank that the markup before `next` asks for, written (where white
// space collapses, and after some text); none pending after.
void VerseText::BlankBefore(char32_t next) {
    if (!out_.empty() && collapse_ &&
        (gap_ == Gap::Space || (gap_ == Gap::Break && !Opening(last_) && !Closing(next))))
        out_ += ' ';
    gap_ = Gap::None;
}

// One character of the text, at byte `at` of the source text, written in
// code page 437 after the blank that the markup before it asks for.
void VerseText::Emit(char32_t c, size_t at, bool upper) {
    if (upper) c = chars::Upper(c);
    std::string piece;
    chars::Kind kind = chars::Kind::Byte;
    if (Printable(c)) piece.assign(1, static_cast<char>(c));
    else kind = chars::Convert(c, lossy_, piece, tally_);
    switch (kind) {
        case chars::Kind::Unwritable:
            if (unwritable_->count++ == 0) {
                unwritable_->first = c;
                unwritable_->at = at;
            }
            break;
        case chars::Kind::Blank:
            if (counting_) break;
            if (!collapse_ && !out_.empty()) out_ += ' ';
            else gap_ = Gap::Space;
            break;
        default:
            if (counting_) break;
            BlankBefore(c);
            out_ += piece;
            last_ = c;
            break;
    }
}

// Bytes [at, stop) of the source text, all ASCII, into the line: runs of
// printable characters copied as they stand, the others one by one.
void VerseText::CopyAscii(size_t at, size_t stop) {
    // A run goes on over a blank where it stays one: where white space does
    // not collapse, or a single blank between printable characters. (The
    // tests are of bits, not branches: raw_[stop] is a byte or the string's
    // terminating null.)
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(raw_.data());
    auto printable = [](unsigned char b) { return static_cast<unsigned char>(b - 0x21) < 0x5E; };
    auto plain = [&](size_t i) {
        bool blank = bytes[i] == ' ';
        return printable(bytes[i]) | (blank & !collapse_) | (blank & (i + 1 < stop) & printable(bytes[i + 1]));
    };
    while (at < stop) {
        unsigned char byte = bytes[at];
        if (byte <= 0x20 || byte >= 0x7F) {
            Emit(byte, at, false);
            ++at;
            continue;
        }
        BlankBefore(byte);
        size_t run = at + 1;
        while (run < stop && plain(run)) ++run;
        out_.append(raw_, at, run - at);
        last_ = bytes[run - 1];
        at = run;
    }
}

// Whether the source text is plain, the most of any text: printable ASCII
// and blanks, single ones where white space collapses, and no marks. Its
// line is then the text without the blanks at its ends.
bool VerseText::Plain() const {
    if (!marks_.empty() || raw_.empty()) return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(raw_.data());
    size_t n = raw_.size();
    // One pass of bit tests over all of it, no branch a byte (the compiler
    // makes it one of vector instructions).
    auto other = [](unsigned char b) { return b != ' ' && static_cast<unsigned char>(b - 0x21) >= 0x5E; };
    unsigned char others = other(bytes[n - 1]), doubled = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        others |= other(bytes[i]);
        doubled |= (bytes[i] == ' ') & (bytes[i + 1] == ' ');
    }
    return !others && !(doubled && collapse_);
}

// A plain text's line, where Convert would leave it: without the blanks at
// its start, and at its end where white space collapses.
std::string_view VerseText::PlainText() const {
    size_t first = raw_.find_first_not_of(' ');
    if (first == std::string::npos) return std::string_view();
    size_t end = collapse_ ? raw_.find_last_not_of(' ') + 1 : raw_.size();
    return std::string_view(raw_).substr(first, end - first);
}

// The source text into the line: in runs between the marks, each run in
// normal form C as a whole. A boundary before an ASCII character is one
// that normalization never crosses, so a run is normalized in stretches of
// non-ASCII characters (with the character before them), and text that is
// all ASCII is copied as it stands.
void VerseText::Convert() {
    gap_ = Gap::None;
    last_ = 0;
    bool upper = false;
    size_t upperStop = 0;  // in capitals up to here: a closing 's stays as it is
    size_t mark = 0;
    size_t at = 0;
    while (at < raw_.size() || mark < marks_.size()) {
        for (; mark < marks_.size() && marks_[mark].at <= at; ++mark) {
            switch (marks_[mark].mark) {
                case Mark::Space: gap_ = Gap::Space; break;
                case Mark::Break:
                    if (gap_ == Gap::None) gap_ = Gap::Break;
                    break;
                case Mark::Upper: {
                    upper = true;
                    size_t end = raw_.size();
                    for (size_t m = mark + 1; m < marks_.size(); ++m) {
                        if (marks_[m].mark == Mark::Lower) {
                            end = marks_[m].at;
                            break;
                        }
                    }
                    std::string_view span = std::string_view(raw_).substr(at, end - at);
                    upperStop = end;
                    for (std::string_view s : {std::string_view("'s"), std::string_view("\xE2\x80\x99s")})
                        if (span.size() >= s.size() && span.substr(span.size() - s.size()) == s) upperStop = end - s.size();
                    break;
                }
                case Mark::Lower: upper = false; break;
            }
        }
        if (at >= raw_.size()) break;
        size_t end = mark < marks_.size() ? marks_[mark].at : raw_.size();
        while (at < end) {
            // ASCII up to the character before the next non-ASCII one.
            size_t ascii = at;
            while (ascii < end && static_cast<unsigned char>(raw_[ascii]) < 0x80) ++ascii;
            if (ascii < end && ascii > at) --ascii;
            if (ascii > at) {
                // In capitals up to upperStop.
                size_t split = upper ? std::clamp(upperStop, at, ascii) : at;
                for (; at < split; ++at) Emit(static_cast<unsigned char>(raw_[at]), at, true);
                CopyAscii(at, ascii);
                at = ascii;
                continue;
            }
            // A stretch of non-ASCII characters and the character before.
            size_t stop = at + 1;
            while (stop < end && static_cast<unsigned char>(raw_[stop]) >= 0x80) ++stop;
            std::string_view stretch = std::string_view(raw_).substr(at, stop - at);
            std::string nfc = chars::Nfc(stretch);
            bool same = nfc == stretch;
            for (size_t i = 0; i < nfc.size();) {
                size_t from = at + (same ? i : 0);
                char32_t c = utf8::Next(nfc, i);
                Emit(c, from, upper && from < upperStop);
            }
            at = stop;
        }
    }
}
