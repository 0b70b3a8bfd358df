#include "bookfiles.h"

#include "catalog.h"
#include "records.h"

void BookFileInto(std::string& file, int book, const std::vector<ImportVerse>& verses) {
    file.clear();
    size_t size = 0;
    for (const ImportVerse& v : verses) size += v.text.size() + 20;
    file.reserve(size);
    // An empty verse gets no line in the database, and so no number of its
    // own: a reader counts it on from the verse before it in its chapter (1
    // at the chapter's start). One that would be counted at another number
    // (after a gap) is written with a blank, which gives it a line of its
    // number alone.
    int chapter = 0, counted = 0;
    for (const ImportVerse& v : verses) {
        if (v.chapter != chapter) chapter = v.chapter, counted = 1;
        std::string_view text = v.text.empty() && v.verse != counted ? std::string_view(" ") : v.text;
        counted = v.verse + 1;
        rec::AppendBookFileVerse(file, book, v.chapter, v.verse, v.paragraph, text);
    }
}

std::string BookFile(int book, const std::vector<ImportVerse>& verses) {
    std::string file;
    BookFileInto(file, book, verses);
    return file;
}

std::string TitleFile(const std::string& title) { return title + "\n"; }

bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books) {
    std::array<bool, kBookCount> all;
    all.fill(true);
    return WriteBookFiles(set, books, all, nullptr) && set.Replace();
}

bool WriteBookFiles(OutputSet& set, const std::array<std::vector<ImportVerse>, kBookCount>& books,
                    const std::array<bool, kBookCount>& write, const std::string* title) {
    if (title) {
        OutFile& file = set.CreateOrReport(kTitleFileName);
        if (file.fd < 0) return false;
        std::string bytes = TitleFile(*title);
        bool written = set.Write(file, bytes.data(), bytes.size());
        set.Close(file);
        if (!written || file.failed) return false;
    }
    std::string bytes;  // one buffer for every book
    for (int b = 1; b <= kBookCount; ++b) {
        if (!write[b - 1]) continue;
        OutFile& file = set.CreateOrReport(rec::BookFileName(b));
        if (file.fd < 0) return false;
        BookFileInto(bytes, b, books[b - 1]);
        bool written = set.Write(file, bytes.data(), bytes.size());
        set.Close(file);
        if (!written || file.failed) return false;
    }
    return true;
}
