/*
 * Converts the five record types between structs and their byte images, and builds the text pieces
 * of the data and book files. Each codec goes field by field through the offsets of records.h and
 * the little-endian helpers, so neither struct padding nor the byte order of the host reaches a
 * file. The functions keep no state; buffers belong to the caller and must have room for a whole
 * record, as no length is passed or checked.
 */
#include "records.h"

#include <algorithm>

#include "catalog.h"
#include "lebytes.h"

namespace rec {

namespace {

// Copies the field at its full width, blanks included; no terminating zero is written.
template <size_t N>
void PutText(uint8_t* out, const std::array<char, N>& field) {
    std::copy(field.begin(), field.end(), out);
}

// The width cannot be deduced from a pointer, so the caller names it, as in
// GetText<kBookNameLength>.
template <size_t N>
std::array<char, N> GetText(const uint8_t* in) {
    // Left unset because the copy below fills all N characters.
    std::array<char, N> field;
    std::copy(in, in + N, field.begin());
    return field;
}

}  // namespace

// The u32 stands at offset 2, where a struct in memory would commonly have padding; it is written
// byte by byte, so alignment does not matter.
void EncodeVerseRecord(const VerseRecord& r, uint8_t* out) {
    le::PutU8(out + kVerseBook, r.Book);
    le::PutU8(out + kVerseChapter, r.Chapter);
    le::PutU32(out + kVerseDatOffset, r.DatOffset);
    le::PutI16(out + kVerseLineLength, r.LineLength);
}

// The braces fill the members by position, so the order here must follow the declaration of the
// struct. The same holds for the other decoders that return a braced list.
VerseRecord DecodeVerseRecord(const uint8_t* in) {
    return {le::GetU8(in + kVerseBook), le::GetU8(in + kVerseChapter), le::GetU32(in + kVerseDatOffset),
            le::GetI16(in + kVerseLineLength)};
}

// The fields cover the 32 bytes without a gap: 3 + 1 + 16 + 4 + 4 + 2 + 2.
void EncodeBookRecord(const BookRecord& r, uint8_t* out) {
    PutText(out + kBookAbbrev, r.Abbrev);
    out[kBookTestament] = static_cast<uint8_t>(r.Testament);
    PutText(out + kBookName, r.BookName);
    // Stored as a float, unlike the offset after it; single precision holds every whole number
    // exactly only up to 16777216.
    le::PutF32(out + kBookDatOffset, r.DatOffset);
    le::PutU32(out + kBookIdxOffset, r.IdxOffset);
    le::PutI16(out + kBookVerseCount, r.VerseCount);
    le::PutI16(out + kBookChapterCount, r.ChapterCount);
}

BookRecord DecodeBookRecord(const uint8_t* in) {
    BookRecord r;
    r.Abbrev = GetText<kBookAbbrevLength>(in + kBookAbbrev);
    r.Testament = static_cast<char>(in[kBookTestament]);
    r.BookName = GetText<kBookNameLength>(in + kBookName);
    r.DatOffset = le::GetF32(in + kBookDatOffset);
    r.IdxOffset = le::GetU32(in + kBookIdxOffset);
    r.VerseCount = le::GetI16(in + kBookVerseCount);
    r.ChapterCount = le::GetI16(in + kBookChapterCount);
    return r;
}

void EncodeChapterRecord(const ChapterRecord& r, uint8_t* out) {
    le::PutU8(out + kChapterBook, r.Book);
    le::PutU8(out + kChapterChapter, r.Chapter);
    le::PutU32(out + kChapterIdxOffset, r.IdxOffset);
    le::PutI16(out + kChapterVerseCount, r.VerseCount);
}

ChapterRecord DecodeChapterRecord(const uint8_t* in) {
    return {le::GetU8(in + kChapterBook), le::GetU8(in + kChapterChapter), le::GetU32(in + kChapterIdxOffset),
            le::GetI16(in + kChapterVerseCount)};
}

// 30 + 4 + 2 bytes make up the 36 of the record.
void EncodeTopicRecord(const TopicRecord& r, uint8_t* out) {
    PutText(out + kTopicName, r.TopicName);
    le::PutU32(out + kTopicTdxOffset, r.TdxOffset);
    le::PutI16(out + kTopicRefCount, r.RefCount);
}

TopicRecord DecodeTopicRecord(const uint8_t* in) {
    TopicRecord r;
    r.TopicName = GetText<kTopicNameLength>(in + kTopicName);
    r.TdxOffset = le::GetU32(in + kTopicTdxOffset);
    r.RefCount = le::GetI16(in + kTopicRefCount);
    return r;
}

void EncodeTopicRefRecord(const TopicRefRecord& r, uint8_t* out) {
    le::PutU8(out + kRefBook, r.Book);
    le::PutU8(out + kRefChapter, r.Chapter);
    le::PutI16(out + kRefVerse, r.Verse);
}

TopicRefRecord DecodeTopicRefRecord(const uint8_t* in) {
    return {le::GetU8(in + kRefBook), le::GetU8(in + kRefChapter), le::GetI16(in + kRefVerse)};
}

// Accepts a blank-filled field as it stands: "1 Samuel" followed by blanks loses only those at its
// end and keeps the inner one. Only the local view shrinks, not the caller's text.
std::string DatBookHeading(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return "\r\n\r\nThe Book of " + std::string(name) + "\r\n";
}

std::string DatChapterHeading(int chapter) { return "\r\n>>> Chapter " + std::to_string(chapter) + "\r\n\r\n"; }

// The book must be 1 to 66, since the array access is not checked.
std::string BookFileName(int book) { return std::string(kBookAbbrevs[static_cast<size_t>(book - 1)]) + ".TXT"; }

std::vector<std::string> BookFileNames() {
    std::vector<std::string> names;
    for (int b = 1; b <= kBookCount; ++b) names.push_back(BookFileName(b));
    return names;
}

// Book 1, chapter 1, verse 1 with a paragraph gives byte 31, "GEN 1:1 ", byte 20, the text and CR
// LF. The text goes in unchanged, so it must hold no line break if the verse is to stay on one
// line.
void AppendBookFileVerse(std::string& file, int book, int chapter, int verse, bool paragraph, std::string_view text) {
    file += '\x1f';
    file += kBookAbbrevs[static_cast<size_t>(book - 1)];
    file += ' ';
    file += std::to_string(chapter);
    file += ':';
    file += std::to_string(verse);
    file += ' ';
    // One byte is added either way, so the text starts at the same column with or without a
    // paragraph.
    file += paragraph ? '\x14' : ' ';
    file += text;
    file += "\r\n";
}

// An index of 11 reads as "record 12"; an empty place leaves out the brackets too.
std::string RecordAt(std::string_view file, uint64_t index, std::string_view place) {
    std::string text = std::string(file) + " record " + std::to_string(index + 1);
    if (!place.empty()) text += " (" + std::string(place) + ")";
    return text;
}

}  // namespace rec
