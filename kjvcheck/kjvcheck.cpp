// kjvcheck: checks that the data files of one folder agree with each other.
//
// It reads KJV.DAT, KJV.IDX, KJV.BOO, KJV.CDX, KJV.TOP and KJV.TDX (each
// looked up without regard to case, each skipped with a note when absent) and
// verifies what their layouts promise across files. It prints the counts, one
// line per problem (at most kShownPerKind per kind of problem), and exits 0
// when everything holds, 1 when a problem was found, 2 on a usage error.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.h"
#include "console.h"

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// ---- the command line ----------------------------------------------------

void Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: kjvcheck [FOLDER]\n"
                 "Checks that the data files in FOLDER (default: the current folder) agree with each other.\n"
                 "Exit status: 0 when all holds, 1 when a problem was found, 2 on a usage error.\n"
                 "Options: --help, --version.\n");
}

std::string ParseArguments(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "kjvcheck: too many arguments; it takes one folder at most (see kjvcheck --help)\n");
        std::exit(2);
    }
    if (argc < 2) return ".";
    std::string arg = argv[1];
    if (arg == "--help") {
        Usage(stdout);
        std::exit(0);
    }
    if (arg == "--version") {
        std::printf("kjvcheck %s\n", KJV_VERSION);
        std::exit(0);
    }
    if (arg.empty() || arg[0] == '-') {
        std::fprintf(stderr, "kjvcheck: unknown option '%s' (see kjvcheck --help)\n", arg.c_str());
        std::exit(2);
    }
    return arg;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = ParseArguments(argc, argv);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "kjvcheck: %s is not a folder\n", folder.c_str());
        return 2;
    }

    CheckReport report = CheckFolder(folder);
    console::PrintLine("Checking " + folder);
    console::PrintLine("Books: " + Num(report.books) + "  chapters: " + Num(report.chapters) + "  verses: " +
                       Num(report.verses) + "  topics: " + Num(report.topics) +
                       "  references: " + Num(report.references));
    for (const std::string& note : report.notes) console::PrintLine(note);
    for (const ProblemKind& kind : report.problems) {
        for (const std::string& line : kind.shown) console::PrintLine(line);
        if (kind.total > kind.shown.size())
            console::PrintLine("... " + Num(kind.total - kind.shown.size()) + " more");
    }
    size_t total = report.ProblemCount();
    console::PrintLine(total == 0 ? "No problems found." : Num(total) + (total == 1 ? " problem found." : " problems found."));
    console::Flush();
    return total == 0 ? 0 : 1;
}
