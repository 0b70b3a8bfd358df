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
// ends the run with a line naming KJV.IDX and the record, KJV.CDX as it was
// and exit status 1. The new KJV.CDX is written aside and replaces the old
// one only when the run ends in order (outputset.h).

#include "chaptgen.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console.h"
#include "dblword.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "dosoutput.h"
#include "records.h"

namespace {

constexpr int16_t kTableSize = 4000;
constexpr int16_t kBlockRecords = 4000;
constexpr int16_t kMaxVerseCount = 32767;

const std::string kIndexFile = "KJV.IDX";

// The state of one run, made fresh for every run. The index it reads is
// closed with it (only read: nothing of it can be lost).
struct Run {
    std::array<uint8_t, (kTableSize + 1) * kChapterRecord> chapterTable{};
    std::array<uint8_t, kBlockRecords * kVerseRecord> readBuffer{};
    DosOutputSet& out;
    DosOutFile& cdx;
    FileHandle idx = 0;
    int16_t previousBook = 0;
    int16_t previousChapter = 0;
    // Offset in KJV.IDX of the next block's first record; while a block is
    // counted, of the record at which a chapter begins or the run stops.
    double runningOffset = 0;
    int16_t chapterCount = 0;  // also the number of the current table record
    // The verse records counted for the current table record so far; its
    // VerseCount field gets the count when the chapter ends. The scratch
    // record 0 may count on past 32767: it is never written.
    uint16_t verseCount = 0;

    Run(DosOutputSet& set, DosOutFile& file) : out(set), cdx(file) {}
    ~Run() {
        DosErrorCode error = 0;
        if (idx != 0) DosClose(idx, error);
    }
};

uint8_t* ChapterRecord(Run& r, int16_t k) { return &r.chapterTable[static_cast<size_t>(k) * kChapterRecord]; }

uint8_t* VerseRecord(Run& r, int16_t i) { return &r.readBuffer[static_cast<size_t>(i) * kVerseRecord]; }

// Table records 1 to `count` to KJV.CDX in one block; nothing for none.
void WriteChapters(Run& r, int16_t count) {
    if (count < 1) return;
    int16_t written = count;
    DosWriteBlock(static_cast<int16_t>(kChapterRecord), written, r.cdx.handle, ChapterRecord(r, 1),
                  ChapterRecord(r, kTableSize));
    r.out.CheckBlock(r.cdx, count, written);
}

// "KJV.IDX record N" for the record looked at.
std::string ThisRecord(Run& r) {
    double index = r.runningOffset / static_cast<double>(kVerseRecord);
    return rec::RecordAt(kIndexFile, static_cast<uint64_t>(index));
}

// The count of the current chapter into its table record.
void StoreVerseCount(Run& r) {
    uint8_t* current = ChapterRecord(r, r.chapterCount);
    rec::ChapterRecord record = rec::DecodeChapterRecord(current);
    record.VerseCount = static_cast<int16_t>(r.verseCount);
    rec::EncodeChapterRecord(record, current);
}

// "Book  1   chapter  1 ", formed in place.
void PrintChapterLine(int16_t book, int16_t chapter) {
    char line[64];
    char* end = line;
    std::memcpy(end, "Book", 4);
    end = console::PutNumber(end + 4, book);
    std::memcpy(end, "  chapter", 9);
    end = console::PutNumber(end + 9, chapter);
    console::PrintLine(std::string_view(line, static_cast<size_t>(end - line)));
}

void BeginChapter(Run& r, int16_t book, int16_t chapter) {
    StoreVerseCount(r);
    r.verseCount = 0;
    r.previousBook = book;
    r.previousChapter = chapter;
    r.chapterCount = static_cast<int16_t>(r.chapterCount + 1);
    int16_t low = 0, high = 0;
    DoubleToWords(r.runningOffset, low, high);
    rec::ChapterRecord record;
    record.Book = static_cast<uint8_t>(book);
    record.Chapter = static_cast<uint8_t>(chapter);
    record.IdxOffset = static_cast<uint32_t>(MakeLong(low, high));
    record.VerseCount = 0;
    rec::EncodeChapterRecord(record, ChapterRecord(r, r.chapterCount));
    PrintChapterLine(book, chapter);
}

}  // namespace

int RunChaptgen() {
    ResetRunServices();
    const std::string chapterIndex = "KJV.CDX";
    DosOutputSet out({chapterIndex});
    if (!out.Begin()) return out.End();
    console::PrintLine("Building chapter index " + chapterIndex);

    DosErrorCode error = 0;
    DosOutFile& cdx = out.CreateOrReport(chapterIndex, error);
    if (error != 0) return out.End();
    std::unique_ptr<Run> run = std::make_unique<Run>(out, cdx);
    Run& r = *run;
    DosOpen(kIndexFile + '\0', r.idx, error);
    if (error != 0) return out.Stop("Error Opening file: " + DosErrorText(error));

    for (;;) {
        int16_t n = kBlockRecords;
        DosReadBlock(static_cast<int16_t>(kVerseRecord), n, r.idx, VerseRecord(r, 0),
                     VerseRecord(r, kBlockRecords - 1));
        if (n <= 0) {
            // A failed read gives 0 records, as the end of the file does.
            DosErrorCode code = DosBlockError();
            if (code != 0) return out.Stop("Error reading file " + kIndexFile + ": " + DosErrorText(code));
            break;
        }
        // The records of the current chapter are counted in `count`, held
        // apart from the run's state while they follow each other; the
        // offset of the record looked at is the block's base and its place.
        double blockBase = r.runningOffset;
        uint16_t count = r.verseCount;
        for (int16_t i = 0; i < n; ++i) {
            rec::VerseRecord verse = rec::DecodeVerseRecord(VerseRecord(r, i));
            int16_t book = verse.Book;
            int16_t chapter = verse.Chapter;
            bool newChapter = book != r.previousBook || chapter != r.previousChapter;
            if (newChapter || count == kMaxVerseCount) {
                // The run's state as at this record, for the new chapter or the report.
                r.runningOffset = blockBase + static_cast<double>(kVerseRecord) * i;
                r.verseCount = count;
                if (newChapter) {
                    if (r.chapterCount == kTableSize) {
                        return out.Stop(ThisRecord(r) + ": a chapter beyond the 4000 of the chapter table");
                    }
                    BeginChapter(r, book, chapter);
                    count = 0;
                } else if (r.chapterCount >= 1) {
                    return out.Stop(ThisRecord(r) + ": book " + std::to_string(r.previousBook) + " chapter " +
                                       std::to_string(r.previousChapter) + " has more than 32767 verse records");
                }
            }
            ++count;
        }
        r.verseCount = count;
        r.runningOffset = blockBase + static_cast<double>(kVerseRecord) * n;
    }

    StoreVerseCount(r);
    WriteChapters(r, r.chapterCount);
    out.Close(cdx);
    out.Replace();
    console::PrintLine();
    console::PrintLine("All Done.");
    return out.End();
}
