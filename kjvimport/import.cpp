// kjvimport: reads one whole Bible and writes the 66 book files GEN.TXT ...
// REV.TXT into a folder, so that textgen, bookgen and chaptgen build the
// database from them.
//
// The format is told (--from) or found from the content: the header
// "SQLite format 3" a SQLite database (read from its file by SQLite), XML by
// its root element (osis OSIS, XMLBIBLE Zefania, usfx USFX, usx USX, bible
// the plain XML of the public collections), "[" or "{" JSON, a "\id" line
// USFM, a first line "book,..." CSV, anything else one verse a line. A zip
// archive or a folder that holds mods.d/ is a SWORD module library, read
// through Debian's mod2osis; any other folder stands for its USX files. The input is read whole and checked before anything is
// written: bad input ends the run with one line naming the file and the line
// (and column), status 1, and no book file changed.

#include "import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ascii.h"
#include "bookfiles.h"
#include "chars.h"
#include "cmdline.h"
#include "fail.h"
#include "formats.h"
#include "outputset.h"
#include "records.h"
#include "verses.h"
#include "xmlstream.h"
#include "versification.h"
#include "hostpath.h"
#include "library.h"
#include "syscalls.h"

namespace {

void Say(const std::string& line) { fail::Say(line); }

const char* const kUsage =
    "Usage: kjvimport [-C FOLDER] [--from osis|zefania|usfx|usx|bible|usfm|vpl|csv|json|sqlite|sword]\n"
    "                 [--query SQL] [--lossy] [--recover] FILE...\n"
    "       kjvimport [--versification SCHEME] [--replace-all|--only-these] [--title TEXT] ... FILE...\n"
    "Reads one whole Bible (one OSIS, Zefania, USFX, <bible> XML, VPL, CSV or JSON file, a SQLite\n"
    "database, a SWORD module's zip or folder, or the USFM, USX or JSON files of its books, or a\n"
    "folder of USX files; - is standard input) and writes the 66 book files\n"
    "GEN.TXT ... REV.TXT into FOLDER (default: the current folder), from which textgen, bookgen\n"
    "and chaptgen build the database.\n"
    "  --from FORMAT  the input's format (default: found from the content)\n"
    "  --lossy        write a letter that code page 437 lacks as its base letter, a ligature as\n"
    "                 its letters, other quotation marks as plain ones, anything else as ?\n"
    "  --recover      read XML (OSIS, Zefania, USFX, USX, <bible>, a SWORD module's OSIS) past\n"
    "                 faults, and count them\n"
    "  --query SQL    the verses of a SQLite database of another layout:\n"
    "                 \"SELECT book, chapter, verse, text FROM ...\", run read-only\n"
    "  --versification SCHEME  carry the text from that numbering (org, eng, lxx, vul, rsc,\n"
    "                 rso; auto: the one whose chapter lengths fit best) into the KJV's\n"
    "  --replace-all  write every book file, empty for the books the input lacks\n"
    "  --only-these   write only the books the input holds; keep the other book files\n"
    "  --title TEXT   the title written to TITLE.TXT (default: the input's own, else its name)\n"
    "Exit status: 0 when the book files were written, 1 for bad input or a failed write\n"
    "(no book file is changed then), 2 on a usage error.\n"
    "Options: --help, --version.\n";


struct Options {
    std::string folder = ".";
    std::string from;
    bool lossy = false;
    bool recover = false;
    std::string query;  // SQLite: the verses' SELECT
    std::string versification;
    bool replaceAll = false;
    bool onlyThese = false;
    bool hasTitle = false;
    std::string title;
    std::vector<std::string> files;
};

// A title as the title file holds it: UTF-8 in normal form C, on one line
// (white space and control characters as one blank, none at the ends); ""
// for text that is not UTF-8.
std::string TitleText(std::string_view text) {
    if (chars::InvalidUtf8(text) != std::string_view::npos) return std::string();
    std::string nfc = chars::Nfc(text);
    std::string out;
    bool blank = false;
    for (unsigned char ch : nfc) {
        if (ch < 0x20 || ch == 0x7F || ch == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(ch);
    }
    return out;
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o, std::FILE* out) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && (arg == "--help" || arg == "--version")) {
            if (argc != 2) return fail::UsageError(arg + " takes no other argument");
            int status = AnswerHelpOrVersion(arg, kUsage, out);
            return status == 0 ? -1 : status;
        }
        if (options && arg == "-C") {
            if (i + 1 >= argc) return fail::UsageError("-C needs a folder");
            o.folder = argv[++i];
        } else if (options && arg == "--from") {
            const char* formats =
                "--from needs one of osis, zefania, usfx, usx, bible, usfm, vpl, csv, json, sqlite or sword";
            if (i + 1 >= argc) return fail::UsageError(formats);
            o.from = argv[++i];
            if (o.from != "osis" && o.from != "zefania" && o.from != "usfx" && o.from != "usfm" && o.from != "vpl" &&
                o.from != "csv" && o.from != "json" && o.from != "sqlite" && o.from != "usx" && o.from != "bible" &&
                o.from != "sword")
                return fail::UsageError(formats);
        } else if (options && arg == "--query") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return fail::UsageError("--query needs a SELECT statement");
            o.query = argv[++i];
        } else if (options && arg == "--lossy") {
            o.lossy = true;
        } else if (options && arg == "--recover") {
            o.recover = true;
        } else if (options && arg == "--versification") {
            const char* schemes = "--versification needs one of org, eng, lxx, vul, rsc, rso or auto";
            if (i + 1 >= argc) return fail::UsageError(schemes);
            o.versification = argv[++i];
            if (o.versification != "auto" && !versification::IsScheme(o.versification)) return fail::UsageError(schemes);
        } else if (options && arg == "--replace-all") {
            o.replaceAll = true;
        } else if (options && arg == "--only-these") {
            o.onlyThese = true;
        } else if (options && arg == "--title") {
            if (i + 1 >= argc) return fail::UsageError("--title needs a text");
            o.title = TitleText(argv[++i]);
            o.hasTitle = true;
            if (o.title.empty()) return fail::UsageError("--title needs a text of UTF-8 that is not only blanks");
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return fail::UsageError("unknown option '" + arg + "'");
        } else {
            o.files.push_back(arg);
        }
    }
    if (o.replaceAll && o.onlyThese) return fail::UsageError("--replace-all and --only-these exclude each other");
    if (o.files.empty()) return fail::UsageError("no input file");
    int stdins = 0;
    for (const std::string& f : o.files) stdins += f == "-";
    if (stdins > 1) return fail::UsageError("standard input (-) can be read once");
    return 0;
}

// The input opened and its first bytes read; false after an error (said).
bool Open(const std::string& file, Input& in) {
    in.name = file == "-" ? "standard input" : file;
    in.fd = file == "-" ? STDIN_FILENO : sys::calls.open(file.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in.fd < 0) {
        fail::Error("cannot open " + file, errno);
        in.fd = -1;
        return false;
    }
    in.head.resize(1 << 16);
    size_t got = 0;
    while (got < in.head.size()) {
        ssize_t n = sys::ReadRetrying(in.fd, in.head.data() + got, in.head.size() - got);
        if (n < 0) {
            fail::Error("cannot read " + in.name, errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    in.head.resize(got);
    return true;
}

void CloseInput(Input& in) {
    if (in.fd > STDIN_FILENO) sys::calls.close(in.fd);
    in.fd = -1;
}

// The format of an XML input from its root element: osis, zefania, usfx;
// "xml" for any other root (or none found in the first bytes: the XML
// parser says what is wrong).
std::string XmlFormat(std::string_view head) {
    std::string root;
    SourcePlace at;
    if (!FindXmlRoot(head, root, at)) return "osis";
    if (root == "osis") return "osis";
    if (root == "XMLBIBLE") return "zefania";
    if (root == "usfx") return "usfx";
    if (root == "usx") return "usx";
    if (root == "bible") return "bible";
    return "xml";
}

// The format of an input from its first bytes.
// The ASCII characters of the first bytes of a text in UTF-16 with its
// byte-order mark (an XML file's declaration and root are ASCII), others as
// '?'; empty for any other text.
std::string AsciiOfUtf16(std::string_view head) {
    bool little = head.substr(0, 2) == "\xFF\xFE";
    if (!little && head.substr(0, 2) != "\xFE\xFF") return std::string();
    std::string ascii;
    for (size_t i = 2; i + 1 < head.size() && ascii.size() < 4096; i += 2) {
        unsigned char low = static_cast<unsigned char>(head[little ? i : i + 1]);
        unsigned char high = static_cast<unsigned char>(head[little ? i + 1 : i]);
        ascii += high == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return ascii;
}

std::string Sniff(std::string_view head) {
    if (head.substr(0, 16) == std::string_view("SQLite format 3\0", 16)) return "sqlite";
    // UTF-16 is XML's (its readers convert it); the root tells which.
    std::string utf16 = AsciiOfUtf16(head);
    if (!utf16.empty()) {
        size_t start = utf16.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && utf16[start] == '<') return XmlFormat(utf16);
    }
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    size_t start = head.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return "vpl";
    if (head[start] == '<') return XmlFormat(head);
    if (head[start] == '[' || head[start] == '{') return "json";
    if (head.substr(start, 3) == "\\id" || head.find("\n\\id ") != std::string_view::npos) return "usfm";
    // CSV: a first line of fields, one of them "book".
    std::string first(head.substr(start, head.find('\n', start) - start));
    for (char& ch : first) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    first.erase(std::remove(first.begin(), first.end(), '"'), first.end());  // quoted names
    std::string fields = "," + first + ",";
    if (fields.find(",book,") != std::string::npos) return "csv";
    return "vpl";
}

std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The summary: what was written, the notes, what went in plain form.
std::string Summary(const Collector& c, const std::string& folder, long kept) {
    long books = 0, chapters = 0, verses = 0;
    for (const std::vector<ImportVerse>& book : c.Books()) {
        if (!book.empty()) ++books;
        int current = 0;
        for (const ImportVerse& v : book) {
            if (v.chapter != current) ++chapters;
            current = v.chapter;
        }
        verses += static_cast<long>(book.size());
    }
    std::string line = Count(books, "book", "books") + ", " + Count(chapters, "chapter", "chapters") + " and " +
                       Count(verses, "verse", "verses") + " written to " +
                       (kept == 0 ? std::string("the 66 book files") : Count(kBookCount - kept, "book file", "book files")) +
                       " in " + folder + (kept > 0 ? " (" + std::to_string(kept) + " kept as they were)" : "") + "; " +
                       Count(static_cast<long>(c.Notes().size()), "note", "notes");
    if (c.EmptyVerses() > 0) line += "; " + Count(c.EmptyVerses(), "empty verse", "empty verses");
    if (!c.Versification().empty()) line += "; carried from " + c.Versification() + " into the KJV numbering";
    auto list = [](const std::map<char32_t, long>& counts, const char* what) {
        std::string s;
        for (auto [ch, n] : counts) {
            std::string plain;
            chars::Tally scratch;
            chars::Convert(ch, true, plain, scratch);
            if (!s.empty()) s += ", ";
            s += std::to_string(n);
            s += ' ';
            if (plain.empty()) s += chars::Describe(ch).substr(0, 6) + " as a blank";
            else s += chars::Shown(ch) + " as " + plain;
        }
        return s.empty() ? s : std::string("; ") + what + ": " + s;
    };
    line += list(c.Tally().plain, "in plain form");
    line += list(c.Tally().replaced, "as base letters");
    line += list(c.Tally().lossy, "replaced");
    return line;
}

// True when the book file `name` in host folder `folder` holds a verse line
// (or cannot be read).
bool HoldsVerses(const std::string& folder, const std::string& name) {
    std::string entry = hostpath::FindEntry(folder, name);
    if (entry.empty()) return false;
    // A device or a pipe in the book file's place holds no book.
    std::string path = hostpath::Join(folder, entry);
    struct stat st;
    if (sys::calls.stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return true;  // unread, it may hold verses: not emptied untold
    char buffer[4096];
    bool holds = false;
    ssize_t n;
    while (!holds && (n = sys::calls.read(fd, buffer, sizeof buffer)) > 0)
        holds = std::memchr(buffer, '\x1f', static_cast<size_t>(n)) != nullptr;
    sys::calls.close(fd);
    return holds;
}

// The data files built from the book files that the host folder holds.
std::vector<std::string> DatabaseFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"})
        if (!hostpath::FindEntry(folder, name).empty()) found.push_back(name);
    return found;
}

// The name of the input, for its title: a file's name without its
// extension; several files (USFM), the folder that holds the first.
std::string NameOf(const std::vector<std::string>& files) {
    std::string path = files[0];
    if (files.size() > 1) {
        path = hostpath::FolderOf(path);
        if (path == ".") path = hostpath::CurrentDir();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return hostpath::BaseOf(path);
    }
    std::string base = hostpath::BaseOf(path);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// The inputs with each folder that is no SWORD module library given as its
// USX files (*.usx, in the order of their names); "" or why not.
std::string UsxFolders(const std::vector<std::string>& given, const std::string& from, std::vector<std::string>& files) {
    for (const std::string& f : given) {
        struct stat st;
        if (f == "-" || from == "sword" || sys::calls.stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            sword::IsLibrary(f)) {
            files.push_back(f);
            continue;
        }
        std::vector<std::string> usx;
        if (DIR* dir = sys::calls.opendir(f.c_str())) {
            while (struct dirent* e = sys::calls.readdir(dir)) {
                std::string name = e->d_name;
                if (name.size() > 4 && ascii::Lower(name.substr(name.size() - 4)) == ".usx") usx.push_back(name);
            }
            sys::calls.closedir(dir);
        } else {
            return "cannot read the folder " + f + ": " + fail::HostText(errno) + "; nothing written";
        }
        if (usx.empty())
            return f + " is a folder without USX files (*.usx) or a SWORD module (mods.d/); nothing written";
        std::sort(usx.begin(), usx.end());
        for (const std::string& name : usx) files.push_back(hostpath::Join(f, name));
    }
    return std::string();
}

int Import(const Options& o, std::FILE* out) {
    struct stat st;
    int found = sys::calls.stat(o.folder.c_str(), &st);
    if (found != 0 && errno != ENOENT && errno != ENOTDIR) {
        Say("cannot read the folder " + o.folder + ": " + fail::HostText(errno) + "; nothing was changed.");
        return 1;
    }
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        Say(o.folder + " is not a folder");
        return 2;
    }
    // The folder is locked from the start: one run at a time, and a stop
    // while the input is read says that the book files are unchanged.
    std::vector<std::string> names = rec::BookFileNames();
    names.push_back(kTitleFileName);
    OutputSet set(names, HostVoice("the 66 book files"));
    if (!set.Begin(o.folder)) return set.End();
    Collector c(o.lossy);
    c.SetVersification(o.versification);
    std::string format = o.from;
    bool guessedVpl = false;
    std::vector<std::string> files;
    std::string unread = UsxFolders(o.files, o.from, files);
    if (!unread.empty()) return set.Stop(unread);
    SwordRead swordRead;
    for (size_t k = 0; k < files.size() && !c.Failed(); ++k) {
        if (format == "sword" || (format.empty() && files[k] != "-" && sword::IsLibrary(files[k]))) {
            if (files.size() > 1 || files[k] == "-" || !o.query.empty()) {
                fail::UsageError(files[k] == "-" ? std::string("a SWORD module is read from its zip or folder, not from standard input")
                                 : !o.query.empty() ? "--query reads a SQLite database (" + files[k] + " is a SWORD module)"
                                                    : "a SWORD module comes in one zip or folder (" + files[k] + " is one)");
                set.Abandon();
                set.End();
                return 2;
            }
            format = "sword";
            c.SetFile(files[k]);
            ReadSword(files[k], o.versification, o.recover, c, swordRead);
            continue;
        }
        Input in;
        if (!Open(files[k], in)) {
            CloseInput(in);
            set.Abandon();
            return set.End();
        }
        if (format.empty()) {
            format = Sniff(in.head);
            // A VPL file is told by its name; otherwise VPL is only what
            // is left when no other format fits.
            std::string lower = ascii::Lower(in.name);
            guessedVpl = format == "vpl" && !(lower.size() > 4 && lower.substr(lower.size() - 4) == ".vpl");
        }
        if (files.size() > 1 && format != "usfm" && format != "json" && format != "usx") {
            CloseInput(in);
            fail::UsageError("only USFM, USX and JSON come in more than one file (" + in.name + " is " + format + ")");
            set.Abandon();
            set.End();
            return 2;
        }
        if (format == "sqlite" && in.name == "standard input") {
            CloseInput(in);
            fail::UsageError("a SQLite database is read from its file, not from standard input: give its path");
            set.Abandon();
            set.End();
            return 2;
        }
        if (!o.query.empty() && format != "sqlite") {
            CloseInput(in);
            fail::UsageError("--query reads a SQLite database (" + in.name + " is " + format + ")");
            set.Abandon();
            set.End();
            return 2;
        }
        c.SetFile(in.name);
        // The formats read whole as UTF-8 text (the XML readers convert UTF-16).
        bool text = format == "usfm" || format == "vpl" || format == "csv" || format == "json";
        if (in.head.empty() && format != "sqlite") {
            c.Fail(SourcePlace{}, "empty file");
            guessedVpl = false;
        } else if (text && !AsciiOfUtf16(in.head).empty()) {
            c.Fail(SourcePlace{}, "the file is in UTF-16 (it begins with the byte-order mark of UTF-16); " + format +
                                      " is read in UTF-8: convert it first (iconv -f UTF-16 -t UTF-8)");
            guessedVpl = false;
        }
        if (c.Failed()) {
        } else if (format == "sqlite") {
            CloseInput(in);
            ReadSqlite(files[k], o.query, c);
        } else if (format == "osis") {
            ReadOsis(in, c, o.recover);
        } else if (format == "zefania") {
            ReadZefania(in, c, o.recover);
        } else if (format == "usfx") {
            ReadUsfx(in, c, o.recover);
        } else if (format == "usx") {
            ReadUsx(in, c, o.recover, !o.versification.empty());
        } else if (format == "bible") {
            ReadBible(in, c, o.recover);
        } else if (format == "xml") {
            std::string root;
            SourcePlace at;
            FindXmlRoot(in.head, root, at);
            c.Fail(at, "an XML file whose root is `<" + root + ">`: not OSIS, Zefania, USFX, USX or <bible>");
        } else if (ReadAll(in, c)) {
            if (format == "usfm") ReadUsfm(in.head, c);
            else if (format == "vpl") ReadVpl(in.head, c);
            else if (format == "csv") ReadCsv(in.head, c);
            else if (o.files.size() > 1 && JsonNoBook(in.head, c))
                c.Note(Escaped(in.name) + " holds no book (a list of names, or no \"chapters\"): skipped");
            else ReadJson(in.head, c);
        }
        CloseInput(in);
    }
    bool failedReading = c.Failed();
    std::string failure = c.Finish();
    if (!swordRead.failure.empty()) failure = swordRead.failure;
    if (failedReading && guessedVpl) failure += "; read as VPL (guessed from the content; --from names the format)";
    if (!failure.empty()) return set.Stop(failure);
    // A part is never written over the whole: the books the source lacks
    // whose book files hold verses are emptied or kept only when told.
    std::array<bool, kBookCount> write;
    std::vector<int> held;
    for (int b = 1; b <= kBookCount; ++b) {
        write[b - 1] = !c.Books()[b - 1].empty() || !HoldsVerses(set.Folder(), rec::BookFileName(b));
        if (!write[b - 1]) held.push_back(b);
    }
    if (!held.empty() && !o.replaceAll && !o.onlyThese) {
        std::string first;
        for (size_t k = 0; k < held.size() && k < 5; ++k) first += (k ? ", " : "") + std::string(kBookUsualNames[held[k] - 1]);
        if (held.size() > 5) first += ", ...";
        return set.Stop("the input lacks " + Count(static_cast<long>(held.size()), "book", "books") +
                        " whose book files in " + o.folder + " hold verses (" + first +
                        "); --replace-all writes them empty, --only-these keeps them; nothing written");
    }
    if (!o.onlyThese) write.fill(true);
    long kept = 0;
    for (bool w : write) kept += !w;
    // The title: told, else the source's own, else the input's name; a part
    // written into the whole keeps the whole's title unless told.
    std::string title = o.hasTitle ? o.title : TitleText(c.Title());
    if (title.empty() && o.files[0] != "-") title = TitleText(NameOf(o.files));
    bool writeTitle = o.hasTitle || kept == 0;
    for (const std::string& note : c.Notes()) Say("note: " + note);
    // What the run reports is out before the set is put in place: a report
    // that cannot be written leaves the book files as they were.
    if (WriteBookFiles(set, c.Books(), write, writeTitle ? &title : nullptr)) {
        std::string summary = Summary(c, o.folder, kept);
        if (!swordRead.said.empty()) summary += "; " + swordRead.said;
        std::vector<std::string> built = DatabaseFiles(set.Folder());
        if (!built.empty()) {
            std::string list;
            for (size_t k = 0; k < built.size(); ++k)
                list += (k == 0 ? "" : k + 1 == built.size() ? " and " : ", ") + built[k];
            bool one = built.size() == 1;
            summary += "; " + list + " in " + o.folder + (one ? " is" : " are") +
                       " now older than the book files (kjvbuild -C " + o.folder + " builds " + (one ? "it" : "them") +
                       " anew)";
        }
        std::fflush(fail::ErrorFile());
        if (fail::WriteOutput(summary + "\n", out)) set.Replace();
        else set.Abandon();
    }
    return set.End();
}

}  // namespace

bool ReadAll(Input& in, Collector& c) {
    if (in.fd < 0) return true;
    std::string& all = in.head;
    while (true) {
        size_t used = all.size();
        all.resize(used + (1 << 16));
        ssize_t n = sys::ReadRetrying(in.fd, all.data() + used, 1 << 16);
        if (n <= 0) {
            all.resize(used);
            if (n < 0) {
                c.Fail(SourcePlace{}, std::string("cannot read: ") + fail::HostText(errno));
                return false;
            }
            return true;
        }
        all.resize(used + static_cast<size_t>(n));
    }
}

int RunKjvimport(int argc, char** argv, std::FILE* out, std::FILE* err) {
    fail::SetProgramName("kjvimport", err);
    Options options;
    int parsed = ParseArguments(argc, argv, options, out);
    if (parsed > 0) return parsed;
    if (parsed < 0) return 0;
    int status = Import(options, out);
    std::fflush(err);
    return fail::CloseStdout(status, out);
}
