/*
 * Builds the table of verses that references are checked against, from the first text the folder
 * offers. LoadNumbering passes each verse of the database or of the book files to Add, and Tidy
 * then sorts the chapters and drops duplicates. Lookups rely on that order, so Tidy has to run
 * after the last Add.
 */
#include "numbering.h"

#include <algorithm>

#include "database.h"
#include "datafile.h"
#include "records.h"

namespace topics {

// A chapter inside the table but without verses is a gap left by Add and counts as missing, so a
// caller that gets a pointer has at least one verse.
const std::vector<uint16_t>* Numbering::Chapter(int book, int chapter) const {
    if (book < 1 || book > kBookCount || chapter < 1) return nullptr;
    const auto& c = chapters[book - 1];
    if (static_cast<size_t>(chapter) > c.size() || c[chapter - 1].empty()) return nullptr;
    return &c[chapter - 1];
}

int Numbering::Chapters(int book) const {
    return book >= 1 && book <= kBookCount ? static_cast<int>(chapters[book - 1].size()) : 0;
}

bool Numbering::Holds(int book, int chapter, int verse) const {
    const std::vector<uint16_t>* c = Chapter(book, chapter);
    // The upper bound comes before the cast: 65537 would otherwise wrap to 1 and be found. The
    // binary search needs the ascending order Tidy leaves.
    return c && verse >= 1 && verse <= 0xFFFF && std::binary_search(c->begin(), c->end(), static_cast<uint16_t>(verse));
}

namespace {

void Add(Numbering& n, int book, int chapter, int verse) {
    // A place the topic files cannot hold (a chapter of more than one byte,
    // a verse beyond the signed 16-bit range) is no place a topic can name.
    if (book < 1 || book > kBookCount || chapter < 1 || chapter > 255 || verse < 1 || verse > 32767) return;
    auto& c = n.chapters[book - 1];
    // Chapters may arrive in any order; those skipped over stay empty until their verses come.
    if (c.size() < static_cast<size_t>(chapter)) c.resize(static_cast<size_t>(chapter));
    c[chapter - 1].push_back(static_cast<uint16_t>(verse));
}

void Tidy(Numbering& n) {
    for (auto& book : n.chapters) {
        for (auto& verses : book) {
            std::sort(verses.begin(), verses.end());
            verses.erase(std::unique(verses.begin(), verses.end()), verses.end());
        }
    }
}

// The places of a book file's verse lines: byte 31, the abbreviation, a
// blank, CHAPTER:VERSE.
void AddBookFile(Numbering& n, int book, std::string_view text) {
    size_t at = 0;
    while ((at = text.find('\x1f', at)) != std::string_view::npos) {
        ++at;
        // When the mark is the first byte of the text, `at` is 1 and there is no byte before it to
        // test.
        if (at >= 2 && text[at - 2] != '\n') continue;  // not at a line's start
        size_t i = at;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        long chapter = 0, verse = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6; ++i, ++digits)
            chapter = chapter * 10 + (text[i] - '0');
        // In "Gen 1:31" the digits give chapter 1 and, after the colon, verse 31. Six digits at
        // most are taken, which keeps the sum from overflowing; such large numbers are then
        // dropped by Add.
        if (digits == 0 || i >= text.size() || text[i] != ':') continue;
        ++i;
        digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6; ++i, ++digits)
            verse = verse * 10 + (text[i] - '0');
        if (digits == 0) continue;
        Add(n, book, static_cast<int>(chapter), static_cast<int>(verse));
    }
}

}  // namespace

std::string LoadNumbering(const std::string& folder, Numbering& n) {
    n = Numbering{};
    bool database = false;
    // One of the three files is enough to count as a database, so an incomplete one is reported as
    // an error and not passed over for the book files.
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO"})
        database = database || DataFile::Open(folder, name).present();
    if (database) {
        Database db;
        std::string error = OpenDatabase(folder, db);
        if (!error.empty()) return "cannot read the database in " + folder + ": " + error;
        for (size_t r = 0; r < db.verses; ++r) {
            Verse v = ReadVerse(db, r);
            if (!v.error.empty()) return "cannot read the database in " + folder + ": " + v.error;
            Add(n, v.book, v.chapter, v.number);
        }
        n.from = "the database";
        Tidy(n);
        return std::string();
    }
    bool books = false;
    for (int b = 1; b <= kBookCount; ++b) {
        std::string name = rec::BookFileName(b);
        DataFile file = DataFile::Open(folder, name.c_str());
        if (!file.present()) continue;
        if (!file.error().empty()) return name + " in " + folder + ": " + file.error();
        // A single book file settles the choice: books without a file then have no verses, and the
        // KJV numbering does not fill them in.
        books = true;
        AddBookFile(n, b, file.bytes());
    }
    if (!books) {
        n = KjvNumbering();
        return std::string();
    }
    n.from = "the book files";
    Tidy(n);
    return std::string();
}

}  // namespace topics
