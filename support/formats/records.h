// The record layouts of the data files: record sizes, field offsets, and one
// plain struct per record with its encoding and decoding side by side.
// Every multi-byte field is little-endian (lebytes.h reads and writes them);
// a record is never a cast of a struct to bytes. The field names are those of
// the layouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"

// KJV.IDX: one VerseRecord per verse.
constexpr size_t kVerseRecord = 8;
constexpr size_t kVerseBook = 0;        // u8, the book number 1 to 66
constexpr size_t kVerseChapter = 1;     // u8, the chapter number as read
constexpr size_t kVerseDatOffset = 2;   // u32, offset of the verse line in KJV.DAT
constexpr size_t kVerseLineLength = 6;  // i16, the line's length without CR LF

// KJV.BOO: 66 BookRecords.
constexpr int16_t kBookTableRecords = 66;
constexpr size_t kBookRecord = 32;
constexpr size_t kBookAbbrev = 0;         // 3 bytes
constexpr size_t kBookAbbrevLength = 3;
constexpr size_t kBookTestament = 3;      // "O" or "N"
constexpr size_t kBookName = 4;           // 16 bytes, blank filled
constexpr size_t kBookNameLength = 16;
constexpr size_t kBookDatOffset = 20;     // f32
constexpr size_t kBookIdxOffset = 24;     // u32
constexpr size_t kBookVerseCount = 28;    // i16
constexpr size_t kBookChapterCount = 30;  // i16
constexpr size_t kBookTableLength = kBookTableRecords * kBookRecord;  // 2112

// KJV.CDX: one ChapterRecord per chapter run of KJV.IDX.
constexpr size_t kChapterRecord = 8;
constexpr size_t kChapterBook = 0;        // u8
constexpr size_t kChapterChapter = 1;     // u8
constexpr size_t kChapterIdxOffset = 2;   // u32
constexpr size_t kChapterVerseCount = 6;  // i16

// KJV.TOP: one TopicRecord per topic.
constexpr size_t kTopicRecord = 36;
constexpr size_t kTopicName = 0;  // 30 bytes, blank filled
constexpr size_t kTopicNameLength = 30;
constexpr size_t kTopicTdxOffset = 30;  // u32
constexpr size_t kTopicRefCount = 34;   // i16

// KJV.TDX: one TopicRefRecord per reference.
constexpr size_t kTopicRefRecord = 4;
constexpr size_t kRefBook = 0;     // u8
constexpr size_t kRefChapter = 1;  // u8
constexpr size_t kRefVerse = 2;    // i16

// The records as plain structs, in a namespace of their own (the names
// above are the layouts' byte offsets). The programs fill these and write
// them through their Encode.
namespace rec {

struct VerseRecord {
    uint8_t Book = 0;
    uint8_t Chapter = 0;
    uint32_t DatOffset = 0;
    int16_t LineLength = 0;
    bool operator==(const VerseRecord&) const = default;
};

struct BookRecord {
    std::array<char, kBookAbbrevLength> Abbrev{};
    char Testament = 0;
    std::array<char, kBookNameLength> BookName{};
    float DatOffset = 0.0f;
    uint32_t IdxOffset = 0;
    int16_t VerseCount = 0;
    int16_t ChapterCount = 0;
    bool operator==(const BookRecord&) const = default;
};

struct ChapterRecord {
    uint8_t Book = 0;
    uint8_t Chapter = 0;
    uint32_t IdxOffset = 0;
    int16_t VerseCount = 0;
    bool operator==(const ChapterRecord&) const = default;
};

struct TopicRecord {
    std::array<char, kTopicNameLength> TopicName{};
    uint32_t TdxOffset = 0;
    int16_t RefCount = 0;
    bool operator==(const TopicRecord&) const = default;
};

struct TopicRefRecord {
    uint8_t Book = 0;
    uint8_t Chapter = 0;
    int16_t Verse = 0;
    bool operator==(const TopicRefRecord&) const = default;
};

// Each Encode writes exactly the record's size at `out`; each Decode reads
// exactly that many bytes at `in`.
void EncodeVerseRecord(const VerseRecord& r, uint8_t* out);
VerseRecord DecodeVerseRecord(const uint8_t* in);
void EncodeBookRecord(const BookRecord& r, uint8_t* out);
BookRecord DecodeBookRecord(const uint8_t* in);
void EncodeChapterRecord(const ChapterRecord& r, uint8_t* out);
ChapterRecord DecodeChapterRecord(const uint8_t* in);
void EncodeTopicRecord(const TopicRecord& r, uint8_t* out);
TopicRecord DecodeTopicRecord(const uint8_t* in);
void EncodeTopicRefRecord(const TopicRefRecord& r, uint8_t* out);
TopicRefRecord DecodeTopicRefRecord(const uint8_t* in);

// The size and the codec of record R by its type, for code that treats every
// record alike (file images of records, tables of records in the tests).
template <typename R, size_t Size, R (*D)(const uint8_t*), void (*E)(const R&, uint8_t*)>
struct CodecOf {
    static constexpr size_t kSize = Size;
    static constexpr auto Decode = D;
    static constexpr auto Encode = E;
};
template <typename R>
struct Codec;
template <>
struct Codec<VerseRecord> : CodecOf<VerseRecord, kVerseRecord, DecodeVerseRecord, EncodeVerseRecord> {};
template <>
struct Codec<BookRecord> : CodecOf<BookRecord, kBookRecord, DecodeBookRecord, EncodeBookRecord> {};
template <>
struct Codec<ChapterRecord> : CodecOf<ChapterRecord, kChapterRecord, DecodeChapterRecord, EncodeChapterRecord> {};
template <>
struct Codec<TopicRecord> : CodecOf<TopicRecord, kTopicRecord, DecodeTopicRecord, EncodeTopicRecord> {};
template <>
struct Codec<TopicRefRecord> : CodecOf<TopicRefRecord, kTopicRefRecord, DecodeTopicRefRecord, EncodeTopicRefRecord> {};

// A text field: `text` cut or filled with blanks to the field's width.
template <size_t N>
std::array<char, N> TextField(std::string_view text) {
    std::array<char, N> field;
    field.fill(' ');
    for (size_t i = 0; i < N && i < text.size(); ++i) field[i] = text[i];
    return field;
}

// A text field without its trailing blanks.
template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
    size_t n = N;
    while (n > 0 && field[n - 1] == ' ') --n;
    return std::string(field.data(), n);
}

// ---- KJV.DAT, the formatted text -----------------------------------------
// A CR LF text: the title line, then for each book two empty lines and its
// heading, before each change of chapter an empty line, the chapter heading
// and an empty line, and one line per verse: the verse number right-aligned
// in three columns (only its last three digits), a blank, the text, trailing
// blanks removed.

constexpr std::string_view kDatTitle = "King James Version of the Bible";
constexpr size_t kVerseNumberColumns = 3;
constexpr size_t kVerseTextColumn = 4;  // the text's first byte, from 0

// "\r\n\r\nThe Book of NAME\r\n", NAME without trailing blanks.
std::string DatBookHeading(std::string_view name);
// "\r\n>>> Chapter N\r\n\r\n".
std::string DatChapterHeading(int chapter);

// The verse number a verse line of `length` bytes starts with: three
// columns that hold the number right-aligned (blanks on its left, a minus
// sign before the digits of a negative number), then a blank and the text
// unless the text was all blanks. False when the line is not so. Defined
// here to be compiled in line into the passes over every verse line (the
// search's check of the lines).
[[gnu::always_inline]] inline bool ReadVerseNumber(const uint8_t* line, size_t length, int& number) {
    if (length < kVerseNumberColumns || (length > kVerseNumberColumns && line[kVerseNumberColumns] != ' '))
        return false;
    size_t at = 0;
    while (at < kVerseNumberColumns - 1 && line[at] == ' ') ++at;
    bool negative = at < kVerseNumberColumns - 1 && line[at] == '-';
    if (negative) ++at;
    static_assert(kVerseNumberColumns <= kShortNumberDigits, "a verse number never overflows");
    uint64_t value = 0;
    if (!ParseShortNumber(std::string_view(reinterpret_cast<const char*>(line) + at, kVerseNumberColumns - at), value))
        return false;
    number = negative ? -static_cast<int>(value) : static_cast<int>(value);
    return true;
}

// ---- the book files, textgen's input --------------------------------------
// GEN.TXT ... REV.TXT, CR LF lines. A verse written whole on one verse line:
// byte 31, the book's abbreviation and a blank, "C:V", a blank, the marker
// byte (20, the pilcrow, where a paragraph starts at the verse, else a
// blank), the text. So written, no join rule of textgen changes the text.

// "GEN.TXT" for book 1 (1 to 66).
std::string BookFileName(int book);
// The names of the 66 book files, in canonical order.
std::vector<std::string> BookFileNames();
// Append the verse line of book `book`, chapter and verse, to `file`.
void AppendBookFileVerse(std::string& file, int book, int chapter, int verse, bool paragraph, std::string_view text);

// Where a record stands, for messages of every program and tool:
// "KJV.IDX record 12", or with a place "KJV.IDX record 12 (Genesis 1:12)".
// Records count from 1, as lines do; `index` counts from 0.
std::string RecordAt(std::string_view file, uint64_t index, std::string_view place = {});

}  // namespace rec
