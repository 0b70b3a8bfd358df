/*
 * Unpacking goes over the archive twice. The first pass reads the entry names, refuses the archive
 * at the first bad one and otherwise keeps them in archive order. Only then does the second pass
 * use the same index to make an entry's parent folders and copy its data out. A failure in the
 * second pass stops the run and leaves on disk what was written before it.
 */
#include "unzip.h"

#include <fcntl.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "fail.h"
#include "shown.h"
#include "syscalls.h"

namespace sword {

namespace {

// An archive that is only read has nothing to save, so it is discarded rather than closed with
// changes.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An entry's name shown in a message.
std::string Shown(const std::string& s) { return sword::Shown(s, 80); }

// The folders of `path` below `folder` made, as far as its last "/".
bool MakeParents(const std::string& folder, const std::string& name, std::string& error) {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        // An empty part makes no folder: for "a//b" the second slash is skipped. "a/b/c" makes
        // "a", then "a/b", and leaves "c" to the caller.
        if (slash == 0 || name[slash - 1] == '/') continue;
        std::string path = folder + "/" + name.substr(0, slash);
        if (sys::calls.mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + path + ": " + fail::HostText(errno);
            return false;
        }
        // EEXIST also comes for a plain file or a link, so what is there is looked at. lstat does
        // not follow a link, so a link to a folder is refused too.
        struct stat st;
        if (sys::calls.lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "cannot make the folder " + path + ": a file of that name is there";
            return false;
        }
    }
    return true;
}

bool WriteEntry(zip_t* z, zip_uint64_t index, const std::string& path, std::string& error) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(z, index, 0));
    if (!file) {
        error = zip_strerror(z);
        return false;
    }
    // O_EXCL makes a second entry of the same name fail here instead of replacing the first.
    int fd = sys::calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + fail::HostText(errno);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    while (ok) {
        zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            error = zip_file_strerror(file.get());
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            int err = 0;
            sys::WriteFully(fd, buffer.data(), static_cast<size_t>(n), err);
            if (err != 0) {
                error = "cannot write " + path + ": " + fail::HostText(err);
                ok = false;
            }
        }
    }
    // Closing can report a write error that came late. After an earlier failure the first message
    // is kept.
    if (sys::calls.close(fd) != 0 && ok) {
        error = "cannot write " + path + ": " + fail::HostText(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool SafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    // As unsigned char, the bytes of UTF-8 names (0x80 and up) do not turn negative and pass for
    // control characters.
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7F) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // The whole part is compared: "a/../b" is refused at its second part, while "a..b" is
        // accepted.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool UnpackZip(const std::string& zipPath, const std::string& folder, std::string& error) {
    // Opened through the seam; libzip reads the descriptor it is given.
    int fd = sys::calls.open(zipPath.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot open " + zipPath + ": " + fail::HostText(errno);
        return false;
    }
    int code = 0;
    // Once opened, the archive owns the descriptor; only when opening fails must it be closed
    // here.
    std::unique_ptr<zip_t, ZipCloser> z(zip_fdopen(fd, ZIP_RDONLY, &code));
    if (!z) {
        sys::calls.close(fd);
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = zipPath + ": not a zip archive libzip can read: " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        // The raw bytes are asked for, with no conversion of encoding, so the name checked is the
        // name written.
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        std::string name = raw ? raw : "";
        if (!SafeEntryName(name)) {
            error = zipPath + ": the entry '" + Shown(name) +
                    "' would be written outside the folder it is unpacked into (an absolute name or \"..\"); "
                    "nothing was unpacked";
            return false;
        }
        // Every entry is kept, folders too, so that a position in this list is also the entry's
        // index in the archive.
        names.push_back(name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!MakeParents(folder, name, error)) return false;
        // A name ending in "/" had its folder made by MakeParents, so there is no data to write.
        if (name.back() == '/' || name.back() == '\\') continue;  // a folder
        std::string why;
        if (!WriteEntry(z.get(), i, folder + "/" + name, why)) {
            error = zipPath + ": the entry " + Shown(name) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace sword
