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
// KJV.BOO is never left half-written: the table goes to KJV.BO$ beside it,
// which replaces KJV.BOO by a rename only when it was written and closed in
// full. After any failure KJV.BOO holds its old contents. A chapter-1 record
// whose Book is above 66, or a read that fails, ends the run with a line that
// names the file (and the record), KJV.BOO unchanged and exit status 1.

#include "bookgen.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "console.h"
#include "dblword.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "hostpath.h"
#include "lebytes.h"
#include "outfile.h"
#include "records.h"

namespace {

constexpr int16_t kBlockRecords = 4000;

const std::string kBookFile = "KJV.BOO";
const std::string kNewBookFile = "KJV.BO$";
const std::string kIndexFile = "KJV.IDX";

// State of the run.
std::array<uint8_t, (kBookTableRecords + 1) * kBookRecord> bookTable{};
std::array<uint8_t, kBlockRecords * kVerseRecord> readBuffer{};
FileHandle boo = 0;
FileHandle idx = 0;
OutFile newBoo{kBookFile};  // written as KJV.BO$, reported as the table it becomes
int16_t lastBook = 0;
double blockBase = 0;  // offset in KJV.IDX of the block's first record

// Every variable of the run as at the program's start.
void ResetRunState() {
    bookTable.fill(0);
    readBuffer.fill(0);
    boo = 0;
    idx = 0;
    newBoo = OutFile{kBookFile};
    lastBook = 0;
    blockBase = 0;
}

uint8_t* Slot(int16_t b) { return &bookTable[static_cast<size_t>(b) * kBookRecord]; }

uint8_t* VerseRecord(int16_t i) { return &readBuffer[static_cast<size_t>(i) * kVerseRecord]; }

// Read up to `count` records; `failure` tells a failed read, which the block
// service gives as 0 records like the end of the file, by its code.
int16_t ReadBlock(size_t size, int16_t count, FileHandle handle, uint8_t* first,
                  const uint8_t* last, int16_t& failure) {
    DosReadBlock(static_cast<int16_t>(size), count, handle, first, last);
    failure = DosBlockError();
    return count;
}

void CloseInputs() {
    DosErrorCode error = 0;  // both are only read: nothing of them can be lost
    if (boo != 0) DosClose(boo, error);
    if (idx != 0) DosClose(idx, error);
    boo = 0;
    idx = 0;
}

// End the run with KJV.BOO as it was.
int Stop(const std::string& message) {
    console::PrintLine(message + "; " + kBookFile + " is not changed.");
    NoteFailure();
    CloseInputs();
    return RunStatus();
}

// The record is the first verse of its book: point the book's slot at it.
void UpdateBook(int16_t b, const uint8_t* verse, double offset) {
    uint8_t* slot = Slot(b);
    console::PrintLine(
        std::string(reinterpret_cast<const char*>(slot + kBookName), kBookNameLength));
    int16_t low = 0, high = 0;
    DoubleToWords(offset, low, high);
    le::PutI16(slot + kBookIdxOffset, low);
    le::PutI16(slot + kBookIdxOffset + 2, high);
    double datOffset = 0;
    WordsToDouble(datOffset, le::GetI16(verse + kVerseDatOffset),
                  le::GetI16(verse + kVerseDatOffset + 2));
    le::PutF32(slot + kBookDatOffset, static_cast<float>(datOffset));  // to nearest
    lastBook = b;
}

// Drop what is left of KJV.BO$ after a failed write or rename.
void RemoveNewBookFile() {
    std::string host = hostpath::ToHost(kNewBookFile);
    if (!host.empty()) unlink(host.c_str());
}

}  // namespace

int RunBookgen() {
    BeginRun();
    ResetRunState();
    console::PrintLine("Rebuilding book index " + kBookFile);

    DosErrorCode error = 0;
    DosOpen(kBookFile + '\0', boo, error);
    if (error != 0) {
        console::PrintLine("Error creating file: " + DosErrorText(error));
        NoteFailure();
        return RunStatus();
    }
    DosOpen(kIndexFile + '\0', idx, error);
    if (error != 0) {
        console::PrintLine("Error Opening file: " + DosErrorText(error));
        NoteFailure();
        CloseInputs();
        return RunStatus();
    }

    // A short KJV.BOO fills the first slots; the rest stays zero.
    int16_t failure = 0;
    ReadBlock(kBookRecord, kBookTableRecords, boo, Slot(1), Slot(kBookTableRecords), failure);
    if (failure != 0) return Stop("Error reading file " + kBookFile + ": " + DosErrorText(failure));
    DosClose(boo, error);
    boo = 0;

    lastBook = 0;
    blockBase = 0;
    for (;;) {
        int16_t n = ReadBlock(kVerseRecord, kBlockRecords, idx, VerseRecord(0),
                              VerseRecord(kBlockRecords - 1), failure);
        if (failure != 0) {
            return Stop("Error reading file " + kIndexFile + ": " + DosErrorText(failure));
        }
        if (n <= 0) break;
        for (int16_t i = 0; i < n; ++i) {
            const uint8_t* verse = VerseRecord(i);
            int16_t book = le::GetU8(verse + kVerseBook);
            int16_t chapter = le::GetU8(verse + kVerseChapter);
            if (chapter != 1 || book == lastBook) continue;
            double offset = blockBase + static_cast<double>(kVerseRecord) * i;
            if (book > kBookTableRecords) {
                double record = offset / static_cast<double>(kVerseRecord) + 1;
                return Stop(kIndexFile + " record " +
                            std::to_string(static_cast<uint64_t>(record)) + ": book " +
                            std::to_string(book) + ", beyond the 66 books");
            }
            UpdateBook(book, verse, offset);
        }
        blockBase = blockBase + static_cast<double>(kVerseRecord) * n;
    }

    DosCreate(kNewBookFile + '\0', newBoo.handle, error);
    if (error != 0) {
        console::PrintLine("Error creating file: " + DosErrorText(error));
        NoteFailure();
        CloseInputs();
        return RunStatus();
    }
    int16_t written = kBookTableRecords;
    DosWriteBlock(static_cast<int16_t>(kBookRecord), written, newBoo.handle, Slot(1),
                  Slot(kBookTableRecords));
    CheckBlock(newBoo, kBookTableRecords, written);
    CloseOut(newBoo);
    if (!newBoo.failed) {
        DosRename(kNewBookFile + '\0', kBookFile + '\0', error);
        CheckWrite(newBoo, error);
    }
    if (newBoo.failed) RemoveNewBookFile();
    CloseInputs();

    console::PrintLine();
    console::PrintLine("All Done.");
    return RunStatus();
}
