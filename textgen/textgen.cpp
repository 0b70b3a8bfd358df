// textgen: builds the formatted text KJV.DAT, the verse index KJV.IDX and the
// book table KJV.BOO from the 66 book files GEN.TXT to REV.TXT in the current
// directory.
//
// The run: fill the book table from the catalogue, create the three files,
// write the title, then for each book read its file line by line, writing a
// line to KJV.DAT for every verse and collecting its VerseRecord in a buffer
// of 1000 that goes to KJV.IDX in whole blocks; at the end write the book
// table in one block. Esc (polled before every input line) finishes the
// current book and ends the run in order. The three files are written aside
// and replace the earlier ones together, only when the run ends in order
// (outfile.h); any other end leaves the folder as it was.
//
// Input the files cannot hold is never stored wrong: a verse line that cannot
// be read, a chapter outside 0 to 255, a verse number outside 0 to 32767, a verse
// line longer than 32767 bytes or a book of more than 32767 verses ends the
// run with a line that names the book file and the line, as a missing book
// file does.

#include <array>
#include <memory>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textgen.h"

#include "catalog.h"
#include "console.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "keyboard.h"
#include "lebytes.h"
#include "miscfxn.h"
#include "outfile.h"
#include "records.h"
#include "textfile.h"

namespace {

constexpr int16_t kVerseBufferSize = 1000;
constexpr int16_t kMaxCount = 32767;
constexpr size_t kMaxLineLength = 32767;
constexpr char kVerseMark = 31;

// The state of one run, made fresh for every run.
struct Run {
    std::array<uint8_t, kBookCount * kBookRecord> bookTable{};
    OutFile dat{"KJV.DAT"};
    OutFile idx{"KJV.IDX"};
    OutFile boo{"KJV.BOO"};
    float textTotal = 0.0f;  // single precision, as the book table stores it
    bool stopFlag = false;
    DosErrorCode error = 0;

    // The book being read.
    std::vector<uint8_t> verseBuffer;  // records 1 to 1000; record 0 is scratch
    int16_t buffered = 0;              // records in the buffer; the current verse's record
    int16_t chapterCount = 0;
    int16_t currentChapter = 0;
    std::string verseText;
    std::string line;                  // the verse line being built, reused
    int16_t chapterNumber = 0;
    int16_t verseNumber = 0;
    long verseLine = 0;                // input line that opened the current verse
    std::string bookFile;              // full name of the book file being read
    TextFile bookText;                 // the book file being read
};

// The end of a run on an error that is already reported: RunTextgen returns 1.
struct RunAborted {};

uint8_t* Book(Run& r, int b) { return &r.bookTable[static_cast<size_t>(b - 1) * kBookRecord]; }

uint8_t* VerseRecordAt(Run& r, int16_t n) { return &r.verseBuffer[static_cast<size_t>(n) * kVerseRecord]; }

void WriteDat(Run& r, const std::string& text) {
    DosWriteString(r.dat.handle, text, r.error);
    CheckWrite(r.dat, r.error);
}

// The decimal value a field begins with: leading blanks skipped, an optional
// sign, then digits up to the first other character; no digits gives 0.
// Saturates far outside every range the callers accept.
long DecimalValue(std::string_view field) {
    size_t i = field.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (field[i] == '+' || field[i] == '-') negative = field[i++] == '-';
    long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        if (value < 1000000000L) value = value * 10 + (field[i] - '0');
    }
    return negative ? -value : value;
}

// The decimal form of a number with the place of its sign: " 1", "-5".
std::string SignedForm(long value) {
    std::string form(value < 0 ? "" : " ");
    form += std::to_string(value);
    return form;
}

// RightJustify of the number's SignedForm in three columns, built into
// `out` without the temporary texts (it runs once per verse).
void RightJustifyNumber(long value, std::string& out) {
    char form[24];
    char* start = form;
    if (value >= 0) *start++ = ' ';
    char* end = std::to_chars(start, form + sizeof form, value).ptr;
    std::string_view digits(form, static_cast<size_t>(end - form));
    if (digits.size() >= 3) {
        out.assign(digits.substr(digits.size() - 3));
    } else {
        out.assign(3 - digits.size(), ' ');
        out += digits;
    }
}

// End the run because of the current book file: the bell, two empty lines
// and the message. Nothing is replaced; the run's status is 1.
[[noreturn]] void Abort(Run& r, const std::string& message) {
    console::Bell();
    console::PrintLine();
    console::PrintLine();
    console::PrintLine(message);
    CloseText(r.bookText);
    AbandonRun();
    throw RunAborted{};
}

[[noreturn]] void BadInput(Run& r, long line, const std::string& what) {
    Abort(r, r.bookFile + " line " + std::to_string(line) + ": " + what + "; aborting program.");
}

// Write the current verse: its line to KJV.DAT, its length into its record.
void WriteCurrentVerse(Run& r) {
    // The line is built in one reused buffer: this runs once per verse.
    std::string& line = r.line;
    RightJustifyNumber(r.verseNumber, line);
    line += ' ';
    line += r.verseText;
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    size_t length = line.size();
    if (length > kMaxLineLength) {
        BadInput(r, r.verseLine, "verse line of " + std::to_string(length) + " bytes, longer than 32767");
    }
    line += "\r\n";
    WriteDat(r, line);
    r.textTotal = r.textTotal + static_cast<float>(length + 2);
    le::PutI16(VerseRecordAt(r, r.buffered) + kVerseLineLength, static_cast<int16_t>(length));
    // The line becomes the verse text.
    line.resize(length);
    r.verseText.swap(line);
}

// Write records 1 to `count` of the buffer to KJV.IDX; the records written.
int16_t WriteVerseBlock(Run& r, int16_t count) {
    int16_t written = count;
    DosWriteBlock(static_cast<int16_t>(kVerseRecord), written, r.idx.handle, VerseRecordAt(r, 1),
                  VerseRecordAt(r, kVerseBufferSize));
    CheckBlock(r.idx, count, written);
    return written;
}

void AddVerseCount(Run& r, int b, int16_t count) {
    uint8_t* book = Book(r, b);
    le::PutI16(book + kBookVerseCount, static_cast<int16_t>(le::GetI16(book + kBookVerseCount) + count));
}

void VerseLine(Run& r, int b, std::string_view line, long lineNumber) {
    size_t colon = line.find(':', 5);
    size_t blank = line.find(' ', 5);
    if (colon == std::string::npos) BadInput(r, lineNumber, "verse line without ':' from column 6 on");
    if (blank == std::string::npos) BadInput(r, lineNumber, "verse line without a blank after the verse number");
    if (blank < colon) BadInput(r, lineNumber, "verse line with a blank before the ':'");
    long chapter = DecimalValue(line.substr(5, colon - 5));
    long verse = DecimalValue(line.substr(colon + 1, blank - colon - 1));
    if (chapter < 0 || chapter > 255) {
        BadInput(r, lineNumber, "chapter number " + std::to_string(chapter) + " outside 0 to 255");
    }
    // A negative verse number would lose its sign in the three columns of
    // its line; one beyond 32767 does not fit the program's integers.
    if (verse < 0 || verse > 32767) {
        BadInput(r, lineNumber, "verse number " + std::to_string(verse) + " outside 0 to 32767");
    }
    if (le::GetI16(Book(r, b) + kBookVerseCount) + r.buffered >= kMaxCount) {
        BadInput(r, lineNumber, "more than 32767 verses in one book");
    }

    if (!r.verseText.empty()) WriteCurrentVerse(r);
    r.chapterNumber = static_cast<int16_t>(chapter);
    r.verseNumber = static_cast<int16_t>(verse);
    if (blank + 2 < line.size()) {
        r.verseText.assign(line.substr(blank + 2));
    } else {
        r.verseText.clear();
    }
    r.verseLine = lineNumber;

    if (r.chapterNumber != r.currentChapter) {
        console::PrintLine("Chapter" + console::Number(r.chapterNumber));
        WriteDat(r, "\r\n>>> Chapter" + SignedForm(r.chapterNumber) + "\r\n\r\n");
        ++r.chapterCount;
        r.currentChapter = r.chapterNumber;
    }
    if (r.buffered == kVerseBufferSize) {
        AddVerseCount(r, b, WriteVerseBlock(r, r.buffered));
        r.buffered = 0;
    }
    ++r.buffered;
    uint8_t* rec = VerseRecordAt(r, r.buffered);
    int16_t low = le::GetI16(rec + kVerseDatOffset);
    int16_t high = le::GetI16(rec + kVerseDatOffset + 2);
    DosSeekEnd(r.dat.handle, low, high, r.error);
    le::PutU8(rec + kVerseBook, static_cast<uint8_t>(b));
    le::PutU8(rec + kVerseChapter, static_cast<uint8_t>(r.chapterNumber));
    le::PutI16(rec + kVerseDatOffset, low);
    le::PutI16(rec + kVerseDatOffset + 2, high);
    le::PutI16(rec + kVerseLineLength, 0);  // set when the verse is written
}

void ContinuationLine(Run& r, std::string_view line) {
    // Lines before the book's first verse line belong to no verse.
    if (r.buffered == 0) return;
    char last = r.verseText.empty() ? '\0' : r.verseText.back();
    r.verseText += (last == '.' || last == '?' || last == '!' || last == '"') ? "  " : " ";
    if (line.size() > 1) r.verseText.append(line.substr(1));
}

// Read the book file to its end or to the Esc key.
void ReadBookFile(Run& r, int b, TextFile& in) {
    std::string_view line;
    while (!AtEndOfText(in)) {
        if (keyboard::Poll() == keyboard::kEsc) {
            console::PrintLine();
            console::PrintLine();
            console::PrintLine("Program aborted");
            r.stopFlag = true;
            return;
        }
        ReadTextLine(in, line);
        if (!line.empty() && line[0] == kVerseMark) {
            VerseLine(r, b, line, in.lineNumber);
        } else {
            ContinuationLine(r, line);
        }
    }
    if (in.readError != 0) {
        DosErrorCode code = in.readError;
        Abort(r, "Error reading " + r.bookFile + ": " + DosErrorText(code) + "; aborting program.");
    }
}

void BuildBook(Run& r, int b) {
    uint8_t* book = Book(r, b);
    WriteDat(r, "\r\n\r\nThe Book of " + std::string(kBookNames[b - 1]) + "\r\n");
    le::PutF32(book + kBookDatOffset, r.textTotal);

    r.buffered = 0;
    r.chapterCount = 0;
    r.currentChapter = 0;
    r.verseText.clear();
    r.verseBuffer.assign(static_cast<size_t>(kVerseBufferSize + 1) * kVerseRecord, 0);

    r.bookFile = ForceExtension(kBookAbbrevs[b - 1], ".TXT");
    console::PrintLine();
    console::PrintLine("Reading " + r.bookFile);
    if (!FileExists(r.bookFile)) Abort(r, "Unable to find " + r.bookFile + "; aborting program.");
    TextFile& in = r.bookText;
    DosErrorCode openError = OpenText(r.bookFile, in);
    if (openError != 0) {
        Abort(r, "Unable to open " + r.bookFile + ": " + DosErrorText(openError) + "; aborting program.");
    }
    ReadBookFile(r, b, in);
    if (!r.verseText.empty()) {
        WriteCurrentVerse(r);
        r.verseText.clear();
    }
    // The length of KJV.IDX before the book's last block is written.
    int16_t low = le::GetI16(book + kBookIdxOffset);
    int16_t high = le::GetI16(book + kBookIdxOffset + 2);
    DosSeekEnd(r.idx.handle, low, high, r.error);
    le::PutI16(book + kBookIdxOffset, low);
    le::PutI16(book + kBookIdxOffset + 2, high);
    CloseText(in);
    if (r.buffered > 0) r.buffered = WriteVerseBlock(r, r.buffered);
    r.verseBuffer.clear();
    r.verseBuffer.shrink_to_fit();
    AddVerseCount(r, b, r.buffered);

    console::PrintLine("Total verses: " + console::Number(le::GetI16(book + kBookVerseCount)));
    console::PrintLine();
    le::PutI16(book + kBookChapterCount, r.chapterCount);
}

void FillCatalogue(Run& r) {
    char testament = 'O';
    for (int b = 1; b <= kBookCount; ++b) {
        std::string abbrev = kBookAbbrevs[b - 1];
        if (abbrev == "MAT") testament = 'N';
        std::copy(abbrev.begin(), abbrev.end(), Book(r, b) + kBookAbbrev);
        Book(r, b)[kBookTestament] = static_cast<uint8_t>(testament);
    }
    for (int b = 1; b <= kBookCount; ++b) {
        std::string name = kBookNames[b - 1];
        name.resize(16, ' ');
        std::copy(name.begin(), name.end(), Book(r, b) + kBookName);
    }
}

// The run, from the book table to "All Done.".
void BuildDatabase(Run& r) {
    FillCatalogue(r);
    console::PrintLine("Building KJV.DAT");
    for (OutFile* file : {&r.dat, &r.idx, &r.boo}) {
        if (!CreateOut(*file, r.error)) console::PrintLine("Error creating file: " + DosErrorText(r.error));
    }
    r.textTotal = 0.0f;
    WriteDat(r, "King James Version of the Bible\r\n");

    for (int b = 1; b <= kBookCount; ++b) {
        BuildBook(r, b);
        if (r.stopFlag) break;
    }

    CloseOut(r.dat);
    CloseOut(r.idx);
    int16_t books = kBookCount;
    int16_t written = books;
    DosWriteBlock(static_cast<int16_t>(kBookRecord), written, r.boo.handle, Book(r, 1), Book(r, kBookCount));
    CheckBlock(r.boo, books, written);
    CloseOut(r.boo);
    ReplaceOutputs();
    console::PrintLine();
    console::PrintLine("All Done.");
}

}  // namespace

int RunTextgen() {
    if (!BeginRun({"KJV.DAT", "KJV.IDX", "KJV.BOO"})) return EndRun();
    std::unique_ptr<Run> run = std::make_unique<Run>();
    try {
        BuildDatabase(*run);
    } catch (const RunAborted&) {
    }
    return EndRun();
}
