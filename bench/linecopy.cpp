// linecopy: the least work a builder of a data file from text files can do,
// as a floor for the benchmark beside cat. It reads the named files in
// 64 KiB reads, finds the end of every line (memchr) and copies the line
// with its line end into a 64 KiB block, writes each full block to a temporary
// beside OUTPUT, syncs and closes it and renames it over OUTPUT. No field is
// read and no record made: what a builder does beyond this is its own work.
//
//   linecopy OUTPUT FILE...
//
// OUTPUT gets the bytes of the files one after the other. A line that runs
// over the end of a read is copied in two pieces. Exit status 0, or 1 with
// a message.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 64 * 1024;

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: linecopy OUTPUT FILE...\n");
        return 1;
    }
    std::string output = argv[1];
    std::string temp = output + "." + std::to_string(getpid()) + ".tmp";
    int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        std::perror(temp.c_str());
        return 1;
    }
    std::vector<char> in(kBlock);
    std::vector<char> block(2 * kBlock);
    size_t used = 0;
    bool ok = true;
    for (int i = 2; i < argc && ok; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[i]);
            ok = false;
            break;
        }
        ssize_t n;
        while ((n = read(fd, in.data(), kBlock)) > 0) {
            const char* p = in.data();
            const char* end = p + n;
            while (p < end) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                const char* stop = lf != nullptr ? lf + 1 : end;
                std::memcpy(block.data() + used, p, static_cast<size_t>(stop - p));
                used += static_cast<size_t>(stop - p);
                p = stop;
                if (used >= kBlock) {
                    ok = ok && WriteAll(out, block.data(), used);
                    used = 0;
                }
            }
        }
        if (n < 0) ok = false;
        close(fd);
    }
    ok = ok && WriteAll(out, block.data(), used) && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    if (!ok || rename(temp.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        unlink(temp.c_str());
        return 1;
    }
    return 0;
}
