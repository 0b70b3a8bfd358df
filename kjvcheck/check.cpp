// The consistency check of the data files of one folder, the heart of
// kjvcheck and of the in-process drivers that check what a program wrote.

#include "check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog.h"
#include "lebytes.h"
#include "replace.h"

namespace {

constexpr size_t kIdxRecord = 8;
constexpr size_t kBooRecord = 32;
constexpr size_t kCdxRecord = 8;
constexpr size_t kTopRecord = 36;
constexpr size_t kTdxRecord = 4;
constexpr size_t kBooLength = kBookCount * kBooRecord;
constexpr int kMaxTopics = 500;

// ---- the report ----------------------------------------------------------

std::vector<ProblemKind> problems;
std::vector<std::string> notes;

// One problem; `kind` groups the lines that are cut after kShownPerKind.
void Problem(const std::string& kind, const std::string& line) {
    auto it = std::find_if(problems.begin(), problems.end(),
                           [&](const ProblemKind& k) { return k.name == kind; });
    if (it == problems.end()) {
        problems.push_back({kind, {}, 0});
        it = problems.end() - 1;
    }
    if (it->shown.size() < kShownPerKind) it->shown.push_back(line);
    ++it->total;
}

void Note(const std::string& line) { notes.push_back("Note: " + line); }

std::string Num(uint64_t v) { return std::to_string(v); }

// A single-precision field as it reads, whatever its bits hold.
std::string RealText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A reference as the topic list writes it: "BB CCC VVV".
std::string Reference(int book, int chapter, int verse) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d %03d %03d", book, chapter, verse);
    return text;
}

// ---- files ---------------------------------------------------------------

struct DataFile {
    explicit DataFile(const char* fileName) : name(fileName) {}
    const char* name;
    bool present = false;
    std::string bytes;
};

// The host path of `name` in `folder`: the name as written, else the first
// entry in byte order that matches it without regard to ASCII case.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::string exact = folder + "/" + name;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) return exact;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::string();
    std::string best;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    closedir(dir);
    return best.empty() ? std::string() : folder + "/" + best;
}

// Reads the whole file; an absent file gives a note, a failing one a problem.
void Load(const std::string& folder, DataFile& file) {
    std::string path = FindInFolder(folder, file.name);
    if (path.empty()) {
        Note(std::string(file.name) + " not found; its checks are skipped");
        return;
    }
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        if (fd >= 0) close(fd);
        Problem("unreadable", std::string(file.name) + ": cannot be read: " + std::strerror(err));
        return;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            Problem("unreadable", std::string(file.name) + ": read failed: " + std::strerror(errno));
            close(fd);
            return;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    file.bytes = std::move(bytes);
    file.present = true;
}

const uint8_t* At(const std::string& bytes, size_t offset) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

// Whole records of a file; a trailing part record is a problem.
size_t Records(const DataFile& file, size_t size) {
    if (file.bytes.size() % size != 0)
        Problem(std::string(file.name) + " length",
                std::string(file.name) + ": length " + Num(file.bytes.size()) +
                    " is not a multiple of " + Num(size) + "; the last " +
                    Num(file.bytes.size() % size) + " bytes are ignored");
    return file.bytes.size() / size;
}

// ---- the verse index and the text ----------------------------------------

struct Verse {
    int book;
    int chapter;
    uint32_t datOffset;
    int16_t lineLength;
    int number;  // from the verse line; -1 when not known
};

std::vector<Verse> verses;

// A chapter as a run of equal Book and Chapter in KJV.IDX.
struct Run {
    int book;
    int chapter;
    size_t first;  // record index
    size_t count;
};

std::vector<Run> runs;

void ReadVerseIndex(const DataFile& idx) {
    size_t n = Records(idx, kIdxRecord);
    verses.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = At(idx.bytes, kIdxRecord * i);
        verses.push_back({le::GetU8(r), le::GetU8(r + 1), le::GetU32(r + 2), le::GetI16(r + 6), -1});
    }
    for (size_t i = 0; i < n; ++i) {
        const Verse& v = verses[i];
        if (!runs.empty() && runs.back().book == v.book && runs.back().chapter == v.chapter) {
            ++runs.back().count;
        } else {
            runs.push_back({v.book, v.chapter, i, 1});
        }
        if (v.book < 1 || v.book > kBookCount)
            Problem("idx book", "KJV.IDX record " + Num(i) + ": book " + Num(v.book) +
                                    " is outside 1 to 66");
        else if (i > 0 && v.book < verses[i - 1].book)
            Problem("idx order", "KJV.IDX record " + Num(i) + ": book " + Num(v.book) +
                                     " after book " + Num(verses[i - 1].book));
        if (v.lineLength < 0)
            Problem("idx length", "KJV.IDX record " + Num(i) + ": LineLength " +
                                      std::to_string(v.lineLength) + " is negative");
    }
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The verse number a verse line of `length` bytes starts with: three
// columns that hold the number right-aligned (blanks on its left, a minus
// sign before the digits of a negative number), then a blank and the text
// unless the text was all blanks. False when the line is not so; `number` is
// -1 for a negative verse number, which no reference can name.
bool ReadVerseNumber(const uint8_t* line, int16_t length, int& number) {
    if (length < 3 || (length > 3 && line[3] != ' ')) return false;
    int at = 0;
    while (at < 2 && line[at] == ' ') ++at;
    bool negative = at < 2 && line[at] == '-';
    if (negative) ++at;
    int value = 0;
    for (int k = at; k < 3; ++k) {
        if (!IsDigit(line[k])) return false;
        value = value * 10 + (line[k] - '0');
    }
    number = negative ? -1 : value;
    return true;
}

void CheckVerseLines(const DataFile& dat) {
    const std::string& text = dat.bytes;
    for (size_t i = 0; i < verses.size(); ++i) {
        Verse& v = verses[i];
        std::string where = "KJV.IDX record " + Num(i) + " (book " + Num(v.book) + " chapter " + Num(v.chapter) + "): ";
        if (v.lineLength < 0) continue;
        if (v.lineLength == 0) {
            if (v.datOffset > text.size())
                Problem("dat range", where + "DatOffset " + Num(v.datOffset) + " is beyond the end of KJV.DAT");
            continue;  // an empty verse has no line
        }
        uint64_t end = uint64_t(v.datOffset) + uint64_t(v.lineLength);
        if (end + 2 > text.size()) {
            Problem("dat range", where + "line at " + Num(v.datOffset) + " of length " +
                                     Num(v.lineLength) + " runs beyond the end of KJV.DAT");
            continue;
        }
        const uint8_t* line = At(text, v.datOffset);
        if (v.datOffset > 0 && text[v.datOffset - 1] != '\n')
            Problem("dat line start", where + "DatOffset " + Num(v.datOffset) + " is not at the start of a line");
        if (text[end] != '\r' || text[end + 1] != '\n')
            Problem("dat line end", where + "the line at " + Num(v.datOffset) + " does not end in CR LF after " +
                                        Num(v.lineLength) + " bytes");
        // A lone CR is a byte of the text (the book files pass it through);
        // only an LF would break the line.
        else if (std::memchr(line, '\n', size_t(v.lineLength)))
            Problem("dat line end", where + "the line at " + Num(v.datOffset) + " holds a line end within its length");
        if (!ReadVerseNumber(line, v.lineLength, v.number))
            Problem("dat verse number", where + "the line at " + Num(v.datOffset) +
                                            " does not start with a right-aligned verse number and a blank");
    }
    // An empty verse has no line and so no number of its own: it takes the
    // number after the verse before it in its chapter (1 at a chapter start).
    for (const Run& run : runs)
        for (size_t i = run.first; i < run.first + run.count; ++i)
            if (verses[i].lineLength == 0 && verses[i].number < 0)
                verses[i].number = i == run.first ? 1 : (verses[i - 1].number < 0 ? -1 : verses[i - 1].number + 1);
}

// Within a chapter each DatOffset is the previous one + LineLength + 2, or the
// same after an empty verse.
void CheckOffsetChain() {
    for (const Run& run : runs) {
        for (size_t i = run.first + 1; i < run.first + run.count; ++i) {
            const Verse& prev = verses[i - 1];
            if (prev.lineLength < 0) continue;
            uint64_t expected = uint64_t(prev.datOffset) + (prev.lineLength == 0 ? 0 : uint64_t(prev.lineLength) + 2);
            if (verses[i].datOffset != expected)
                Problem("idx chain", "KJV.IDX record " + Num(i) + ": DatOffset " + Num(verses[i].datOffset) +
                                         ", expected " + Num(expected) + " after the record before it");
        }
    }
}

// ---- the book table ------------------------------------------------------

struct BookFacts {
    size_t verses = 0;
    size_t chapters = 0;
    bool any = false;
    size_t first = 0;        // index of the book's first record
    bool hasChapter1 = false;
    size_t firstChapter1 = 0;  // index of the first record of chapter 1
    uint64_t textBefore = 0;   // LineLength + 2 over the verse lines of the books before it
};

void CheckBookTable(const DataFile& boo, bool haveIdx) {
    const std::string& t = boo.bytes;
    if (t.size() != kBooLength)
        Problem("boo length", "KJV.BOO: length " + Num(t.size()) + ", expected 2112");
    size_t books = std::min<size_t>(t.size() / kBooRecord, kBookCount);
    for (size_t b = 0; b < books; ++b) {
        const char* rec = t.data() + kBooRecord * b;
        std::string name = kBookNames[b];
        name.resize(16, ' ');
        const char* testament = b < 39 ? "O" : "N";
        std::string where = "KJV.BOO record " + Num(b + 1) + ": ";
        if (std::string(rec, 3) != kBookAbbrevs[b])
            Problem("boo catalogue", where + "Abbrev \"" + std::string(rec, 3) + "\", expected \"" + kBookAbbrevs[b] + "\"");
        if (rec[3] != testament[0])
            Problem("boo catalogue", where + "Testament \"" + std::string(rec + 3, 1) + "\", expected \"" + testament + "\"");
        if (std::string(rec + 4, 16) != name)
            Problem("boo catalogue", where + "BookName \"" + std::string(rec + 4, 16) + "\", expected \"" + name + "\"");
    }
    if (!haveIdx) return;

    std::vector<BookFacts> facts(kBookCount + 1);
    uint64_t text = 0;
    int lastBook = -1;
    for (size_t i = 0; i < verses.size(); ++i) {
        const Verse& v = verses[i];
        if (v.book >= 1 && v.book <= kBookCount) {
            BookFacts& f = facts[v.book];
            if (!f.any) {
                f.any = true;
                f.first = i;
                f.textBefore = text;
            }
            ++f.verses;
            // textgen counts a chapter at every change of the chapter
            // number in a book, starting from chapter 0: verses of chapter 0
            // at the start of a book are in no chapter.
            int current = (i > 0 && v.book == lastBook) ? verses[i - 1].chapter : 0;
            if (v.chapter != current) ++f.chapters;
            if (v.chapter == 1 && !f.hasChapter1) {
                f.hasChapter1 = true;
                f.firstChapter1 = i;
            }
        }
        lastBook = v.book;
        if (v.lineLength > 0) text += uint64_t(v.lineLength) + 2;
    }

    uint64_t countSum = 0;
    for (size_t b = 0; b < books; ++b) {
        const uint8_t* rec = At(t, kBooRecord * b);
        int16_t count = le::GetI16(rec + 28);
        int16_t chapters = le::GetI16(rec + 30);
        countSum += count > 0 ? uint64_t(count) : 0;
        const BookFacts& f = facts[b + 1];
        std::string where = "KJV.BOO record " + Num(b + 1) + ": ";
        if (count != int64_t(f.verses))
            Problem("boo counts", where + "VerseCount " + std::to_string(count) + ", KJV.IDX holds " +
                                      Num(f.verses) + " records of the book");
        if (chapters != int64_t(f.chapters))
            Problem("boo counts", where + "ChapterCount " + std::to_string(chapters) + ", KJV.IDX holds " +
                                      Num(f.chapters) + " chapters of the book");
    }
    if (books == kBookCount && countSum != verses.size())
        Problem("boo sum", "KJV.BOO: the VerseCounts add up to " + Num(countSum) + ", KJV.IDX holds " +
                               Num(verses.size()) + " records");

    // bookgen has run when the first book's DatOffset is its first verse
    // line's offset; textgen leaves 0 there for the first book of the index.
    if (verses.empty() || books == 0) return;
    int firstBook = verses[0].book;
    if (firstBook < 1 || firstBook > int(books)) return;
    float firstDat = le::GetF32(At(t, kBooRecord * (firstBook - 1) + 20));
    bool bookgenRan = verses[0].datOffset != 0 && firstDat == static_cast<float>(verses[0].datOffset);
    if (!bookgenRan) Note("bookgen not run; the provisional book positions of textgen are checked");
    for (size_t b = 0; b < books; ++b) {
        const BookFacts& f = facts[b + 1];
        const uint8_t* rec = At(t, kBooRecord * b);
        float dat = le::GetF32(rec + 20);
        uint32_t idxOffset = le::GetU32(rec + 24);
        std::string where = "KJV.BOO record " + Num(b + 1) + ": ";
        double expectDat;
        uint64_t expectIdx;
        if (bookgenRan) {
            if (!f.hasChapter1) continue;  // bookgen leaves such a book alone
            expectDat = static_cast<float>(verses[f.firstChapter1].datOffset);
            expectIdx = kIdxRecord * f.firstChapter1;
        } else {
            if (f.verses == 0) continue;  // not reached, or nothing to locate
            expectDat = static_cast<float>(f.textBefore);
            expectIdx = kIdxRecord * (f.first + 1000 * ((f.verses - 1) / 1000));
        }
        if (dat != expectDat)
            Problem("boo positions", where + "DatOffset " + RealText(dat) + ", expected " + RealText(expectDat));
        if (idxOffset != expectIdx)
            Problem("boo positions", where + "IdxOffset " + Num(idxOffset) + ", expected " + Num(expectIdx));
    }
}

// ---- the chapter index ---------------------------------------------------

void CheckChapterIndex(const DataFile& cdx) {
    size_t n = Records(cdx, kCdxRecord);
    // chaptgen counts leading records of book 0, chapter 0 into no chapter.
    size_t skip = !runs.empty() && runs[0].book == 0 && runs[0].chapter == 0 ? 1 : 0;
    size_t expected = runs.size() - skip;
    if (n != expected)
        Problem("cdx count", "KJV.CDX: " + Num(n) + " chapter records, KJV.IDX holds " + Num(expected) + " chapters");
    for (size_t k = 0; k < std::min(n, expected); ++k) {
        const uint8_t* r = At(cdx.bytes, kCdxRecord * k);
        const Run& run = runs[k + skip];
        int book = le::GetU8(r), chapter = le::GetU8(r + 1);
        uint32_t offset = le::GetU32(r + 2);
        int16_t count = le::GetI16(r + 6);
        if (book != run.book || chapter != run.chapter || offset != kIdxRecord * run.first ||
            count != int64_t(run.count))
            Problem("cdx runs", "KJV.CDX record " + Num(k) + ": book " + Num(book) + " chapter " + Num(chapter) +
                                    " at " + Num(offset) + " with " + std::to_string(count) +
                                    " verses, KJV.IDX has book " + Num(run.book) + " chapter " + Num(run.chapter) +
                                    " at " + Num(kIdxRecord * run.first) + " with " + Num(run.count));
    }
}

// ---- the topic files -----------------------------------------------------

struct Topic {
    std::string name;
    uint32_t tdxOffset;
    int16_t refCount;
};

std::vector<Topic> topics;

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void CheckTopicTable(const DataFile& top, const DataFile* tdx) {
    size_t n = Records(top, kTopRecord);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* r = At(top.bytes, kTopRecord * k);
        topics.push_back({TrimRight(top.bytes.substr(kTopRecord * k, 30)), le::GetU32(r + 30), le::GetI16(r + 34)});
    }
    if (n > kMaxTopics)
        Problem("top count", "KJV.TOP: " + Num(n) + " topics, more than " + Num(kMaxTopics));
    for (size_t k = 0; k < n; ++k)
        if (topics[k].refCount < 0)
            Problem("top tiling", "KJV.TOP record " + Num(k + 1) + " (" + topics[k].name + "): RefCount " +
                                      std::to_string(topics[k].refCount) + " is negative");
    if (!tdx || n == 0) return;
    uint64_t length = tdx->bytes.size() - tdx->bytes.size() % kTdxRecord;
    if (topics[0].tdxOffset % kTdxRecord != 0 || topics[0].tdxOffset > length)
        Problem("top tiling", "KJV.TOP record 1 (" + topics[0].name + "): TdxOffset " + Num(topics[0].tdxOffset) +
                                  " is not a record of KJV.TDX");
    for (size_t k = 1; k < n; ++k) {
        uint64_t expected = uint64_t(topics[k - 1].tdxOffset) + kTdxRecord * uint64_t(std::max<int16_t>(topics[k - 1].refCount, 0));
        if (topics[k].tdxOffset != expected)
            Problem("top tiling", "KJV.TOP record " + Num(k + 1) + " (" + topics[k].name + "): TdxOffset " +
                                      Num(topics[k].tdxOffset) + ", expected " + Num(expected));
    }
    uint64_t end = uint64_t(topics[n - 1].tdxOffset) + kTdxRecord * uint64_t(std::max<int16_t>(topics[n - 1].refCount, 0));
    if (end != length)
        Problem("top tiling", "KJV.TOP record " + Num(n) + " (" + topics[n - 1].name + "): its references end at " +
                                  Num(end) + ", KJV.TDX is " + Num(length) + " bytes");
}

// The topic a KJV.TDX record belongs to, by the offsets of KJV.TOP; empty
// when no topic's references hold it.
std::string TopicOf(uint64_t offset) {
    auto it = std::upper_bound(topics.begin(), topics.end(), offset,
                               [](uint64_t o, const Topic& t) { return o < t.tdxOffset; });
    if (it == topics.begin()) return std::string();
    const Topic& t = *std::prev(it);
    if (offset >= t.tdxOffset + kTdxRecord * uint64_t(std::max<int16_t>(t.refCount, 0))) return std::string();
    return t.name;
}

uint64_t VerseKey(int book, int chapter, int verse) {
    return (uint64_t(book) << 24) | (uint64_t(chapter) << 16) | uint16_t(verse);
}

void CheckReferences(const DataFile& tdx) {
    std::unordered_set<uint64_t> held;
    held.reserve(verses.size() * 2);
    for (const Verse& v : verses)
        if (v.number >= 0) held.insert(VerseKey(v.book, v.chapter, v.number));
    size_t n = tdx.bytes.size() / kTdxRecord;
    bool sorted = std::is_sorted(topics.begin(), topics.end(),
                                 [](const Topic& a, const Topic& b) { return a.tdxOffset < b.tdxOffset; });
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = At(tdx.bytes, kTdxRecord * i);
        int book = le::GetU8(r), chapter = le::GetU8(r + 1), verse = le::GetI16(r + 2);
        if (held.count(VerseKey(book, chapter, verse))) continue;
        std::string topic = sorted ? TopicOf(kTdxRecord * i) : std::string();
        Problem("tdx verse", "KJV.TDX record " + Num(i) + (topic.empty() ? "" : " (topic " + topic + ")") + ": " +
                                 Reference(book, chapter, verse) + " names no verse of the database");
    }
}


// A set of files that a run committed but did not put in place in full: the
// files in place may be a mix of old and new until the next run of a
// program in the folder finishes it.
void CheckPending(const std::string& folder) {
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    int found = replace::ReadRecord(folder, pairs, failure);
    if (found == 0) return;
    if (found < 0) {
        Problem("pending", std::string(replace::kRecordName) + ": a commit record that cannot be read");
        return;
    }
    std::string names;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) names += i + 1 == pairs.size() ? " and " : ", ";
        names += replace::BaseOf(pairs[i].target);
    }
    Problem("pending", std::string(replace::kRecordName) + ": the replacement of " + names +
                           " is pending (a run stopped while it put them in place); the next run of a "
                           "program in this folder finishes it");
}

}  // namespace

size_t CheckReport::ProblemCount() const {
    size_t total = 0;
    for (const ProblemKind& kind : problems) total += kind.total;
    return total;
}

bool CheckReport::Has(const std::string& kind) const {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const ProblemKind& k) { return k.name == kind; });
}

CheckReport CheckFolder(const std::string& folder) {
    problems.clear();
    notes.clear();
    verses.clear();
    runs.clear();
    topics.clear();

    DataFile dat("KJV.DAT"), idx("KJV.IDX"), boo("KJV.BOO"), cdx("KJV.CDX"), top("KJV.TOP"), tdx("KJV.TDX");
    for (DataFile* f : {&dat, &idx, &boo, &cdx, &top, &tdx}) Load(folder, *f);

    if (idx.present) ReadVerseIndex(idx);
    if (idx.present && dat.present) {
        CheckVerseLines(dat);
        CheckOffsetChain();
    } else if (idx.present || dat.present) {
        Note("the verse lines need both KJV.IDX and KJV.DAT; not checked");
    }
    if (boo.present) CheckBookTable(boo, idx.present);
    if (cdx.present && idx.present) CheckChapterIndex(cdx);
    else if (cdx.present) Note("KJV.CDX needs KJV.IDX; not checked");
    if (tdx.present) Records(tdx, kTdxRecord);
    if (top.present) CheckTopicTable(top, tdx.present ? &tdx : nullptr);
    if (tdx.present && idx.present && dat.present) CheckReferences(tdx);
    else if (tdx.present) Note("the references of KJV.TDX need KJV.IDX and KJV.DAT; not checked");

    bool anything = dat.present || idx.present || boo.present || cdx.present || top.present || tdx.present;
    if (!anything) Problem("no files", "no data files in " + folder);
    CheckPending(folder);

    CheckReport report;
    std::unordered_set<int> books;
    for (const Verse& v : verses) books.insert(v.book);
    report.books = books.size();
    report.chapters = runs.size() - (!runs.empty() && runs[0].book == 0 && runs[0].chapter == 0 ? 1 : 0);
    report.verses = verses.size();
    report.topics = topics.size();
    report.references = tdx.bytes.size() / kTdxRecord;
    report.notes = std::move(notes);
    report.problems = std::move(problems);
    notes.clear();
    problems.clear();
    verses.clear();
    runs.clear();
    topics.clear();
    return report;
}
