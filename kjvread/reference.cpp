#include "reference.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>

#include "catalog.h"
#include "database.h"

namespace {

// Usual short forms and other spellings of each book, besides its name in
// the catalogue and the abbreviation of its file; written in lower case
// without blanks, as names are compared.
const char* const kShortForms[kBookCount] = {
    "gen ge gn",
    "exod exo ex",
    "lev le lv",
    "num nu nm nb",
    "deut dt de",
    "josh jsh",
    "judg jdg jg jdgs",
    "rth ru",
    "1sam 1sa 1sm 1s",
    "2sam 2sa 2sm 2s",
    "1kgs 1ki 1kin 1k 1kings",
    "2kgs 2ki 2kin 2k 2kings",
    "1chr 1ch 1chron",
    "2chr 2ch 2chron",
    "ezr",
    "neh ne",
    "esth est es",
    "jb",
    "ps psa psalm pss psm pslm",
    "prov pro prv pr",
    "eccl ecc eccles ec qoh",
    "song songofsolomon songofsongs sos canticles cant",
    "isa is",
    "jer je jr",
    "lam la",
    "ezek eze ezk",
    "dan da dn",
    "hosea hos ho",
    "jl",
    "am",
    "obad ob",
    "jnh",
    "mic mc",
    "nah na",
    "hab hb",
    "zeph zep zp",
    "hag hg",
    "zech zec zc",
    "mal ml",
    "matt mt",
    "mk mrk mr",
    "lk luk",
    "jn jhn",
    "ac",
    "rom ro rm",
    "1cor 1co",
    "2cor 2co",
    "gal ga",
    "eph ephes",
    "philippians phil php",
    "col",
    "1thess 1thes 1th",
    "2thess 2thes 2th",
    "1tim 1ti 1tm",
    "2tim 2ti 2tm",
    "tit",
    "philem phlm phm",
    "heb",
    "jas jm",
    "1pet 1pe 1pt 1p",
    "2pet 2pe 2pt 2p",
    "1jn 1jo 1jhn 1joh",
    "2jn 2jo 2jhn 2joh",
    "3jn 3jo 3jhn 3joh",
    "jd",
    "rev re rv revelations apocalypse",
};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A name as names are compared: lower case, without blanks and dots.
std::string Key(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != ' ' && c != '.') key += Lower(c);
    return key;
}

struct Name {
    std::string key;
    int book;
};

std::vector<Name> MakeNames() {
    std::vector<Name> names;
    for (int b = 1; b <= kBookCount; ++b) {
        names.push_back({Key(kBookNames[b - 1]), b});
        names.push_back({Key(kBookAbbrevs[b - 1]), b});
        std::string_view forms = kShortForms[b - 1];
        while (!forms.empty()) {
            size_t end = forms.find(' ');
            names.push_back({std::string(forms.substr(0, end)), b});
            forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
        }
    }
    return names;
}

const std::vector<Name>& Names() {
    static const std::vector<Name> names = MakeNames();
    return names;
}

bool IsPrefixOfAName(const std::string& key) {
    for (const Name& n : Names())
        if (n.key.compare(0, key.size(), key) == 0) return true;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A word that starts with a digit is a place ("3:16", or a faulty one such
// as "3:x"), unless it is digits and then letters only, a numbered book
// written as one word ("1Co").
bool IsPlace(std::string_view s) {
    if (s.empty() || !IsDigit(s[0])) return false;
    size_t i = s.find_first_not_of("0123456789");
    if (i == std::string_view::npos) return true;
    for (; i < s.size(); ++i)
        if (!std::isalpha(static_cast<unsigned char>(s[i]))) return true;
    return false;
}

bool StartsWithLetter(std::string_view s) { return !s.empty() && std::isalpha(static_cast<unsigned char>(s[0])); }

// "1", "2" and "3" as the number of a book, written as a word of its own.
std::string Numeral(std::string_view word) {
    std::string key = Key(word);
    if (key == "1" || key == "i" || key == "1st" || key == "first") return "1";
    if (key == "2" || key == "ii" || key == "2nd" || key == "second") return "2";
    if (key == "3" || key == "iii" || key == "3rd" || key == "third") return "3";
    return std::string();
}

// A number of at most 9 digits at s[at], moving `at` past it.
bool Number(std::string_view s, size_t& at, int& value) {
    size_t start = at;
    value = 0;
    while (at < s.size() && IsDigit(s[at]) && at - start < 9) value = value * 10 + (s[at++] - '0');
    return at > start && (at == s.size() || !IsDigit(s[at]));
}

bool ReadPoint(std::string_view s, size_t& at, Point& p) {
    if (!Number(s, at, p.first)) return false;
    if (at < s.size() && s[at] == ':') {
        ++at;
        p.hasSecond = true;
        return Number(s, at, p.second);
    }
    return true;
}

// "C", "C:V", "C:V-W", "C:V-D:W", "C-D", "C-D:W" (the dash also as "–").
bool ReadPlace(std::string place, Reference& r) {
    for (size_t at; (at = place.find("\xE2\x80\x93")) != std::string::npos;) place.replace(at, 3, "-");
    size_t at = 0;
    if (!ReadPoint(place, at, r.from)) return false;
    if (at < place.size()) {
        if (place[at] != '-') return false;
        ++at;
        r.isRange = true;
        if (!ReadPoint(place, at, r.to)) return false;
    }
    return at == place.size();
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

}  // namespace

int ResolveBook(std::string_view name, std::string& candidates) {
    std::string key = Key(name);
    candidates.clear();
    if (key.empty()) return 0;
    for (const Name& n : Names())
        if (n.key == key) return n.book;
    std::set<int> books;
    for (const Name& n : Names())
        if (n.key.compare(0, key.size(), key) == 0) books.insert(n.book);
    if (books.size() == 1) return *books.begin();
    if (books.empty()) return 0;
    for (int b : books) candidates += (candidates.empty() ? "" : ", ") + std::string(kBookNames[b - 1]);
    return -1;
}

std::vector<Reference> ParseReferences(std::string_view text) {
    std::vector<std::string> words = Words(text);
    std::vector<Reference> refs;
    size_t i = 0;
    while (i < words.size()) {
        Reference r;
        size_t start = i;
        std::string name;
        // The number of a book: a word of its own before the name ("1 Cor",
        // "I Cor"), or digits that the name follows at once ("1Co").
        std::string numeral = Numeral(words[i]);
        if (!numeral.empty() && i + 1 < words.size() && StartsWithLetter(words[i + 1]) &&
            IsPrefixOfAName(numeral + Key(words[i + 1]))) {
            name = numeral;
            ++i;
        }
        // The name: as many words as still begin a name. A word of dots
        // alone names nothing.
        if (StartsWithLetter(words[i]) || (name.empty() && !IsPlace(words[i]) && !Key(words[i]).empty())) {
            name += Key(words[i++]);
            while (i < words.size() && StartsWithLetter(words[i]) && IsPrefixOfAName(name + Key(words[i])))
                name += Key(words[i++]);
        }
        for (size_t k = start; k < i; ++k) r.text += (k > start ? " " : "") + words[k];
        if (name.empty()) {
            r.text = words[i++];
            r.error = "not a reference: no book is named before it";
            refs.push_back(r);
            continue;
        }
        std::string candidates;
        r.book = ResolveBook(name, candidates);
        if (r.book < 0) r.error = "\"" + r.text + "\" may be " + candidates;
        if (r.book == 0) r.error = "no book is named \"" + r.text + "\"";
        if (r.book < 0) r.book = 0;
        if (i < words.size() && IsPlace(words[i])) {
            r.hasPlace = true;
            if (!ReadPlace(words[i], r) && r.error.empty())
                r.error = "\"" + words[i] + "\" is not a chapter or a verse";
            r.text += " " + words[i++];
        }
        refs.push_back(r);
    }
    return refs;
}

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// The chapters of a book, for messages: "1 to 21".
std::string ChapterSpan(const Database& db, int book) {
    int low = 256, high = -1;
    for (size_t k : db.bookRuns[book]) {
        low = std::min(low, db.runs[k].chapter);
        high = std::max(high, db.runs[k].chapter);
    }
    return low == high ? Num(low) : Num(low) + " to " + Num(high);
}

bool OneChapter(const Database& db, int book) {
    const std::vector<size_t>& runs = db.bookRuns[book];
    return std::all_of(runs.begin(), runs.end(),
                       [&](size_t k) { return db.runs[k].chapter == db.runs[runs[0]].chapter; });
}

// The first (or, with `end`, last) record of a chapter or a verse; "" or why not.
std::string Locate(const Database& db, int book, int chapter, int verse, bool hasVerse, bool end, size_t& record) {
    long run = FindChapter(db, book, chapter);
    if (run < 0)
        return BookLabel(book) + " has no chapter " + Num(chapter) + " (its chapters: " + ChapterSpan(db, book) + ")";
    const ChapterRun& r = db.runs[run];
    if (!hasVerse) {
        record = end ? r.first + r.count - 1 : r.first;
        return std::string();
    }
    VerseLookup found = FindVerse(db, static_cast<size_t>(run), verse);
    if (found.found) {
        record = found.record;
        return std::string();
    }
    if (!found.error.empty()) return found.error;  // the verse may be the record that cannot be read
    std::string why = BookLabel(book) + " " + Num(chapter) + " has no verse " + std::to_string(verse);
    int last = LastVerseNumber(db, static_cast<size_t>(run));
    if (last > 0) why += " (its verses: 1 to " + Num(last) + ")";
    return why;
}

// The records that a reference gives, or why it gives none.
}  // namespace

std::string ResolveReference(const Database& db, const Reference& ref, size_t& first, size_t& last) {
    int b = ref.book;
    const std::vector<size_t>& runs = db.bookRuns[b];
    if (runs.empty()) return "the database holds no verse of " + BookLabel(b);
    if (!ref.hasPlace) {
        first = db.runs[runs.front()].first;
        last = db.runs[runs.back()].first + db.runs[runs.back()].count - 1;
        return std::string();
    }
    bool single = OneChapter(db, b);
    int only = db.runs[runs[0]].chapter;
    // A point: chapter and verse, or a chapter alone; in a book of one
    // chapter a plain number is a verse.
    auto place = [&](const Point& p, int& chapter, int& verse, bool& hasVerse) {
        hasVerse = p.hasSecond || single;
        chapter = p.hasSecond || !single ? p.first : only;
        verse = p.hasSecond ? p.second : p.first;
    };
    int chapter, verse;
    bool hasVerse;
    place(ref.from, chapter, verse, hasVerse);
    std::string why = Locate(db, b, chapter, verse, hasVerse, false, first);
    if (!why.empty()) return why;
    if (!ref.isRange) {
        if (hasVerse) last = first;
        else why = Locate(db, b, chapter, 0, false, true, last);
        return why;
    }
    if (ref.from.hasSecond && !ref.to.hasSecond) {
        // C:V-W: verses V to W of chapter C.
        verse = ref.to.first;
    } else {
        place(ref.to, chapter, verse, hasVerse);
    }
    why = Locate(db, b, chapter, verse, hasVerse, true, last);
    if (why.empty() && last < first) why = "the range ends before it starts";
    return why;
}
