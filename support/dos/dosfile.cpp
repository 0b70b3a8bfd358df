#include "dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "ascii.h"
#include "doserrno.h"
#include "dosnames.h"
#include "lebytes.h"
#include "syscalls.h"

namespace {

// Handles are numbered from 5, as DOS numbers the first handle a program
// opens; 0 to 4 are never handed out.
constexpr int kFirstHandle = 5;
constexpr int kMaxFiles = 250;
constexpr size_t kWriteBuffer = 64 * 1024;
constexpr size_t kWriteAtOnce = kWriteBuffer / 4;

struct OpenFile {
    bool open = false;
    bool owned = true;  // the descriptor is closed with the handle (else its owner closes it)
    int fd = -1;
    uint64_t fdPos = 0;     // where the descriptor's pointer stands
    uint64_t diskSize = 0;  // the file's length on disk
    bool regular = false;   // a regular file (a device or a pipe cannot be synced)
    std::unique_ptr<char[]> buffer;  // kWriteBuffer bytes, made at the first write
    size_t pending = 0;              // bytes in it that belong at fdPos, not yet written
};

std::array<OpenFile, kMaxFiles> files;
DosErrorCode lastError = 0;

void NoteLast(DosErrorCode code) { lastError = code; }

void Failed(DosErrorCode& error, DosErrorCode code) {
    error = code;
    NoteLast(code);
}

OpenFile* Lookup(FileHandle handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kMaxFiles) return nullptr;
    OpenFile& f = files[handle - kFirstHandle];
    return f.open ? &f : nullptr;
}

uint64_t LogicalSize(const OpenFile& f) {
    return std::max<uint64_t>(f.diskSize, f.fdPos + f.pending);
}


// Write all n bytes with as few calls as the host allows; the count of bytes
// that reached the file comes back, and err holds the reason when it is short.
size_t WriteAll(OpenFile& f, const char* p, size_t n, int& err) {
    size_t done = sys::WriteFully(f.fd, p, n, err);
    f.fdPos += done;
    f.diskSize = std::max(f.diskSize, f.fdPos);
    return done;
}

// Write what is buffered. Bytes that cannot be written are dropped, so that
// the length the services report is the length the file really has.
DosErrorCode Flush(OpenFile& f) {
    if (f.pending == 0) return kNoError;
    int err = 0;
    WriteAll(f, f.buffer.get(), f.pending, err);
    f.pending = 0;
    return err == 0 ? 0 : DosCodeFromErrno(err, DosTransfer::Write);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return sys::calls.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Enter an open descriptor in a free slot of the handle table, with its
// status as the caller knows it.
void Enter(OpenFile& slot, int fd, bool regular, uint64_t size) {
    slot = OpenFile{};
    slot.open = true;
    slot.fd = fd;
    slot.regular = regular;
    slot.diskSize = regular ? size : 0;
}

// A free slot of the handle table, or null.
OpenFile* FreeSlot() {
    auto slot = std::find_if(files.begin(), files.end(), [](const OpenFile& f) { return !f.open; });
    return slot == files.end() ? nullptr : &*slot;
}

FileHandle HandleOf(const OpenFile& slot) { return static_cast<FileHandle>(kFirstHandle + (&slot - files.data())); }

// Open the host file for a DOS name and enter it in the handle table.
void OpenHandle(const std::string& name, int flags, FileHandle& handle, DosErrorCode& error) {
    handle = 0;
    std::string host = hostpath::ToHost(name);
    if (host.empty()) return Failed(error, kPathNotFound);
    struct stat st;
    if (sys::calls.stat(host.c_str(), &st) == 0) {
        if (DosErrorCode refused = DosRefusal(st)) return Failed(error, refused);
    } else if ((flags & O_CREAT) == 0) {
        return Failed(error, DosCodeForOpen(errno, host));
    }
    OpenFile* slot = FreeSlot();
    if (slot == nullptr) return Failed(error, kTooManyOpenFiles);
    int fd = hostpath::OpenAboveStdio(host, flags);
    if (fd < 0) return Failed(error, DosCodeForOpen(errno, host));
    // Its status after the open: the length of a file that was there.
    struct stat opened;
    bool known = sys::calls.fstat(fd, &opened) == 0;
    Enter(*slot, fd, known && S_ISREG(opened.st_mode), known ? static_cast<uint64_t>(opened.st_size) : 0);
    handle = HandleOf(*slot);
    error = 0;
}

// Bytes of a block transfer: count elements, cut at the end of the array.
size_t BlockBytes(int16_t elementSize, int16_t count, const uint8_t* first,
                  const uint8_t* arrayLast) {
    size_t size = static_cast<uint16_t>(elementSize);
    if (first == nullptr || arrayLast == nullptr || arrayLast + size < first) return 0;
    size_t room = static_cast<size_t>(arrayLast + size - first);
    size_t bytes = static_cast<size_t>(static_cast<uint16_t>(count)) * size;
    return std::min(bytes, room);
}

// ---- directory search ----------------------------------------------------

struct Match {
    std::string name;
    bool directory;
    uint64_t size;
    time_t mtime;
};

struct Search {
    std::vector<Match> matches;
    size_t next = 0;
};

std::map<uint32_t, Search> searches;
uint32_t nextSearchId = 1;
constexpr size_t kMaxSearches = 64;
constexpr size_t kFindRecord = 43;

// "*" and "?" matching, case-insensitive, in linear time: on a mismatch the
// last "*" takes one more character.
bool WildMatch(const char* p, const char* s) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s != '\0') {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p != '\0' && (*p == '?' || ascii::Lower(*p) == ascii::Lower(*s))) {
            ++p;
            ++s;
        } else if (star != nullptr) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

// DOS matching of a file-name pattern: "*" and "?" as usual, and a pattern
// ending in ".*" also matches a name without an extension.
bool DosMatch(const std::string& pattern, const std::string& name) {
    if (WildMatch(pattern.c_str(), name.c_str())) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos) {
        return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    }
    return false;
}

bool Wanted(const struct stat& st, int16_t attribute) {
    if (S_ISREG(st.st_mode)) return true;
    return S_ISDIR(st.st_mode) && (attribute & 0x10) != 0;
}

std::vector<Match> FindMatches(const std::string& pattern, int16_t attribute) {
    std::vector<Match> found;
    std::string dir, part;
    hostpath::SplitToHost(pattern, dir, part);
    if (part.empty()) return found;
    auto take = [&](const std::string& name, const struct stat& st) {
        if (Wanted(st, attribute)) {
            found.push_back({name, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size),
                             st.st_mtime});
        }
    };
    auto add = [&](const std::string& name, const std::string& path) {
        struct stat st;
        if (sys::calls.stat(path.c_str(), &st) == 0) take(name, st);
    };
    if (part.find_first_of("*?") == std::string::npos) {
        // The name as written first (as AsWritten gives it, from the parts
        // already found); its last part is looked up only when it is not there.
        std::string host = dir.empty() ? hostpath::ToHost(pattern) : hostpath::Join(dir, part);
        struct stat st;
        if (!host.empty() && sys::calls.stat(host.c_str(), &st) == 0) {
            take(host.substr(host.rfind('/') + 1), st);
        } else {
            host = hostpath::ToHost(pattern);
            add(host.substr(host.rfind('/') + 1), host);
        }
        return found;
    }
    DIR* d = sys::calls.opendir(dir.empty() ? "/" : dir.c_str());
    if (d == nullptr) return found;
    while (struct dirent* e = sys::calls.readdir(d)) {
        std::string name(e->d_name);
        if (name == "." || name == "..") continue;
        if (DosMatch(part, name)) add(name, hostpath::Join(dir, name));
    }
    sys::calls.closedir(d);
    std::sort(found.begin(), found.end(),
              [](const Match& a, const Match& b) { return a.name < b.name; });
    return found;
}

void FillFindRecord(std::string& buffer, uint32_t id, const Match& m) {
    uint8_t rec[kFindRecord] = {};
    le::PutU32(rec, id);
    rec[21] = m.directory ? 0x10 : 0x00;
    struct tm tmv {};
    localtime_r(&m.mtime, &tmv);
    le::PutU16(rec + 22, static_cast<uint16_t>((tmv.tm_hour << 11) | (tmv.tm_min << 5) |
                                               (tmv.tm_sec / 2)));
    int year = std::clamp(tmv.tm_year + 1900 - 1980, 0, 127);
    le::PutU16(rec + 24, static_cast<uint16_t>((year << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday));
    le::PutU32(rec + 26, static_cast<uint32_t>(std::min<uint64_t>(m.size, UINT32_MAX)));
    // The record has room for an 8.3 name and its zero byte.
    size_t n = std::min<size_t>(m.name.size(), 12);
    std::memcpy(rec + 30, m.name.data(), n);
    std::memcpy(buffer.data(), rec, kFindRecord);
}

}  // namespace

DosErrorCode DosRefusal(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return kAccessDenied;
    return kNoError;
}

DosErrorCode DosCodeForOpen(int err, const std::string& hostPath) {
    if (err == ENOENT) return IsDirectory(hostpath::FolderOf(hostPath)) ? kFileNotFound : kPathNotFound;
    return DosCodeFromErrno(err);
}

void DosCreate(const std::string& name, FileHandle& handle, DosErrorCode& error) {
    OpenHandle(name, O_RDWR | O_CREAT | O_TRUNC, handle, error);
}

void DosOpen(const std::string& name, FileHandle& handle, DosErrorCode& error) {
    OpenHandle(name, O_RDWR, handle, error);
}

void DosAdopt(int fd, bool regular, FileHandle& handle, DosErrorCode& error) {
    handle = 0;
    OpenFile* slot = FreeSlot();
    if (slot == nullptr) return Failed(error, kTooManyOpenFiles);
    Enter(*slot, fd, regular, 0);
    slot->owned = false;
    handle = HandleOf(*slot);
    error = 0;
}

void DosForget(FileHandle handle) {
    if (OpenFile* f = Lookup(handle)) *f = OpenFile{};
}

void DosClose(FileHandle handle, DosErrorCode& error) {
    OpenFile* f = Lookup(handle);
    if (f == nullptr) return Failed(error, kInvalidHandle);
    DosErrorCode code = Flush(*f);
    if (f->owned && sys::calls.close(f->fd) != 0 && code == 0) code = DosCodeFromErrno(errno, DosTransfer::Write);
    *f = OpenFile{};
    if (code != 0) return Failed(error, code);
    error = 0;
}

void DosWriteString(FileHandle handle, std::string_view text, DosErrorCode& error) {
    OpenFile* f = Lookup(handle);
    if (f == nullptr) return Failed(error, kInvalidHandle);
    DosErrorCode code = 0;
    if (f->pending + text.size() > kWriteBuffer) code = Flush(*f);
    // A text that fills the buffer, or a large one that finds it empty, is
    // written at once: copying it first would only cost time.
    if (text.size() >= kWriteBuffer || (f->pending == 0 && text.size() >= kWriteAtOnce)) {
        int err = 0;
        WriteAll(*f, text.data(), text.size(), err);
        if (err != 0 && code == 0) code = DosCodeFromErrno(err, DosTransfer::Write);
    } else {
        if (!f->buffer) f->buffer.reset(new char[kWriteBuffer]);
        std::memcpy(f->buffer.get() + f->pending, text.data(), text.size());
        f->pending += text.size();
    }
    if (code != 0) return Failed(error, code);
    error = 0;
}

namespace {

DosErrorCode blockError = 0;

// The one algorithm of the two block services: the byte count cut at the
// end of the array, one transfer by `move`, the count of whole elements.
template <typename Move>
void BlockTransfer(int16_t elementSize, int16_t& count, FileHandle handle, const uint8_t* first,
                   const uint8_t* arrayLast, Move move) {
    int16_t wanted = count;
    count = 0;
    blockError = 0;
    if (elementSize == 0) return;
    OpenFile* f = Lookup(handle);
    if (f == nullptr) {
        NoteLast(blockError = kInvalidHandle);
        return;
    }
    size_t bytes = BlockBytes(elementSize, wanted, first, arrayLast);
    // Text still buffered goes first; when it cannot be written the block
    // fails too (it would land where the lost text belongs).
    if (DosErrorCode code = Flush(*f); code != 0) {
        NoteLast(blockError = code);
        return;
    }
    if (bytes == 0) return;
    DosErrorCode failure = 0;
    size_t done = move(*f, bytes, failure);
    if (failure != 0) NoteLast(blockError = failure);
    count = static_cast<int16_t>(done / static_cast<uint16_t>(elementSize));
}

}  // namespace

void DosWriteBlock(int16_t elementSize, int16_t& count, FileHandle handle,
                   const uint8_t* first, const uint8_t* arrayLast) {
    BlockTransfer(elementSize, count, handle, first, arrayLast,
                  [first](OpenFile& f, size_t bytes, DosErrorCode& failure) {
                      int err = 0;
                      size_t done = WriteAll(f, reinterpret_cast<const char*>(first), bytes, err);
                      if (err != 0) failure = DosCodeFromErrno(err, DosTransfer::Write);
                      return done;
                  });
}

void DosReadBlock(int16_t elementSize, int16_t& count, FileHandle handle, uint8_t* first,
                  const uint8_t* arrayLast) {
    BlockTransfer(elementSize, count, handle, first, arrayLast,
                  [first](OpenFile& f, size_t bytes, DosErrorCode& failure) -> size_t {
                      ssize_t r = sys::ReadRetrying(f.fd, first, bytes);
                      if (r < 0) {
                          failure = DosCodeFromErrno(errno, DosTransfer::Read);
                          return 0;
                      }
                      f.fdPos += static_cast<uint64_t>(r);
                      return static_cast<size_t>(r);
                  });
}

DosErrorCode DosBlockError() { return blockError; }

void DosReadString(FileHandle handle, std::string& buffer, int16_t& bytesRead,
                   DosErrorCode& error) {
    bytesRead = 0;
    OpenFile* f = Lookup(handle);
    if (f == nullptr) return Failed(error, kInvalidHandle);
    DosErrorCode code = Flush(*f);
    if (code != 0) return Failed(error, code);
    size_t want = std::min<size_t>(buffer.size(), 32767);
    if (want == 0) {
        error = 0;
        return;
    }
    ssize_t r = sys::ReadRetrying(f->fd, buffer.data(), want);
    if (r < 0) return Failed(error, DosCodeFromErrno(errno, DosTransfer::Read));
    f->fdPos += static_cast<uint64_t>(r);
    bytesRead = static_cast<int16_t>(r);
    error = 0;
}

void DosSeekEnd(FileHandle handle, int16_t& low, int16_t& high, DosErrorCode& error) {
    OpenFile* f = Lookup(handle);
    if (f == nullptr) return Failed(error, kInvalidHandle);
    uint64_t size = LogicalSize(*f);
    if (f->fdPos + f->pending != size) {
        // The pointer is not at the end: move it there.
        DosErrorCode code = Flush(*f);
        if (code != 0) return Failed(error, code);
        off_t end = sys::calls.lseek(f->fd, 0, SEEK_END);
        if (end < 0) return Failed(error, DosCodeFromErrno(errno));
        f->fdPos = static_cast<uint64_t>(end);
        f->diskSize = f->fdPos;
        size = LogicalSize(*f);
    }
    if (size > UINT32_MAX) return Failed(error, kSeekError);  // beyond 32 bits
    low = static_cast<int16_t>(static_cast<uint16_t>(size & 0xFFFF));
    high = static_cast<int16_t>(static_cast<uint16_t>(size >> 16));
    error = 0;
}

void DosExtendedError(int16_t& code, int16_t& errorClass, int16_t& action, int16_t& locus) {
    code = lastError;
    switch (lastError) {
        case kNoError:
            errorClass = 0;
            action = 0;
            locus = 0;
            return;
        case kFileNotFound:
        case kPathNotFound:
            errorClass = 8;  // not found
            break;
        case kTooManyOpenFiles:
        case kInsufficientMemory:
            errorClass = 1;  // out of resource
            break;
        case kAccessDenied:
        case kWriteProtected:
            errorClass = 3;  // authorization
            break;
        case kInvalidHandle:
            errorClass = 7;  // application error
            break;
        default:
            errorClass = 11;  // media
            break;
    }
    action = 4;  // abort
    locus = 2;   // block device
}

void DosFindFile(int16_t mode, const std::string& pattern, int16_t attribute,
                 std::string& buffer, int16_t& status) {
    status = -1;
    if (buffer.size() < kFindRecord) return;
    uint32_t id;
    if ((mode & 0xFF) == 2) {
        id = le::GetU32(reinterpret_cast<const uint8_t*>(buffer.data()));
        auto it = searches.find(id);
        if (it == searches.end()) {
            lastError = kNoMoreFiles;
            return;
        }
        Search& s = it->second;
        if (s.next >= s.matches.size()) {
            searches.erase(it);
            lastError = kNoMoreFiles;
            return;
        }
        FillFindRecord(buffer, id, s.matches[s.next++]);
        status = 0;
        return;
    }
    std::vector<Match> found = FindMatches(pattern, attribute);
    if (found.empty()) {
        lastError = kNoMoreFiles;
        return;
    }
    id = nextSearchId++;
    if (nextSearchId == 0) nextSearchId = 1;
    if (searches.size() >= kMaxSearches) searches.erase(searches.begin());
    Search& s = searches[id];
    s.matches = std::move(found);
    s.next = 1;
    FillFindRecord(buffer, id, s.matches[0]);
    status = 0;
}

void DosCopyPath(const std::string& path, std::string& buffer) {
    if (path.size() > buffer.size()) buffer.resize(path.size(), ' ');
    std::memcpy(buffer.data(), path.data(), path.size());
}

void DosCurrentDir(std::string& buffer) {
    if (buffer.size() < 20) return;
    std::string dir = hostpath::CurrentDirAsDos();
    if (!dir.empty()) DosCopyPath(dir, buffer);
}

void DosNoteFailure(DosErrorCode code) { lastError = code; }

void DosResetServices() {
    for (OpenFile& f : files) {
        if (f.open && f.owned) sys::calls.close(f.fd);
        f = OpenFile{};
    }
    lastError = 0;
    blockError = 0;
    searches.clear();
    nextSearchId = 1;
}
