// The reading library: a folder's data files opened read-only, with typed,
// bounds-checked access to books, chapters, verses and topics, and the
// lookups a reader needs. No field is trusted: a record that points outside
// a file gives an error text that names the file and the record, never a
// read out of bounds.
//
// Chapters are the runs of equal Book and Chapter in KJV.IDX, found in one
// pass when the database is opened (so a database works after textgen alone,
// and the provisional book positions of KJV.BOO are never followed). A verse
// is read from its VerseRecord and its line in KJV.DAT; a lookup reads the
// lines of one chapter only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "datafile.h"
#include "records.h"

// A run of consecutive VerseRecords equal in Book and Chapter: records
// [first, first + count) of KJV.IDX.
struct ChapterRun {
    int book = 0;
    int chapter = 0;
    size_t first = 0;
    size_t count = 0;
};

// The runs of KJV.IDX in file order, from one pass over its whole records.
std::vector<ChapterRun> ChapterRuns(const DataFile& idx);

// Record `index` of a file (index below RecordCount of its size).
rec::VerseRecord VerseRecordAt(const DataFile& idx, size_t index);
rec::BookRecord BookRecordAt(const DataFile& boo, size_t index);
rec::ChapterRecord ChapterRecordAt(const DataFile& cdx, size_t index);
rec::TopicRecord TopicRecordAt(const DataFile& top, size_t index);
rec::TopicRefRecord TopicRefRecordAt(const DataFile& tdx, size_t index);

// "Genesis" for 1 to 66, "book 67" otherwise.
std::string BookLabel(int book);

struct Database {
    std::string folder;
    DataFile dat, idx, boo;
    DataFile top, tdx;  // only after OpenTopics
    std::vector<ChapterRun> runs;
    // The runs of each book 1 to 66 (indexes into runs), in file order.
    std::array<std::vector<size_t>, kBookCount + 1> bookRuns;
    size_t verses = 0;  // whole records of KJV.IDX
    Load load = Load::Mapped;  // how its files are held (OpenTopics holds its two so too)
};

// Opens KJV.DAT, KJV.IDX and KJV.BOO of `folder`. Returns "" or the error,
// which names the file: one that is missing, unreadable, or damaged in its
// length (KJV.IDX not whole records, KJV.BOO not 66 records).
// With Load::Copied every file is read into memory.
std::string OpenDatabase(const std::string& folder, Database& db, Load load = Load::Mapped);

// Opens KJV.TOP and KJV.TDX beside the others; "" or the error.
std::string OpenTopics(Database& db);

// One verse as the files hold it.
struct Verse {
    size_t record = 0;  // index in KJV.IDX
    int book = 0;
    int chapter = 0;
    // From its line; a verse without text has no line and takes the number
    // after the verse before it in its chapter (1 at the chapter's start; a
    // record before it that cannot be read counts as one verse).
    int number = 0;
    std::string_view text;  // code page 437, after the verse number and its blank
    std::string error;      // not empty: the record cannot be read, and why
};

// Record `record` (below db.verses) of KJV.IDX with its line.
Verse ReadVerse(const Database& db, size_t record);

// "KJV.IDX record N (Genesis 1)": where a verse record stands.
std::string RecordPlace(const Database& db, size_t record);

// The run that holds record `record`.
size_t RunOf(const Database& db, size_t record);

// The first run of chapter `chapter` of `book`; -1 when the book has none.
long FindChapter(const Database& db, int book, int chapter);

// The first verse numbered `verse` in the run `run`. `record` is set when it
// is found; `error` when a record of the run on the way cannot be read.
struct VerseLookup {
    bool found = false;
    size_t record = 0;
    std::string error;
};
VerseLookup FindVerse(const Database& db, size_t run, int verse);

// The highest verse number of a run (for messages); 0 when none is known.
int LastVerseNumber(const Database& db, size_t run);

// The topics of KJV.TOP, the name without its trailing blanks.
struct Topic {
    std::string name;
    rec::TopicRecord record;
};
std::vector<Topic> ReadTopics(const Database& db);

// The references of one topic; "" or the error when they lie outside KJV.TDX.
std::string TopicReferences(const Database& db, size_t topic, std::vector<rec::TopicRefRecord>& refs);
