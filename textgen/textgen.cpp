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
// (outputset.h); any other end leaves the folder as it was.
//
// Input the files cannot hold is never stored wrong: a verse line that cannot
// be read, a chapter outside 0 to 255, a verse number outside 0 to 32767, a verse
// line longer than 32767 bytes or a book of more than 32767 verses ends the
// run with a line that names the book file and the line, as a missing book
// file does.

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "textgen.h"

#include "catalog.h"
#include "console.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "dosoutput.h"
#include "keyboard.h"
#include "miscfxn.h"
#include "records.h"
#include "textfile.h"

namespace {

constexpr int16_t kVerseBufferSize = 1000;
constexpr int16_t kMaxCount = 32767;
constexpr size_t kMaxLineLength = 32767;
constexpr char kVerseMark = 31;

// KJV.DAT is built in a block of this size and handed to the file service
// whole, at the places where the service's own write buffer of the same size
// would be written out: a piece that does not fit behind the bytes held
// sends those bytes on first. So the file's writes (and the report of one
// that fails) stand where they always stood, and each byte of the text is
// copied once, from the book file into the block.
constexpr size_t kDatBlock = 64 * 1024;

// The size of the DAT block's room: the block, and room to copy a line.
constexpr size_t kDatBlockRoom = kDatBlock + 2 * kLineStep;

// Bytes of KJV.DAT on their way to the file: the first `used` bytes of
// `bytes` count, the rest is room (a std::string, as the file service takes
// one; it is sized once and grown only for a longer line).
struct DatBlock {
    std::string bytes = std::string(kDatBlockRoom, '\0');
    size_t used = 0;

    // Room for `n` more bytes at `used`.
    char* Room(size_t n) {
        if (bytes.size() - used < n) bytes.resize(std::max(bytes.size() * 2, used + n));
        return bytes.data() + used;
    }
    void Append(const char* p, size_t n) {
        std::memcpy(Room(n), p, n);
        used += n;
    }
    char Last() const { return bytes[used - 1]; }
};

// The state of one run, made fresh for every run.
struct Run {
    std::array<rec::BookRecord, kBookCount> books{};
    DosOutputSet& out;
    DosOutFile& dat;
    DosOutFile& idx;
    DosOutFile& boo;
    float textTotal = 0.0f;  // single precision, as the book table stores it
    bool stopFlag = false;
    DosErrorCode error = 0;

    // KJV.DAT: the bytes not yet handed to the file service, and the file's
    // length as the service gave it at the last hand-over (datKnown false
    // when it could give none: the file is not open, or beyond 32 bits).
    DatBlock datBlock;
    uint64_t datLength = 0;
    bool datKnown = false;

    // The book being read.
    std::vector<uint8_t> verseBuffer;  // records 1 to 1000; record 0 is scratch
    rec::VerseRecord verse;            // the current verse's record, stored in its slot when finished
    int16_t buffered = 0;              // records in the buffer; the current verse's record
    int16_t chapterCount = 0;
    int16_t currentChapter = 0;
    // The current verse's line is built at the end of datBlock from here on:
    // its number columns, then its text. The verse is open from its verse
    // line until it is finished.
    size_t verseStart = 0;
    bool verseOpen = false;
    int16_t chapterNumber = 0;
    long verseLine = 0;                // input line that opened the current verse
    std::string bookFile;              // full name of the book file being read
    TextFile bookText;                 // the book file being read

    Run(DosOutputSet& set, DosOutFile& text, DosOutFile& index, DosOutFile& books)
        : out(set), dat(text), idx(index), boo(books) {}
};

// The end of a run on an error that is already reported: RunTextgen returns 1.
struct RunAborted {};

rec::BookRecord& Book(Run& r, int b) { return r.books[static_cast<size_t>(b - 1)]; }

uint8_t* VerseRecordAt(Run& r, int16_t n) { return &r.verseBuffer[static_cast<size_t>(n) * kVerseRecord]; }

// The length of KJV.DAT as the file service reports it.
void AskDatLength(Run& r) {
    int16_t low = 0;
    int16_t high = 0;
    DosErrorCode error = 0;
    DosSeekEnd(r.dat.handle, low, high, error);
    r.datKnown = error == 0;
    r.datLength = r.datKnown ? (uint64_t{static_cast<uint16_t>(high)} << 16) | static_cast<uint16_t>(low) : 0;
}

// Hand the first `count` bytes of the block to the file service; the rest
// moves to the front. `report` false: a failure is not reported (the run is
// ending on another error).
void HandOverDat(Run& r, size_t count, bool report = true) {
    if (count == 0) return;
    DatBlock& block = r.datBlock;
    std::string rest(block.bytes, count, block.used - count);
    block.bytes.resize(count);
    DosWriteString(r.dat.handle, block.bytes, r.error);
    block.bytes.resize(std::max(kDatBlockRoom, rest.size()));
    std::memcpy(block.bytes.data(), rest.data(), rest.size());
    block.used = rest.size();
    if (report) r.out.CheckWrite(r.dat, r.error);
    AskDatLength(r);
}

// Make room for `size` more bytes at the end of the block, as the file
// service's buffer would: the bytes held go on first when they would not fit.
void RoomForDat(Run& r, size_t size) {
    if (r.datBlock.used + size > kDatBlock) HandOverDat(r, r.datBlock.used);
}

void WriteDat(Run& r, std::string_view text) {
    RoomForDat(r, text.size());
    r.datBlock.Append(text.data(), text.size());
}

// The offset in KJV.DAT of the next byte put into the block.
bool DatOffset(const Run& r, uint32_t& offset) {
    uint64_t at = r.datLength + r.datBlock.used;
    if (!r.datKnown || at > UINT32_MAX) return false;
    offset = static_cast<uint32_t>(at);
    return true;
}

// The decimal value a field begins with: leading blanks skipped, an optional
// sign, then digits up to the first other character; no digits gives 0.
// Saturates far outside every range the callers accept.
long DecimalValue(std::string_view field) {
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && *p == ' ') ++p;
    if (p == end) return 0;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long value = 0;
    for (; p < end; ++p) {
        unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
        if (digit > 9) break;
        if (value < 1000000000L) value = value * 10 + static_cast<long>(digit);
    }
    return negative ? -value : value;
}

// The number columns of a verse line: the verse number (0 to 32767) with the
// place of its sign, right-aligned in three columns (only its last three
// digits when it has more), and a blank.
constexpr std::array<char, 1000 * rec::kVerseTextColumn> kVerseColumns = [] {
    std::array<char, 1000 * rec::kVerseTextColumn> columns{};
    for (unsigned v = 0; v < 1000; ++v) {
        char* out = &columns[v * rec::kVerseTextColumn];
        out[0] = v < 100 ? ' ' : static_cast<char>('0' + v / 100);
        out[1] = v < 10 ? ' ' : static_cast<char>('0' + v / 10 % 10);
        out[2] = static_cast<char>('0' + v % 10);
        out[3] = ' ';
    }
    return columns;
}();

void PutVerseNumber(int16_t verse, char* out) {
    unsigned v = static_cast<unsigned>(verse);
    if (v < 1000) {
        std::memcpy(out, &kVerseColumns[v * rec::kVerseTextColumn], rec::kVerseTextColumn);
        return;
    }
    v %= 1000;
    out[0] = static_cast<char>('0' + v / 100);
    out[1] = static_cast<char>('0' + v / 10 % 10);
    out[2] = static_cast<char>('0' + v % 10);
    out[3] = ' ';
}

// Hand over what the block holds before the current verse, so that the
// bytes that were complete reach the file as they would have; no report.
void HandOverCompleteLines(Run& r) {
    size_t complete = r.verseOpen ? r.verseStart : r.datBlock.used;
    if (r.dat.handle != 0) HandOverDat(r, complete, false);
}

// End the run because of the current book file: the bell, two empty lines
// and the message. Nothing is replaced; the run's status is 1.
[[noreturn]] void Abort(Run& r, const std::string& message) {
    HandOverCompleteLines(r);
    console::Bell();
    console::PrintLine();
    console::PrintLine();
    console::PrintLine(message);
    CloseText(r.bookText);
    r.out.Abandon();
    throw RunAborted{};
}

[[noreturn]] void BadInput(Run& r, long line, const std::string& what) {
    Abort(r, r.bookFile + " line " + std::to_string(line) + ": " + what + "; aborting program.");
}

[[noreturn]] void LineTooLong(Run& r, size_t length) {
    BadInput(r, r.verseLine, "verse line of " + std::to_string(length) + " bytes, longer than 32767");
}

// The end of the current verse. A verse with text gets its line in KJV.DAT
// (the number columns, the text, trailing blanks removed, CR LF) and its
// length in its record; a verse without text gets no line. Either way the
// record goes into its slot of the verse buffer.
void FinishVerse(Run& r) {
    if (!r.verseOpen) return;
    DatBlock& block = r.datBlock;
    size_t start = r.verseStart;
    if (block.used == start + rec::kVerseTextColumn) {
        block.used = start;
        r.verseOpen = false;
        rec::EncodeVerseRecord(r.verse, VerseRecordAt(r, r.buffered));
        return;
    }
    // Trailing blanks go; the number's last column is a digit.
    const char* bytes = block.bytes.data();
    size_t end = block.used;
    while (bytes[end - 1] == ' ') --end;
    size_t length = end - start;
    if (length > kMaxLineLength) LineTooLong(r, length);  // the verse's bytes are not written
    r.verseOpen = false;
    block.used = end;
    char* lineEnd = block.Room(2);
    lineEnd[0] = '\r';
    lineEnd[1] = '\n';
    block.used += 2;
    // The line as one piece: the bytes before it go on first when the two
    // would not fit in the block together.
    if (start + length + 2 > kDatBlock) HandOverDat(r, start);
    r.textTotal = r.textTotal + static_cast<float>(length + 2);
    r.verse.LineLength = static_cast<int16_t>(length);
    rec::EncodeVerseRecord(r.verse, VerseRecordAt(r, r.buffered));
}

// Write records 1 to `count` of the buffer to KJV.IDX; the records written.
int16_t WriteVerseBlock(Run& r, int16_t count) {
    int16_t written = count;
    DosWriteBlock(static_cast<int16_t>(kVerseRecord), written, r.idx.handle, VerseRecordAt(r, 1),
                  VerseRecordAt(r, kVerseBufferSize));
    r.out.CheckBlock(r.idx, count, written);
    return written;
}

void AddVerseCount(Run& r, int b, int16_t count) {
    rec::BookRecord& book = Book(r, b);
    book.VerseCount = static_cast<int16_t>(book.VerseCount + count);
}

// The colon and the blank of a verse line: the first ":" and the first blank
// from column 6 on; a line without them, or with the blank first, ends the run.
void VerseFields(Run& r, std::string_view line, long lineNumber, size_t& colon, size_t& blank) {
    colon = line.find(':', 5);
    blank = line.find(' ', 5);
    if (colon != std::string::npos && blank != std::string::npos && colon < blank) return;
    if (colon == std::string::npos) BadInput(r, lineNumber, "verse line without ':' from column 6 on");
    if (blank == std::string::npos) BadInput(r, lineNumber, "verse line without a blank after the verse number");
    BadInput(r, lineNumber, "verse line with a blank before the ':'");
}

// A chapter number other than the current chapter's: its heading.
void NewChapter(Run& r) {
    console::PrintLine("Chapter" + console::Number(r.chapterNumber));
    WriteDat(r, rec::DatChapterHeading(r.chapterNumber));
    ++r.chapterCount;
    r.currentChapter = r.chapterNumber;
}

// A verse line whose fields were read: the current verse is finished and
// the new one opened. Its record is made, and its line started in the block
// with the number columns; the caller appends its text.
void OpenVerse(Run& r, int b, int16_t chapter, int16_t verse, long lineNumber) {
    FinishVerse(r);
    r.chapterNumber = chapter;
    r.verseLine = lineNumber;
    if (r.chapterNumber != r.currentChapter) NewChapter(r);
    if (r.buffered == kVerseBufferSize) {
        AddVerseCount(r, b, WriteVerseBlock(r, r.buffered));
        r.buffered = 0;
    }
    ++r.buffered;
    rec::VerseRecord& record = r.verse;
    // Without a length from the file service the field keeps what it held.
    uint8_t* slot = VerseRecordAt(r, r.buffered);
    if (!DatOffset(r, record.DatOffset)) record.DatOffset = rec::DecodeVerseRecord(slot).DatOffset;
    record.Book = static_cast<uint8_t>(b);
    record.Chapter = static_cast<uint8_t>(r.chapterNumber);
    record.LineLength = 0;  // set when the verse is finished

    r.verseStart = r.datBlock.used;
    PutVerseNumber(verse, r.datBlock.Room(rec::kVerseTextColumn));
    r.datBlock.used += rec::kVerseTextColumn;
    r.verseOpen = true;
}

bool BookFull(Run& r, int b) { return Book(r, b).VerseCount + r.buffered >= kMaxCount; }

// A verse line read by ReadTextLine, with every fault the line can have.
void VerseLine(Run& r, int b, std::string_view line, long lineNumber) {
    size_t colon = 0;
    size_t blank = 0;
    VerseFields(r, line, lineNumber, colon, blank);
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
    if (BookFull(r, b)) BadInput(r, lineNumber, "more than 32767 verses in one book");
    OpenVerse(r, b, static_cast<int16_t>(chapter), static_cast<int16_t>(verse), lineNumber);
    if (blank + 2 < line.size()) r.datBlock.Append(line.data() + blank + 2, line.size() - blank - 2);
}

// The value of the `count` digits (one to three) from `d` on; the three
// bytes may be read whatever the count.
unsigned ThreeDigits(const char* d, unsigned count) {
    unsigned d0 = static_cast<unsigned char>(d[0]) - unsigned{'0'};
    unsigned d1 = static_cast<unsigned char>(d[1]) - unsigned{'0'};
    unsigned d2 = static_cast<unsigned char>(d[2]) - unsigned{'0'};
    unsigned two = d0 * 10 + d1;
    return count == 1 ? d0 : count == 2 ? two : two * 10 + d2;
}

// The fields of a verse line of the usual shape: from column 6 on one to
// three digits, ":", one to three digits, a blank. The place of the blank
// counted from column 6, or 0 for any other line. The 21 bytes from the
// line's start on may be read (the line lies in a text file's buffer).
size_t UsualVerseFields(const char* start, unsigned& chapter, unsigned& verse) {
    if ((BytesEqual(start, '\n') & 0x1Eu) != 0) return 0;  // the line ends before column 6
    const char* f = start + 5;
    unsigned colon = static_cast<unsigned>(std::countr_zero(BytesEqual(f, ':') | 1u << 16));
    unsigned blank = static_cast<unsigned>(std::countr_zero(BytesEqual(f, ' ') | 1u << 16));
    if (colon < 1 || colon > 3 || blank < colon + 2 || blank > colon + 4) return 0;
    unsigned fields = ((1u << blank) - 1) & ~(1u << colon);  // every place before the blank but the colon
    if ((DigitBytes(f) & fields) != fields) return 0;
    chapter = ThreeDigits(f, colon);
    verse = ThreeDigits(f + colon + 1, blank - colon - 1);
    return blank;
}

// VerseLine for the next line of the book file when it has the usual shape
// (UsualVerseFields), its chapter in range and the marker after the blank in
// the buffer. Its text is copied into the block in the pass that finds the
// line's end. False, with nothing done, for any other line; ReadTextLine
// and VerseLine then take it.
[[gnu::always_inline]] inline bool TakeVerseLine(Run& r, int b, TextFile& in) {
    const char* start = in.data + in.pos;
    const char* end = in.data + in.end;
    unsigned chapter = 0;
    unsigned verse = 0;
    size_t blank = UsualVerseFields(start, chapter, verse);
    if (blank == 0) return false;
    const char* p = start + 5 + blank;
    if (end - p < 2 || chapter > 255 || BookFull(r, b)) return false;
    OpenVerse(r, b, static_cast<int16_t>(chapter), static_cast<int16_t>(verse), in.lineNumber + 1);
    // The text starts two places after the blank, unless the line ends first.
    size_t skip = static_cast<size_t>(p - start) + (p[1] == '\n' ? 1 : 2);
    AppendRestOfLine(in, skip, r.datBlock.bytes, r.datBlock.used);
    return true;
}

// The blanks that join a continuation line to the verse text: two after a
// text that ends in ".", "?", "!" or a double quote, one otherwise (after
// an empty text too).
constexpr std::array<uint8_t, 256> kExtraBlankAfter = [] {
    std::array<uint8_t, 256> extra{};
    extra['.'] = extra['?'] = extra['!'] = extra['"'] = 1;
    return extra;
}();

[[gnu::always_inline]] inline void PutJoin(Run& r) {
    DatBlock& block = r.datBlock;
    unsigned char last = block.used == r.verseStart + rec::kVerseTextColumn ? 0 : static_cast<unsigned char>(block.Last());
    char* at = block.Room(2);
    at[0] = ' ';
    at[1] = ' ';
    block.used += 1u + kExtraBlankAfter[last];
}

void ContinuationLine(Run& r, std::string_view line) {
    // Lines before the book's first verse line belong to no verse.
    if (!r.verseOpen) return;
    PutJoin(r);
    if (line.size() > 1) r.datBlock.Append(line.data() + 1, line.size() - 1);
}

// The lines of the usual shapes from the book file's position on, straight
// from the file's buffer, for as long as the next line is one of them and
// whole in the buffer; the keyboard has been polled for the first one and is
// polled before each one after it. A continuation line of an open verse is
// copied into the block in the pass that finds its end; the position, the
// block's end and the line count are held apart from the run's state while
// such lines follow each other. Most lines of a book are taken here.
NextLine TakeLines(Run& r, int b, TextFile& in) {
    DatBlock& block = r.datBlock;
    for (;;) {
        if (in.data[in.pos] == kVerseMark) {
            if (!TakeVerseLine(r, b, in)) return NextLine::kSlowLine;
        } else {
            if (!r.verseOpen || block.bytes.size() - block.used < kShortLine + 2) return NextLine::kSlowLine;
            const char* p = in.data + in.pos;
            const char* end = in.data + in.end;
            char* base = block.bytes.data();
            char* out = base + block.used;
            const char* roomEnd = base + block.bytes.size();
            const char* verseText = base + r.verseStart + rec::kVerseTextColumn;
            long lines = in.lineNumber;
            NextLine next = NextLine::kSlowLine;
            for (;;) {
                // The join, then the line without its first character (an
                // empty line has none) and without the CR before its LF.
                unsigned char last = out == verseText ? 0 : static_cast<unsigned char>(out[-1]);
                char* at = out;
                at[0] = ' ';
                at[1] = ' ';
                at += 1u + kExtraBlankAfter[last];
                const char* text = p + (*p == '\n' ? 0 : 1);
                size_t n = CopyShortLine(text, at);
                const char* lf = text + n;
                if (n == kShortLine || lf == end) break;  // long, or not whole in the buffer
                out = at + n - (n > 0 && lf[-1] == '\r' ? 1 : 0);
                p = lf + 1;
                ++lines;
                if (p == end || keyboard::Poll() == keyboard::kEsc) {
                    next = p == end ? NextLine::kRefill : NextLine::kEsc;
                    break;
                }
                if (*p == kVerseMark || roomEnd - out < static_cast<long>(kShortLine + 2)) break;
            }
            in.pos = static_cast<size_t>(p - in.data);
            in.lineNumber = lines;
            block.used = static_cast<size_t>(out - base);
            if (next != NextLine::kSlowLine) return next;
            if (*p != kVerseMark) return NextLine::kSlowLine;
            continue;  // a verse line, polled for
        }
        if (in.pos == in.end) return NextLine::kRefill;
        if (keyboard::Poll() == keyboard::kEsc) return NextLine::kEsc;
    }
}

// Read the book file to its end or to the Esc key.
void ReadBookFile(Run& r, int b, TextFile& in) {
    std::string_view line;
    while (!AtEndOfText(in)) {
        NextLine next = keyboard::Poll() == keyboard::kEsc ? NextLine::kEsc : TakeLines(r, b, in);
        if (next == NextLine::kEsc) {
            console::PrintLine();
            console::PrintLine();
            console::PrintLine("Program aborted");
            r.stopFlag = true;
            return;
        }
        if (next == NextLine::kRefill) continue;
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
    rec::BookRecord& book = Book(r, b);
    WriteDat(r, rec::DatBookHeading(kBookNames[b - 1]));
    book.DatOffset = r.textTotal;

    r.buffered = 0;
    r.chapterCount = 0;
    r.currentChapter = 0;
    r.verseOpen = false;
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
    FinishVerse(r);
    // The length of KJV.IDX before the book's last block is written.
    int16_t low = static_cast<int16_t>(book.IdxOffset & 0xFFFF);
    int16_t high = static_cast<int16_t>(book.IdxOffset >> 16);
    DosSeekEnd(r.idx.handle, low, high, r.error);
    book.IdxOffset = uint32_t{static_cast<uint16_t>(high)} << 16 | static_cast<uint16_t>(low);
    CloseText(in);
    if (r.buffered > 0) r.buffered = WriteVerseBlock(r, r.buffered);
    AddVerseCount(r, b, r.buffered);

    console::PrintLine("Total verses: " + console::Number(book.VerseCount));
    console::PrintLine();
    book.ChapterCount = r.chapterCount;
}

void FillCatalogue(Run& r) {
    for (int b = 1; b <= kBookCount; ++b) {
        rec::BookRecord& book = Book(r, b);
        book.Abbrev = rec::TextField<kBookAbbrevLength>(kBookAbbrevs[b - 1]);
        book.Testament = BookTestament(b);
        book.BookName = rec::TextField<kBookNameLength>(kBookNames[b - 1]);
    }
}

// KJV.BOO's bytes: the 66 records.
std::array<uint8_t, kBookTableLength> BookTable(const Run& r) {
    std::array<uint8_t, kBookTableLength> table;
    for (size_t i = 0; i < r.books.size(); ++i) rec::EncodeBookRecord(r.books[i], &table[i * kBookRecord]);
    return table;
}

// The run, from the book table to "All Done.", the outputs created.
void BuildDatabase(Run& r) {
    FillCatalogue(r);
    AskDatLength(r);
    WriteDat(r, std::string(rec::kDatTitle) + "\r\n");

    for (int b = 1; b <= kBookCount; ++b) {
        BuildBook(r, b);
        if (r.stopFlag) break;
    }

    HandOverDat(r, r.datBlock.used);
    r.out.Close(r.dat);
    r.out.Close(r.idx);
    int16_t books = kBookCount;
    int16_t written = books;
    std::array<uint8_t, kBookTableLength> table = BookTable(r);
    DosWriteBlock(static_cast<int16_t>(kBookRecord), written, r.boo.handle, &table[0],
                  &table[kBookTableLength - kBookRecord]);
    r.out.CheckBlock(r.boo, books, written);
    r.out.Close(r.boo);
    r.out.Replace();
    console::PrintLine();
    console::PrintLine("All Done.");
}

}  // namespace

int RunTextgen() {
    ResetRunServices();
    DosOutputSet out({"KJV.DAT", "KJV.IDX", "KJV.BOO"});
    if (!out.Begin()) return out.End();
    console::PrintLine("Building KJV.DAT");
    DosErrorCode error = 0;
    DosOutFile& dat = out.CreateOrReport("KJV.DAT", error);
    DosOutFile& idx = out.CreateOrReport("KJV.IDX", error);
    DosOutFile& boo = out.CreateOrReport("KJV.BOO", error);
    std::unique_ptr<Run> run = std::make_unique<Run>(out, dat, idx, boo);
    try {
        BuildDatabase(*run);
    } catch (const RunAborted&) {
    }
    return out.End();
}
