/*
 * Prepares folders and files for tests, runs programs in child processes and gathers what they
 * leave behind. It uses the operating system and file streams directly, not the table of system
 * calls that sysfault replaces, so an armed fault does not touch these helpers. The build
 * functions put the pieces together: they fill a folder with the sample's sources, then start the
 * generator programs one after another with that folder as current directory.
 */
#include "testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "catalog.h"

namespace testutil {

namespace {

// Works depth first, because rmdir takes only an empty folder. lstat does not follow links, so a
// symbolic link is itself unlinked and what it points to stays.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken away the folder's permissions; without them its entries could not
        // be listed or removed.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (struct dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                RemoveTree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Reads until the end or an error, and keeps what came before it. A signal that interrupts the
// read is no end. For a descriptor of -1 the result is empty.
std::string ReadAllFd(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    return data;
}

}  // namespace

// A TMPDIR that is set but empty counts as unset.
TempDir::TempDir() : TempDir([] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
}()) {}

TempDir::TempDir(const std::string& base) {
    std::string tmpl = base + "/kjvtest.XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer with a
    // closing null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() { RemoveTree(path_); }

void InTempDir::SetUp() {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

// Runs before dir_ is destroyed, so the process has left the scratch folder by the time it is
// removed.
void InTempDir::TearDown() { ASSERT_EQ(chdir(old_.c_str()), 0); }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both give an empty string; use FileExists where the difference
// matters.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string();
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::vector<std::string> Leftovers(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The name must be longer than the ending, so a file called just ".tmp" is not listed.
        bool temp = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        std::string upper = name;
        // toupper is undefined for negative values, which a plain char above 127 may have, hence
        // the cast. Only KJV.PENDING is matched in either case; ".tmp" must be lower case.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (temp || upper == "KJV.PENDING") names.push_back(name);
    }
    closedir(d);
    // readdir promises no order, and tests compare the list.
    std::sort(names.begin(), names.end());
    return names;
}

// Subfolders are left out, and a folder that cannot be opened gives an empty map, where CopyFolder
// throws.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return files;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[name] = ReadFile(dir + "/" + name);
    }
    closedir(d);
    return files;
}

// The folder `to` must exist already. Files of the same name there are overwritten, others stay.
void CopyFolder(const std::string& from, const std::string& to) {
    DIR* d = opendir(from.c_str());
    if (d == nullptr) throw std::runtime_error("cannot read " + from);
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (stat((from + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            WriteFile(to + "/" + name, ReadFile(from + "/" + name));
        }
    }
    closedir(d);
}

RunResult Run(const std::string& exe, const std::string& cwd, const std::string& input,
              Stdin mode, const std::vector<std::string>& args) {
    // The streams are kept in a folder of their own, so that the program's folder holds nothing
    // added by Run. Being files and not pipes, they cannot fill up and block the child while the
    // parent waits.
    TempDir scratch;
    std::string inPath = scratch / "stdin";
    WriteFile(inPath, input);
    std::string outPath = scratch / "stdout";
    std::string errPath = scratch / "stderr";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Comes before execv, so a relative `exe` is looked up from `cwd` and not from the test's
        // folder.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int in = -1;
        if (mode == Stdin::Bytes) in = open(inPath.c_str(), O_RDONLY);
        if (mode == Stdin::DevNull) in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        if (in >= 0) {
            dup2(in, 0);
        } else {
            // With Stdin::Closed nothing was opened and `in` is still -1; the descriptor inherited
            // from the test must go.
            close(0);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails, since on success it does not return.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    // A program killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
    int fd = open(outPath.c_str(), O_RDONLY);
    r.out = ReadAllFd(fd);
    close(fd);
    fd = open(errPath.c_str(), O_RDONLY);
    r.err = ReadAllFd(fd);
    close(fd);
    return r;
}

std::vector<std::vector<std::string>> ReadTable(const std::string& path, size_t columns) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        // getline yields no field after a last tab, so "a", tab, "b", tab splits into two; with
        // `columns` 4 the row grows to four, the rest empty. A longer row keeps its extra fields.
        fields.resize(std::max(columns, fields.size()));
        rows.push_back(std::move(fields));
    }
    return rows;
}

// "a\r\nb" and "a\r\nb\r\n" both give "a" and "b", while an empty line in between is kept as an
// empty string. `end` must not be empty, or the position would never advance.
std::vector<std::string> Lines(const std::string& out, std::string_view end) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t at = out.find(end, pos);
        if (at == std::string::npos) {
            if (pos < out.size()) lines.push_back(out.substr(pos));
            return lines;
        }
        lines.push_back(out.substr(pos, at - pos));
        pos = at + end.size();
    }
}

std::string SamplesDir() { return KJV_SAMPLES_DIR; }

const char* const kDataFiles[6] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX", "KJV.TOP", "KJV.TDX"};

void BuildSampleDatabases(const Programs& programs, const std::string& textgenOnly, const std::string& full) {
    CopyFolder(SamplesDir() + "/kjv", textgenOnly);
    Run(programs.textgen, textgenOnly, "", Stdin::DevNull);
    // The title before the data files, as a build leaves them.
    WriteFile(full + "/TITLE.TXT", ReadFile(SamplesDir() + "/kjv/TITLE.TXT"));
    // Taken from the first folder instead of running textgen again, so both folders share the same
    // bytes.
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"})
        WriteFile(full + "/" + name, ReadFile(textgenOnly + "/" + name));
    WriteFile(full + "/TOPICS.OUT", ReadFile(SamplesDir() + "/topics/TOPICS.OUT"));
    for (const std::string& exe : {programs.bookgen, programs.chaptgen, programs.topicgen})
        Run(exe, full, "", Stdin::DevNull);
}

void NewTestamentBooks(const std::string& dir) {
    CopyFolder(SamplesDir() + "/kjv", dir);
    // Books count from 1 and kBookAbbrevs from 0, so book 1 takes entry 0. The files are emptied,
    // not removed.
    for (int b = 1; b < kFirstNewTestamentBook; ++b) WriteFile(dir + "/" + kBookAbbrevs[b - 1] + ".TXT", "");
}

void BuildNewTestament(const Programs& programs, const std::string& dir) {
    NewTestamentBooks(dir);
    for (const std::string& exe : {programs.textgen, programs.bookgen, programs.chaptgen}) Run(exe, dir, "", Stdin::DevNull);
}

// `name` must equal an entry of kDataFiles exactly, or `edit` is not called. A data file missing
// in `from` becomes an empty file in `to`.
void CopyDataFilesWith(const std::string& from, const std::string& to, const std::string& name,
                       void (*edit)(std::string&)) {
    for (const char* file : kDataFiles) {
        std::string bytes = ReadFile(from + "/" + file);
        if (name == file) edit(bytes);
        WriteFile(to + "/" + file, bytes);
    }
}

}  // namespace testutil
