#include "versification.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "catalog.h"

namespace versification {

// The mapping files as they stand (versification_data.cpp, made from
// kjvimport/versification/*.json by the build).
struct SchemeText {
    const char* name;
    const char* json;
};
extern const SchemeText kSchemeTexts[];
extern const size_t kSchemeTextCount;

namespace {

// ---- the little JSON the mapping files are written in --------------------------

struct Value {
    enum class Type { String, Array, Object, Other } type = Type::Other;
    std::string text;
    std::vector<Value> items;      // Array; an Object's values
    std::vector<std::string> keys;  // an Object's keys, one an item
    const Value* Member(std::string_view key) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
};

// The files are ours, built into the program: a fault in them is a fault of
// the build, which the tests show.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}
    Value Parse() {
        Skip();
        Value v;
        if (at_ >= s_.size()) throw std::runtime_error("end of a mapping file");
        char ch = s_[at_];
        if (ch == '"') {
            v.type = Value::Type::String;
            v.text = String();
        } else if (ch == '[') {
            v.type = Value::Type::Array;
            ++at_;
            while (Skip(), at_ < s_.size() && s_[at_] != ']') {
                v.items.push_back(Parse());
                Skip();
                if (at_ < s_.size() && s_[at_] == ',') ++at_;
            }
            ++at_;
        } else if (ch == '{') {
            v.type = Value::Type::Object;
            ++at_;
            while (Skip(), at_ < s_.size() && s_[at_] != '}') {
                std::string key = String();
                Skip();
                if (at_ >= s_.size() || s_[at_] != ':') throw std::runtime_error("a mapping file's object");
                ++at_;
                v.keys.push_back(std::move(key));
                v.items.push_back(Parse());
                Skip();
                if (at_ < s_.size() && s_[at_] == ',') ++at_;
            }
            ++at_;
        } else {
            while (at_ < s_.size() && s_[at_] != ',' && s_[at_] != ']' && s_[at_] != '}') ++at_;
        }
        return v;
    }

private:
    void Skip() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    std::string String() {
        if (at_ >= s_.size() || s_[at_] != '"') throw std::runtime_error("a mapping file's string");
        std::string out;
        for (++at_; at_ < s_.size() && s_[at_] != '"'; ++at_) {
            if (s_[at_] == '\\' && at_ + 1 < s_.size()) ++at_;
            out += s_[at_];
        }
        ++at_;
        return out;
    }
    std::string_view s_;
    size_t at_ = 0;
};

const Value& SchemeValue(std::string_view scheme) {
    static std::unordered_map<std::string, Value> parsed;
    auto it = parsed.find(std::string(scheme));
    if (it != parsed.end()) return it->second;
    for (size_t i = 0; i < kSchemeTextCount; ++i) {
        if (scheme == kSchemeTexts[i].name)
            return parsed.emplace(std::string(scheme), Parser(kSchemeTexts[i].json).Parse()).first->second;
    }
    throw std::runtime_error("no versification " + std::string(scheme));
}

int BookOfCode(std::string_view code) {
    for (int b = 0; b < kBookCount; ++b)
        if (code == kBookUsfmCodes[b]) return b + 1;
    return 0;
}

std::vector<int> LengthsIn(const Value& scheme, int book) {
    std::vector<int> lengths;
    const Value* max = scheme.Member("maxVerses");
    const Value* chapters = max ? max->Member(kBookUsfmCodes[book - 1]) : nullptr;
    if (chapters)
        for (const Value& v : chapters->items) lengths.push_back(std::atoi(v.text.c_str()));
    return lengths;
}

// The KJV's chapters: those of "eng" but for 3 John 1 (14 verses) and
// Revelation 12 (17).
const std::array<std::vector<int>, kBookCount>& KjvLengths() {
    static const std::array<std::vector<int>, kBookCount> lengths = [] {
        std::array<std::vector<int>, kBookCount> l;
        const Value& eng = SchemeValue("eng");
        for (int b = 1; b <= kBookCount; ++b) l[b - 1] = LengthsIn(eng, b);
        l[64 - 1][0] = 14;
        l[66 - 1][11] = 17;
        return l;
    }();
    return lengths;
}

// The code of the book of "S3Y 1:1-67" when it is none of the 66 ("" for
// a book of the 66 or no reference).
std::string OtherBook(std::string_view ref) {
    size_t blank = ref.find(' ');
    if (blank == std::string_view::npos || blank > 3 || BookOfCode(ref.substr(0, blank)) != 0) return std::string();
    if (blank + 1 >= ref.size() || ref[blank + 1] < '0' || ref[blank + 1] > '9') return std::string();
    return std::string(ref.substr(0, blank));
}

// "GEN 32:1" or "GEN 32:1-32" (or "-33:2" across chapters): its places in
// order; none for a book outside the 66 or a part of a verse ("1a").
std::vector<Place> Places(std::string_view ref) {
    std::vector<Place> places;
    size_t blank = ref.find(' ');
    if (blank == std::string_view::npos) return places;
    int book = BookOfCode(ref.substr(0, blank));
    if (book == 0) return places;
    std::string_view rest = ref.substr(blank + 1);
    auto number = [&](int& out) {
        size_t n = 0;
        out = 0;
        while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') out = out * 10 + (rest[n++] - '0');
        rest.remove_prefix(n);
        return n > 0;
    };
    int chapter, verse;
    if (!number(chapter) || rest.empty() || rest[0] != ':') return places;
    rest.remove_prefix(1);
    if (!number(verse)) return places;
    int lastChapter = chapter, lastVerse = verse;
    if (!rest.empty() && rest[0] == '-') {
        rest.remove_prefix(1);
        int n;
        if (!number(n)) return {};
        if (!rest.empty() && rest[0] == ':') {
            rest.remove_prefix(1);
            lastChapter = n;
            if (!number(lastVerse)) return {};
        } else {
            lastVerse = n;
        }
    }
    if (!rest.empty()) return {};
    const Value& eng = SchemeValue("eng");
    for (int c = chapter; c <= lastChapter; ++c) {
        int from = c == chapter ? verse : 1;
        int to = lastVerse;
        if (c != lastChapter) {
            std::vector<int> l = LengthsIn(eng, book);
            to = c - 1 < static_cast<int>(l.size()) ? l[c - 1] : from;
        }
        for (int v = from; v <= to; ++v) places.push_back({book, c, v});
    }
    return places;
}

// A place as one number: 21 bits for each of its numbers, any an input gives.
uint64_t Key(const Place& p) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.book)) << 42) |
           (static_cast<uint64_t>(static_cast<uint32_t>(p.chapter) & 0x1FFFFF) << 21) |
           (static_cast<uint32_t>(p.verse) & 0x1FFFFF);
}

// A scheme's verses and the same text in "org", verse by verse: where one
// side of a mapping has more verses, its extra ones pair with the other's
// last.
std::vector<std::pair<Place, Place>> Pairs(std::string_view scheme) {
    std::vector<std::pair<Place, Place>> pairs;
    const Value* mapped = SchemeValue(scheme).Member("mappedVerses");
    if (!mapped) return pairs;
    for (size_t m = 0; m < mapped->keys.size(); ++m) {
        const std::string& key = mapped->keys[m];
        const Value& value = mapped->items[m];
        std::string target = value.type == Value::Type::Array ? (value.items.empty() ? "" : value.items[0].text)
                                                              : value.text;
        std::vector<Place> from = Places(key), to = Places(target);
        if (!from.empty() && to.empty()) {
            // Verses of the 66 that the scheme counts in another book.
            std::string other = OtherBook(target);
            if (other.empty()) continue;
            Place outside;
            other.copy(outside.other, 3);
            for (const Place& p : from) pairs.emplace_back(p, outside);
            continue;
        }
        if (from.empty() || to.empty()) continue;
        for (size_t i = 0; i < std::max(from.size(), to.size()); ++i)
            pairs.emplace_back(from[std::min(i, from.size() - 1)], to[std::min(i, to.size() - 1)]);
    }
    return pairs;
}

// A scheme's verses to the same text in "org" (the first pair holds).
std::unordered_map<uint64_t, Place> ToOrg(std::string_view scheme) {
    std::unordered_map<uint64_t, Place> map;
    for (const auto& [from, to] : Pairs(scheme)) map.emplace(Key(from), to);
    return map;
}

}  // namespace

struct Mapping::Tables {
    bool identity = false;  // the KJV's own
    bool viaOrg = true;     // "eng" goes straight to its KJV place
    std::unordered_map<uint64_t, Place> toOrg;
    std::unordered_map<uint64_t, Place> orgToEng;
    std::unordered_map<uint64_t, Place> engToOrg;
};

int KjvChapters(int book) {
    return book >= 1 && book <= kBookCount ? static_cast<int>(KjvLengths()[book - 1].size()) : 0;
}

int KjvVerses(int book, int chapter) {
    if (chapter < 1 || chapter > KjvChapters(book)) return 0;
    return KjvLengths()[book - 1][chapter - 1];
}

const std::vector<std::string>& Schemes() {
    static const std::vector<std::string> schemes = {"org", "eng", "lxx", "vul", "rsc", "rso"};
    return schemes;
}

bool IsScheme(std::string_view name) {
    const auto& s = Schemes();
    return std::find(s.begin(), s.end(), name) != s.end();
}

std::vector<int> ChapterLengths(std::string_view scheme, int book) {
    if (scheme == "kjv") return KjvLengths()[book - 1];
    return LengthsIn(SchemeValue(scheme), book);
}

Mapping::Mapping(std::string_view scheme) : tables_(std::make_unique<Tables>()) {
    Tables& t = *tables_;
    if (scheme.empty() || scheme == "kjv") {
        t.identity = true;
        return;
    }
    if (scheme == "eng") {
        t.viaOrg = false;
        return;
    }
    if (scheme != "org") t.toOrg = ToOrg(scheme);
    t.engToOrg = ToOrg("eng");
    // Several verses of "eng" in one of "org": the first holds it.
    for (const auto& [eng, org] : Pairs("eng")) {
        auto [it, fresh] = t.orgToEng.emplace(Key(org), eng);
        if (!fresh && Key(eng) < Key(it->second)) it->second = eng;
    }
}

Mapping::~Mapping() = default;

Place Mapping::ToKjv(Place p) const {
    const Tables& t = *tables_;
    if (t.identity) return p;
    if (t.viaOrg) {
        auto o = t.toOrg.find(Key(p));
        if (o != t.toOrg.end()) p = o->second;
        if (p.book == 0) return p;  // a book outside the 66
        auto e = t.orgToEng.find(Key(p));
        if (e != t.orgToEng.end()) p = e->second;
        // A verse of "org" that "eng" holds at no place of its own, where
        // its number stands for other text: the start of the next verse's
        // place where that has one (the first verse of a Psalm's title of
        // two verses, eng's verse 0), else its own number's place, which it
        // shares (1 Samuel 20:42, whose second half is org's 21:1).
        else if (t.engToOrg.count(Key(p)) > 0) {
            auto next = t.orgToEng.find(Key({p.book, p.chapter, p.verse + 1}));
            if (next != t.orgToEng.end() && next->second.chapter == p.chapter) p = next->second;
        }
    }
    // "eng" to the KJV.
    if (p.book == 64 && p.chapter == 1 && p.verse == 15) p.verse = 14;
    else if (p.book == 66 && p.chapter == 12 && p.verse == 18) p = {66, 13, 1};
    return p;
}

}  // namespace versification
