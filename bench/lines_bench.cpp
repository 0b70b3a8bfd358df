// The programs' work per input line, in bytes of input per second.
//
// Each benchmark runs textgen or topicgen in-process (RunTextgen,
// RunTopicgen) in a scratch folder of a memory file system (/dev/shm when
// there is one), on an input made of one kind of line, with the console sent
// to /dev/null and no key waiting; the text-file benchmarks read the bundled
// books with the line reader alone. A run includes its fixed work (the 66
// book files are found and opened, the outputs created and put in place);
// the inputs are large enough for the lines to dominate.
//
//   lines_bench                         all of them
//   lines_bench --benchmark_filter=Topic
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog.h"
#include "textfile.h"
#include "textgen.h"
#include "topicgen.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

// Every file of `dir` removed.
void EmptyFolder(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
}

// A scratch folder, made on first use and removed at exit.
std::string Scratch() {
    static std::string dir;
    if (dir.empty()) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/kjvbench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        std::atexit([] {
            EmptyFolder(dir);
            rmdir(dir.c_str());
        });
    }
    return dir;
}

// The folder emptied of everything but the inputs a benchmark writes next.
void Clear() { EmptyFolder(Scratch()); }

// One run of a program in the scratch folder, the console in /dev/null and
// standard input empty.
int RunQuietly(int (*run)()) {
    int home = open(".", O_RDONLY | O_DIRECTORY);
    int null = open("/dev/null", O_RDWR);
    int out = dup(STDOUT_FILENO);
    int in = dup(STDIN_FILENO);
    if (home < 0 || null < 0 || out < 0 || in < 0 || chdir(Scratch().c_str()) != 0) std::abort();
    dup2(null, STDOUT_FILENO);
    dup2(null, STDIN_FILENO);
    int status = run();
    dup2(out, STDOUT_FILENO);
    dup2(in, STDIN_FILENO);
    if (fchdir(home) != 0) std::abort();
    for (int fd : {home, null, out, in}) close(fd);
    return status;
}

// A verse line: its reference from column 6 on, a marker blank and the text.
std::string VerseLine(const char* abbrev, int chapter, int verse, const std::string& text) {
    return "\x1f" + std::string(abbrev) + " " + std::to_string(chapter) + ":" + std::to_string(verse) + "  " +
           text + "\r\n";
}

const std::string kText = "And the LORD spake unto Moses, saying, Speak unto the children of";

// 66 book files of `verses` verses each, every verse its verse line and
// `continuations` continuation lines; `text` is the text of each line. The
// bytes written.
size_t WriteBooks(int verses, int continuations, const std::string& text) {
    Clear();
    size_t bytes = 0;
    for (const char* abbrev : kBookAbbrevs) {
        std::string book;
        for (int v = 0; v < verses; ++v) {
            book += VerseLine(abbrev, v / 40 + 1, v % 40 + 1, text);
            for (int c = 0; c < continuations; ++c) book += " " + text + "\r\n";
        }
        WriteFile(Scratch() + "/" + abbrev + ".TXT", book);
        bytes += book.size();
    }
    return bytes;
}

void RunTextgenOn(benchmark::State& state, size_t bytes) {
    for (auto _ : state) {
        if (RunQuietly(RunTextgen) != 0) state.SkipWithError("textgen failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Verses of one line each: the verse-line handling.
void BM_TextgenVerseLines(benchmark::State& state) { RunTextgenOn(state, WriteBooks(500, 0, kText)); }

// Verses of a verse line and four continuation lines: mostly the
// continuation-line handling.
void BM_TextgenContinuationLines(benchmark::State& state) { RunTextgenOn(state, WriteBooks(100, 4, kText)); }

// Verse lines with a one-word text: mostly the number fields.
void BM_TextgenNumberFields(benchmark::State& state) { RunTextgenOn(state, WriteBooks(500, 0, "Amen.")); }

// The bundled sample.
void BM_TextgenSample(benchmark::State& state) {
    Clear();
    size_t bytes = 0;
    for (const char* abbrev : kBookAbbrevs) {
        std::string book = ReadFile(std::string(KJV_SAMPLES_DIR) + "/kjv/" + abbrev + ".TXT");
        WriteFile(Scratch() + "/" + abbrev + ".TXT", book);
        bytes += book.size();
    }
    RunTextgenOn(state, bytes);
}

void RunTopicgenOn(benchmark::State& state, const std::string& list) {
    Clear();
    WriteFile(Scratch() + "/TOPICS.OUT", list);
    for (auto _ : state) {
        if (RunQuietly(RunTopicgen) != 0) state.SkipWithError("topicgen failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}

// The bundled topic list: topic lines and reference lines "BB CCC VVV".
void BM_TopicgenSample(benchmark::State& state) {
    RunTopicgenOn(state, ReadFile(std::string(KJV_SAMPLES_DIR) + "/topics/TOPICS.OUT"));
}

// Reference lines whose fields hold blanks: the line parser's full reading.
void BM_TopicgenReferencesWithBlanks(benchmark::State& state) {
    std::string list;
    for (int t = 0; t < 400; ++t) {
        list += "INDEX TOPIC " + std::to_string(t) + "\r\n";
        for (int r = 0; r < 400; ++r) list += " 1   " + std::to_string(r % 150 + 1) + "   " + std::to_string(r % 30 + 1) + "\r\n";
    }
    RunTopicgenOn(state, list);
}

// The line reader alone over the bundled books.
void ReadBooks(benchmark::State& state, bool append) {
    std::string dir = std::string(KJV_SAMPLES_DIR) + "/kjv/";
    size_t bytes = 0;
    for (const char* abbrev : kBookAbbrevs) bytes += ReadFile(dir + abbrev + ".TXT").size();
    std::string out(1 << 20, '\0');
    for (auto _ : state) {
        for (const char* abbrev : kBookAbbrevs) {
            TextFile file;
            if (OpenText(dir + abbrev + ".TXT", file) != 0) std::abort();
            std::string_view line;
            size_t used = 0;
            while (!AtEndOfText(file)) {
                if (append) {
                    AppendRestOfLine(file, 0, out, used);
                    if (used > out.size() / 2) used = 0;
                } else {
                    ReadTextLine(file, line);
                    benchmark::DoNotOptimize(line);
                }
            }
            CloseText(file);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ReadTextLine(benchmark::State& state) { ReadBooks(state, false); }
void BM_AppendRestOfLine(benchmark::State& state) { ReadBooks(state, true); }

}  // namespace

BENCHMARK(BM_TextgenVerseLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextgenContinuationLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextgenNumberFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextgenSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicgenSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicgenReferencesWithBlanks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRestOfLine)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
