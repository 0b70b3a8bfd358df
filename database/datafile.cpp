/*
 * Finds a data file in a folder and holds its whole contents, either as a private read-only
 * mapping or as bytes read into a string. Open chooses between the two, falls back to reading when
 * mapping fails, and reports a failure to open or read in the object it returns. Each object owns
 * its bytes: a move hands them over, and Release gives them up on destruction or before an
 * assignment.
 */
#include "datafile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fail.h"
#include "hostpath.h"
#include "syscalls.h"

std::string FindInFolder(const std::string& folder, const std::string& name) {
    std::string entry = hostpath::FindEntry(folder, name);
    return entry.empty() ? std::string() : hostpath::Join(folder, entry);
}

DataFile::~DataFile() { Release(); }

// The member defaults leave nothing mapped, so the Release inside the assignment has nothing to
// unmap.
DataFile::DataFile(DataFile&& other) noexcept { *this = std::move(other); }

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this == &other) return *this;
    Release();
    name_ = other.name_;
    present_ = other.present_;
    error_ = std::move(other.error_);
    size_ = other.size_;
    mapping_ = std::exchange(other.mapping_, nullptr);
    copy_ = std::move(other.copy_);
    // Worked out afresh, since a short string keeps its characters inside the object and other's
    // pointer would not follow them here.
    data_ = mapping_ ? static_cast<const uint8_t*>(mapping_) : reinterpret_cast<const uint8_t*>(copy_.data());
    other.data_ = nullptr;
    other.size_ = 0;
    other.present_ = false;
    return *this;
}

void DataFile::Release() {
    // munmap needs the mapped length, so this comes before size_ is cleared.
    if (mapping_) sys::calls.munmap(mapping_, size_);
    mapping_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    copy_.clear();
}

DataFile DataFile::Open(const std::string& folder, const char* name, Load load) {
    DataFile file;
    file.name_ = name;
    file.data_ = reinterpret_cast<const uint8_t*>(file.copy_.data());
    std::string path = FindInFolder(folder, name);
    if (path.empty()) return file;
    file.present_ = true;
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat st;
    int err = 0;
    // errno is kept at once, as the close below may change it.
    if (fd < 0 || sys::calls.fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        if (fd >= 0) sys::calls.close(fd);
        file.error_ = std::string("cannot be read: ") + fail::HostText(err);
        return file;
    }
    size_t size = static_cast<size_t>(st.st_size);
    if (size > 0 && load == Load::Mapped) {
        void* map = sys::calls.mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // A mapping stays valid after its descriptor is closed.
            sys::calls.close(fd);
            file.mapping_ = map;
            file.data_ = static_cast<const uint8_t*>(map);
            file.size_ = size;
            return file;
        }
    }
    // Not mappable (or reported empty, as some special files are), or to be
    // copied: read it.
    file.copy_.reserve(size);
    char chunk[65536];
    for (;;) {
        ssize_t got = sys::ReadRetrying(fd, chunk, sizeof chunk);
        if (got < 0) {
            file.error_ = std::string("read failed: ") + fail::HostText(errno);
            file.copy_.clear();
            sys::calls.close(fd);
            file.data_ = reinterpret_cast<const uint8_t*>(file.copy_.data());
            return file;
        }
        if (got == 0) break;
        file.copy_.append(chunk, static_cast<size_t>(got));
    }
    sys::calls.close(fd);
    file.data_ = reinterpret_cast<const uint8_t*>(file.copy_.data());
    // The count of bytes read, not st_size: a file reported as 0 that yields 100 bytes has size
    // 100.
    file.size_ = file.copy_.size();
    return file;
}
