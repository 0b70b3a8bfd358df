/*
 * Reads a file in chunks of 64 KiB and cuts them into lines. AtEndOfText and ReadTextLine both
 * rely on Fill, which reads only when the bytes from pos to end are used up, so asking for the end
 * loses nothing.
 */
#include "textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostpath.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr char kDosEof = 26;

// Refill the buffer when it is used up; false when no byte is left.
bool Fill(TextFile& f) {
    if (f.pos < f.end) return true;
    if (f.ended || f.fd < 0) return false;
    ssize_t n;
    do {
        n = read(f.fd, f.buf.get(), kChunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) f.readError = errno == EIO ? 30 : DosCodeFromErrno(errno);
        f.ended = true;
        return false;
    }
    f.pos = 0;
    f.end = static_cast<size_t>(n);
    if (const void* z = std::memchr(f.buf.get(), kDosEof, f.end)) {
        // Bytes before the mark are still served: a mark at index 5 leaves 0 to 4, a mark at index
        // 0 ends the file at once.
        f.end = static_cast<size_t>(static_cast<const char*>(z) - f.buf.get());
        f.ended = true;
        return f.end > 0;
    }
    return true;
}

}  // namespace

DosErrorCode OpenText(const std::string& dosName, TextFile& file) {
    // Forgets an old descriptor without closing it, so a file in use must go through CloseText
    // first.
    file = TextFile{};
    std::string host = hostpath::ToHost(dosName);
    if (host.empty()) return 3;
    int fd = hostpath::OpenAboveStdio(host, O_RDONLY);
    if (fd < 0) return DosCodeForOpen(errno, host);
    file.fd = fd;
    file.buf.reset(new char[kChunk]);
    return 0;
}

bool AtEndOfText(TextFile& file) { return !Fill(file); }

void ReadTextLine(TextFile& file, std::string& line) {
    line.clear();
    bool any = false;
    while (Fill(file)) {
        any = true;
        const char* start = file.buf.get() + file.pos;
        size_t avail = file.end - file.pos;
        const void* lf = std::memchr(start, '\n', avail);
        if (lf != nullptr) {
            size_t n = static_cast<size_t>(static_cast<const char*>(lf) - start);
            line.append(start, n);
            file.pos += n + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++file.lineNumber;
            return;
        }
        // The line goes on in the next chunk. Its CR may be the last byte here and the LF the
        // first one there; the CR is still removed, because the test looks at the joined line.
        line.append(start, avail);
        file.pos = file.end;
    }
    if (any) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++file.lineNumber;
    }
}

void CloseText(TextFile& file) {
    if (file.fd >= 0) close(file.fd);
    // Keeps a second CloseText from closing a descriptor that was given out again meanwhile.
    file.fd = -1;
    file.ended = true;
    file.buf.reset();
}
