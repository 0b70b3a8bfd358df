#include "dosdrive.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <vector>

#include "dosnames.h"
#include "syscalls.h"

namespace {

void Failed(DosErrorCode& error, DosErrorCode code) {
    error = code;
    DosNoteFailure(code);
}

}  // namespace

void DosDriveDir(int16_t drive, std::string& buffer, DosErrorCode& error) {
    if (buffer.size() < 70) {
        error = 0;
        return;
    }
    if (drive != 3) return Failed(error, kInvalidDrive);  // only C: on this host
    std::string dir = hostpath::CurrentDirAsDos();
    if (dir.empty()) return Failed(error, kPathNotFound);
    DosCopyPath(dir, buffer);
    error = 0;
}

void DosDriveCount(int16_t& count) { count = 3; }

void DosDiskFree(int16_t drive, int64_t& freeClusters, int64_t& totalClusters,
                 int32_t& bytesPerSector, int32_t& sectorsPerCluster) {
    int d = drive & 0xFF;
    struct statvfs vfs;
    if ((d != 0 && d != 3) || sys::calls.statvfs(".", &vfs) != 0) {
        sectorsPerCluster = -1;
        return;
    }
    freeClusters = static_cast<int64_t>(vfs.f_bavail);
    totalClusters = static_cast<int64_t>(vfs.f_blocks);
    bytesPerSector = static_cast<int32_t>(vfs.f_frsize);
    sectorsPerCluster = 1;
}

void DosProgramPath(std::string& buffer) {
    std::vector<char> path(4096);
    ssize_t n = sys::calls.readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return;
    DosCopyPath(hostpath::AsDos(std::string(path.data(), static_cast<size_t>(n))), buffer);
}

void CountChar(const std::string& text, const std::string& character, int16_t& count) {
    count = 0;
    if (text.empty() || character.empty()) return;
    size_t n = static_cast<size_t>(std::count(text.begin(), text.end(), character[0]));
    count = static_cast<int16_t>(std::min<size_t>(n, 32767));
}

void TokenBounds(const std::string& text, const std::string& delimiter, int16_t n,
                 int16_t& start, int16_t& length) {
    start = 0;
    length = 0;
    if (delimiter.empty() || text.empty()) return;
    const char sep = delimiter[0];
    const size_t size = std::min<size_t>(text.size(), 32767);
    size_t pos = 1;  // 1-based position of the field's first character
    int k = (n != 0) ? n - 1 : 0;
    size_t i = 0;
    while (k != 0 && i < size) {
        if (text[i] == sep) --k;
        ++i;
        ++pos;
    }
    size_t len = 0;
    while (i + len < size && text[i + len] != sep) ++len;
    // A two-character delimiter's second character opens every field after
    // the first and is skipped. An empty field has nothing to skip: it stays
    // empty at its own position, so the length is never negative.
    if (n != 1 && delimiter.size() == 2 && len > 0) {
        ++pos;
        --len;
    }
    // Past the end of a text of 32767 bytes the position is not a 16-bit
    // number; the field there is empty and is placed at the last byte.
    if (pos > 32767) {
        pos = 32767;
        len = 0;
    }
    start = static_cast<int16_t>(pos);
    length = static_cast<int16_t>(len);
}
