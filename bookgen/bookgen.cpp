// bookgen: sets, in the book table KJV.BOO, the two fields of every book that
// locate its first verse, from the verse index KJV.IDX in the current
// directory.
//
// The run reads the 66 book records into slots 1 to 66 of the book table
// (slot 0 is scratch), scans KJV.IDX 4000 records at a time, and at the first
// chapter-1 record of each book stores the record's own offset in KJV.IDX
// (IdxOffset, two words) and its DatOffset (as a single-precision real) in
// the book's slot. Every other byte of the table passes through unchanged.
//
// KJV.BOO is never left half-written: the new table is written aside and
// replaces KJV.BOO only when it was written, synced and closed in full
// (outputset.h). After any failure KJV.BOO holds its old contents. A chapter-1
// record whose Book is above 66, or a read that fails, ends the run with a
// line that names the file (and the record), KJV.BOO unchanged and exit
// status 1.

#include "bookgen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console.h"
#include "dblword.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "dosoutput.h"
#include "records.h"

namespace {

constexpr int16_t kBlockRecords = 4000;

const std::string kBookFile = "KJV.BOO";
const std::string kIndexFile = "KJV.IDX";

// The state of one run, made fresh for every run. The files it reads are
// closed with it (only read: nothing of them can be lost).
struct Run {
    std::array<uint8_t, (kBookTableRecords + 1) * kBookRecord> bookTable{};
    std::array<uint8_t, kBlockRecords * kVerseRecord> readBuffer{};
    FileHandle boo = 0;
    FileHandle idx = 0;
    int16_t lastBook = 0;
    double blockBase = 0;  // offset in KJV.IDX of the block's first record

    ~Run() {
        DosErrorCode error = 0;
        for (FileHandle handle : {boo, idx}) {
            if (handle != 0) DosClose(handle, error);
        }
    }
};

uint8_t* Slot(Run& r, int16_t b) { return &r.bookTable[static_cast<size_t>(b) * kBookRecord]; }

uint8_t* VerseRecord(Run& r, int16_t i) { return &r.readBuffer[static_cast<size_t>(i) * kVerseRecord]; }

// Read up to `count` records; `failure` tells a failed read, which the block
// service gives as 0 records like the end of the file, by its code.
int16_t ReadBlock(size_t size, int16_t count, FileHandle handle, uint8_t* first,
                  const uint8_t* last, int16_t& failure) {
    DosReadBlock(static_cast<int16_t>(size), count, handle, first, last);
    failure = DosBlockError();
    return count;
}

// The record is the first verse of its book: point the book's slot at it.
void UpdateBook(Run& r, int16_t b, const uint8_t* verse, double offset) {
    uint8_t* slot = Slot(r, b);
    rec::BookRecord book = rec::DecodeBookRecord(slot);
    console::PrintLine(std::string(book.BookName.data(), book.BookName.size()));
    int16_t low = 0, high = 0;
    DoubleToWords(offset, low, high);
    book.IdxOffset = static_cast<uint32_t>(MakeLong(low, high));
    uint32_t words = rec::DecodeVerseRecord(verse).DatOffset;
    double datOffset = 0;
    WordsToDouble(datOffset, static_cast<int16_t>(words & 0xFFFF), static_cast<int16_t>(words >> 16));
    book.DatOffset = static_cast<float>(datOffset);  // to nearest
    rec::EncodeBookRecord(book, slot);
    r.lastBook = b;
}

}  // namespace

int RunBookgen() {
    ResetRunServices();
    DosOutputSet out({kBookFile});
    if (!out.Begin()) return out.End();
    std::unique_ptr<Run> run = std::make_unique<Run>();
    Run& r = *run;
    console::PrintLine("Rebuilding book index " + kBookFile);

    DosErrorCode error = 0;
    DosOpen(kBookFile + '\0', r.boo, error);
    if (error != 0) return out.Stop("Error creating file: " + DosErrorText(error));
    DosOpen(kIndexFile + '\0', r.idx, error);
    if (error != 0) return out.Stop("Error Opening file: " + DosErrorText(error));

    // A short KJV.BOO fills the first slots; the rest stays zero.
    int16_t failure = 0;
    ReadBlock(kBookRecord, kBookTableRecords, r.boo, Slot(r, 1), Slot(r, kBookTableRecords), failure);
    if (failure != 0) return out.Stop("Error reading file " + kBookFile + ": " + DosErrorText(failure));
    DosClose(r.boo, error);
    r.boo = 0;

    for (;;) {
        int16_t n = ReadBlock(kVerseRecord, kBlockRecords, r.idx, VerseRecord(r, 0),
                              VerseRecord(r, kBlockRecords - 1), failure);
        if (failure != 0) {
            return out.Stop("Error reading file " + kIndexFile + ": " + DosErrorText(failure));
        }
        if (n <= 0) break;
        for (int16_t i = 0; i < n; ++i) {
            const uint8_t* verse = VerseRecord(r, i);
            rec::VerseRecord record = rec::DecodeVerseRecord(verse);
            int16_t book = record.Book;
            int16_t chapter = record.Chapter;
            if (chapter != 1 || book == r.lastBook) continue;
            double offset = r.blockBase + static_cast<double>(kVerseRecord) * i;
            if (book > kBookTableRecords) {
                double index = offset / static_cast<double>(kVerseRecord);
                return out.Stop(rec::RecordAt(kIndexFile, static_cast<uint64_t>(index)) + ": book " +
                                   std::to_string(book) + ", beyond the 66 books");
            }
            UpdateBook(r, book, verse, offset);
        }
        r.blockBase = r.blockBase + static_cast<double>(kVerseRecord) * n;
    }

    DosOutFile& newBoo = out.CreateOrReport(kBookFile, error);  // the table written anew
    if (error != 0) return out.End();
    int16_t written = kBookTableRecords;
    DosWriteBlock(static_cast<int16_t>(kBookRecord), written, newBoo.handle, Slot(r, 1), Slot(r, kBookTableRecords));
    out.CheckBlock(newBoo, kBookTableRecords, written);
    out.Close(newBoo);
    out.Replace();

    console::PrintLine();
    console::PrintLine("All Done.");
    return out.End();
}
