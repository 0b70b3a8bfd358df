// The exports: the whole text as VPL, CSV or JSON lines on standard output,
// and the 66 book files that textgen reads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "catalog.h"
#include "cp437.h"
#include "hostpath.h"
#include "parts.h"
#include "verseformat.h"

using namespace rec;

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

bool WriteNewFile(Output& o, const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        o.Error("cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            o.Error("cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        o.Error("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// The book file of the lowest book number that `dir` holds, named in any
// case (the first in byte order of its names); "" when there is none.
std::string FirstBookFileIn(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::string();
    int first = kBookCount + 1;
    std::string name;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        for (int b = 1; b <= first && b <= kBookCount; ++b) {
            if (!hostpath::SameIgnoringCase(entry, std::string(kBookAbbrevs[b - 1]) + ".TXT")) continue;
            if (b < first || entry < name) name = entry;
            first = b;
            break;
        }
    }
    closedir(d);
    return name;
}

// Record `i` as an exported line; false when it cannot be read (an error).
// The book by its usual name, and by its OSIS name for other tools to join
// on; VPL by the abbreviation of its file.
bool PutExported(Output& o, const Database& db, const std::string& format, size_t i, bool firstVerse) {
    Verse v = ReadVerse(db, i);
    if (v.error.empty() && (v.book < 1 || v.book > kBookCount))
        v.error = RecordPlace(db, i) + ": book " + Num(v.book) + " is outside 1 to 66";
    if (!v.error.empty()) {
        o.Error(v.error);
        return false;
    }
    std::string text = Utf8(v.text);
    std::string c = Num(v.chapter), n = std::to_string(v.number);
    const char* name = kBookUsualNames[v.book - 1];
    const char* osis = kBookOsisNames[v.book - 1];
    if (format == "vpl") {
        o.Put(std::string(kBookAbbrevs[v.book - 1]) + " " + c + ":" + n + " " + text + "\n");
    } else if (format == "csv") {
        o.Put(CsvField(name) + "," + osis + "," + c + "," + n + "," + CsvField(text) + "\n");
    } else {
        o.Put(std::string(firstVerse ? "\n" : ",\n") + "  {\"book\": " + JsonString(name) + ", \"osis\": " +
              JsonString(osis) + ", \"chapter\": " + c + ", \"verse\": " + n + ", \"text\": " + JsonString(text) +
              "}");
    }
    return true;
}

}  // namespace

void ExportText(Output& o, const Database& db, const std::string& format, const std::string& text) {
    std::vector<Span> spans;
    if (text.empty()) {
        if (db.verses > 0) spans.push_back({0, db.verses - 1});
    } else {
        spans = ReferenceSpans(o, db, text);
    }
    if (format == "csv") o.Put("book,osis,chapter,verse,text\n");
    if (format == "json") o.Put("[");
    bool firstVerse = true;
    for (const Span& span : spans)
        for (size_t i = span.first; i <= span.last; ++i)
            if (PutExported(o, db, format, i, firstVerse)) firstVerse = false;
    if (format == "json") o.Put("\n]\n");
}

// The 66 book files as textgen reads them: each verse on one verse line,
// byte 31, the abbreviation and a blank, "C:V", a blank, a blank for the
// marker, the text; CR LF. textgen run on them builds the same KJV.DAT,
// KJV.IDX and KJV.BOO.
int ExportBooks(Output& o, const Database& db, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0) {
            o.Error("cannot create the folder " + dir + ": " + std::strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        o.Say(dir + " is not a folder");
        return 2;
    }
    std::string existing = FirstBookFileIn(dir);
    if (!existing.empty()) {
        o.Error(dir + "/" + existing + " exists; --export books writes only into a folder without book files");
        return 1;
    }
    for (size_t i = 0; i < db.verses; ++i) {
        int book = VerseRecordAt(db.idx, i).Book;
        if (book < 1 || book > kBookCount)
            o.Error(RecordPlace(db, i) + ": book " + Num(book) + " is outside 1 to 66; not exported");
    }
    for (int b = 1; b <= kBookCount; ++b) {
        std::string file;
        for (size_t k : db.bookRuns[b]) {
            const ChapterRun& run = db.runs[k];
            for (size_t i = run.first; i < run.first + run.count; ++i) {
                Verse v = ReadVerse(db, i);
                if (v.error.empty() && v.text.find_first_of(std::string_view("\n\x1a", 2)) != std::string_view::npos)
                    v.error = RecordPlace(db, i) + ": the text holds a line end or byte 26, which a book file cannot hold";
                if (!v.error.empty()) {
                    o.Error(v.error + "; not exported");
                    continue;
                }
                file += '\x1f';
                file += kBookAbbrevs[b - 1];
                file += " " + Num(v.chapter) + ":" + std::to_string(v.number) + "  ";
                file += v.text;
                file += "\r\n";
            }
        }
        if (!WriteNewFile(o, dir + "/" + kBookAbbrevs[b - 1] + ".TXT", file)) return 1;
    }
    return o.status;
}
