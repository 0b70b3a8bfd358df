/*
 * Passes XML text through while following its tags, and changes only end tags that do not match
 * the innermost open element. Mender::Mend walks from '<' to '<' with Construct, which keeps the
 * stack of open names and hands mismatches to EndTag; that writes the repair and records an edit
 * and a fault. The stack, place and shift last from one call to the next, while fed_ and counted_
 * are offsets into the current `work`. MendMap later uses up those records in order to turn parser
 * places into input places.
 */
#include "xmlmend.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes that end a tag's name, and those a tag's scan stops at.
constexpr std::array<bool, 256> ByteSet(std::string_view bytes) {
    std::array<bool, 256> set{};
    for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}
// The lengths are given because a view made from the literal alone would stop before the zero, and
// the scans rely on the zero being in each table.
constexpr std::array<bool, 256> kEndsName = ByteSet(std::string_view(" \t\r\n/><\0", 9));
constexpr std::array<bool, 256> kInTag = ByteSet(std::string_view("<>\"'\0", 5));
constexpr std::array<bool, 256> kInDoubleQuotes = ByteSet(std::string_view("\"<\0", 3));
constexpr std::array<bool, 256> kInSingleQuotes = ByteSet(std::string_view("'<\0", 3));

bool NameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

}  // namespace

void Mender::Mend(std::string& work, bool last, std::string& out, std::vector<XmlEdit>& edits, std::vector<XmlMend>& mends) {
    out_ = &out;
    edits_ = &edits;
    mends_ = &mends;
    const char* base = work.data();
    size_t n = work.size(), i = 0, hold = n;
    fed_ = 0;
    counted_ = 0;
    while (i < n) {
        const void* lt = std::memchr(base + i, '<', n - i);
        if (lt == nullptr) break;
        size_t t = static_cast<size_t>(static_cast<const char*>(lt) - base);
        size_t next = Construct(work, t, last);
        if (next == std::string::npos) {
            // An unfinished construct waits whole: of "ab<i" the "ab" goes out and "<i" stays, to
            // be read again from its '<' with more text behind it.
            hold = t;
            break;
        }
        i = next;
    }
    if (fed_ < hold) Feed(base + fed_, hold - fed_);
    // Must come before the erase, since counted_ is an offset into the text about to go.
    Count(work, hold);
    work.erase(0, hold);
}

// The construct at `t` ('<') read: the offset after it, npos when the
// text so far does not end it.
size_t Mender::Construct(std::string& work, size_t t, bool last) {
    const char* s = work.data();
    size_t n = work.size();
    auto until = [&](std::string_view end, size_t from) -> size_t {
        size_t e = std::string_view(s, n).find(end, from);
        if (e == std::string_view::npos) return last ? n : std::string::npos;
        return e + end.size();
    };
    if (t + 1 >= n) return last ? n : std::string::npos;
    char k = s[t + 1];
    if (k == '?') return until("?>", t + 2);
    if (k == '!') {
        // "<![CDATA[" is nine bytes long; with fewer, the kind of construct may still be open.
        if (n - t < 9 && !last) return std::string::npos;
        std::string_view rest(s + t, n - t);
        if (rest.substr(0, 4) == "<!--") return until("-->", t + 4);
        if (rest.substr(0, 9) == "<![CDATA[") return until("]]>", t + 9);
        // A declaration (the doctype), its internal subset in brackets.
        int depth = 0;
        char quote = 0;
        // A '>' ends the declaration only outside quotes and brackets: in <!DOCTYPE a [<!ENTITY b
        // "]>">]> only the last one does.
        for (size_t j = t + 2; j < n; ++j) {
            char c = s[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0) --depth;
            } else if (c == '>' && depth == 0) {
                return j + 1;
            }
        }
        return last ? n : std::string::npos;
    }
    if (k == '/') {
        size_t e = t + 2;
        while (!kEndsName[static_cast<unsigned char>(s[e])]) ++e;
        size_t j = e;
        while (j < n && s[j] != '>' && s[j] != '<') ++j;
        if (j >= n) return last ? n : std::string::npos;
        if (s[j] == '<' || e == t + 2) return j;  // malformed: the parser says so
        std::string_view name(s + t + 2, e - t - 2);
        size_t top = starts_.size();
        if (top > 0 && names_.size() - starts_[top - 1] == name.size() &&
            std::memcmp(names_.data() + starts_[top - 1], name.data(), name.size()) == 0) {
            PopTo(top - 1);  // the innermost open element: the usual case
            return j + 1;
        }
        EndTag(work, t, j + 1, name);
        return j + 1;
    }
    if (!NameStart(k)) return t + 1;
    // The scans stop at the string's terminating zero, which every
    // table below holds: no bound to test on each byte.
    size_t e = t + 1;
    while (!kEndsName[static_cast<unsigned char>(s[e])]) ++e;
    if (e >= n) return last ? n : std::string::npos;
    for (size_t j = e;;) {
        while (!kInTag[static_cast<unsigned char>(s[j])]) ++j;
        if (j >= n) break;
        char c = s[j];
        if (c == '\0') {  // no XML: the parser says so
            ++j;
            continue;
        }
        if (c == '<') {
            // The unfinished tag still counts as opened, so its end tag will find it; the '<' is
            // left to start the next construct.
            Push(std::string_view(s + t + 1, e - t - 1));
            return j;
        }
        if (c == '>') {
            if (s[j - 1] != '/') Push(std::string_view(s + t + 1, e - t - 1));
            return j + 1;
        }
        // A quoted value, to its closing quote (a '<' ends the tag).
        const std::array<bool, 256>& value = c == '"' ? kInDoubleQuotes : kInSingleQuotes;
        // A zero inside the text is stepped over; only the one at offset n, the terminator, stops
        // the scan.
        for (++j; !value[static_cast<unsigned char>(s[j])] || (s[j] == '\0' && j < n); ++j) {
        }
        if (j >= n) break;
        if (s[j] == '<') {
            Push(std::string_view(s + t + 1, e - t - 1));
            return j;
        }
        ++j;
    }
    // Nothing has been pushed on this path, so reading the tag again in the next call cannot open
    // it twice.
    return last ? n : std::string::npos;
}

// Names lie end to end: "book" then "verse" gives names_ "bookverse" and starts_ {0, 4}. Views
// from NameAt point into names_ and do not outlast a change of it.
void Mender::Push(std::string_view name) {
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(name);
}

std::string_view Mender::NameAt(size_t k) const {
    size_t end = k + 1 < starts_.size() ? starts_[k + 1] : names_.size();
    return std::string_view(names_).substr(starts_[k], end - starts_[k]);
}

void Mender::PopTo(size_t k) {
    names_.resize(starts_[k]);
    starts_.resize(k);
}

// The end tag [t, end) of `name`.
void Mender::EndTag(std::string& work, size_t t, size_t end, std::string_view name) {
    size_t top = starts_.size();
    if (top > 0 && NameAt(top - 1) == name) {
        PopTo(top - 1);
        return;
    }
    // k ends as one more than the index of the nearest open element of that name, or 0 when there
    // is none.
    size_t k = top;
    while (k > 0 && NameAt(k - 1) != name) --k;
    const char* s = work.data();
    Count(work, t);
    SourcePlace at{line_, column_};
    // The tag's column as the parser will see it; an earlier edit counts only on its own line, as
    // columns start afresh on the next.
    long filtered = column_ + (shiftLine_ == line_ ? shift_ : 0);
    std::string insert;
    std::string what;
    if (k > 0) {
        // It closes an element further up: the ones left open inside
        // it are closed before it.
        std::string open;
        // Innermost first, and without the matching element itself, whose own end tag is still in
        // `work`.
        for (size_t j = top; j > k; --j) {
            insert += "</" + std::string(NameAt(j - 1)) + ">";
            open = (open.empty() ? "" : open + ", ") + "<" + std::string(NameAt(j - 1)) + ">";
        }
        what = open + " not closed before </" + std::string(name) + ">: closed there";
        PopTo(k - 1);
        if (fed_ < t) Feed(s + fed_, t - fed_);
        Feed(insert.data(), insert.size());
        fed_ = t;
        shiftLine_ = line_;
        // In "<a><b>x</a>" the end tag is at column 8; "</b>" put before it moves it to 12, so the
        // shift is 4.
        shift_ = filtered + static_cast<long>(insert.size()) - column_;
    } else {
        what = "the end tag </" + std::string(name) + "> closes no open element: ignored";
        // Taken out; its line ends (if any) kept in a comment.
        long lines = static_cast<long>(std::count(s + t, s + end, '\n'));
        if (lines > 0) insert = "<!--" + std::string(static_cast<size_t>(lines), '\n') + "-->";
        if (fed_ < t) Feed(s + fed_, t - fed_);
        if (!insert.empty()) Feed(insert.data(), insert.size());
        fed_ = end;
        Count(work, end);
        // The parser's column after the tag. A one-line "</i>" at column 8 leaves the parser at 8
        // and the input at 12: shift -4. After a comment with line ends the parser stands behind
        // "-->", at column 4. The kept line ends make line numbers agree in both texts.
        long after = lines > 0 ? 4 : filtered;
        shiftLine_ = line_;
        shift_ = after - column_;
    }
    // The shift is the line's total so far, not this edit's share, so the latest edit on a line
    // replaces those before it.
    edits_->push_back(XmlEdit{line_, column_ + shift_, shift_});
    mends_->push_back(XmlMend{at.line, filtered, at, what});
}

// The input's place counted up to offset `to` of `work`.
void Mender::Count(const std::string& work, size_t to) {
    if (to <= counted_) return;
    CountPlace(work.data() + counted_, work.data() + to, line_, column_);
    counted_ = to;
}

// To be called before the parser gets the chunk's bytes, as Consume does, and in chunk order: the
// other methods look at the front and expect rising places.
void MendMap::Add(std::vector<XmlEdit>& edits, std::vector<XmlMend>& mends) {
    edits_.insert(edits_.end(), edits.begin(), edits.end());
    for (XmlMend& m : mends) mends_.push_back(std::move(m));
}

// Takes one fault a call, so callers loop until false. `p` must still be the parser's place, which
// is why Unmend asks here before Pass.
bool MendMap::Reached(SourcePlace p, XmlMend& mend) {
    if (mends_.empty() ||
        !(mends_.front().line < p.line || (mends_.front().line == p.line && mends_.front().column <= p.column)))
        return false;
    mend = std::move(mends_.front());
    mends_.pop_front();
    return true;
}

bool MendMap::Left(XmlMend& mend) {
    if (mends_.empty()) return false;
    mend = std::move(mends_.front());
    mends_.pop_front();
    return true;
}

// With an edit at column 12 of shift 4, column 11 stays 11 and column 12 becomes 8.
SourcePlace MendMap::Pass(SourcePlace p) {
    // The edits passed go (the parser goes on forwards), however many one
    // line holds.
    while (!edits_.empty() &&
           (edits_.front().line < p.line || (edits_.front().line == p.line && edits_.front().column <= p.column))) {
        passedLine_ = edits_.front().line;
        passedShift_ = edits_.front().shift;
        edits_.pop_front();
    }
    if (passedLine_ != p.line) passedLine_ = passedShift_ = 0;  // a line without edits before p
    return Unmended(p);
}

// Looks ahead through edits not yet passed without dropping them, since a fault may be reported
// beyond the last place given to Pass.
SourcePlace MendMap::Unmended(SourcePlace p) const {
    long shift = passedLine_ == p.line ? passedShift_ : 0;
    for (const XmlEdit& e : edits_) {
        if (e.line > p.line || (e.line == p.line && e.column > p.column)) break;
        if (e.line == p.line) shift = e.shift;
    }
    p.column -= shift;
    return p;
}
