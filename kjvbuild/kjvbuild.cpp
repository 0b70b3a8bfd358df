// kjvbuild: builds the whole database of a folder in one step. Each builder
// runs as it does by hand (its own checks, its own commit of its files, its
// console), one after the other; the first that fails ends the build with
// its status, and the files of the builders before it stay as they wrote
// them. Without -v a builder's console is kept and shown only when it
// fails; each builder gives one line of what it wrote.

#include "kjvbuild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bookgen.h"
#include "chaptgen.h"
#include "cmdline.h"
#include "console.h"
#include "fail.h"
#include "records.h"
#include "syscalls.h"
#include "textgen.h"
#include "topicgen.h"

namespace {

constexpr const char* kProgram = "kjvbuild";

const char* const kUsage =
    "Usage: kjvbuild [-C FOLDER] [-v]\n"
    "Builds the database of a folder in one step: textgen, bookgen and chaptgen in that\n"
    "order, then topicgen when the folder holds TOPICS.OUT, as if each were run by hand.\n"
    "  -C FOLDER  the folder of the book files (default: the current folder)\n"
    "  -v         show each program's whole console (default: one line a program)\n"
    "Exit status: 0 when every program ended in order; else the status of the first\n"
    "that failed (the programs after it are not run); 2 on a usage error.\n"
    "Options: --help, --version.\n";

struct Step {
    const char* name;
    int (*run)();
};

constexpr Step kSteps[] = {
    {"textgen", RunTextgen},
    {"bookgen", RunBookgen},
    {"chaptgen", RunChaptgen},
    {"topicgen", RunTopicgen},
};

int64_t SizeOf(const char* name) {
    struct stat st;
    if (sys::calls.stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

// The books of KJV.BOO that have a verse (a VerseCount above 0): a New
// Testament alone has 27. -1 when it cannot be read.
int64_t BooksWithVerses() {
    int fd = sys::calls.open("KJV.BOO", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    uint8_t table[kBookTableLength];
    size_t have = 0;
    for (ssize_t n; have < sizeof table && (n = sys::ReadRetrying(fd, table + have, sizeof table - have)) > 0;)
        have += static_cast<size_t>(n);
    sys::calls.close(fd);
    int64_t books = 0;
    for (size_t at = 0; at + kBookRecord <= have; at += kBookRecord) books += rec::DecodeBookRecord(table + at).VerseCount > 0;
    return books;
}

std::string Count(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The one line of a builder that ended in order: what it wrote, from the
// sizes of its files (whole records).
std::string Written(const std::string& step) {
    if (step == "textgen")
        return "KJV.DAT, KJV.IDX and KJV.BOO: " + Count(SizeOf("KJV.IDX") / static_cast<int64_t>(kVerseRecord), "verse", "verses");
    if (step == "bookgen")
        return "KJV.BOO: the first verse of " + Count(BooksWithVerses(), "book", "books");
    if (step == "chaptgen")
        return "KJV.CDX: " + Count(SizeOf("KJV.CDX") / static_cast<int64_t>(kChapterRecord), "chapter", "chapters");
    return "KJV.TOP and KJV.TDX: " + Count(SizeOf("KJV.TOP") / static_cast<int64_t>(kTopicRecord), "topic", "topics") + ", " +
           Count(SizeOf("KJV.TDX") / static_cast<int64_t>(kTopicRefRecord), "reference", "references");
}

}  // namespace

int RunKjvbuild(int argc, char** argv, std::FILE* out, std::FILE* err) {
    fail::SetProgramName(kProgram, err);
    std::string folder;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (argc == 2) {
            int answered = AnswerHelpOrVersion(arg, kUsage, out);
            if (answered >= 0) return answered;
        }
        if (arg == "-C" && i + 1 < argc && folder.empty()) {
            folder = argv[++i];
        } else if (arg == "-v") {
            verbose = true;
        } else {
            return fail::UsageError(arg == "-C" ? (folder.empty() ? "-C needs a folder" : "-C is given once")
                                                : "unexpected argument '" + arg + "'");
        }
    }
    int here = -1;
    if (!folder.empty()) {
        here = sys::calls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (sys::calls.chdir(folder.c_str()) != 0) {
            fail::Error("cannot enter the folder " + folder, errno);
            if (here >= 0) sys::calls.close(here);
            return 2;
        }
    }
    int status = 0;
    std::string console;
    bool ok = true;
    for (const Step& step : kSteps) {
        if (std::string(step.name) == "topicgen" && SizeOf("TOPICS.OUT") < 0) {
            if (!verbose) ok = fail::WriteOutput("topicgen: not run, the folder has no TOPICS.OUT\n", out) && ok;
            continue;
        }
        std::fflush(out);
        console.clear();
        if (!verbose) console::Capture(&console);
        status = step.run();
        console::Capture(nullptr);
        console::Flush();
        if (status != 0) {
            // The failed builder's own console says why.
            if (!verbose) fail::WriteOutput(console, out);
            fail::Say(std::string(step.name) + " failed (status " + std::to_string(status) +
                      "); the programs after it were not run");
            break;
        }
        if (!verbose) ok = fail::WriteOutput(std::string(step.name) + ": " + Written(step.name) + "\n", out) && ok;
    }
    if (here >= 0) {
        if (sys::calls.fchdir(here) != 0 && status == 0) status = 1;
        sys::calls.close(here);
    }
    if (status == 0 && !ok) status = 1;
    return fail::CloseStdout(status, out);
}
