#include "bookname.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <span>
#include <unordered_map>

#include "ascii.h"
#include "catalog.h"

namespace {

// Usual short forms and other spellings of each book, besides its names in
// the catalogue, its usual name, the abbreviation of its file, its OSIS
// name and its USFM code; written in lower case without blanks, as names
// are compared.
const char* const kShortForms[kBookCount] = {
    "ge gn",
    "exo ex",
    "le lv",
    "nu nm nb",
    "dt de",
    "jsh",
    "jdg jg jdgs",
    "rth ru",
    "1sa 1sm 1s",
    "2sa 2sm 2s",
    "1ki 1kin 1k",
    "2ki 2kin 2k",
    "1ch 1chron",
    "2ch 2chron",
    "ezr",
    "ne",
    "est es",
    "jb",
    "psa psalm pss psm pslm",
    "pro prv pr",
    "ecc eccles ec qoh qoheleth",
    "sg sng songs songofsongs sos canticles canticle cant",
    "is",
    "je jr",
    "la",
    "eze ezk",
    "da dn",
    "ho",
    "jl",
    "am",
    "ob",
    "jnh",
    "mc",
    "na",
    "hb",
    "zep zp",
    "hg",
    "zec zc",
    "ml",
    "mt",
    "mk mrk mr",
    "lk luk",
    "jn jhn",
    "ac",
    "ro rm",
    "1co",
    "2co",
    "ga",
    "ephes",
    "php",
    "col",
    "1thes 1th",
    "2thes 2th",
    "1ti 1tm",
    "2ti 2tm",
    "tit",
    "philem phm",
    "heb",
    "jm",
    "1pe 1pt 1p",
    "2pe 2pt 2p",
    "1jn 1jo 1jhn 1joh",
    "2jn 2jo 2jhn 2joh",
    "3jn 3jo 3jhn 3joh",
    "jd",
    "re rv revelations apocalypse",
};

// Books of other canons and the other parts of a Bible file, by their OSIS
// names, USFM codes and full names.
constexpr const char* kOtherBooks[] = {
    "Tob",   "Jdt",   "EsthGr", "AddEsth", "Wis",   "Sir",   "Bar",    "EpJer",  "PrAzar", "Sus",   "Bel",
    "1Macc", "2Macc", "3Macc",  "4Macc",   "1Esd",  "2Esd",  "PrMan",  "AddPs",  "Ps151",  "Odes",  "PssSol",
    "EpLao", "4Ezra", "5Ezra",  "6Ezra",   "DanGr", "AddDan", "1En",   "Jub",    "TOB",    "JDT",   "ESG",
    "WIS",   "SIR",   "BAR",    "LJE",     "S3Y",   "SUS",   "BEL",    "1MA",    "2MA",    "3MA",   "4MA",
    "1ES",   "2ES",   "MAN",    "PS2",     "ODA",   "PSS",   "JSA",    "JDB",    "TBS",    "SST",   "DNT",
    "BLT",   "DAG",   "PS3",    "2BA",     "LBA",   "JUB",   "ENO",    "1MQ",    "2MQ",    "3MQ",   "REP",
    "4BA",   "LAO",   "FRT",    "BAK",     "OTH",   "INT",   "CNC",    "GLO",    "TDX",    "NDX",   "XXA",
    "XXB",   "XXC",   "XXD",    "XXE",     "XXF",   "XXG",
    // Full names.
    "Tobit", "Tobias", "Judith", "Wisdom", "Wisdom of Solomon", "The Wisdom of Solomon", "Sirach", "Ben Sira",
    "Wisdom of Sirach", "Wisdom of Jesus Son of Sirach", "Ecclesiasticus", "Baruch", "Letter of Jeremiah",
    "Epistle of Jeremiah", "Epistle of Jeremy", "Prayer of Azariah", "Song of the Three Children",
    "Song of the Three Holy Children", "Song of Three Youths", "Susanna", "Bel and the Dragon", "1 Maccabees",
    "2 Maccabees", "3 Maccabees", "4 Maccabees", "1 Esdras", "2 Esdras", "3 Esdras", "4 Esdras",
    "Prayer of Manasseh", "Prayer of Manasses", "Additions to Esther", "Rest of Esther", "Esther (Greek)",
    "Greek Esther", "Additions to Daniel", "Daniel (Greek)", "Greek Daniel", "Psalm 151", "Odes",
    "Psalms of Solomon", "Laodiceans", "Epistle to the Laodiceans", "Enoch", "1 Enoch", "Jubilees",
};

// Full names of the 66 besides the catalogue's and the usual ones.
struct OtherName {
    const char* name;
    int book;
};
constexpr OtherName kOtherNames[] = {
    {"Song of Songs", 22},        {"Canticles", 22},          {"Canticle of Canticles", 22},
    {"The Song of Songs", 22},    {"Qoheleth", 21},           {"Qohelet", 21},
    {"Revelation of John", 66},   {"Revelation of St John", 66}, {"The Revelation", 66},
    {"Revelations", 66},          {"Apocalypse", 66},         {"Revelation to John", 66},
    {"Psalm", 19},                {"Acts of the Apostles", 44}, {"The Acts", 44},
    {"Lamentations of Jeremiah", 25},
};

// Short codes that sources use for different books: each is no book by the
// loose rule, only by its place in a list of books.
struct Colliding {
    const char* key;
    int books[2];
};
constexpr Colliding kColliding[] = {
    {"jn", {32, 43}},   // Jonah (Portuguese, Spanish), John
    {"jud", {7, 65}},   // Judges, Jude (whose USFM code is JUD, in capitals)
    {"hb", {35, 58}},   // Habakkuk, Hebrews
    {"mc", {33, 41}},   // Micah, Mark
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '_'; }

// A name as exact names are compared: lower case, without blanks and dots,
// a leading ordinal ("I", "II", "1st", "First") as its digit.
std::string ExactKey(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsBlank(name[i])) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (name[i] != '.') {
            word += ascii::Lower(name[i]);
        }
    }
    if (words.size() > 1) {
        static const std::unordered_map<std::string, std::string> ordinals = {
            {"i", "1"},     {"ii", "2"},     {"iii", "3"},   {"iv", "4"},     {"1st", "1"},     {"2nd", "2"},
            {"3rd", "3"},   {"4th", "4"},    {"first", "1"}, {"second", "2"}, {"third", "3"},   {"fourth", "4"},
        };
        auto o = ordinals.find(words[0]);
        if (o != ordinals.end()) words[0] = o->second;
    }
    std::string key;
    for (const std::string& w : words) key += w;
    return key;
}

const std::unordered_map<std::string, int>& ExactNames() {
    static const std::unordered_map<std::string, int> names = [] {
        std::unordered_map<std::string, int> n;
        for (int b = 0; b < kBookCount; ++b)
            for (const char* name : {kBookOsisNames[b], kBookUsfmCodes[b], kBookAbbrevs[b], kBookNames[b],
                                     kBookUsualNames[b]})
                n.emplace(ExactKey(name), b + 1);
        for (const OtherName& o : kOtherNames) n.emplace(ExactKey(o.name), o.book);
        for (const char* other : kOtherBooks) n.emplace(ExactKey(other), 0);
        for (const Colliding& c : kColliding) n.erase(c.key);
        return n;
    }();
    return names;
}

struct Name {
    std::string key;
    int book;
};

// The names of the loose rule, book by book in canonical order.
std::vector<Name> MakeNames() {
    std::vector<Name> names;
    for (int b = 1; b <= kBookCount; ++b) {
        for (const char* name : {kBookNames[b - 1], kBookUsualNames[b - 1], kBookAbbrevs[b - 1], kBookOsisNames[b - 1],
                                 kBookUsfmCodes[b - 1]})
            names.push_back({BookKey(name), b});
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

// The names sorted by key, so that the names a key begins lie together from
// its lower bound. Of names with the same key the book first in canonical
// order comes first (a stable sort of Names()).
const std::vector<Name>& SortedNames() {
    static const std::vector<Name> names = [] {
        std::vector<Name> n = Names();
        std::stable_sort(n.begin(), n.end(), [](const Name& a, const Name& b) { return a.key < b.key; });
        return n;
    }();
    return names;
}

// A run that looks up few names (a command given a reference or two) scans
// Names() for them; sorting the names costs more than a few scans. From the
// kScannedLookups-th lookup on, SortedNames() answers by lower bound.
constexpr unsigned kScannedLookups = 32;

bool Scanned() {
    static std::atomic<unsigned> lookups{0};
    return lookups.load(std::memory_order_relaxed) < kScannedLookups &&
           lookups.fetch_add(1, std::memory_order_relaxed) < kScannedLookups;
}

bool Begins(const Name& n, std::string_view key) { return n.key.compare(0, key.size(), key) == 0; }

// The name whose key is `key`, the first in canonical order; else the names
// that `key` begins, in no order. `each` is given them one by one and ends
// the walk by returning false.
template <typename Each>
void NamesFrom(std::string_view key, Each each) {
    if (Scanned()) {
        for (const Name& n : Names())
            if (n.key == key) {
                each(n);
                return;
            }
        for (const Name& n : Names())
            if (Begins(n, key) && !each(n)) return;
        return;
    }
    const std::vector<Name>& names = SortedNames();
    auto n = std::lower_bound(names.begin(), names.end(), key,
                              [](const Name& m, std::string_view k) { return m.key.compare(k) < 0; });
    if (n != names.end() && n->key == key) {
        each(*n);
        return;
    }
    for (; n != names.end() && Begins(*n, key); ++n)
        if (!each(*n)) return;
}

// The books whose names `key` is, or else begins.
std::set<int> BooksNamed(const std::string& key) {
    std::set<int> books;
    NamesFrom(key, [&](const Name& n) {
        books.insert(n.book);
        return true;
    });
    return books;
}

// The usual names of `books`, as one text.
std::string Candidates(const std::set<int>& books) {
    std::vector<std::string> names;
    for (int b : books) names.push_back(kBookUsualNames[b - 1]);
    return Alternatives(names);
}

// The loose rule: the books that a name fits, the numbered books among them
// when it is named without its number ("Kings", "Peter").
std::set<int> LooseBooks(std::string_view name) {
    std::string key = BookKey(name);
    if (key.empty()) return {};
    std::set<int> books = BooksNamed(key);
    if (books.empty())
        for (const char* n : {"1", "2", "3"}) books.merge(BooksNamed(n + key));
    return books;
}

}  // namespace

std::string BookKey(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != ' ' && c != '.') key += ascii::Lower(c);
    return key;
}

bool BeginsBookName(std::string_view key) {
    bool begins = false;
    NamesFrom(key, [&](const Name&) {
        begins = true;
        return false;
    });
    return begins;
}

BookMatch MatchBook(std::string_view name, BookReading reading) {
    BookMatch m;
    std::string key = ExactKey(name);
    if (key.empty()) return m;
    // A reference reads the short codes in their English sense ("Jn" John).
    for (const Colliding& c : reading == BookReading::kSource ? std::span(kColliding) : std::span<const Colliding>()) {
        if (key != c.key) continue;
        // A code of its own book, written as that book's code is (JUD).
        for (int b : c.books)
            if (name == kBookUsfmCodes[b - 1] || name == kBookOsisNames[b - 1] || name == kBookAbbrevs[b - 1])
                return BookMatch{b, true, std::string()};
        m.candidates = Candidates({c.books[0], c.books[1]});
        return m;
    }
    auto e = ExactNames().find(key);
    if (e != ExactNames().end() && (reading == BookReading::kSource || e->second > 0))
        return BookMatch{e->second, true, std::string()};
    // The loose rule; a name that fits several is none.
    std::set<int> books = LooseBooks(name);
    if (books.size() == 1) m.book = *books.begin();
    else if (books.size() > 1) m.candidates = Candidates(books);
    return m;
}

int BookOfName(std::string_view name) { return MatchBook(name).book; }

std::vector<int> BooksByPosition(const std::vector<std::string>& names, std::string& note) {
    note.clear();
    int first = 0;
    if (names.size() == 66 || names.size() == 39) first = 1;
    else if (names.size() == 27) first = kFirstNewTestamentBook;
    else return {};
    std::set<std::string> keys;
    for (const std::string& n : names)
        if (!n.empty() && !keys.insert(ExactKey(n)).second) return {};  // a book twice: no list of books
    std::vector<int> books;
    std::string elsewhere, unknown;
    long elsewhereCount = 0, unknownCount = 0, unnamed = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        int place = first + static_cast<int>(k);
        BookMatch m = MatchBook(names[k]);
        if (m.exact && m.book != place) return {};  // not in the usual order
        books.push_back(place);
        if (m.exact) continue;
        if (names[k].empty()) {
            ++unnamed;
            continue;
        }
        std::string q = "'" + names[k] + "'";
        if (m.book > 0 && m.book != place) {
            if (elsewhereCount++ < 10)
                elsewhere += (elsewhere.empty() ? "" : ", ") + q + " as " + kBookUsualNames[place - 1] + ", not " +
                             kBookUsualNames[m.book - 1];
        } else if (!m.candidates.empty()) {
            if (elsewhereCount++ < 10)
                elsewhere += (elsewhere.empty() ? "" : ", ") + q + " as " + kBookUsualNames[place - 1] +
                             " (it could be " + m.candidates + ")";
        } else if (m.book != place) {
            if (unknownCount++ < 3) unknown += (unknown.empty() ? "" : ", ") + q;
        }
    }
    if (elsewhereCount == 0 && unknownCount == 0 && unnamed == 0) return books;
    note = "the " + std::to_string(names.size()) + " books read by their places in the source, " +
           kBookUsualNames[first - 1] + " to " + kBookUsualNames[first + names.size() - 2];
    if (elsewhereCount > 0) {
        note += "; " + elsewhere;
        if (elsewhereCount > 10) note += " and " + std::to_string(elsewhereCount - 10) + " more";
    }
    if (unknownCount > 0) {
        note += "; " + std::to_string(unknownCount) + (unknownCount == 1 ? " name" : " names") +
                " that no rule reads (" + unknown + (unknownCount > 3 ? ", ..." : "") + ")";
    }
    if (unnamed > 0) note += "; " + std::to_string(unnamed) + (unnamed == 1 ? " book" : " books") + " without a name";
    return books;
}

std::string UsualBookName(int book) {
    if (book >= 1 && book <= kBookCount) return kBookUsualNames[book - 1];
    return "book " + std::to_string(book);
}

std::string Alternatives(const std::vector<std::string>& names) {
    std::string text;
    for (size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return text;
}
