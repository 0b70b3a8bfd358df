#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dosermsg.h"
#include "dosnames.h"
#include "syscalls.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr char kDosEof = 26;

// Refill the buffer when it is used up; false when no byte is left.
bool Fill(TextFile& f) {
    if (f.pos < f.end) return true;
    if (f.ended || f.fd < 0) return false;
    ssize_t n = sys::ReadRetrying(f.fd, f.buf.get(), kChunk);
    if (n <= 0) {
        if (n < 0) f.readError = DosCodeFromErrno(errno, DosTransfer::Read);
        f.ended = true;
        return false;
    }
    f.data = f.buf.get();
    f.pos = 0;
    f.end = static_cast<size_t>(n);
    if (const void* z = std::memchr(f.buf.get(), kDosEof, f.end)) {
        f.end = static_cast<size_t>(static_cast<const char*>(z) - f.buf.get());
        f.ended = true;
    }
    f.buf[f.end] = '\n';
    std::memset(f.buf.get() + f.end + 1, 0, kTextPad);  // what may be read behind it
    return f.end > 0;
}

}  // namespace

DosErrorCode OpenText(const std::string& dosName, TextFile& file) {
    file = TextFile{};
    // The name as written is tried first (its directories found as ToHost
    // finds them); only when that fails is its last part looked up.
    std::string host = hostpath::AsWritten(dosName);
    if (host.empty()) return kPathNotFound;
    int fd = hostpath::OpenAboveStdio(host, O_RDONLY);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        host = hostpath::ToHost(dosName);
        fd = hostpath::OpenAboveStdio(host, O_RDONLY);
    }
    if (fd < 0) return DosCodeForOpen(errno, host);
    // A folder opens on this host but is no text file: DOS refuses it.
    struct stat st;
    if (sys::calls.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        sys::calls.close(fd);
        return kAccessDenied;
    }
    file.fd = fd;
    file.buf.reset(new char[kChunk + 1 + kTextPad]);
    return kNoError;
}

bool RefillText(TextFile& file) { return Fill(file); }

void ReadTextLineAcross(TextFile& file, std::string_view& line) {
    bool any = false;
    bool spilled = false;  // the line is collected in file.spill
    while (Fill(file)) {
        any = true;
        const char* start = file.data + file.pos;
        size_t avail = file.end - file.pos;
        const char* lf = FindLineEnd(start, start + avail);
        if (lf == start + avail) {
            if (spilled) {
                file.spill.append(start, avail);
            } else {
                file.spill.assign(start, avail);
                spilled = true;
            }
            file.pos = file.end;
            continue;
        }
        size_t n = static_cast<size_t>(lf - start);
        file.pos += n + 1;
        if (spilled) {
            file.spill.append(start, n);
            line = file.spill;
        } else {
            line = std::string_view(start, n);
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++file.lineNumber;
        return;
    }
    line = spilled ? std::string_view(file.spill) : std::string_view();
    if (any) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++file.lineNumber;
    }
}

void AppendRestOfLineAcross(TextFile& file, std::string& out, size_t& used) {
    size_t first = used;
    while (Fill(file)) {
        if (out.size() - used < kLineStep) out.resize(std::max(out.size() * 2, used + kLineStep));
        const char* p = file.data + file.pos;
        size_t avail = file.end - file.pos;
        const char* limit = p + std::min(avail, kLineStep);
        const char* lf = CopyToLineEnd(p, limit, out.data() + used);
        used += static_cast<size_t>(lf - p);
        file.pos += static_cast<size_t>(lf - p);
        if (lf != limit) {
            ++file.pos;
            break;
        }
    }
    // A CR before the LF, or one that ends the file, is not part of the line.
    if (used > first && out[used - 1] == '\r') --used;
    ++file.lineNumber;
}

void CloseText(TextFile& file) {
    if (file.fd >= 0) sys::calls.close(file.fd);
    file.fd = -1;
    file.ended = true;
    file.buf.reset();
    file.data = nullptr;
    file.pos = file.end = 0;
}
