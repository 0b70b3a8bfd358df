// kjvread: looks up references, searches words and exports the text of a
// folder's data files, read through the reading library.
//
// Output is UTF-8, one line per verse ("John 3:16 For God so loved ..."),
// each line ended by LF; the text of the files (code page 437) is decoded by
// its table. Errors go to standard error, one line each, naming the
// reference or the file and record; the other references still print.

#include "kjvread.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cmdline.h"
#include "fail.h"
#include "output.h"
#include "parts.h"
#include "replace.h"
#include "search.h"
#include "stopsig.h"
#include "syscalls.h"

namespace {

const char kUsage[] =
    "Usage: kjvread [-C FOLDER] REFERENCE...\n"
    "       kjvread [-C FOLDER] --search [--case] WORD...\n"
    "       kjvread [-C FOLDER] --topic NAME\n"
    "       kjvread [-C FOLDER] --topics\n"
    "       kjvread [-C FOLDER] --export vpl|csv|json [REFERENCE...]\n"
    "       kjvread [-C FOLDER] --export books DIR\n"
    "       kjvread --books\n"
    "Looks up, searches and exports the data files in FOLDER (default: the current folder).\n"
    "References: \"John 3:16\", \"Jn 3:16-18, 20\", \"John 3:16; 4:1\", \"Ps 23\", \"Gen 1:1-2:3\",\n"
    "\"Mal 4:6-Matt 1:1\", \"Jude 5\", \"1Co 13:4\", \"John 3:16ff\"; a reference \"-\" reads one\n"
    "reference a line from standard input, as does no reference when it is not a terminal.\n"
    "A search finds verses that hold all the words; \"a phrase\" in double quotes finds\n"
    "its words in order, \"lov*\" every word that begins so; --case compares case exactly.\n"
    "The count of verses found goes to standard error.\n"
    "An export gives the verses of its references, or the whole text without one.\n"
    "--books lists the books of the catalogue, one a line, its fields separated by tabs.\n"
    "Options may stand anywhere among the other arguments; \"--\" ends them.\n"
    "Exit status: 0 when all was found, 1 when a reference or a data file failed,\n"
    "2 on a usage error.\n"
    "Options: --help, --version.\n";

enum class Mode { Lookup, Search, Topic, Topics, Export, Books };

struct Options {
    std::string folder = ".";
    Mode mode = Mode::Lookup;
    bool exactCase = false;  // --case
    std::string format;      // of --export
    std::vector<std::string> words;  // references, search words, the topic's name, the export's folder
};

int UsageError(Output& out, const std::string& what) {
    out.Flush();
    return fail::UsageError(what);
}

// An argument of blanks alone names nothing: a reference left out (a
// variable of a script that is empty), never the whole text.
bool Blank(const std::string& word) { return word.find_first_not_of(" \t") == std::string::npos; }

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(Output& out, int argc, char** argv, Options& o) {
    if (argc >= 2) {
        std::string first = argv[1];
        if (first == "--help" || first == "--version") {
            if (argc != 2) return UsageError(out, first + " takes no other argument");
            int status = AnswerHelpOrVersion(first, kUsage, out.out);
            return status == 0 ? -1 : status;
        }
    }
    enum { kSearch = 1000, kTopic, kTopics, kExport, kCase, kHelp, kVersion, kBooks };
    static const option kOptions[] = {
        {"search", no_argument, nullptr, kSearch}, {"topic", no_argument, nullptr, kTopic},
        {"topics", no_argument, nullptr, kTopics}, {"export", required_argument, nullptr, kExport},
        {"case", no_argument, nullptr, kCase},     {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion}, {"books", no_argument, nullptr, kBooks},
        {nullptr, 0, nullptr, 0},
    };
    // getopt_long keeps its place in globals: start afresh for each run.
    optind = 0;
    opterr = 0;
    bool modeSet = false;
    for (int c; (c = getopt_long(argc, argv, "-C:", kOptions, nullptr)) != -1;) {
        Mode mode;
        switch (c) {
            case 1:  // an argument that is no option, in its place
                o.words.push_back(optarg);
                continue;
            case 'C':
                o.folder = optarg;
                continue;
            case kCase:
                o.exactCase = true;
                continue;
            case kHelp:
            case kVersion:
                return UsageError(out, std::string(argv[optind - 1]) + " takes no other argument");
            case kSearch: mode = Mode::Search; break;
            case kTopic: mode = Mode::Topic; break;
            case kTopics: mode = Mode::Topics; break;
            case kBooks: mode = Mode::Books; break;
            case kExport:
                mode = Mode::Export;
                o.format = optarg;
                break;
            default:
                if (optopt == 'C') return UsageError(out, "-C needs a folder");
                if (optopt == kExport) return UsageError(out, "--export needs one of vpl, csv, json or books");
                if (optopt > 0 && optopt < 256) return UsageError(out, std::string("unknown option '-") + char(optopt) + "'");
                return UsageError(out, "unknown option '" + std::string(argv[optind - 1]) + "'");
        }
        if (modeSet) return UsageError(out, "only one of --search, --topic, --topics, --export or --books at a time");
        modeSet = true;
        o.mode = mode;
    }
    for (int i = optind; i < argc; ++i) o.words.push_back(argv[i]);  // after "--"
    if (o.exactCase && o.mode != Mode::Search) return UsageError(out, "--case is for --search");
    switch (o.mode) {
        case Mode::Lookup:
            if (std::any_of(o.words.begin(), o.words.end(), Blank)) return UsageError(out, "an empty reference");
            if (o.words.empty() && isatty(STDIN_FILENO)) {
                // Nothing to read: a terminal would wait without a word.
                std::fputs(kUsage, out.err);
                return 2;
            }
            break;
        case Mode::Search:
            if (o.words.empty()) return UsageError(out, "--search needs a word");
            break;
        case Mode::Topic:
            if (o.words.empty()) return UsageError(out, "--topic needs a topic's name");
            break;
        case Mode::Topics:
            if (!o.words.empty()) return UsageError(out, "--topics takes no other argument");
            break;
        case Mode::Books:
            if (!o.words.empty()) return UsageError(out, "--books takes no other argument");
            break;
        case Mode::Export:
            if (o.format != "vpl" && o.format != "csv" && o.format != "json" && o.format != "books")
                return UsageError(out, "--export needs one of vpl, csv, json or books");
            if (o.format == "books" && o.words.size() != 1) return UsageError(out, "--export books needs one folder");
            if (o.format != "books" && std::any_of(o.words.begin(), o.words.end(), Blank))
                return UsageError(out, "an empty reference");
            break;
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
void WarnOfPendingSet(Output& out, const std::string& folder) {
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    if (replace::ReadRecord(folder, pairs, failure) == 0) return;
    out.Say(std::string(replace::kRecordName) + " in " + folder +
            ": a replacement of files is pending; they may not agree until the next run "
            "of textgen, bookgen, chaptgen or topicgen there finishes it");
}

int Run(Output& out, const Options& o) {
    if (o.mode == Mode::Books) {  // the catalogue, built in: no folder read
        ListBooks(out);
        return out.status;
    }
    struct stat st;
    int found = sys::calls.stat(o.folder.c_str(), &st);
    if (found != 0 && errno != ENOENT && errno != ENOTDIR) {
        out.Error("cannot read the folder " + o.folder + ": " + fail::HostText(errno));
        return 1;
    }
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        out.Say(o.folder + " is not a folder");
        return 2;
    }
    SearchQuery query;
    if (o.mode == Mode::Search) {
        std::string why = ParseSearch(o.words, query, o.exactCase);
        if (!why.empty()) return UsageError(out, "--search: " + why);
    }
    Database db;
    std::string why = OpenDatabase(o.folder, db);
    if (why.empty() && (o.mode == Mode::Topic || o.mode == Mode::Topics)) why = OpenTopics(db);
    if (!why.empty()) {
        out.Error(why);
        return 1;
    }
    WarnOfPendingSet(out, o.folder);
    switch (o.mode) {
        case Mode::Lookup: {
            // The references in order; "-" (or none) reads standard input.
            std::vector<std::string> text;
            for (size_t k = 0; k <= o.words.size(); ++k) {
                if (k < o.words.size() && o.words[k] != "-") {
                    text.push_back(o.words[k]);
                    continue;
                }
                if (!text.empty()) LookUp(out, db, Joined(text));
                text.clear();
                if (k < o.words.size() || o.words.empty()) LookUpLines(out, db);
            }
            break;
        }
        case Mode::Search:
            SearchWords(out, db, query);
            break;
        case Mode::Topic:
            ShowTopic(out, db, Joined(o.words));
            break;
        case Mode::Topics:
            ListTopics(out, db);
            break;
        case Mode::Books:
            break;
        case Mode::Export:
            if (o.format == "books") return ExportBooks(out, db, o.words[0]);
            ExportText(out, db, o.format, Joined(o.words));
            break;
    }
    return out.status;
}

}  // namespace

int RunKjvread(int argc, char** argv, std::FILE* outTo, std::FILE* errTo) {
    // Output beyond the file-size limit (ulimit -f) is a write that fails,
    // reported as a full disk is, not the end of the process by SIGXFSZ.
    stopsig::IgnoreFileSizeSignal();
    fail::SetProgramName("kjvread", errTo);
    Output out;
    out.out = outTo;
    out.err = errTo;
    Options options;
    int parsed = ParseArguments(out, argc, argv, options);
    if (parsed > 0) return parsed;
    int result = parsed < 0 ? 0 : Run(out, options);
    out.Flush();
    return fail::CloseStdout(result != 0 ? result : out.status, out.out);
}
