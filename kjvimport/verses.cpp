#include "verses.h"

#include <algorithm>
#include <cctype>
#include <cstdio>


namespace {

constexpr uint32_t VerseKey(int book, int chapter, int verse) {
    return (static_cast<uint32_t>(book) << 23) | (static_cast<uint32_t>(chapter) << 15) | static_cast<uint32_t>(verse);
}

bool Opening(char32_t c) { return c == '(' || c == '[' || c == '{' || c == 0x201C || c == 0x2018; }
bool Closing(char32_t c) {
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' || c == ']' ||
           c == '}' || c == '\'' || c == '"' || c == 0x201D || c == 0x2019;
}

// The place of byte `at` of a text that starts at `where`: its lines and
// characters counted up to it.
SourcePlace PlaceIn(std::string_view text, size_t at, SourcePlace where) {
    for (size_t i = 0; i < at;) {
        if (text[i] == '\n') {
            ++where.line;
            where.column = 1;
            ++i;
        } else {
            chars::Next(text, i);
            if (where.column > 0) ++where.column;
        }
    }
    return where;
}

}  // namespace

std::string Quoted(std::string_view text) {
    std::string q = "'";
    for (size_t i = 0; i < text.size() && i < 40; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x20 || ch == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            q += hex;
        } else {
            q += static_cast<char>(ch);
        }
    }
    return q + (text.size() > 40 ? "...'" : "'");
}

std::string Collector::Where(SourcePlace where) const {
    if (!rows_.empty() && where.line > 0) return file_ + ": " + rows_ + " row " + std::to_string(where.line) + ": ";
    std::string s = file_;
    if (where.line > 0) s += ":" + std::to_string(where.line);
    if (where.line > 0 && where.column > 0) s += ":" + std::to_string(where.column);
    return s + ": ";
}

void Collector::Note(const std::string& line) { notes_.push_back(line); }

void Collector::Preface(long lines) {
    if (prefaceFiles_++ == 0) firstPreface_ = file_;
    prefaceLines_ += lines;
}

void Collector::Fail(SourcePlace where, const std::string& what) {
    if (failure_.empty()) failure_ = Where(where) + what;
}

int Collector::Book(std::string_view name, SourcePlace where) {
    BookMatch match = MatchBook(name);
    int book = match.book;
    if (book < 0 && !match.candidates.empty()) {
        Fail(where, "the book " + Quoted(name) + " could be " + match.candidates + "; name it in full");
    } else if (book < 0) {
        Fail(where, "unknown book " + Quoted(name));
    } else if (book == 0) {
        std::string n(name);
        if (std::find(skipped_.begin(), skipped_.end(), n) == skipped_.end()) skipped_.push_back(n);
    }
    return book;
}

void Collector::SkipBook(std::string_view name) {
    std::string n(name);
    if (std::find(skipped_.begin(), skipped_.end(), n) == skipped_.end()) skipped_.push_back(n);
}

std::string Collector::Label() const {
    const ImportVerse& v = books_[book_ - 1][index_];
    return std::string(kBookUsualNames[book_ - 1]) + " " + std::to_string(v.chapter) + ":" + std::to_string(v.verse);
}

void Collector::StartVerse(int book, long chapter, long verse, long last, SourcePlace where) {
    EndVerse();
    if (Failed()) return;
    auto label = [&] { return std::string(kBookUsualNames[book - 1]) + " " + std::to_string(chapter) + ":"; };
    if (chapter < 1 || chapter > 255) {
        Fail(where, "chapter " + std::to_string(chapter) + " of " + kBookUsualNames[book - 1] +
                        " does not fit the files (1 to 255)");
        return;
    }
    if (verse < 1 || verse > 32767 || last < verse || last > 32767) {
        Fail(where, label() + std::to_string(last > verse ? last : verse) + ": the verse number does not fit the files (1 to 32767)");
        return;
    }
    std::vector<ImportVerse>& verses = books_[book - 1];
    if (verses.size() + static_cast<size_t>(last - verse) >= 32767) {
        Fail(where, std::string(kBookUsualNames[book - 1]) + " has more verses than a book can hold (32767)");
        return;
    }
    if (seen_.empty()) seen_.reserve(32768);  // a whole Bible's verses without a rehash
    for (long v = verse; v <= last; ++v) {
        auto [it, fresh] = seen_.emplace(VerseKey(book, static_cast<int>(chapter), static_cast<int>(v)),
                                         Seen{files_.empty() ? 0 : files_.size() - 1, where});
        if (!fresh) {
            const Seen& s = it->second;
            std::string first = s.file < files_.size() ? files_[s.file] : file_;
            if (s.at.line > 0) first += (rows_.empty() ? ":" : " " + rows_ + " row ") + std::to_string(s.at.line);
            Fail(where, label() + std::to_string(v) + " again (first at " + first + ")");
            return;
        }
    }
    if (!verses.empty() && verses.back().chapter == chapter && verses.back().verse >= verse) {
        if (outOfOrder_++ == 0)
            firstOutOfOrder_ = Where(where) + label() + std::to_string(verse) + " comes after " +
                               std::to_string(chapter) + ":" + std::to_string(verses.back().verse);
    }
    book_ = book;
    index_ = verses.size();
    for (long v = verse; v <= last; ++v) {
        ImportVerse iv;
        iv.chapter = static_cast<int>(chapter);
        iv.verse = static_cast<int>(v);
        verses.push_back(std::move(iv));
    }
    verses[index_].paragraph = paragraph_;
    paragraph_ = false;
    open_ = true;
    verseAt_ = where;
    gap_ = Gap::None;
    last_ = 0;
}

void Collector::WholeVerse(int book, long chapter, long verse, SourcePlace where, std::string_view text, SourcePlace textAt) {
    StartVerse(book, chapter, verse, verse, where);
    if (!open_) return;
    Text(text, textAt);
    EndVerse();
}

void Collector::Space() {
    if (open_) gap_ = Gap::Space;
}

void Collector::Break() {
    if (open_ && gap_ == Gap::None) gap_ = Gap::Break;
}

void Collector::Paragraph() {
    if (open_ && books_[book_ - 1][index_].text.empty()) books_[book_ - 1][index_].paragraph = true;
    else paragraph_ = true;
}

void Collector::EndVerse() {
    if (!open_) return;
    std::string& text = books_[book_ - 1][index_].text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    open_ = false;
}

void Collector::Text(std::string_view utf8, SourcePlace where, bool upper) {
    if (!open_ || Failed() || utf8.empty()) return;
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        Append(utf8, where, upper);
        return;
    }
    size_t bad = chars::InvalidUtf8(utf8);
    if (bad != std::string_view::npos) {
        Fail(PlaceIn(utf8, bad, where), "the input is not UTF-8 (byte 0x" + [&] {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(utf8[bad]));
            return std::string(hex);
        }() + ")");
        return;
    }
    Append(chars::Nfc(utf8), where, upper);
}

void Collector::Unwritable(char32_t c, std::string_view text, size_t at, SourcePlace where) {
    if (unwritable_++ > 0) return;
    firstUnwritable_ = Where(PlaceIn(text, at, where)) + chars::Describe(c) + " in " + Label() + " is not in code page 437";
}

void Collector::Append(std::string_view text, SourcePlace where, bool upper) {
    std::string& out = books_[book_ - 1][index_].text;
    // A divine name in capitals, but for a closing 's.
    size_t upperEnd = text.size();
    if (upper) {
        for (std::string_view s : {std::string_view("'s"), std::string_view("\xE2\x80\x99s")})
            if (text.size() >= s.size() && text.substr(text.size() - s.size()) == s) upperEnd = text.size() - s.size();
    }
    out.reserve(out.size() + text.size() + 1);  // grows geometrically: one allocation for most texts
    std::string piece;
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte > 0x20 && byte < 0x7F && !(upper && at < upperEnd)) {
            // Printable ASCII, the most of any text.
            if (!out.empty() && collapse_) {
                if (gap_ == Gap::Space || (gap_ == Gap::Break && !Opening(last_) && !Closing(byte))) out += ' ';
            }
            gap_ = Gap::None;
            // The rest of its run at once, single blanks between printable
            // characters included (each stays as it stands either way).
            auto printable = [&](size_t k) {
                unsigned char b = static_cast<unsigned char>(text[k]);
                return b > 0x20 && b < 0x7F;
            };
            size_t end = i + 1;
            while (end < text.size()) {
                if (printable(end)) ++end;
                else if (text[end] == ' ' && end + 1 < text.size() && printable(end + 1)) end += 2;
                else break;
            }
            out.append(text.data() + i, end - i);
            last_ = static_cast<unsigned char>(text[end - 1]);
            paragraph_ = false;
            i = end;
            continue;
        }
        if (byte == ' ') {
            if (!collapse_ && !out.empty()) out += ' ';
            else gap_ = Gap::Space;
            ++i;
            continue;
        }
        char32_t c = chars::Next(text, i);
        if (upper && at < upperEnd) c = chars::Upper(c);
        piece.clear();
        chars::Kind kind = chars::Convert(c, lossy_, piece, tally_);
        if (kind == chars::Kind::Blank) {
            if (!collapse_ && !out.empty()) out += ' ';
            else gap_ = Gap::Space;
            continue;
        }
        if (kind == chars::Kind::Unwritable) {
            Unwritable(c, text, at, where);
            continue;
        }
        if (!out.empty() && collapse_) {
            if (gap_ == Gap::Space || (gap_ == Gap::Break && !Opening(last_) && !Closing(c))) out += ' ';
        }
        gap_ = Gap::None;
        out += piece;
        last_ = c;
        paragraph_ = false;  // the paragraph began inside this verse
    }
    if (out.size() > kMaxVerseText) {
        Fail(verseAt_, Label() + ": the text is longer than a verse line can hold (" +
                           std::to_string(kMaxVerseText) + " bytes); is the end of a verse missing?");
    }
}

std::string Collector::Finish() {
    EndVerse();
    if (failure_.empty() && unwritable_ > 0) {
        failure_ = firstUnwritable_;
        if (unwritable_ > 1) failure_ += "; " + std::to_string(unwritable_ - 1) + " more such characters";
        failure_ += lossy_ ? " (and has no base letter in it)" : " (--lossy writes letters as their base letters)";
    }
    if (failure_.empty() && std::all_of(books_.begin(), books_.end(), [](const auto& b) { return b.empty(); }))
        failure_ = Where(SourcePlace{}) + "the input holds no verse of the 66 books";
    if (!failure_.empty()) return failure_;
    if (outOfOrder_ > 0) {
        std::string line = firstOutOfOrder_;
        if (outOfOrder_ > 1) line += " (and " + std::to_string(outOfOrder_ - 1) + " more verses out of order)";
        Note(line + "; written in the source's order");
    }
    if (prefaceFiles_ > 0) {
        std::string line = std::to_string(prefaceLines_) + (prefaceLines_ == 1 ? " line" : " lines") +
                           " of text before \\id ignored in ";
        if (prefaceFiles_ == 1) line += firstPreface_;
        else line += std::to_string(prefaceFiles_) + " files (the first: " + firstPreface_ + ")";
        Note(line);
    }
    if (!skipped_.empty()) {
        std::string names;
        for (const std::string& n : skipped_) {
            if (!names.empty()) names += ", ";
            names += n;
        }
        Note("skipped " + std::to_string(skipped_.size()) + (skipped_.size() == 1 ? " book" : " books") +
             " outside the 66: " + names);
    }
    std::string missing;
    int count = 0;
    for (int b = 0; b < kBookCount; ++b) {
        if (!books_[b].empty()) continue;
        if (count < 10) {
            if (!missing.empty()) missing += ", ";
            missing += kBookUsualNames[b];
        } else if (count == 10) {
            missing += ", ...";
        }
        ++count;
    }
    if (count > 0)
        Note("the source has no verse of " + std::to_string(count) + (count == 1 ? " book" : " books") + " (" +
             missing + "); " + (count == 1 ? "its book file is" : "their book files are") + " empty");
    return std::string();
}
