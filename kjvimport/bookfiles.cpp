#include "bookfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalog.h"

std::string BookFile(int book, const std::vector<ImportVerse>& verses) {
    std::string file;
    size_t size = 0;
    for (const ImportVerse& v : verses) size += v.text.size() + 20;
    file.reserve(size);
    for (const ImportVerse& v : verses) {
        file += '\x1f';
        file += kBookAbbrevs[book - 1];
        file += ' ';
        file += std::to_string(v.chapter);
        file += ':';
        file += std::to_string(v.verse);
        file += ' ';
        file += v.paragraph ? '\x14' : ' ';
        file += v.text;
        file += "\r\n";
    }
    return file;
}

int WriteBookFiles(const std::string& folder, const std::array<std::vector<ImportVerse>, kBookCount>& books,
                   SayLine say) {
    std::vector<std::string> temps;
    bool failed = false;
    for (int b = 1; b <= kBookCount && !failed; ++b) {
        std::string name = folder + "/" + kBookAbbrevs[b - 1] + ".TXT";
        std::string temp = name + ".tmp";
        std::string bytes = BookFile(b, books[b - 1]);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            say("cannot create " + temp + ": " + std::strerror(errno));
            failed = true;
            break;
        }
        temps.push_back(temp);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                say("cannot write " + temp + ": " + std::strerror(n < 0 ? errno : ENOSPC));
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (fsync(fd) != 0 && !failed) {
            say("cannot sync " + temp + ": " + std::strerror(errno));
            failed = true;
        }
        if (close(fd) != 0 && !failed) {
            say("cannot write " + temp + ": " + std::strerror(errno));
            failed = true;
        }
    }
    if (failed) {
        for (const std::string& t : temps) unlink(t.c_str());
        say("the 66 book files are unchanged.");
        return 1;
    }
    for (int b = 1; b <= kBookCount; ++b) {
        std::string name = folder + "/" + kBookAbbrevs[b - 1] + ".TXT";
        if (rename((name + ".tmp").c_str(), name.c_str()) != 0) {
            say("cannot put " + name + " in place: " + std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
