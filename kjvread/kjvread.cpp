// kjvread: looks up references, searches words and exports the text of a
// folder's data files, read through the reading library.
//
// Output is UTF-8, one line per verse ("John 3:16 For God so loved ..."),
// each line ended by LF; the text of the files (code page 437) is decoded by
// its table. Errors go to standard error, one line each, naming the
// reference or the file and record; the other references still print.

#include "kjvread.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output.h"
#include "parts.h"
#include "replace.h"
#include "search.h"

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

namespace {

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

int UsageError(Output& out, const std::string& what) {
    out.Flush();
    std::fprintf(out.err, "kjvread: %s (see kjvread --help)\n", what.c_str());
    return 2;
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(Output& out, int argc, char** argv, Options& o) {
    int i = 1;
    bool modeSet = false;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            if (argc != 2) return UsageError(out, arg + " takes no other argument");
            if (arg == "--help") Usage(out.out);
            else std::fprintf(out.out, "kjvread %s\n", KJV_VERSION);
            return -1;
        }
        if (arg == "-C") {
            if (i + 1 >= argc) return UsageError(out, "-C needs a folder");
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
        else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) return UsageError(out, "unknown option '" + arg + "'");
        else break;
        if (modeSet) return UsageError(out, "only one of --search, --topic, --topics and --export at a time");
        modeSet = true;
        o.mode = mode;
    }
    for (; i < argc; ++i) o.words.push_back(argv[i]);
    switch (o.mode) {
        case Mode::Lookup:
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
        case Mode::Export: {
            std::string format = o.words.empty() ? "" : o.words[0];
            if (format != "vpl" && format != "csv" && format != "json" && format != "books")
                return UsageError(out, "--export needs one of vpl, csv, json and books");
            if (format == "books" && o.words.size() != 2) return UsageError(out, "--export books needs one folder");
            if (format != "books" && o.words.size() != 1) return UsageError(out, "--export " + format + " takes no other argument");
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
void WarnOfPendingSet(Output& out, const std::string& folder) {
    std::vector<replace::Pair> pairs;
    replace::Failure failure;
    if (replace::ReadRecord(folder, pairs, failure) == 0) return;
    out.Flush();
    std::fprintf(out.err,
                 "kjvread: %s in %s: a replacement of files is pending; they may not agree until the next run "
                 "of textgen, bookgen, chaptgen or topicgen there finishes it\n",
                 replace::kRecordName, folder.c_str());
}

int Run(Output& out, const Options& o) {
    struct stat st;
    if (stat(o.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        out.Say(o.folder + " is not a folder");
        return 2;
    }
    SearchQuery query;
    if (o.mode == Mode::Search) {
        std::string why = ParseSearch(o.words, query);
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
        case Mode::Lookup:
            if (o.words.empty()) LookUpLines(out, db);
            else LookUp(out, db, Joined(o.words));
            break;
        case Mode::Search:
            SearchWords(out, db, query);
            break;
        case Mode::Topic:
            ShowTopic(out, db, Joined(o.words));
            break;
        case Mode::Topics:
            ListTopics(out, db);
            break;
        case Mode::Export:
            if (o.words[0] == "books") return ExportBooks(out, db, o.words[1]);
            ExportText(out, db, o.words[0]);
            break;
    }
    return out.status;
}

}  // namespace

int RunKjvread(int argc, char** argv, std::FILE* outTo, std::FILE* errTo) {
    Output out;
    out.out = outTo;
    out.err = errTo;
    Options options;
    int parsed = ParseArguments(out, argc, argv, options);
    if (parsed > 0) return parsed;
    int result = parsed < 0 ? 0 : Run(out, options);
    out.Flush();
    return result != 0 ? result : out.status;
}
