// The record layouts of the data files: record sizes and field offsets.
// Every multi-byte field is little-endian (lebytes.h reads and writes them).
#pragma once

#include <cstddef>
#include <cstdint>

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
constexpr size_t kBookTestament = 3;      // "O" or "N"
constexpr size_t kBookName = 4;           // 16 bytes, blank filled
constexpr size_t kBookNameLength = 16;
constexpr size_t kBookDatOffset = 20;     // f32
constexpr size_t kBookIdxOffset = 24;     // u32
constexpr size_t kBookVerseCount = 28;    // i16
constexpr size_t kBookChapterCount = 30;  // i16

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
