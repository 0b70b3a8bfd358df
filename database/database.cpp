/*
 * Opens the generated files as one Database and answers lookups in it: the text and number of a
 * verse record, the record of a given verse, the references of a topic. OpenDatabase has to
 * succeed first, since it builds the chapter runs and the runs of each book on which the verse
 * lookups rest; OpenTopics then adds the topic files. Opening checks only file lengths. Offsets
 * and lengths held in a record are checked when that record is used, so one damaged record yields
 * an error string for itself and leaves the others readable. An empty error string means success.
 */
#include "database.h"

#include <algorithm>

#include "decimal.h"

using namespace rec;

// Only neighbouring records are compared, so a chapter interrupted by another one gives two runs.
// Records 1:1, 1:1, 1:2 give a run from 0 of count 2 and a run from 2 of count 1. The runs cover
// the index without gaps, which RunOf relies on.
std::vector<ChapterRun> ChapterRuns(const DataFile& idx) {
    std::vector<ChapterRun> runs;
    size_t n = idx.RecordCount(kVerseRecord);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = idx.Record(kVerseRecord, i);
        int book = r[kVerseBook], chapter = r[kVerseChapter];
        if (!runs.empty() && runs.back().book == book && runs.back().chapter == chapter) {
            ++runs.back().count;
        } else {
            runs.push_back({book, chapter, i, 1});
        }
    }
    return runs;
}

// The index counts from 0 and is not checked here, nor in the accessors below.
VerseRecord VerseRecordAt(const DataFile& idx, size_t index) {
    return DecodeVerseRecord(idx.Record(kVerseRecord, index));
}
BookRecord BookRecordAt(const DataFile& boo, size_t index) { return DecodeBookRecord(boo.Record(kBookRecord, index)); }
ChapterRecord ChapterRecordAt(const DataFile& cdx, size_t index) {
    return DecodeChapterRecord(cdx.Record(kChapterRecord, index));
}
TopicRecord TopicRecordAt(const DataFile& top, size_t index) {
    return DecodeTopicRecord(top.Record(kTopicRecord, index));
}
TopicRefRecord TopicRefRecordAt(const DataFile& tdx, size_t index) {
    return DecodeTopicRefRecord(tdx.Record(kTopicRefRecord, index));
}

// A damaged record can hold any byte as its book, so a number outside the name table still gets a
// label for the error messages.
std::string BookLabel(int book) {
    if (book >= 1 && book <= kBookCount) return kBookNames[book - 1];
    return "book " + std::to_string(book);
}

namespace {

// A file that must be there and be readable; "" or the error.
std::string Required(const DataFile& file, const std::string& folder) {
    if (!file.present()) return std::string(file.name()) + " not found in " + folder;
    if (!file.error().empty()) return std::string(file.name()) + ": " + file.error();
    return std::string();
}

// An empty file passes, as 0 is a multiple of every size.
std::string WholeRecords(const DataFile& file, size_t size) {
    if (file.size() % size == 0) return std::string();
    return std::string(file.name()) + ": length " + Num(file.size()) + " is not a multiple of " + Num(size) +
           "; the file is damaged";
}

}  // namespace

std::string OpenDatabase(const std::string& folder, Database& db, Load load) {
    // Starting from a fresh Database drops the runs and topic files of an earlier open. After an
    // error it stays partly filled, and its runs are not usable.
    db = Database{};
    db.folder = folder;
    db.load = load;
    db.dat = DataFile::Open(folder, "KJV.DAT", load);
    db.idx = DataFile::Open(folder, "KJV.IDX", load);
    db.boo = DataFile::Open(folder, "KJV.BOO", load);
    for (const DataFile* f : {&db.dat, &db.idx, &db.boo}) {
        std::string error = Required(*f, folder);
        if (!error.empty()) return error;
    }
    if (std::string error = WholeRecords(db.idx, kVerseRecord); !error.empty()) return error;
    // The book table has a fixed size, so its exact length is required, not just whole records.
    if (db.boo.size() != kBookTableLength)
        return "KJV.BOO: length " + Num(db.boo.size()) + ", expected " + Num(kBookTableLength) +
               (db.boo.size() == 0 ? " (textgen did not finish)" : "; the file is damaged");
    db.verses = db.idx.RecordCount(kVerseRecord);
    db.runs = ChapterRuns(db.idx);
    for (size_t k = 0; k < db.runs.size(); ++k) {
        int book = db.runs[k].book;
        // Indexed by the book number itself, from 1. A run with a book number out of range stays
        // in db.runs, but FindChapter cannot reach it.
        if (book >= 1 && book <= kBookCount) db.bookRuns[book].push_back(k);
    }
    return std::string();
}

std::string OpenTopics(Database& db) {
    // The folder and load mode are those stored by OpenDatabase.
    db.top = DataFile::Open(db.folder, "KJV.TOP", db.load);
    db.tdx = DataFile::Open(db.folder, "KJV.TDX", db.load);
    for (const DataFile* f : {&db.top, &db.tdx}) {
        std::string error = Required(*f, db.folder);
        if (!error.empty()) return error + " (topicgen builds it)";
    }
    if (std::string error = WholeRecords(db.top, kTopicRecord); !error.empty()) return error;
    return WholeRecords(db.tdx, kTopicRefRecord);
}

size_t RunOf(const Database& db, size_t record) {
    // Finds the first run that starts after the record; the run before it holds the record. With
    // runs starting at 0, 31 and 56, record 31 stops at index 2 and gives 1. The record must
    // exist: without runs the subtraction would wrap around.
    auto it = std::upper_bound(db.runs.begin(), db.runs.end(), record,
                               [](size_t r, const ChapterRun& run) { return r < run.first; });
    return static_cast<size_t>(it - db.runs.begin()) - 1;
}

std::string RecordPlace(const Database& db, size_t record) {
    // Needs the index record alone, so it can name a record whose line cannot be read.
    VerseRecord r = VerseRecordAt(db.idx, record);
    return RecordAt("KJV.IDX", record, BookLabel(r.Book) + " " + Num(r.Chapter));
}

namespace {

// The line of a record, or the error; `number` from the line.
std::string ReadLine(const Database& db, size_t record, const VerseRecord& r, std::string_view& text, int& number) {
    // Tested before the cast to unsigned below, which would turn a negative length into a huge
    // one.
    if (r.LineLength < 0) return RecordPlace(db, record) + ": LineLength " + std::to_string(r.LineLength) + " is negative";
    // No line is not an error; text and number keep what the caller put there, and NumberRun
    // counts on that.
    if (r.LineLength == 0) return std::string();
    // Added in 64 bits, as a 32-bit sum could wrap around and pass the check against the file
    // size.
    uint64_t end = uint64_t(r.DatOffset) + uint64_t(r.LineLength);
    if (end > db.dat.size())
        return RecordPlace(db, record) + ": the line at " + Num(r.DatOffset) + " of length " + Num(r.LineLength) +
               " runs beyond the end of KJV.DAT (" + Num(db.dat.size()) + " bytes)";
    const uint8_t* line = db.dat.data() + r.DatOffset;
    size_t length = static_cast<size_t>(r.LineLength);
    if (!ReadVerseNumber(line, length, number))
        return "KJV.DAT at offset " + Num(r.DatOffset) + ": no verse line (it does not start with a verse number "
               "and a blank), where " + RecordPlace(db, record) + " points";
    if (length > kVerseTextColumn)
        text = std::string_view(reinterpret_cast<const char*>(line) + kVerseTextColumn, length - kVerseTextColumn);
    return std::string();
}

}  // namespace

Verse ReadVerse(const Database& db, size_t record) {
    Verse v;
    v.record = record;
    VerseRecord r = VerseRecordAt(db.idx, record);
    v.book = r.Book;
    v.chapter = r.Chapter;
    v.error = ReadLine(db, record, r, v.text, v.number);
    if (!v.error.empty() || r.LineLength > 0) return v;
    // No line: count on from the nearest verse before it in its chapter whose
    // number its line gives; every record between is one verse.
    size_t first = db.runs[RunOf(db, record)].first;
    // If this record and the one before it have no line and the one before those reads 5, the loop
    // stops with steps at 2 and the number is 7. Unreadable lines count as a step as well. If no
    // line in the chapter gives a number, steps ends as the record's place in the run, counted
    // from 1.
    int steps = 1;
    for (size_t k = record; k > first; --k, ++steps) {
        VerseRecord before = VerseRecordAt(db.idx, k - 1);
        if (before.LineLength == 0) continue;
        std::string_view text;
        int number = 0;
        if (!ReadLine(db, k - 1, before, text, number).empty()) continue;
        v.number = number + steps;
        return v;
    }
    v.number = steps;
    return v;
}

// Returns an index into db.runs, or -1. Where a chapter has several runs, the first in file order
// is taken.
long FindChapter(const Database& db, int book, int chapter) {
    if (book < 1 || book > kBookCount) return -1;
    for (size_t k : db.bookRuns[book])
        if (db.runs[k].chapter == chapter) return static_cast<long>(k);
    return -1;
}

namespace {

// The records of a chapter's run in order, each with its verse number as
// ReadVerse gives it (a record that cannot be read counts as one verse), or
// its error, until `visit` returns true.
template <typename Visit>
void NumberRun(const Database& db, size_t run, Visit visit) {
    const ChapterRun& r = db.runs[run];
    int number = 0;  // of the verse before, for verses without a line
    for (size_t i = r.first; i < r.first + r.count; ++i) {
        std::string_view text;
        // Preset for a record without a line, where ReadLine leaves it alone.
        int n = number + 1;
        std::string error = ReadLine(db, i, VerseRecordAt(db.idx, i), text, n);
        // After an error n is not relied on, and the count goes on from the verse before. Lines
        // reading 4, unreadable, none give 4, an error, 6.
        number = error.empty() ? n : number + 1;
        if (visit(i, n, error)) return;
    }
}

}  // namespace

VerseLookup FindVerse(const Database& db, size_t run, int verse) {
    VerseLookup found;
    NumberRun(db, run, [&](size_t record, int number, const std::string& error) {
        if (!error.empty()) {
            // Only the first error is kept, and the search goes on past it. A verse found later is
            // returned together with that error, so callers have to look at found as well.
            if (found.error.empty()) found.error = error;
            return false;
        }
        if (number != verse) return false;
        found.found = true;
        found.record = record;
        return true;
    });
    return found;
}

int LastVerseNumber(const Database& db, size_t run) {
    int last = 0;
    NumberRun(db, run, [&](size_t, int number, const std::string& error) {
        // The maximum is taken because the numbers in the lines need not rise. With no readable
        // record the result is 0.
        if (error.empty()) last = std::max(last, number);
        return false;
    });
    return last;
}

std::vector<Topic> ReadTopics(const Database& db) {
    std::vector<Topic> topics;
    size_t n = db.top.RecordCount(kTopicRecord);
    topics.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        TopicRecord r = TopicRecordAt(db.top, k);
        // The position in the result equals the record number in KJV.TOP, which is the index
        // TopicReferences takes.
        topics.push_back({FieldText(r.TopicName), r});
    }
    return topics;
}

std::string TopicReferences(const Database& db, size_t topic, std::vector<TopicRefRecord>& refs) {
    // Cleared before the checks, so that refs is empty after an error.
    refs.clear();
    TopicRecord r = TopicRecordAt(db.top, topic);
    std::string place = RecordAt("KJV.TOP", topic, FieldText(r.TopicName));
    if (r.RefCount < 0) return place + ": RefCount " + std::to_string(r.RefCount) + " is negative";
    uint64_t end = uint64_t(r.TdxOffset) + kTopicRefRecord * uint64_t(r.RefCount);
    // The offset must fall on a record boundary, since it is turned into a record index below.
    // This holds for a topic with no references too.
    if (r.TdxOffset % kTopicRefRecord != 0 || end > db.tdx.size())
        return place + ": " + Num(r.RefCount) + " references at " + Num(r.TdxOffset) +
               " do not lie within KJV.TDX (" + Num(db.tdx.size()) + " bytes)";
    size_t first = r.TdxOffset / kTopicRefRecord;
    for (size_t i = 0; i < size_t(r.RefCount); ++i) refs.push_back(TopicRefRecordAt(db.tdx, first + i));
    return std::string();
}
