#include "sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ascii.h"
#include "catalog.h"
#include "console.h"
#include "cp437.h"
#include "database.h"
#include "decimal.h"
#include "fail.h"
#include "hostpath.h"
#include "records.h"
#include "replace.h"
#include "syscalls.h"
#include "textgen.h"
#include "topicgen.h"
#include "utf8.h"

namespace {

constexpr char kTopicList[] = "TOPICS.OUT";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// ---- the book files as text --------------------------------------------------

std::string ReadWhole(const std::string& path) {
    std::string bytes;
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return bytes;
    // Read in place, into room for the size the file has (and more if it grows).
    struct stat st;
    size_t room = sys::calls.fstat(fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : size_t{1} << 16;
    size_t used = 0;
    for (ssize_t n;; used += size_t(n)) {
        if (used == bytes.size()) bytes.resize(std::max(room, 2 * used));
        if ((n = sys::ReadRetrying(fd, bytes.data() + used, bytes.size() - used)) <= 0) break;
    }
    bytes.resize(used);
    sys::calls.close(fd);
    return bytes;
}

// Each verse line carries its book's abbreviation; a byte-order mark hides
// the first line from textgen.
void CheckBookFile(std::vector<ProblemKind>& problems, int book, const std::string& name, std::string_view text) {
    std::string_view abbrev = kBookAbbrevs[book - 1];
    if (text.substr(0, 3) == kByteOrderMark)
        AddProblem(problems, "source encoding",
                   name + " line 1: begins with a UTF-8 byte-order mark, which hides the line from textgen "
                          "(kjvimport reads UTF-8 book files)");
    // Only lines that begin with byte 31 are verse lines: found by memchr,
    // their line numbers counted only for a finding.
    for (size_t at = text.find('\x1f'); at != std::string_view::npos; at = text.find('\x1f', at + 1)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        std::string_view carried = text.substr(at + 1, 3);
        if (ascii::SameIgnoringCase(carried, abbrev)) continue;
        int other = 0;
        for (int b = 1; b <= kBookCount; ++b)
            if (ascii::SameIgnoringCase(carried, kBookAbbrevs[b - 1])) other = b;
        size_t lineNumber = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + long(at), '\n'));
        AddProblem(problems, "source book",
                   name + " line " + Num(lineNumber) + ": a verse line of " +
                       (other ? std::string(kBookAbbrevs[other - 1]) : "\"" + Printable(carried) + "\"") +
                       " in the book file of " + kBookNames[book - 1]);
    }
}

// ---- a run of textgen and topicgen aside -------------------------------------

// Where a scratch folder may go, in order: /dev/shm (memory) where the
// host has one it may write, then $TMPDIR (else /tmp).
std::vector<std::string> ScratchBases() {
    std::vector<std::string> bases;
    struct stat st;
    if (sys::calls.stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        bases.push_back("/dev/shm");
    const char* tmpdir = getenv("TMPDIR");
    std::string other = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    while (other.size() > 1 && other.back() == '/') other.pop_back();
    if (bases.empty() || bases[0] != other) bases.push_back(other);
    return bases;
}

// A scratch folder of this run in `base` (a name no one else holds, made
// with an exclusive mkdir); removed with what it holds. `err` tells why it
// could not be made (path empty).
struct Scratch {
    std::string path;
    int err = 0;
    explicit Scratch(const std::string& base) {
        static unsigned made = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = "kjvcheck." + std::to_string(getpid()) + "-" + std::to_string(++made);
            std::string candidate = hostpath::Join(base, name);
            if (sys::calls.mkdir(candidate.c_str(), 0700) == 0) {
                path = candidate;
                return;
            }
            err = errno;
            if (err != EEXIST) return;
        }
    }
    ~Scratch() {
        if (path.empty()) return;
        if (DIR* d = sys::calls.opendir(path.c_str())) {
            while (dirent* e = sys::calls.readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    sys::calls.unlink(hostpath::Join(path, e->d_name).c_str());
            sys::calls.closedir(d);
        }
        sys::calls.rmdir(path.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// ---- the scratch space's own failures ------------------------------------------

// A call that writes in the scratch folder and fails for want of room or
// leave to write there is the scratch space's fault, not the sources': the
// first such errno while the runs aside work. The runs' calls go through
// the seam; these wrap the entries in use.
int scratchErr = 0;
sys::Calls wrapped;

bool SpaceError(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EROFS || err == EACCES || err == EPERM ||
           err == EIO;
}

void NoteSpaceError(int err) {
    if (scratchErr == 0 && SpaceError(err)) scratchErr = err;
}

int OpenNoting(const char* path, int flags, mode_t mode) {
    int fd = wrapped.open(path, flags, mode);
    if (fd < 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) NoteSpaceError(errno);
    return fd;
}

ssize_t WriteNoting(int fd, const void* buffer, size_t count) {
    ssize_t n = wrapped.write(fd, buffer, count);
    if (n < 0) NoteSpaceError(errno);
    return n;
}

int FsyncNoting(int fd) {
    int r = wrapped.fsync(fd);
    if (r != 0) NoteSpaceError(errno);
    return r;
}

int RenameNoting(const char* from, const char* to) {
    int r = wrapped.rename(from, to);
    if (r != 0) NoteSpaceError(errno);
    return r;
}

// The seam's entries wrapped while it lives.
struct NotingSpaceErrors {
    NotingSpaceErrors() {
        wrapped = sys::calls;
        sys::calls.open = OpenNoting;
        sys::calls.write = WriteNoting;
        sys::calls.fsync = FsyncNoting;
        sys::calls.rename = RenameNoting;
    }
    ~NotingSpaceErrors() {
        sys::calls.open = wrapped.open;
        sys::calls.write = wrapped.write;
        sys::calls.fsync = wrapped.fsync;
        sys::calls.rename = wrapped.rename;
    }
};

// Runs `run` in `dir` with its console output in `console` and standard
// input empty; the status it ends with.
int RunAside(int (*run)(), const std::string& dir, std::string& console) {
    std::string out = hostpath::Join(dir, "console.out");
    const sys::Calls& c = sys::calls;
    int here = c.open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY, 0);
    int savedIn = c.dupAbove(STDIN_FILENO, 3), savedOut = c.dupAbove(STDOUT_FILENO, 3);
    int nothing = c.open("/dev/null", O_RDONLY | O_CLOEXEC, 0);
    int captured = c.open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int status = 1;
    if (here >= 0 && savedIn >= 0 && savedOut >= 0 && nothing >= 0 && captured >= 0 && c.chdir(dir.c_str()) == 0) {
        c.dup2(nothing, STDIN_FILENO);
        c.dup2(captured, STDOUT_FILENO);
        {
            NotingSpaceErrors noting;
            status = run();
        }
        console::Flush();
        c.dup2(savedIn, STDIN_FILENO);
        c.dup2(savedOut, STDOUT_FILENO);
        if (c.fchdir(here) != 0) status = 1;
    }
    for (int fd : {here, savedIn, savedOut, nothing, captured})
        if (fd >= 0) c.close(fd);
    console = ReadWhole(out);
    c.unlink(out.c_str());
    return status;
}

// What a run that failed said: its first error line ("Error ...",
// "Unable ..."), else its last line but the closing one ("... unchanged."),
// the scratch folder's name taken out of it.
std::string LastWords(const std::string& console, const std::string& scratch) {
    std::string dosScratch = "C:" + scratch + "/";
    std::replace(dosScratch.begin(), dosScratch.end(), '/', '\\');
    std::string last;
    size_t at = 0;
    while (at < console.size()) {
        size_t end = console.find('\n', at);
        if (end == std::string::npos) end = console.size();
        std::string line = console.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        bool closing = line.size() >= 10 && line.compare(line.size() - 10, 10, "unchanged.") == 0;
        if (line.rfind("Error", 0) == 0 || line.rfind("Unable", 0) == 0) {
            last = line;
            break;
        }
        if (!line.empty() && !closing && line != "All Done.") last = line;
        at = end + 1;
    }
    // textgen names a book file by its DOS name, in upper case.
    dosScratch = ascii::Upper(dosScratch);
    for (size_t k; (k = ascii::Upper(last).find(dosScratch)) != std::string::npos;) last.erase(k, dosScratch.size());
    return Printable(last);
}

// ---- the comparisons -----------------------------------------------------------

std::string Place(const Verse& v) {
    return BookLabel(v.book) + " " + Num(v.chapter) + ":" + std::to_string(v.number);
}

bool Before(const Verse& a, const Verse& b) {
    return std::tie(a.book, a.chapter, a.number) < std::tie(b.book, b.chapter, b.number);
}

// A verse's text as the report shows it: decoded from code page 437
// ("crió Dios"), control bytes and the backslash escaped as Printable does.
std::string ShownText(std::string_view text) {
    std::string shown;
    for (size_t k = 0; k < text.size(); ++k) {
        std::string_view byte = text.substr(k, 1);
        if (static_cast<unsigned char>(byte[0]) >= 0x80) AppendUtf8(shown, byte);
        else shown += Printable(byte);
    }
    return shown;
}

// The two texts from a little before the first byte where they differ.
std::string Difference(std::string_view a, std::string_view b) {
    size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
    size_t from = first > 20 ? first - 20 : 0;
    auto shown = [&](std::string_view t) {
        std::string_view part = t.substr(std::min(from, t.size()), 60);
        return std::string(from > 0 ? "\"..." : "\"") + ShownText(part) + (from + 60 < t.size() ? "...\"" : "\"");
    };
    return shown(a) + ", the book files " + shown(b);
}

// The length of a valid UTF-8 sequence of two to four bytes at t[i]; 0 for
// anything else.
size_t Utf8Sequence(std::string_view t, size_t i) {
    char32_t c;
    size_t n = utf8::Decode(t, i, c);
    return n >= 2 ? n : 0;
}

void FindUtf8(std::vector<ProblemKind>& problems, const Verse& v) {
    // Most verses hold no byte above 127: passed over eight bytes at a time.
    size_t k = 0;
    for (uint64_t word; k + 8 <= v.text.size(); k += 8) {
        std::memcpy(&word, v.text.data() + k, 8);
        if (word & 0x8080808080808080ull) break;
    }
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0xC2; };
    if (std::none_of(v.text.begin() + long(k), v.text.end(), high)) return;
    for (size_t k = 0; k < v.text.size(); ++k) {
        if (static_cast<unsigned char>(v.text[k]) < 0xC2 || Utf8Sequence(v.text, k) == 0) continue;
        size_t from = v.text.rfind(' ', k);
        from = from == std::string_view::npos ? 0 : from + 1;
        size_t to = v.text.find(' ', k);
        std::string_view word = v.text.substr(from, to == std::string_view::npos ? to : to - from);
        AddProblem(problems, "source encoding",
                   Place(v) + ": \"" + Printable(word) +
                       "\" holds UTF-8 where code page 437 is expected; the book file looks saved as UTF-8 "
                       "(kjvimport reads such files)");
        return;
    }
}

// The verses of the database against those of the book files, each named
// where its text differs, or where only one of them holds it; and UTF-8 in
// the database's text.
void CompareVerses(std::vector<ProblemKind>& problems, const Database& db, const Database& built) {
    // Both in file order, each verse read once; a record that cannot be read
    // is passed over (the check of the files names it).
    size_t i = 0, k = 0;
    auto next = [](const Database& d, size_t& at, Verse& v) {
        while (at < d.verses) {
            v = ReadVerse(d, at++);
            if (v.error.empty()) return true;
        }
        return false;
    };
    Verse ours, theirs;
    bool haveOurs = next(db, i, ours), haveTheirs = next(built, k, theirs);
    if (haveOurs) FindUtf8(problems, ours);
    while (haveOurs || haveTheirs) {
        bool takeOurs = haveOurs && (!haveTheirs || Before(ours, theirs));
        bool takeTheirs = haveTheirs && (!haveOurs || Before(theirs, ours));
        if (takeOurs) {
            AddProblem(problems, "source text", Place(ours) + ": in the database, not in the book files");
        } else if (takeTheirs) {
            AddProblem(problems, "source text", Place(theirs) + ": in the book files, not in the database");
        } else if (ours.text != theirs.text) {
            AddProblem(problems, "source text", Place(ours) + ": the database has " + Difference(ours.text, theirs.text));
        }
        if (!takeTheirs && (haveOurs = next(db, i, ours))) FindUtf8(problems, ours);
        if (!takeOurs) haveTheirs = next(built, k, theirs);
    }
}

std::string RefText(const rec::TopicRefRecord& r) {
    return BookLabel(r.Book) + " " + Num(r.Chapter) + ":" + std::to_string(r.Verse);
}

void CompareTopics(std::vector<ProblemKind>& problems, const Database& db, const Database& built) {
    std::vector<Topic> ours = ReadTopics(db), theirs = ReadTopics(built);
    if (ours.size() != theirs.size())
        AddProblem(problems, "source topics",
                   "KJV.TOP holds " + Num(ours.size()) + " topics, " + kTopicList + " " + Num(theirs.size()));
    for (size_t t = 0; t < std::min(ours.size(), theirs.size()); ++t) {
        std::string where = "topic " + Num(t + 1) + " (" + Printable(ours[t].name) + ")";
        if (ours[t].name != theirs[t].name) {
            AddProblem(problems, "source topics", where + ": " + kTopicList + " names it " + Printable(theirs[t].name));
            continue;
        }
        std::vector<rec::TopicRefRecord> a, b;
        if (!TopicReferences(db, t, a).empty() || !TopicReferences(built, t, b).empty()) continue;  // the check names it
        size_t n = std::min(a.size(), b.size()), r = 0;
        while (r < n && a[r] == b[r]) ++r;
        if (r < n)
            AddProblem(problems, "source topics",
                       where + ": reference " + Num(r + 1) + " is " + RefText(a[r]) + " in the database, " +
                           RefText(b[r]) + " in " + kTopicList);
        else if (a.size() != b.size())
            AddProblem(problems, "source topics",
                       where + ": " + Num(a.size()) + " references in the database, " + Num(b.size()) + " in " +
                           kTopicList);
    }
}

}  // namespace

namespace {

// The temporaries of book files that a run of kjvimport or kjvread --export
// books left in the folder of book files when it was killed (the output
// set's "<name>.<pid>-<n>.tmp"), and what removes them: the next such run
// into the folder, as it begins (OutputSet::Begin removes the temporaries of
// its files that no live run holds locked). One a run still writes is named
// apart.
void NoteTemporaries(const std::string& sources, const std::string& sourcesDir, CheckReport& report) {
    constexpr size_t kNamed = 5;
    std::vector<replace::Temporary> temps = replace::FindTemps(sources, rec::BookFileNames());
    std::string left, held;
    size_t leftCount = 0, heldCount = 0;
    long long bytes = 0;
    for (const replace::Temporary& t : temps) {
        std::string& list = t.held ? held : left;
        size_t& count = t.held ? heldCount : leftCount;
        if (count < kNamed) list += (list.empty() ? "" : ", ") + Printable(t.name);
        ++count;
        if (!t.held) bytes += t.size;
    }
    auto more = [](size_t count) { return count > kNamed ? " and " + Num(count - kNamed) + " more" : std::string(); };
    if (leftCount > 0)
        report.notes.push_back("Note: " + Num(leftCount) + (leftCount == 1 ? " temporary" : " temporaries") +
                               " of book files (" + Num(uint64_t(bytes)) + " bytes) that a stopped kjvimport or "
                               "kjvread --export books left in " + sourcesDir + ": " + left + more(leftCount) +
                               "; the next kjvimport or kjvread --export books into " + sourcesDir +
                               " removes them as it begins");
    if (heldCount > 0)
        report.notes.push_back("Note: " + Num(heldCount) + (heldCount == 1 ? " temporary" : " temporaries") +
                               " of book files in " + sourcesDir + " that a run still writes: " + held +
                               more(heldCount) + "; the book files may change when it ends");
}

// The runs aside in one scratch folder: false when the scratch space failed
// them (scratchErr tells why); else the findings are in `problems`.
bool BuildAndCompare(const std::string& scratch, const std::string& folder, const std::string& sources,
                     const std::string& sourcesDir, const std::vector<std::string>& links, CheckReport& report) {
    std::vector<ProblemKind> problems;
    scratchErr = 0;
    // The book files, each as the run finds it, linked into the scratch folder.
    for (const std::string& name : links) {
        std::string wanted = name.substr(0, name.find('\t'));
        std::string path = hostpath::Join(sources, name.substr(name.find('\t') + 1));
        if (symlink(path.c_str(), hostpath::Join(scratch, wanted).c_str()) != 0) {
            NoteSpaceError(errno);
            if (scratchErr != 0) return false;
            AddProblem(problems, "sources", wanted + ": cannot be linked for reading: " + fail::HostText(errno));
        }
    }
    std::string console;
    bool textBuilt = RunAside(RunTextgen, scratch, console) == 0;
    if (!textBuilt) {
        if (scratchErr != 0) return false;
        AddProblem(problems, "sources",
                   "the book files in " + sourcesDir + " cannot be read as textgen reads them: " + LastWords(console, scratch));
    }
    Database db, built;
    std::string list = hostpath::FindEntry(sources, kTopicList);
    // A database that cannot be opened is named by the check of the files.
    if (textBuilt && OpenDatabase(folder, db).empty() && OpenDatabase(scratch, built).empty()) {
        CompareVerses(problems, db, built);
        if (list.empty()) {
            report.notes.push_back("Note: " + std::string(kTopicList) + " not found in " + sourcesDir +
                                   "; the topics are not compared");
        } else {
            // A topic list with faults still gives the topics topicgen keeps.
            if (symlink(hostpath::Join(sources, list).c_str(), hostpath::Join(scratch, kTopicList).c_str()) != 0) {
                NoteSpaceError(errno);
                if (scratchErr != 0) return false;
                AddProblem(problems, "sources", list + " in " + sourcesDir + " cannot be linked for reading: " +
                                                    fail::HostText(errno));
            } else if (RunAside(RunTopicgen, scratch, console) != 0) {
                if (scratchErr != 0) return false;
                AddProblem(problems, "sources",
                           list + " in " + sourcesDir + " is not read in full as topicgen reads it: " +
                               LastWords(console, scratch));
            }
            if (OpenTopics(db).empty() && OpenTopics(built).empty()) CompareTopics(problems, db, built);
        }
    }
    // Into the report: the lines shown, then the count of the rest (there
    // are more only when kShownPerKind were shown, so no empty line shows).
    for (const ProblemKind& kind : problems) {
        for (const std::string& line : kind.shown) AddProblem(report.problems, kind.name, line);
        for (size_t k = kind.shown.size(); k < kind.total; ++k) AddProblem(report.problems, kind.name, std::string());
    }
    return true;
}

}  // namespace

std::string CheckSources(const std::string& folder, const std::string& sourcesDir, CheckReport& report) {
    char* absolute = sys::calls.realpath(sourcesDir.c_str(), nullptr);
    if (absolute == nullptr) {
        AddProblem(report.problems, "sources", sourcesDir + ": " + fail::HostText(errno));
        return std::string();
    }
    std::string sources = absolute;
    free(absolute);

    // Each book file's own checks, once; the names to link (the name textgen
    // asks for, a tab, the name in the folder).
    std::vector<std::string> links;
    for (int b = 1; b <= kBookCount; ++b) {
        std::string wanted = rec::BookFileName(b);
        std::string name = hostpath::FindEntry(sources, wanted);
        if (name.empty()) continue;  // textgen names the missing one
        CheckBookFile(report.problems, b, name, ReadWhole(hostpath::Join(sources, name)));
        links.push_back(wanted + "\t" + name);
    }
    NoteTemporaries(sources, sourcesDir, report);
    // The scratch build where there is room for it: in memory, else on disk.
    std::vector<std::string> bases = ScratchBases();
    int err = 0;
    for (const std::string& base : bases) {
        Scratch scratch(base);
        if (scratch.path.empty()) {
            err = scratch.err;
            continue;
        }
        if (BuildAndCompare(scratch.path, folder, sources, sourcesDir, links, report)) return std::string();
        err = scratchErr;
    }
    std::string why = "cannot check: no room in " + bases[0] + " for the scratch build";
    for (size_t k = 1; k < bases.size(); ++k) why += ", nor in " + bases[k];
    return why + " (" + fail::HostText(err) + ")";
}
