// The references of references.tsv on the complete sample: each gives its
// verses (written as OSIS ranges of consecutive verses, "John.3.16-John.3.18")
// and its error line, with kjvread's status where the table gives it.
// scripts/check-references.sh compares the same table with the public
// reference parser; the kjvserve tests ask /read for the rows that give the
// server's status.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "database.h"
#include "sampledb.h"
#include "testutil.h"

namespace {

struct Row {
    std::string reference, verses, error, note;
    int status = -1;  // kjvread's, when the table gives it
};

std::vector<Row> ReadTable() {
    std::vector<Row> rows;
    for (const std::vector<std::string>& f : testutil::ReadTable(REFERENCES_TSV, 5))
        rows.push_back({f[0], f[1], f[2], f[3], f[4].empty() ? -1 : std::stoi(f[4])});
    return rows;
}

// The verse lines of kjvread's output as OSIS ranges of consecutive records.
std::string Osis(const Database& db, const std::string& out) {
    std::string osis;
    long firstRecord = -1, lastRecord = -1;
    std::string first, last;
    // Ends the current run of consecutive records and appends it: "first" alone for one record,
    // "first-last" for more. It does nothing before the first record, so output without verses
    // gives "".
    auto flush = [&] {
        if (firstRecord < 0) return;
        osis += (osis.empty() ? "" : ",") + first + (firstRecord == lastRecord ? "" : "-" + last);
    };
    for (const std::string& line : testutil::Lines(out, "\n")) {
        int book = 0;
        size_t nameLength = 0;
        // Where one book name begins another, the longest match wins; the added blank keeps a name
        // from matching only part of a word.
        for (int b = 1; b <= kBookCount; ++b) {
            std::string name = std::string(kBookUsualNames[b - 1]) + " ";
            if (line.rfind(name, 0) == 0 && name.size() > nameLength) {
                book = b;
                nameLength = name.size();
            }
        }
        int chapter = 0, verse = 0;
        // A line that is no known verse is returned behind a "?", so the comparison in the test
        // fails and shows the line itself.
        if (book == 0 || std::sscanf(line.c_str() + nameLength, "%d:%d", &chapter, &verse) != 2) return "?" + line;
        long run = FindChapter(db, book, chapter);
        VerseLookup found;
        if (run >= 0) found = FindVerse(db, static_cast<size_t>(run), verse);
        if (!found.found) return "?" + line;
        std::string place =
            std::string(kBookOsisNames[book - 1]) + "." + std::to_string(chapter) + "." + std::to_string(verse);
        long record = static_cast<long>(found.record);
        // The second condition is for record 0: lastRecord starts at -1, so record 0 would look
        // like the continuation of a run that was never begun.
        if (record != lastRecord + 1 || firstRecord < 0) {
            flush();
            firstRecord = record;
            first = place;
        }
        lastRecord = record;
        last = place;
    }
    flush();
    return osis;
}

class ReferenceTable : public SampleDatabases {};

TEST_F(ReferenceTable, GivesTheVersesOfEachRow) {
    Database db;
    ASSERT_EQ(OpenDatabase(full_->path(), db), "");
    std::vector<Row> rows = ReadTable();
    ASSERT_FALSE(rows.empty()) << REFERENCES_TSV;
    for (const Row& row : rows) {
        testutil::RunResult r =
            testutil::Run(KJVREAD_EXE, full_->path(), "", testutil::Stdin::DevNull, {row.reference});
        EXPECT_EQ(Osis(db, r.out), row.verses) << row.reference;
        EXPECT_EQ(r.err, row.error.empty() ? "" : "kjvread: " + row.error + "\n") << row.reference;
        EXPECT_EQ(r.status, row.status >= 0 ? row.status : row.error.empty() ? 0 : 1) << row.reference;
    }
}

}  // namespace
