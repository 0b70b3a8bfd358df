// topicgen: the topic table KJV.TOP and the topic references KJV.TDX, built
// from the topic list TOPICS.OUT.
//
// TOPICS.OUT holds topic lines ("INDEX name", INDEX in any case) and, below
// each, reference lines in fixed columns: book in 1-2, chapter in 4-6, verse
// from 8 to the end of the line. Every reference becomes a 4-byte record of
// KJV.TDX (book, chapter, verse); every topic a 36-byte record of KJV.TOP
// (name, offset of its first reference in KJV.TDX, number of references).
//
// Input that the records cannot hold is never stored: such a reference line
// is reported and skipped, references of a topic beyond 32767 are reported
// and skipped, and the reading stops at a 501st topic line. Any of these
// makes the exit status 1; the two files always agree with each other. Both
// are written aside and replace the earlier ones together when the run ends
// in order (outputset.h): a topic list that cannot be opened or read to its
// end leaves them as they were.

#include "topicgen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ascii.h"
#include "console.h"
#include "dosermsg.h"
#include "dosfile.h"
#include "dosoutput.h"
#include "keyboard.h"
#include "records.h"
#include "textfile.h"

namespace {

constexpr int kMaxTopics = 500;

constexpr int kBufferRefs = 4000;

constexpr int32_t kMaxRefCount = 32767;

const std::string kTopicList = "TOPICS.OUT";

// The state of one run, made fresh for every run.
struct Run {
    // Slots 0 to 500; slot k (from 1) is record k of KJV.TOP. Slot 0 only
    // counts the references before the first topic line.
    rec::TopicRecord topics[kMaxTopics + 1] = {};
    uint8_t refs[kBufferRefs * kTopicRefRecord] = {};
    int16_t topic = 0;       // the slot that reference lines belong to
    int16_t pending = 0;     // records in refs not yet written
    int64_t total = 0;       // reference lines taken
    int32_t topicRefs = 0;   // references taken for the current topic
    bool topicFull = false;  // the current topic reached kMaxRefCount
    bool lineOpen = false;   // a console line waits for its end (a topic name)
    DosOutputSet& out;
    DosOutFile& top;
    DosOutFile& tdx;
    TextFile list;

    Run(DosOutputSet& set, DosOutFile& topics, DosOutFile& refs) : out(set), top(topics), tdx(refs) {}
};

rec::TopicRecord& Slot(Run& b, int slot) { return b.topics[slot]; }

void EndOpenLine(Run& b) {
    if (!b.lineOpen) return;
    console::PrintLine();
    b.lineOpen = false;
}

// An error in the topic list, on a console line of its own.
void ReportLine(Run& b, const std::string& what) {
    EndOpenLine(b);
    console::PrintLine("Error in " + kTopicList + " line " + std::to_string(b.list.lineNumber) +
                       ": " + what);
    b.out.NoteFailure();
}

// After a block write: a short one is reported on a line of its own.
void CheckOut(Run& b, DosOutFile& file, int16_t wanted, int16_t written) {
    if (written < wanted && file.handle != 0 && !file.file.failed) EndOpenLine(b);
    b.out.CheckBlock(file, wanted, written);
}

// Write the buffered references to KJV.TDX in one block; a block cut short
// is reported on a line of its own. The references of several topics share
// a block: the files are replaced only when every write succeeded, so a
// topic's RefCount is the count of its references taken.
void FlushRefs(Run& b) {
    if (b.pending == 0) return;
    int16_t wanted = b.pending;
    int16_t written = b.pending;
    DosWriteBlock(static_cast<int16_t>(kTopicRefRecord), written, b.tdx.handle, b.refs,
                  b.refs + (kBufferRefs - 1) * kTopicRefRecord);
    b.pending = 0;
    CheckOut(b, b.tdx, wanted, written);
}

// The end of a topic's references: its RefCount, printed when it has any,
// which ends its console line.
void FinishTopic(Run& b) {
    if (b.topicRefs == 0) return;
    Slot(b, b.topic).RefCount = static_cast<int16_t>(b.topicRefs);
    console::PrintLine(console::Number(b.topicRefs));
    b.lineOpen = false;
    b.topicRefs = 0;
}

void StartTopic(Run& b, std::string_view line) {
    ++b.topic;
    rec::TopicRecord& slot = Slot(b, b.topic);
    // The length KJV.TDX has when the references buffered before the topic
    // are written (0 when the file gives none).
    int16_t low = 0;
    int16_t high = 0;
    DosErrorCode error = 0;
    DosSeekEnd(b.tdx.handle, low, high, error);
    uint32_t length = (uint32_t{static_cast<uint16_t>(high)} << 16) | static_cast<uint16_t>(low);
    if (error == 0) length += static_cast<uint32_t>(b.pending) * kTopicRefRecord;
    slot.TdxOffset = length;
    slot.TopicName = rec::TextField<kTopicNameLength>(line.substr(std::min<size_t>(6, line.size())));
    console::Print(std::string(slot.TopicName.data(), kTopicNameLength));
    b.lineOpen = true;
    b.topicRefs = 0;
    b.topicFull = false;
}

bool IsTopicLine(std::string_view line) {
    return line.size() >= 5 && ascii::SameIgnoringCase(line.substr(0, 5), "INDEX");
}

// A number field: columns `from` to `to` (counted from 1) of the line, cut at
// its end. Blanks are ignored, leading zeros are allowed and a field without
// digits reads as 0. False when the field holds anything else. `value` stops
// growing above 99999, which no field can hold anyway.
bool ReadField(std::string_view line, size_t from, size_t to, int32_t& value) {
    int32_t number = 0;
    size_t last = to < line.size() ? to : line.size();
    const char* p = line.data() + (from <= last ? from - 1 : last);
    const char* end = line.data() + last;
    for (; p < end; ++p) {
        unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) {
            if (*p == ' ') continue;
            value = 0;
            return false;
        }
        if (number <= 99999) number = number * 10 + static_cast<int32_t>(digit);
    }
    value = number;
    return true;
}

// The columns of a field as they stand.
std::string FieldText(std::string_view line, size_t from, size_t to) {
    size_t end = to < line.size() ? to : line.size();
    return from <= end ? std::string(line.substr(from - 1, end - from + 1)) : std::string();
}

// The number a field of digits and blanks holds, written without blanks and
// leading zeros, however long it is.
std::string FieldDigits(const std::string& field) {
    std::string digits;
    for (char c : field) {
        if (c != ' ' && !(digits.empty() && c == '0')) digits += c;
    }
    return digits.empty() ? "0" : digits;
}

// Read one field into `value`, or say what is wrong with it.
bool TakeField(std::string_view line, const char* name, size_t from, size_t to, int32_t limit,
               int32_t& value, std::string& fault) {
    if (!ReadField(line, from, to, value)) {
        fault = std::string(name) + " field \"" + FieldText(line, from, to) +
                "\" holds something other than digits and blanks";
        return false;
    }
    if (value > limit) {
        fault = std::string(name) + " " + FieldDigits(FieldText(line, from, to)) +
                " is outside 0 to " + std::to_string(limit);
        return false;
    }
    return true;
}

std::string TopicLabel(Run& b) {
    if (b.topic == 0) return "before the first topic";
    return "for topic \"" + rec::FieldText(Slot(b, b.topic).TopicName) + "\"";
}

// The fields of a reference line of the usual shape, "BB CCC VVV" with
// digits only and values in range; false for anything else, which then takes
// the full reading with its reports. It runs once per reference line.
bool QuickFields(std::string_view line, int32_t& book, int32_t& chapter, int32_t& verse) {
    size_t n = line.size();
    if (n < 8 || n > 12) return false;
    auto digit = [&line](size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(line[i])) - unsigned{'0'};
    };
    unsigned b0 = digit(0), b1 = digit(1), c0 = digit(3), c1 = digit(4), c2 = digit(5);
    if (b0 > 9 || b1 > 9 || c0 > 9 || c1 > 9 || c2 > 9) return false;
    unsigned v = 0;
    for (size_t i = 7; i < n; ++i) {
        unsigned d = digit(i);
        if (d > 9) return false;
        v = v * 10 + d;
    }
    unsigned c = c0 * 100 + c1 * 10 + c2;
    if (c > 255 || v > 32767) return false;
    book = static_cast<int32_t>(b0 * 10 + b1);
    chapter = static_cast<int32_t>(c);
    verse = static_cast<int32_t>(v);
    return true;
}

void TakeReference(Run& b, std::string_view line) {
    int32_t book = 0;
    int32_t chapter = 0;
    int32_t verse = 0;
    if (!QuickFields(line, book, chapter, verse)) {
        std::string fault;
        if (!TakeField(line, "book", 1, 2, 255, book, fault) ||
            !TakeField(line, "chapter", 4, 6, 255, chapter, fault) ||
            !TakeField(line, "verse", 8, line.size(), 32767, verse, fault)) {
            ReportLine(b, fault + "; line skipped");
            return;
        }
    }
    if (b.topicRefs >= kMaxRefCount) {
        if (!b.topicFull) {
            ReportLine(b, "more than " + std::to_string(kMaxRefCount) + " references " +
                              TopicLabel(b) + "; the rest of them are skipped");
        }
        b.topicFull = true;
        return;
    }
    if (b.pending == kBufferRefs) FlushRefs(b);
    rec::EncodeTopicRefRecord({static_cast<uint8_t>(book), static_cast<uint8_t>(chapter), static_cast<int16_t>(verse)},
                              b.refs + b.pending * kTopicRefRecord);
    ++b.pending;
    ++b.total;
    ++b.topicRefs;
}

// Whether the 16 bytes from `p` on (in the list's buffer) open a reference
// line of the usual shape: "BB CCC VVV" in digits (columns 3 and 7 are not
// read), then CR LF or LF.
bool UsualReference(const char* p) {
    unsigned lf = BytesEqual(p, '\n');
    if ((lf & 0x3FFu) != 0) return false;  // a shorter line (a LF in column 3 or 7)
    bool lineEnd = (lf & 0x400u) != 0 || ((BytesEqual(p, '\r') & 0x400u) != 0 && (lf & 0x800u) != 0);
    return lineEnd && (DigitBytes(p) & 0x3BBu) == 0x3BBu;
}

// The reference lines of the usual shape from the list's position on,
// straight from the list's buffer, for as long as the next line is one and
// whole in the buffer, its chapter in range and its topic and the block not
// full; the keyboard has been polled for the first one and is polled before
// each one after it. Nearly every line of a topic list is taken here, with
// the position and the counts held apart from the run's state.
NextLine TakeReferences(Run& b) {
    TextFile& in = b.list;
    const char* p = in.data + in.pos;
    const char* end = in.data + in.end;
    uint8_t* out = b.refs + b.pending * kTopicRefRecord;
    // The references that may be taken before the block or the topic is full.
    int32_t room = std::min(kBufferRefs - b.pending, kMaxRefCount - b.topicRefs);
    int32_t taken = 0;
    NextLine next = NextLine::kSlowLine;
    // Twelve bytes ahead hold the line and its end, CR LF or LF.
    while (taken < room && end - p >= 12 && UsualReference(p)) {
        auto digit = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i]) - '0'); };
        uint32_t chapter = digit(3) * 100 + digit(4) * 10 + digit(5);
        if (chapter > 255) break;
        uint32_t book = digit(0) * 10 + digit(1);
        uint32_t verse = digit(7) * 100 + digit(8) * 10 + digit(9);
        rec::EncodeTopicRefRecord({static_cast<uint8_t>(book), static_cast<uint8_t>(chapter), static_cast<int16_t>(verse)},
                                  out);
        out += kTopicRefRecord;
        ++taken;
        p += p[10] == '\n' ? 11 : 12;
        if (p == end || keyboard::Poll() == keyboard::kEsc) {
            next = p == end ? NextLine::kRefill : NextLine::kEsc;
            break;
        }
    }
    in.pos = static_cast<size_t>(p - in.data);
    in.lineNumber += taken;
    b.pending = static_cast<int16_t>(b.pending + taken);
    b.topicRefs += taken;
    b.total += taken;
    return next;
}

}  // namespace

int RunTopicgen() {
    ResetRunServices();
    DosOutputSet out({"KJV.TOP", "KJV.TDX"});
    if (!out.Begin()) return out.End();

    console::PrintLine("Building KJV.TOP");
    DosErrorCode error = 0;
    DosOutFile& top = out.CreateOrReport("KJV.TOP", error);
    DosOutFile& tdx = out.CreateOrReport("KJV.TDX", error);
    std::unique_ptr<Run> run = std::make_unique<Run>(out, top, tdx);
    Run& b = *run;

    error = OpenText(kTopicList, b.list);
    if (error != 0) {
        return out.Stop("Error opening file " + kTopicList + ": " + DosErrorText(error));
    }

    std::string_view line;
    while (!AtEndOfText(b.list)) {
        NextLine next = keyboard::Poll() == keyboard::kEsc ? NextLine::kEsc : TakeReferences(b);
        if (next == NextLine::kEsc) {
            console::Print("\r\n\r\n");
            console::PrintLine("Program aborted");
            b.lineOpen = false;
            break;
        }
        if (next == NextLine::kRefill) continue;
        ReadTextLine(b.list, line);
        if (line.empty()) continue;
        if (!IsTopicLine(line)) {
            TakeReference(b, line);
            continue;
        }
        FinishTopic(b);
        if (b.topic == kMaxTopics) {
            ReportLine(b, "more than " + std::to_string(kMaxTopics) +
                              " topics; reading stopped at this line");
            break;
        }
        StartTopic(b, line);
    }
    if (b.list.readError != 0) {
        DosErrorCode code = b.list.readError;
        EndOpenLine(b);
        console::PrintLine("Error reading file " + kTopicList + " at line " +
                           std::to_string(b.list.lineNumber + 1) + ": " + DosErrorText(code) +
                           "; reading stopped");
        // The topics after the failure are missing: the files are not kept.
        out.Abandon();
    }
    FinishTopic(b);
    FlushRefs(b);

    if (b.topic > 0) {
        int16_t written = b.topic;
        std::array<uint8_t, kMaxTopics * kTopicRecord> table;
        for (int k = 1; k <= b.topic; ++k) rec::EncodeTopicRecord(Slot(b, k), &table[(k - 1) * kTopicRecord]);
        DosWriteBlock(static_cast<int16_t>(kTopicRecord), written, b.top.handle, &table[0],
                      &table[(kMaxTopics - 1) * kTopicRecord]);
        CheckOut(b, b.top, b.topic, written);
    }
    console::PrintLine(console::Number(b.total) + "indices built.");
    b.lineOpen = false;

    out.Close(b.top);
    out.Close(b.tdx);
    CloseText(b.list);
    out.Replace();
    console::PrintLine();
    console::PrintLine("All Done.");
    return out.End();
}
