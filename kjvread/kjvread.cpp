// kjvread: looks up references, searches words and exports the text of a
// folder's data files, read through the reading library.
//
// Output is UTF-8, one line per verse ("John 3:16 For God so loved ..."),
// each line ended by LF; the text of the files (code page 437) is decoded by
// its table. Errors go to standard error, one line each, naming the
// reference or the file and record; the other references still print.

#include "kjvread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "cp437.h"
#include "database.h"
#include "datafile.h"
#include "hostpath.h"
#include "reference.h"
#include "replace.h"
#include "search.h"

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

using namespace rec;

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// ---- output ----------------------------------------------------------------

std::FILE* outFile = stdout;
std::FILE* errFile = stderr;
std::string out;  // for outFile, written in large pieces
int status = 0;
bool outFailed = false;  // standard output could not be written; the rest is dropped

void Flush() {
    if (!outFailed && (std::fwrite(out.data(), 1, out.size(), outFile) != out.size() || std::fflush(outFile) != 0)) {
        outFailed = true;
        std::fprintf(errFile, "kjvread: cannot write standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    out.clear();
}

void Put(std::string_view text) {
    out += text;
    if (out.size() >= (1 << 16)) Flush();
}

constexpr size_t kErrorsShown = 20;

// An error line on standard error, after what was printed before it.
void Error(const std::string& line) {
    Flush();
    std::fprintf(errFile, "kjvread: %s\n", line.c_str());
    status = 1;
}

// Errors of one pass: the first kErrorsShown, then their count.
void Errors(const std::vector<std::string>& errors) {
    for (size_t k = 0; k < errors.size() && k < kErrorsShown; ++k) Error(errors[k]);
    if (errors.size() > kErrorsShown) Error("... " + Num(errors.size() - kErrorsShown) + " more such errors");
}

void PutVerse(const Verse& v) {
    std::string line = BookLabel(v.book) + " " + Num(v.chapter) + ":" + std::to_string(v.number);
    if (!v.text.empty()) {
        line += ' ';
        AppendUtf8(line, v.text);
    }
    line += '\n';
    Put(line);
}

// Records [first, last] of KJV.IDX, each verse on its line.
void PutVerses(const Database& db, size_t first, size_t last) {
    for (size_t i = first; i <= last; ++i) {
        Verse v = ReadVerse(db, i);
        if (v.error.empty()) PutVerse(v);
        else Error(v.error);
    }
}

// ---- references ------------------------------------------------------------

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
std::string Resolve(const Database& db, const Reference& ref, size_t& first, size_t& last) {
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

void LookUp(const Database& db, std::string_view text) {
    for (const Reference& ref : ParseReferences(text)) {
        if (!ref.error.empty()) {
            Error(ref.text + ": " + ref.error);
            continue;
        }
        size_t first = 0, last = 0;
        std::string why = Resolve(db, ref, first, last);
        if (!why.empty()) Error(ref.text + ": " + why);
        else PutVerses(db, first, last);
    }
}

void LookUpLines(const Database& db) {
    bool terminal = isatty(STDIN_FILENO);
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        LookUp(db, line);
        line.clear();
        if (terminal) Flush();
    }
    if (!line.empty()) LookUp(db, line);
}

// ---- search and topics -----------------------------------------------------

void SearchWords(const Database& db, const SearchQuery& query) {
    SearchResult found = Search(db, query);
    for (size_t i : found.records) PutVerses(db, i, i);
    Errors(found.errors);
    Put(Num(found.records.size()) + (found.records.size() == 1 ? " verse found.\n" : " verses found.\n"));
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The topic a name means: its name in any case, else the one topic that it
// begins; -1 after an error.
long FindTopic(const std::vector<Topic>& topics, const std::string& name) {
    std::string key = Lower(ToCp437(name));
    std::vector<size_t> begun;
    for (size_t k = 0; k < topics.size(); ++k) {
        std::string topic = Lower(topics[k].name);
        if (topic == key) return static_cast<long>(k);
        if (topic.compare(0, key.size(), key) == 0) begun.push_back(k);
    }
    if (begun.size() == 1) return static_cast<long>(begun[0]);
    if (begun.empty()) {
        Error("no topic is named \"" + name + "\" (kjvread --topics lists them)");
        return -1;
    }
    std::string names;
    for (size_t k = 0; k < begun.size() && k < 10; ++k) names += (k ? ", " : "") + Utf8(topics[begun[k]].name);
    if (begun.size() > 10) names += ", ... (" + Num(begun.size()) + " topics)";
    Error("\"" + name + "\" may be " + names);
    return -1;
}

void ShowTopic(const Database& db, const std::string& name) {
    std::vector<Topic> topics = ReadTopics(db);
    long k = FindTopic(topics, name);
    if (k < 0) return;
    std::vector<TopicRefRecord> refs;
    std::string why = TopicReferences(db, static_cast<size_t>(k), refs);
    if (!why.empty()) {
        Error(why);
        return;
    }
    size_t firstRecord = topics[k].record.TdxOffset / kTopicRefRecord;
    for (size_t i = 0; i < refs.size(); ++i) {
        const TopicRefRecord& ref = refs[i];
        std::string place = BookLabel(ref.Book) + " " + Num(ref.Chapter) + ":" + std::to_string(ref.Verse);
        long run = FindChapter(db, ref.Book, ref.Chapter);
        VerseLookup found;
        if (run >= 0) found = FindVerse(db, static_cast<size_t>(run), ref.Verse);
        if (found.found) {
            PutVerses(db, found.record, found.record);
            continue;
        }
        Error("topic " + Utf8(topics[k].name) + ": KJV.TDX record " + Num(firstRecord + i) + ": " + place +
              " names no verse of the database" + (found.error.empty() ? "" : "; " + found.error));
    }
}

void ListTopics(const Database& db) {
    for (const Topic& t : ReadTopics(db)) {
        std::string line;
        AppendUtf8(line, std::string_view(t.record.TopicName.data(), t.record.TopicName.size()));
        Put(line + " " + std::to_string(t.record.RefCount) + "\n");
    }
}

// ---- export ------------------------------------------------------------------

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string field = "\"";
    for (char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

std::string JsonString(const std::string& text) {
    std::string s = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            s += escaped;
        } else {
            s += c;
        }
    }
    return s + "\"";
}

void ExportText(const Database& db, const std::string& format) {
    if (format == "csv") Put("book,chapter,verse,text\n");
    if (format == "json") Put("[");
    bool firstVerse = true;
    for (size_t i = 0; i < db.verses; ++i) {
        Verse v = ReadVerse(db, i);
        if (v.error.empty() && (v.book < 1 || v.book > kBookCount))
            v.error = RecordPlace(db, i) + ": book " + Num(v.book) + " is outside 1 to 66";
        if (!v.error.empty()) {
            Error(v.error);
            continue;
        }
        std::string text = Utf8(v.text);
        std::string c = Num(v.chapter), n = std::to_string(v.number);
        if (format == "vpl") {
            Put(std::string(kBookAbbrevs[v.book - 1]) + " " + c + ":" + n + " " + text + "\n");
        } else if (format == "csv") {
            Put(CsvField(kBookNames[v.book - 1]) + "," + c + "," + n + "," + CsvField(text) + "\n");
        } else {
            Put(std::string(firstVerse ? "\n" : ",\n") + "  {\"book\": " + JsonString(kBookNames[v.book - 1]) +
                ", \"chapter\": " + c + ", \"verse\": " + n + ", \"text\": " + JsonString(text) + "}");
        }
        firstVerse = false;
    }
    if (format == "json") Put("\n]\n");
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        Error("cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Error("cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        Error("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// The book file of the lowest book number that `dir` holds, named in any
// case (the first in byte order of its names); "" when there is none.
std::string FirstBookFileIn(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::string();
    int first = kBookCount + 1;
    std::string name;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        for (int b = 1; b <= first && b <= kBookCount; ++b) {
            if (!hostpath::SameIgnoringCase(entry, std::string(kBookAbbrevs[b - 1]) + ".TXT")) continue;
            if (b < first || entry < name) name = entry;
            first = b;
            break;
        }
    }
    closedir(d);
    return name;
}

// The 66 book files as textgen reads them: each verse on one verse line,
// byte 31, the abbreviation and a blank, "C:V", a blank, a blank for the
// marker, the text; CR LF. textgen run on them builds the same KJV.DAT,
// KJV.IDX and KJV.BOO.
int ExportBooks(const Database& db, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0) {
            Error("cannot create the folder " + dir + ": " + std::strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        std::fprintf(errFile, "kjvread: %s is not a folder\n", dir.c_str());
        return 2;
    }
    std::string existing = FirstBookFileIn(dir);
    if (!existing.empty()) {
        Error(dir + "/" + existing + " exists; --export books writes only into a folder without book files");
        return 1;
    }
    for (size_t i = 0; i < db.verses; ++i) {
        int book = VerseRecordAt(db.idx, i).Book;
        if (book < 1 || book > kBookCount)
            Error(RecordPlace(db, i) + ": book " + Num(book) + " is outside 1 to 66; not exported");
    }
    for (int b = 1; b <= kBookCount; ++b) {
        std::string file;
        for (size_t k : db.bookRuns[b]) {
            const ChapterRun& run = db.runs[k];
            for (size_t i = run.first; i < run.first + run.count; ++i) {
                Verse v = ReadVerse(db, i);
                if (v.error.empty() && v.text.find_first_of(std::string_view("\n\x1a", 2)) != std::string_view::npos)
                    v.error = RecordPlace(db, i) + ": the text holds a line end or byte 26, which a book file cannot hold";
                if (!v.error.empty()) {
                    Error(v.error + "; not exported");
                    continue;
                }
                file += '\x1f';
                file += kBookAbbrevs[b - 1];
                file += " " + Num(v.chapter) + ":" + std::to_string(v.number) + "  ";
                file += v.text;
                file += "\r\n";
            }
        }
        if (!WriteNewFile(dir + "/" + kBookAbbrevs[b - 1] + ".TXT", file)) return 1;
    }
    return status;
}

// ---- the command line ------------------------------------------------------

void Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: kjvread [-C FOLDER] REFERENCE...\n"
                 "       kjvread [-C FOLDER] --search WORD...\n"
                 "       kjvread [-C FOLDER] --topic NAME\n"
                 "       kjvread [-C FOLDER] --topics\n"
                 "       kjvread [-C FOLDER] --export vpl|csv|json\n"
                 "       kjvread [-C FOLDER] --export books DIR\n"
                 "Looks up, searches and exports the data files in FOLDER (default: the current folder).\n"
                 "References: \"John 3:16\", \"Jn 3:16-18\", \"Ps 23\", \"Gen 1:1-2:3\", \"Jude 5\", \"1Co 13:4\";\n"
                 "with none, one reference a line is read from standard input.\n"
                 "A search finds verses that hold all the words; \"a phrase\" in double quotes finds\n"
                 "its words in order.\n"
                 "Exit status: 0 when all was found, 1 when a reference or a data file failed,\n"
                 "2 on a usage error.\n"
                 "Options: --help, --version.\n");
}

enum class Mode { Lookup, Search, Topic, Topics, Export };

struct Options {
    std::string folder = ".";
    Mode mode = Mode::Lookup;
    std::vector<std::string> words;  // references, search words, the topic's name, the export's format and folder
};

int UsageError(const std::string& what) {
    std::fprintf(errFile, "kjvread: %s (see kjvread --help)\n", what.c_str());
    return 2;
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o) {
    int i = 1;
    bool modeSet = false;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            if (argc != 2) return UsageError(arg + " takes no other argument");
            if (arg == "--help") Usage(outFile);
            else std::fprintf(outFile, "kjvread %s\n", KJV_VERSION);
            return -1;
        }
        if (arg == "-C") {
            if (i + 1 >= argc) return UsageError("-C needs a folder");
            o.folder = argv[++i];
            continue;
        }
        if (arg == "--") {
            ++i;
            break;
        }
        Mode mode;
        if (arg == "--search") mode = Mode::Search;
        else if (arg == "--topic") mode = Mode::Topic;
        else if (arg == "--topics") mode = Mode::Topics;
        else if (arg == "--export") mode = Mode::Export;
        else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) return UsageError("unknown option '" + arg + "'");
        else break;
        if (modeSet) return UsageError("only one of --search, --topic, --topics and --export at a time");
        modeSet = true;
        o.mode = mode;
    }
    for (; i < argc; ++i) o.words.push_back(argv[i]);
    switch (o.mode) {
        case Mode::Lookup:
            break;
        case Mode::Search:
            if (o.words.empty()) return UsageError("--search needs a word");
            break;
        case Mode::Topic:
            if (o.words.empty()) return UsageError("--topic needs a topic's name");
            break;
        case Mode::Topics:
            if (!o.words.empty()) return UsageError("--topics takes no other argument");
            break;
        case Mode::Export: {
            std::string format = o.words.empty() ? "" : o.words[0];
            if (format != "vpl" && format != "csv" && format != "json" && format != "books")
                return UsageError("--export needs one of vpl, csv, json and books");
            if (format == "books" && o.words.size() != 2) return UsageError("--export books needs one folder");
            if (format != "books" && o.words.size() != 1) return UsageError("--export " + format + " takes no other argument");
            break;
        }
    }
    return 0;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// A set of files that a run of the builders left half put in place: what is
// read may mix old and new files until the next run there finishes it.
void WarnOfPendingSet(const std::string& folder) {
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    if (replace::ReadRecord(folder, pairs, failure) == 0) return;
    std::fprintf(errFile,
                 "kjvread: %s in %s: a replacement of files is pending; they may not agree until the next run "
                 "of textgen, bookgen, chaptgen or topicgen there finishes it\n",
                 replace::kRecordName, folder.c_str());
}

int Run(const Options& o) {
    struct stat st;
    if (stat(o.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(errFile, "kjvread: %s is not a folder\n", o.folder.c_str());
        return 2;
    }
    SearchQuery query;
    if (o.mode == Mode::Search) {
        std::string why = ParseSearch(o.words, query);
        if (!why.empty()) return UsageError("--search: " + why);
    }
    Database db;
    std::string why = OpenDatabase(o.folder, db);
    if (why.empty() && (o.mode == Mode::Topic || o.mode == Mode::Topics)) why = OpenTopics(db);
    if (!why.empty()) {
        Error(why);
        return 1;
    }
    WarnOfPendingSet(o.folder);
    switch (o.mode) {
        case Mode::Lookup:
            if (o.words.empty()) LookUpLines(db);
            else LookUp(db, Joined(o.words));
            break;
        case Mode::Search:
            SearchWords(db, query);
            break;
        case Mode::Topic:
            ShowTopic(db, Joined(o.words));
            break;
        case Mode::Topics:
            ListTopics(db);
            break;
        case Mode::Export:
            if (o.words[0] == "books") return ExportBooks(db, o.words[1]);
            ExportText(db, o.words[0]);
            break;
    }
    return status;
}

}  // namespace

int RunKjvread(int argc, char** argv, std::FILE* outTo, std::FILE* errTo) {
    outFile = outTo;
    errFile = errTo;
    out.clear();
    status = 0;
    outFailed = false;
    Options options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed > 0) return parsed;
    int result = parsed < 0 ? 0 : Run(options);
    Flush();
    return result != 0 ? result : status;
}
