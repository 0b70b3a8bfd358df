// chaptgen: builds the chapter index KJV.CDX from the verse index KJV.IDX in
// the current directory.
//
// A chapter is a run of consecutive verse records equal in both Book and
// Chapter. For each run the index holds one 8-byte record: Book, Chapter,
// the byte offset of the run's first verse record in KJV.IDX (two words, low
// first) and the number of verse records in the run. KJV.IDX is read 4000
// records at a time into one reused buffer; the chapter table (4000 records
// and a scratch record 0 for the records before the first chapter) goes to
// KJV.CDX in one write at the end.
//
// An index the table cannot hold is never stored wrong. A 4001st chapter, a
// chapter of more than 32767 verse records, or a read of KJV.IDX that fails
// ends the run with a line naming KJV.IDX and the record; KJV.CDX then holds
// the complete chapters found before it, and the exit status is 1.

#include "chaptgen.h"

#include <array>
#include <cstdint>
#include <string>

#include "console.h"
#include "dblword.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "lebytes.h"
#include "outfile.h"
#include "records.h"

namespace {

constexpr int16_t kTableSize = 4000;
constexpr int16_t kBlockRecords = 4000;
constexpr int16_t kMaxVerseCount = 32767;

const std::string kIndexFile = "KJV.IDX";

// State of the run.
std::array<uint8_t, (kTableSize + 1) * kChapterRecord> chapterTable{};
std::array<uint8_t, kBlockRecords * kVerseRecord> readBuffer{};
OutFile cdx{"KJV.CDX"};
FileHandle idx = 0;
int16_t previousBook = 0;
int16_t previousChapter = 0;
double runningOffset = 0;  // offset in KJV.IDX of the record looked at
int16_t chapterCount = 0;  // also the number of the current table record

// Every variable of the run as at the program's start.
void ResetRunState() {
    chapterTable.fill(0);
    readBuffer.fill(0);
    cdx = OutFile{"KJV.CDX"};
    idx = 0;
    previousBook = 0;
    previousChapter = 0;
    runningOffset = 0;
    chapterCount = 0;
}

uint8_t* ChapterRecord(int16_t k) { return &chapterTable[static_cast<size_t>(k) * kChapterRecord]; }

uint8_t* VerseRecord(int16_t i) { return &readBuffer[static_cast<size_t>(i) * kVerseRecord]; }

// Table records 1 to `count` to KJV.CDX in one block; nothing for none.
void WriteChapters(int16_t count) {
    if (count < 1) return;
    int16_t written = count;
    DosWriteBlock(static_cast<int16_t>(kChapterRecord), written, cdx.handle, ChapterRecord(1),
                  ChapterRecord(kTableSize));
    CheckBlock(cdx, count, written);
}

void CloseFiles() {
    CloseOut(cdx);
    DosErrorCode error = 0;
    DosClose(idx, error);  // only read: nothing of it can be lost
}

// "KJV.IDX record N", N counting from 1, for the record looked at.
std::string ThisRecord() {
    double record = runningOffset / static_cast<double>(kVerseRecord) + 1;
    return kIndexFile + " record " + std::to_string(static_cast<uint64_t>(record));
}

// End the run on an index the table cannot hold, or cannot be read: the
// report, then the first `keep` chapters, which are complete, to KJV.CDX.
int Stop(const std::string& message, int16_t keep) {
    console::PrintLine(message + "; chapters kept in " + cdx.name + ": " + std::to_string(keep));
    NoteFailure();
    WriteChapters(keep);
    CloseFiles();
    return RunStatus();
}

void BeginChapter(int16_t book, int16_t chapter) {
    previousBook = book;
    previousChapter = chapter;
    chapterCount = static_cast<int16_t>(chapterCount + 1);
    uint8_t* record = ChapterRecord(chapterCount);
    int16_t low = 0, high = 0;
    DoubleToWords(runningOffset, low, high);
    le::PutI16(record + kChapterIdxOffset, low);
    le::PutI16(record + kChapterIdxOffset + 2, high);
    le::PutU8(record + kChapterChapter, static_cast<uint8_t>(chapter));
    le::PutU8(record + kChapterBook, static_cast<uint8_t>(book));
    console::PrintLine("Book" + console::Number(book) + "  chapter" + console::Number(chapter));
}

}  // namespace

int RunChaptgen() {
    BeginRun();
    ResetRunState();
    console::PrintLine("Building chapter index " + cdx.name);

    DosErrorCode error = 0;
    if (!CreateOut(cdx, error)) {
        console::PrintLine("Error creating file: " + DosErrorText(error));
        return RunStatus();
    }
    DosOpen(kIndexFile + '\0', idx, error);
    if (error != 0) {
        console::PrintLine("Error Opening file: " + DosErrorText(error));
        NoteFailure();
        CloseOut(cdx);  // stays empty
        return RunStatus();
    }

    previousBook = 0;
    previousChapter = 0;
    runningOffset = 0;
    chapterCount = 0;
    for (;;) {
        int16_t n = kBlockRecords;
        DosReadBlock(static_cast<int16_t>(kVerseRecord), n, idx, VerseRecord(0),
                     VerseRecord(kBlockRecords - 1));
        if (n <= 0) {
            // A failed read gives 0 records, as the end of the file does.
            DosErrorCode code = DosBlockError();
            if (code != 0) {
                return Stop("Error reading file " + kIndexFile + ": " + DosErrorText(code),
                            chapterCount);
            }
            break;
        }
        for (int16_t i = 0; i < n; ++i) {
            int16_t book = le::GetU8(VerseRecord(i) + kVerseBook);
            int16_t chapter = le::GetU8(VerseRecord(i) + kVerseChapter);
            if (book != previousBook || chapter != previousChapter) {
                if (chapterCount == kTableSize) {
                    return Stop(ThisRecord() + ": a chapter beyond the 4000 of the chapter table",
                                chapterCount);
                }
                BeginChapter(book, chapter);
            }
            uint8_t* current = ChapterRecord(chapterCount);
            int16_t count = le::GetI16(current + kChapterVerseCount);
            if (count == kMaxVerseCount && chapterCount >= 1) {
                return Stop(ThisRecord() + ": book " + std::to_string(previousBook) + " chapter " +
                                std::to_string(previousChapter) +
                                " has more than 32767 verse records",
                            static_cast<int16_t>(chapterCount - 1));
            }
            // The scratch record 0 may count on past 32767: it is never written.
            uint16_t counted = static_cast<uint16_t>(count);
            le::PutU16(current + kChapterVerseCount, static_cast<uint16_t>(counted + 1));
            runningOffset = runningOffset + static_cast<double>(kVerseRecord);
        }
    }

    WriteChapters(chapterCount);
    CloseFiles();
    console::PrintLine();
    console::PrintLine("All Done.");
    return RunStatus();
}
