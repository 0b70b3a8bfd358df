#include "bookfiles.h"

#include "catalog.h"
#include "dosermsg.h"
#include "records.h"

std::string BookFile(int book, const std::vector<ImportVerse>& verses) {
    std::string file;
    size_t size = 0;
    for (const ImportVerse& v : verses) size += v.text.size() + 20;
    file.reserve(size);
    for (const ImportVerse& v : verses) rec::AppendBookFileVerse(file, book, v.chapter, v.verse, v.paragraph, v.text);
    return file;
}

bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books) {
    for (int b = 1; b <= kBookCount; ++b) {
        DosErrorCode error = 0;
        OutFile& file = set.CreateOrReport(rec::BookFileName(b), error);
        if (error != 0) return false;
        std::string bytes = BookFile(b, books[b - 1]);
        bool written = set.Write(file, bytes.data(), bytes.size());
        set.Close(file);
        if (!written || file.failed) return false;
    }
    return set.Replace();
}
