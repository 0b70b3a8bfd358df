// The record codecs of the data files: each record's known bytes for known
// values, every record of a table encoded and decoded back to itself in
// exactly its size, and records written by hand decoded; then the text
// fields, the lines of KJV.DAT and of the book files, and the record names
// of the messages.

#include "records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "catalog.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rec::Codec;

// The record encoded into a buffer with a guard byte on each side: its bytes,
// exactly the record's size, with the guards unchanged.
template <typename R>
Bytes Encoded(const R& r) {
    // The guards sit at index 0 and kSize + 1, with Encode given the address between them. A byte
    // of the record that Encode leaves unwritten stays 0xAA and shows up when the result is
    // compared with known bytes.
    constexpr size_t kSize = Codec<R>::kSize;
    std::vector<uint8_t> buffer(kSize + 2, 0xAA);
    Codec<R>::Encode(r, buffer.data() + 1);
    EXPECT_EQ(buffer.front(), 0xAA) << "a byte before the record written";
    EXPECT_EQ(buffer.back(), 0xAA) << "a byte after the record written";
    return Bytes(buffer.begin() + 1, buffer.end() - 1);
}

// Decode gets a bare pointer and no length, so the byte count is compared with the record's size
// first. Callers must pass exactly one record.
template <typename R>
R Decoded(const Bytes& bytes) {
    EXPECT_EQ(bytes.size(), Codec<R>::kSize);
    return Codec<R>::Decode(bytes.data());
}

// Every record of the table comes back as itself, and its bytes encode
// again to the same bytes.
template <typename R>
void ExpectRoundTrips(const std::vector<R>& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        // Both the values and the bytes are compared because == on floats can't tell -0.0f from
        // 0.0f, while their encodings differ in the sign bit. The index in the message leads back
        // to the row of the table.
        Bytes bytes = Encoded(table[i]);
        R back = Decoded<R>(bytes);
        EXPECT_TRUE(back == table[i]) << "record " << i << " of the table";
        EXPECT_EQ(Encoded(back), bytes) << "record " << i << " of the table";
    }
}

// Takes the characters alone, without the zero that ends a literal, so the result can stand for a
// fixed-width field inside a record.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order, which lets a test write a record as one part for each field or run of
// text, in the order of the layout.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- the layouts ----------------------------------------------------------

TEST(Records, LayoutsAddUpToTheirSizes) {
    // The last field's offset plus its width must give the record's size, here for two-byte last
    // fields. A field moved or widened without its neighbours breaks one of these sums.
    EXPECT_EQ(kVerseLineLength + 2, kVerseRecord);
    EXPECT_EQ(kBookChapterCount + 2, kBookRecord);
    EXPECT_EQ(kBookName + kBookNameLength, kBookDatOffset);
    // 66 books of 32 bytes each: 3 for the abbreviation, 1 for the testament, 16 for the name, 4 +
    // 4 for the offsets and 2 + 2 for the counts.
    EXPECT_EQ(kBookTableLength, 2112u);
    EXPECT_EQ(kChapterVerseCount + 2, kChapterRecord);
    EXPECT_EQ(kTopicNameLength, kTopicTdxOffset);
    EXPECT_EQ(kTopicRefCount + 2, kTopicRecord);
    EXPECT_EQ(kRefVerse + 2, kTopicRefRecord);
}

// ---- KJV.IDX --------------------------------------------------------------

TEST(VerseRecord, KnownBytes) {
    // Numbers are stored low byte first. The row with 0x01020304 and 258 shows it, as its bytes
    // are all different within each number: 04 03 02 01, then 02 01 for 258 = 0x0102. The rows
    // with 255 and -1 settle which fields are unsigned and which are signed.
    struct Case {
        rec::VerseRecord r;
        Bytes bytes;
    } cases[] = {
        {{}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // The first verse of a complete build: Genesis 1, at byte 77 of
        // KJV.DAT, a line of 58 bytes.
        {{1, 1, 77, 58}, {0x01, 0x01, 0x4D, 0x00, 0x00, 0x00, 0x3A, 0x00}},
        {{66, 150, 0x01020304, 258}, {0x42, 0x96, 0x04, 0x03, 0x02, 0x01, 0x02, 0x01}},
        {{255, 255, 0xFFFFFFFF, 32767}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {{19, 119, 0x00010000, -1}, {0x13, 0x77, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF}},
        {{1, 1, 0, -32768}, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
    };
    // Each direction is held against bytes written by hand. A round trip alone would pass if
    // Encode and Decode shared the same mistake, such as both using the wrong byte order.
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded(c.r), c.bytes);
        EXPECT_TRUE(Decoded<rec::VerseRecord>(c.bytes) == c.r);
    }
}

TEST(VerseRecord, RoundTrip) {
    std::vector<rec::VerseRecord> table;
    // The values lie on both sides of the byte, 16-bit and sign limits, 8 x 8 x 10 = 640 records
    // in all. The chapter is 255 - book, which never equals the book, so a mix-up of the two bytes
    // on one side only can't go unseen.
    for (uint8_t book : {0, 1, 39, 40, 66, 127, 128, 255})
        for (uint32_t offset : {0u, 77u, 0xFFFFu, 0x10000u, 4351836u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
            for (int16_t length : {0, 1, 4, 127, 128, 255, 256, 32767, -1, -32768})
                table.push_back({book, static_cast<uint8_t>(255 - book), offset, length});
    ExpectRoundTrips(table);
}

// ---- KJV.BOO --------------------------------------------------------------

TEST(BookRecord, KnownBytesOfGenesis) {
    // Genesis after textgen and bookgen: 1533 verses, 50 chapters, its
    // first verse line at 77.0 in KJV.DAT and its first verse record at 0.
    rec::BookRecord genesis;
    // Sets each field, since the expected bytes cover the whole record. 77.0f is the
    // single-precision pattern 0x429A0000, stored as 00 00 9A 42, and 1533 is 0x05FD, stored as FD
    // 05. The name's 7 letters are followed by 9 blanks.
    genesis.Abbrev = {'G', 'E', 'N'};
    genesis.Testament = 'O';
    genesis.BookName = rec::TextField<kBookNameLength>("Genesis");
    genesis.DatOffset = 77.0f;
    genesis.IdxOffset = 0;
    genesis.VerseCount = 1533;
    genesis.ChapterCount = 50;
    Bytes bytes = Cat({Text("GENOGenesis         "), {0x00, 0x00, 0x9A, 0x42}, {0x00, 0x00, 0x00, 0x00},
                       {0xFD, 0x05}, {0x32, 0x00}});
    // Stops the test if the hand-written bytes don't make up one record, as Decode would otherwise
    // be given the wrong length.
    ASSERT_EQ(bytes.size(), kBookRecord);
    EXPECT_EQ(Encoded(genesis), bytes);
    EXPECT_TRUE(Decoded<rec::BookRecord>(bytes) == genesis);
}

TEST(BookRecord, KnownBytesOfAFullNameAndEdgeValues) {
    // "Songs of Solomon" has exactly 16 characters, so the name field has no blank and no ending
    // zero. 16777216.0f is 2 to the 24th, 0x4B800000, the point up to which a single-precision
    // float holds every whole number exactly.
    rec::BookRecord r;
    r.Abbrev = {'S', 'O', 'N'};
    r.Testament = 'O';
    r.BookName = rec::TextField<kBookNameLength>("Songs of Solomon");
    r.DatOffset = 16777216.0f;
    r.IdxOffset = 0xFFFFFFFF;
    r.VerseCount = -1;
    r.ChapterCount = -32768;
    Bytes bytes = Cat({Text("SONOSongs of Solomon"), {0x00, 0x00, 0x80, 0x4B}, {0xFF, 0xFF, 0xFF, 0xFF},
                       {0xFF, 0xFF}, {0x00, 0x80}});
    EXPECT_EQ(Encoded(r), bytes);
    EXPECT_TRUE(Decoded<rec::BookRecord>(bytes) == r);
}

TEST(BookRecord, ABookTextgenNeverReachedDecodesToZeros) {
    // Its fields at 20 to 31 are zero bytes.
    Bytes bytes = Cat({Text("REVNRevelation      "), Bytes(12, 0)});
    rec::BookRecord r = Decoded<rec::BookRecord>(bytes);
    EXPECT_EQ(rec::FieldText(r.Abbrev), "REV");
    EXPECT_EQ(r.Testament, 'N');
    EXPECT_EQ(rec::FieldText(r.BookName), "Revelation");
    // Four zero bytes are the float 0.0, so a record with nothing filled in needs no special case
    // in the decoder.
    EXPECT_EQ(r.DatOffset, 0.0f);
    EXPECT_EQ(r.IdxOffset, 0u);
    EXPECT_EQ(r.VerseCount, 0);
    EXPECT_EQ(r.ChapterCount, 0);
}

TEST(BookRecord, TextFieldsKeepEveryByte) {
    // The text fields are bytes as they stand: high bytes, zero bytes and a
    // testament byte other than O and N come back unchanged.
    Bytes bytes(kBookRecord, 0);
    // The 20 text bytes run from 0x80 to 0x80 + 95 = 0xDF, all different and all above the ASCII
    // range, so a shifted or altered byte is noticed.
    for (size_t k = 0; k < kBookDatOffset; ++k) bytes[k] = static_cast<uint8_t>(0x80 + 5 * k);
    // A zero inside the name would cut it short if the codec treated the field as a C string; the
    // bytes after it must survive too.
    bytes[kBookName + 3] = 0;
    rec::BookRecord r = Decoded<rec::BookRecord>(bytes);
    // The casts matter where char is signed: the testament byte 0x8F would be -113 there and never
    // equal to the 143 in the buffer.
    EXPECT_EQ(static_cast<uint8_t>(r.Testament), bytes[kBookTestament]);
    EXPECT_EQ(static_cast<uint8_t>(r.Abbrev[2]), bytes[kBookAbbrev + 2]);
    EXPECT_EQ(r.BookName[3], '\0');
    EXPECT_EQ(Encoded(r), bytes);
}

TEST(BookRecord, RoundTrip) {
    std::vector<rec::BookRecord> table;
    // Beside plain offsets, these are floats whose bits are easily lost by a detour through
    // integers or decimal text: negative zero, a fraction, a value near the largest single and the
    // smallest one above zero.
    const float offsets[] = {0.0f, 77.0f, 4351836.0f, 16777216.0f, -0.0f, -1.5f, 3.4e38f, 1e-45f};
    // Books count from 1 while the catalogue arrays count from 0, hence the b - 1 in the lookups
    // below.
    for (int b = 1; b <= kBookCount; ++b) {
        rec::BookRecord r;
        r.Abbrev = rec::TextField<kBookAbbrevLength>(kBookAbbrevs[static_cast<size_t>(b - 1)]);
        r.Testament = BookTestament(b);
        r.BookName = rec::TextField<kBookNameLength>(kBookNames[static_cast<size_t>(b - 1)]);
        // The eight offsets are dealt out in turn, so book 8 gets entry 0 again and book 12 gets
        // entry 4, the negative zero.
        r.DatOffset = offsets[b % 8];
        r.IdxOffset = static_cast<uint32_t>(b) * 0x01010101u;
        // The largest product is 65 * 500 = 32500, still within 16 bits; book 66 is divisible by 3
        // and becomes -66. The casts are needed because the arithmetic is done in int.
        r.VerseCount = static_cast<int16_t>(b % 3 == 0 ? -b : b * 500);
        r.ChapterCount = static_cast<int16_t>(b % 5 == 0 ? -32768 : b);
        table.push_back(r);
    }
    ExpectRoundTrips(table);
}

// ---- KJV.CDX --------------------------------------------------------------

TEST(ChapterRecord, KnownBytes) {
    // 8 * 15000 = 120000 is 0x0001D4C0, stored as C0 D4 01 00, and 8 * 31101 = 248808 is
    // 0x0003CBE8, stored as E8 CB 03 00. Both need more than 16 bits, so an offset cut to two
    // bytes would fail here.
    struct Case {
        rec::ChapterRecord r;
        Bytes bytes;
    } cases[] = {
        {{1, 1, 0, 31}, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00}},
        {{19, 119, 8 * 15000, 176}, {0x13, 0x77, 0xC0, 0xD4, 0x01, 0x00, 0xB0, 0x00}},
        {{66, 22, 8 * 31101, 21}, {0x42, 0x16, 0xE8, 0xCB, 0x03, 0x00, 0x15, 0x00}},
        {{255, 0, 0xFFFFFFFF, -1}, {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0, 255, 0x80000000, -32768}, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded(c.r), c.bytes);
        EXPECT_TRUE(Decoded<rec::ChapterRecord>(c.bytes) == c.r);
    }
}

TEST(ChapterRecord, RoundTrip) {
    std::vector<rec::ChapterRecord> table;
    // Halving the chapter and adding 1 keeps the book within a byte: 255 gives 128, and 0 gives 1.
    // With six values in each loop the table has 216 records.
    for (uint8_t chapter : {0, 1, 127, 128, 150, 255})
        for (uint32_t offset : {0u, 8u, 0xFFF8u, 0x10000u, 248808u, 0xFFFFFFFFu})
            for (int16_t count : {0, 1, 176, 32767, -1, -32768})
                table.push_back({static_cast<uint8_t>(chapter / 2 + 1), chapter, offset, count});
    ExpectRoundTrips(table);
}

// ---- KJV.TOP --------------------------------------------------------------

TEST(TopicRecord, KnownBytes) {
    // The five letters of the name are followed by 25 blanks up to offset 30. Then come 12 as four
    // bytes and 3 as two, which makes 36 bytes.
    rec::TopicRecord r;
    r.TopicName = rec::TextField<kTopicNameLength>("Faith");
    r.TdxOffset = 12;
    r.RefCount = 3;
    Bytes bytes = Cat({Text("Faith                         "), {0x0C, 0x00, 0x00, 0x00}, {0x03, 0x00}});
    ASSERT_EQ(bytes.size(), kTopicRecord);
    EXPECT_EQ(Encoded(r), bytes);
    EXPECT_TRUE(Decoded<rec::TopicRecord>(bytes) == r);

    // A name of 30 characters fills the field; a count beyond 32767 reads back
    // negative, as the field holds it.
    Bytes full = Cat({Text("abcdefghijklmnopqrstuvwxyz0123"), {0x78, 0x56, 0x34, 0x12}, {0x00, 0x80}});
    // Here the bytes come first and the record is derived from them: 78 56 34 12 reads as
    // 0x12345678, and 00 80 as 0x8000, which is 32768 unsigned but -32768 in a signed 16-bit
    // field.
    rec::TopicRecord back = Decoded<rec::TopicRecord>(full);
    EXPECT_EQ(rec::FieldText(back.TopicName), "abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(back.TdxOffset, 0x12345678u);
    EXPECT_EQ(back.RefCount, -32768);
    EXPECT_EQ(Encoded(back), full);
}

TEST(TopicRecord, RoundTrip) {
    std::vector<rec::TopicRecord> table;
    // The names run from empty, a field of 30 blanks, to one that fills all 30 characters, so both
    // ends of the padding are covered.
    for (std::string_view name : {"", "A", "Faith", "Love of God, the", "abcdefghijklmnopqrstuvwxyz0123"})
        for (uint32_t offset : {0u, 4u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu})
            for (int16_t count : {0, 1, 4001, 32767, -1, -32768}) {
                rec::TopicRecord r;
                r.TopicName = rec::TextField<kTopicNameLength>(name);
                r.TdxOffset = offset;
                r.RefCount = count;
                table.push_back(r);
            }
    ExpectRoundTrips(table);
}

// ---- KJV.TDX --------------------------------------------------------------

TEST(TopicRefRecord, KnownBytes) {
    // The verse 176 is B0 00. A decoder that sign-extended the low byte would read it as -80,
    // which that row would catch.
    struct Case {
        rec::TopicRefRecord r;
        Bytes bytes;
    } cases[] = {
        {{43, 3, 16}, {0x2B, 0x03, 0x10, 0x00}},  // the reference line "43 003 016"
        {{0, 0, 0}, {0x00, 0x00, 0x00, 0x00}},
        {{19, 119, 176}, {0x13, 0x77, 0xB0, 0x00}},
        {{255, 255, 32767}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {{1, 2, -1}, {0x01, 0x02, 0xFF, 0xFF}},
        {{1, 2, -32768}, {0x01, 0x02, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded(c.r), c.bytes);
        EXPECT_TRUE(Decoded<rec::TopicRefRecord>(c.bytes) == c.r);
    }
}

TEST(TopicRefRecord, RoundTripOfEveryBookAndChapter) {
    std::vector<rec::TopicRefRecord> table;
    // The counters are int because a uint8_t can't exceed 255 and the loop would never end.
    // Chapters go in steps of 15, and since 255 = 17 * 15 the last step lands on the highest
    // value. That makes 256 x 18 x 7 = 32256 records.
    for (int book = 0; book <= 255; ++book)
        for (int chapter = 0; chapter <= 255; chapter += 15)
            for (int16_t verse : {0, 1, 255, 256, 32767, -1, -32768})
                table.push_back({static_cast<uint8_t>(book), static_cast<uint8_t>(chapter), verse});
    ExpectRoundTrips(table);
}

// ---- text fields ----------------------------------------------------------

TEST(TextField, CutOrFilledWithBlanks) {
    using F = std::array<char, 5>;
    // The parentheses around the arrays keep the preprocessor from splitting the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(rec::TextField<5>(""), (F{' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(rec::TextField<5>("ab"), (F{'a', 'b', ' ', ' ', ' '}));
    EXPECT_EQ(rec::TextField<5>("abcde"), (F{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(rec::TextField<5>("abcdefgh"), (F{'a', 'b', 'c', 'd', 'e'}));
    // The length is given because a string_view made from the literal alone would end at the zero.
    // A zero is an ordinary character here: it's kept, and blanks fill what is left.
    EXPECT_EQ(rec::TextField<5>(std::string_view("a\0b", 3)), (F{'a', '\0', 'b', ' ', ' '}));
}

TEST(FieldText, TrailingBlanksOnly) {
    // Only blanks at the end are cut. Leading and inner blanks stay, and a tab or zero byte stops
    // the cutting, so "a", tab, three blanks gives "a" and the tab.
    struct Case {
        std::string field;  // 5 bytes
        std::string text;
    } cases[] = {
        {"     ", ""},     {"a    ", "a"},   {"abcde", "abcde"}, {" a b ", " a b"},
        {"  a  ", "  a"}, {std::string("ab\0  ", 5), std::string("ab\0", 3)},   {"a\t   ", "a\t"},
    };
    for (const Case& c : cases) {
        // Must hold before the copy below, which writes as many characters as the string has into
        // an array of five.
        ASSERT_EQ(c.field.size(), 5u);
        std::array<char, 5> field;
        std::copy(c.field.begin(), c.field.end(), field.begin());
        EXPECT_EQ(rec::FieldText(field), c.text) << '"' << c.field << '"';
    }
}

TEST(TextField, EveryCatalogueNameComesBack) {
    // Holds only if each name fits in 16 characters and doesn't end in a blank, so it guards the
    // catalogue as well as the two functions.
    for (const char* name : kBookNames)
        EXPECT_EQ(rec::FieldText(rec::TextField<kBookNameLength>(name)), name);
}

// ---- KJV.DAT --------------------------------------------------------------

TEST(DatText, Headings) {
    EXPECT_EQ(rec::DatBookHeading("Genesis"), "\r\n\r\nThe Book of Genesis\r\n");
    // A name straight from a record, still padded to 16, gives the same heading as the bare one.
    // Leading blanks are kept, which is why " 1 John " leaves two blanks after "of".
    EXPECT_EQ(rec::DatBookHeading("Genesis         "), "\r\n\r\nThe Book of Genesis\r\n");
    EXPECT_EQ(rec::DatBookHeading("Songs of Solomon"), "\r\n\r\nThe Book of Songs of Solomon\r\n");
    EXPECT_EQ(rec::DatBookHeading(" 1 John "), "\r\n\r\nThe Book of  1 John\r\n");
    EXPECT_EQ(rec::DatBookHeading(""), "\r\n\r\nThe Book of \r\n");
    EXPECT_EQ(rec::DatChapterHeading(1), "\r\n>>> Chapter 1\r\n\r\n");
    EXPECT_EQ(rec::DatChapterHeading(150), "\r\n>>> Chapter 150\r\n\r\n");
    EXPECT_EQ(rec::DatChapterHeading(255), "\r\n>>> Chapter 255\r\n\r\n");
}

TEST(DatText, TheFirstVerseLineStartsAtByte77) {
    // The title and its line end take 31 + 2 bytes, the book heading 4 + 19 + 2 and the chapter
    // heading 2 + 13 + 4, so 33 + 25 + 19 = 77. The offset in the Genesis records above depends on
    // this sum.
    std::string start = std::string(rec::kDatTitle) + "\r\n" + rec::DatBookHeading(kBookNames[0]) +
                        rec::DatChapterHeading(1);
    EXPECT_EQ(start.size(), 77u);
    EXPECT_EQ(start,
              "King James Version of the Bible\r\n\r\n\r\nThe Book of Genesis\r\n\r\n>>> Chapter 1\r\n\r\n");
}

TEST(DatText, ReadVerseNumber) {
    // The number stands right-aligned in the first three columns, with an optional minus directly
    // before its digits, and either a blank or the end of the line must follow. Anything else is
    // refused, including a plus sign or a zero byte used as padding.
    struct Case {
        std::string line;
        bool read;
        int number;
    } cases[] = {
        {"  1 In the beginning", true, 1},
        {" 10 x", true, 10},
        {"176 I have gone astray", true, 176},
        {"  5", true, 5},  // the text was all blanks
        {"  5 ", true, 5},
        {" -5 x", true, -5},
        {"-12 x", true, -12},
        {"  0 x", true, 0},
        {"999 x", true, 999},
        {"", false, 0},
        {" 1", false, 0},  // shorter than the three columns
        {"  5x", false, 0},  // no blank after the number
        {"   ", false, 0},
        {"    text", false, 0},
        {"1   x", false, 0},  // not right-aligned
        {" 1  x", false, 0},
        {"- 5 x", false, 0},
        {"  - x", false, 0},
        {"--5 x", false, 0},
        {"5-5 x", false, 0},
        {" +5 x", false, 0},
        {"1 2 x", false, 0},
        {" a1 x", false, 0},
        {std::string("\0\0\x31 x", 5), false, 0},
    };
    for (const Case& c : cases) {
        // A value that no row expects, so a reader that returns true without setting the number is
        // caught. After a refusal the number isn't looked at.
        int number = 12345;
        bool read = rec::ReadVerseNumber(reinterpret_cast<const uint8_t*>(c.line.data()), c.line.size(), number);
        EXPECT_EQ(read, c.read) << '"' << c.line << '"';
        if (c.read && read) {
            EXPECT_EQ(number, c.number) << '"' << c.line << '"';
        }
    }
}

TEST(DatText, ReadVerseNumberLooksOnlyAtTheLine) {
    // A line of three bytes at the end of a buffer: the byte after it is not
    // the line's, and is not read.
    const uint8_t buffer[] = {' ', ' ', '7', 'x'};
    int number = 0;
    // With length 3 the line ends right after the digit, and that end counts like the blank. With
    // length 4 the 'x' falls in the column where the blank must be, so the same bytes are refused.
    EXPECT_TRUE(rec::ReadVerseNumber(buffer, 3, number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(rec::ReadVerseNumber(buffer, 4, number));
}

// ---- the book files -------------------------------------------------------

TEST(BookFiles, Names) {
    // The name is the book's abbreviation with .TXT added. Books 39 and 40 are the last and first
    // on either side of the change of testament.
    EXPECT_EQ(rec::BookFileName(1), "GEN.TXT");
    EXPECT_EQ(rec::BookFileName(9), "SA1.TXT");
    EXPECT_EQ(rec::BookFileName(22), "SON.TXT");
    EXPECT_EQ(rec::BookFileName(39), "MAL.TXT");
    EXPECT_EQ(rec::BookFileName(40), "MAT.TXT");
    EXPECT_EQ(rec::BookFileName(66), "REV.TXT");
    std::vector<std::string> names = rec::BookFileNames();
    // Must hold before the loop, which indexes the list by book number.
    ASSERT_EQ(names.size(), static_cast<size_t>(kBookCount));
    for (int b = 1; b <= kBookCount; ++b) EXPECT_EQ(names[static_cast<size_t>(b - 1)], rec::BookFileName(b));
    // A set drops duplicates, so equal sizes mean that no two books share a file name.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(BookFiles, AppendedVerseLines) {
    // Starts with text already in place to show that lines are added after it. The flag chooses
    // the byte just before the verse text, 0x14 when true and a second blank when false; an empty
    // verse still gets its prefix and line end.
    std::string file = "before\r\n";
    rec::AppendBookFileVerse(file, 1, 1, 1, true, "In the beginning");
    rec::AppendBookFileVerse(file, 19, 119, 176, false, "I have gone astray");
    rec::AppendBookFileVerse(file, 66, 22, 21, false, "");
    EXPECT_EQ(file,
              "before\r\n"
              "\x1fGEN 1:1 \x14In the beginning\r\n"
              "\x1fPSA 119:176  I have gone astray\r\n"
              "\x1fREV 22:21  \r\n");
}

TEST(BookFiles, AVerseLineAsTheSampleHasIt) {
    std::string gen = testutil::ReadFile(testutil::SamplesDir() + "/kjv/GEN.TXT");
    // Takes the first line with its line end. If the file had none, npos + 2 would wrap to 1 and
    // leave at most one character, so the comparison below would fail rather than pass by chance.
    std::string first = gen.substr(0, gen.find("\r\n") + 2);
    std::string line;
    rec::AppendBookFileVerse(line, 1, 1, 1, false, "In the beginning God created the heaven and the earth.");
    EXPECT_EQ(line, first);
}

// ---- names of records in messages ------------------------------------------

TEST(RecordAt, CountsFromOne) {
    // Callers pass an index from 0 and readers see a count from 1. An empty description leaves out
    // the parentheses as well.
    EXPECT_EQ(rec::RecordAt("KJV.IDX", 0), "KJV.IDX record 1");
    EXPECT_EQ(rec::RecordAt("KJV.IDX", 11), "KJV.IDX record 12");
    EXPECT_EQ(rec::RecordAt("KJV.IDX", 11, "Genesis 1:12"), "KJV.IDX record 12 (Genesis 1:12)");
    EXPECT_EQ(rec::RecordAt("KJV.BOO", 65, ""), "KJV.BOO record 66");
    // The index must be wider than 32 bits, or adding 1 to 0xFFFFFFFF would wrap and name record
    // 0.
    EXPECT_EQ(rec::RecordAt("KJV.TDX", 0xFFFFFFFFull), "KJV.TDX record 4294967296");
}

}  // namespace
