#include "bookfiles.h"

#include "catalog.h"
#include "dosermsg.h"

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

std::vector<std::string> BookFileNames() {
    std::vector<std::string> names;
    for (const char* abbrev : kBookAbbrevs) names.push_back(std::string(abbrev) + ".TXT");
    return names;
}

bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books) {
    for (int b = 1; b <= kBookCount; ++b) {
        DosErrorCode error = 0;
        OutFile& file = set.CreateOrReport(std::string(kBookAbbrevs[b - 1]) + ".TXT", error);
        if (error != 0) return false;
        std::string bytes = BookFile(b, books[b - 1]);
        bool written = set.Write(file, bytes.data(), bytes.size());
        set.Close(file);
        if (!written || file.failed) return false;
    }
    return set.Replace();
}
