// kjvcheck: checks that the data files of one folder agree with each other,
// and (--sources) with the book files and the topic list they were built
// from.
//
// It reads KJV.DAT, KJV.IDX, KJV.BOO, KJV.CDX, KJV.TOP and KJV.TDX (each
// looked up without regard to case, each skipped with a note when absent) and
// verifies what their layouts promise across files. It prints the counts, one
// line per problem (at most kShownPerKind per kind of problem), and exits 0
// when everything holds, 1 when a problem was found (or the report cannot be
// written), 2 on a usage error or when the check cannot be made.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "cmdline.h"
#include "fail.h"
#include "kjvcheck.h"
#include "decimal.h"
#include "sources.h"
#include "syscalls.h"

namespace {

const char kUsage[] =
    "Usage: kjvcheck [FOLDER]\n"
    "       kjvcheck --sources[=DIR] [FOLDER]\n"
    "       kjvcheck --sources DIR FOLDER\n"
    "Checks that the data files in FOLDER (default: the current folder) agree with each other;\n"
    "with --sources, also with the book files and TOPICS.OUT in DIR (default: FOLDER) that\n"
    "they were built from, read as textgen and topicgen read them.\n"
    "Exit status: 0 when all holds, 1 when a problem was found, 2 on a usage error\n"
    "or when the check cannot be made (no room for the scratch build of --sources).\n"
    "Options: --help, --version.\n";

struct Options {
    std::string folder = ".";
    bool sources = false;
    std::string sourcesDir;  // "" for the folder checked
};

// 0 to go on, else the status to end with (-1 for 0).
int ParseArguments(int argc, char** argv, Options& o, std::FILE* out) {
    if (argc == 2) {
        int status = AnswerHelpOrVersion(argv[1], kUsage, out);
        if (status >= 0) return status == 0 ? -1 : status;
    }
    std::vector<std::string> folders;
    bool sourcesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sources") {
            o.sources = true;
        } else if (arg.rfind("--sources=", 0) == 0) {
            o.sources = sourcesGiven = true;
            o.sourcesDir = arg.substr(10);
        } else if (arg == "--help" || arg == "--version") {
            return fail::UsageError("too many arguments; " + arg + " stands alone");
        } else if (arg.empty() || arg[0] == '-') {
            return fail::UsageError("unknown option '" + arg + "'");
        } else {
            folders.push_back(arg);
        }
    }
    // --sources DIR FOLDER: two folders, the first the sources'.
    if (o.sources && !sourcesGiven && folders.size() == 2) {
        o.sourcesDir = folders[0];
        folders.erase(folders.begin());
    }
    if (folders.size() > 1) return fail::UsageError("too many arguments; it takes one folder at most");
    if (!folders.empty()) o.folder = folders[0];
    if (o.sourcesDir.empty()) o.sourcesDir = o.folder;
    return 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return sys::calls.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunKjvcheck(int argc, char** argv, std::FILE* out, std::FILE* err) {
    fail::SetProgramName("kjvcheck", err);
    Options o;
    int parsed = ParseArguments(argc, argv, o, out);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    for (const std::string& folder : {o.folder, o.sourcesDir}) {
        if (!IsFolder(folder)) {
            fail::Say(folder + " is not a folder");
            return 2;
        }
    }

    CheckReport report = CheckFolder(o.folder);
    if (o.sources) {
        std::string cannot = CheckSources(o.folder, o.sourcesDir, report);
        if (!cannot.empty()) {
            fail::Say(cannot);
            return 2;
        }
    }
    std::string text;
    auto line = [&](const std::string& l) { text += l + "\r\n"; };
    line("Checking " + o.folder + (o.sources ? " against the sources in " + o.sourcesDir : ""));
    line("Books: " + Num(report.books) + "  chapters: " + Num(report.chapters) + "  verses: " + Num(report.verses) +
         "  topics: " + Num(report.topics) + "  references: " + Num(report.references));
    for (const std::string& note : report.notes) line(note);
    for (const ProblemKind& kind : report.problems) {
        for (const std::string& shown : kind.shown) line(shown);
        if (kind.total > kind.shown.size()) line("... " + Num(kind.total - kind.shown.size()) + " more");
    }
    size_t total = report.ProblemCount();
    line(total == 0 ? "No problems found." : Num(total) + (total == 1 ? " problem found." : " problems found."));
    fail::WriteOutput(text, out);
    return fail::CloseStdout(total == 0 ? 0 : 1, out);
}
