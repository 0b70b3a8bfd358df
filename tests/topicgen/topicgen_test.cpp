// topicgen end to end in scratch folders: the topic list in, KJV.TOP and
// KJV.TDX and the console out.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"

using testutil::Lines;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// One decoded KJV.TOP record. On disk it takes 36 bytes: 30 for the name, 4 for the offset and 2
// for the count, which is where sizes such as 18000 for 500 topics come from.
struct Topic {
    std::string name;  // the 30-byte field as stored
    // A byte position in KJV.TDX, not a record number. References take 4 bytes each, so a topic
    // that follows two references has offset 8.
    uint32_t tdxOffset;
    int16_t refCount;
};

// What one run left behind. The console text is kept twice: raw in run.out for checks of line
// ends, and split in lines for checks by index.
struct Output {
    RunResult run;
    std::vector<std::string> lines;
    std::string top;
    std::string tdx;
};

// The name is built from pointer and size, so its trailing blanks survive and a comparison has to
// pad the expected name with Name().
std::vector<Topic> Topics(const std::string& top) {
    std::vector<Topic> topics;
    for (const rec::TopicRecord& r : testutil::RecordsOf<rec::TopicRecord>(top)) {
        topics.push_back({std::string(r.TopicName.data(), r.TopicName.size()), r.TdxOffset, r.RefCount});
    }
    return topics;
}

// Pads or cuts to the stored width: 30 blanks are appended and the first 30 characters kept.
// "Faith" becomes 5 letters and 25 blanks, and a name of 40 characters loses its last 10.
std::string Name(const std::string& name) { return (name + std::string(30, ' ')).substr(0, 30); }

// Run topicgen on a topic list in a fresh folder.
Output Build(const std::string& list, const std::string& keys = "") {
    TempDir dir;
    WriteFile(dir / "TOPICS.OUT", list);
    Output o;
    // The keys go to the program as its standard input, where it looks for Esc while it reads the
    // list.
    o.run = testutil::Run(TOPICGEN_EXE, dir.path(), keys);
    o.lines = Lines(o.run.out);
    o.top = ReadFile(dir / "KJV.TOP");
    o.tdx = ReadFile(dir / "KJV.TDX");
    return o;
}

// A reference line in the usual shape: book in columns 1 and 2, chapter in 4 to 6, verse from 8
// on. It ends in CR LF, so lists that mix it with "INDEX ...\n" contain both kinds of line end.
std::string Ref(int book, int chapter, int verse) {
    char buf[32];
    snprintf(buf, sizeof buf, "%02d %03d %03d\r\n", book, chapter, verse);
    return buf;
}

// The three fields wrap at 66, 150 and 176, so the same triple returns only after 13200 lines. A
// record that is lost or moved within a block therefore changes the bytes compared. The triples
// need not be real verses.
std::string Refs(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += Ref(1 + i % 66, 1 + i % 150, 1 + i % 176);
    return s;
}

// The 4 bytes expected for one reference: book, chapter, then the verse as 16 bits. The casts cut
// silently, so callers must pass values that fit.
std::string Record(int book, int chapter, int verse) {
    return testutil::FileOf<rec::TopicRefRecord>(
        {{static_cast<uint8_t>(book), static_cast<uint8_t>(chapter), static_cast<int16_t>(verse)}});
}

// The last three console lines of a run that ended normally.
void ExpectEnd(const Output& o, int64_t total) {
    // Guards the unsigned n - 3 below against wrapping. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    ASSERT_GE(o.lines.size(), 3u);
    size_t n = o.lines.size();
    // The total must have a line to itself. After a last topic without references it shares the
    // line of that topic's name, so such a run cannot be checked with this helper.
    EXPECT_EQ(o.lines[n - 3], " " + std::to_string(total) + " indices built.");
    EXPECT_EQ(o.lines[n - 2], "");
    EXPECT_EQ(o.lines[n - 1], "All Done.");
    EXPECT_EQ(o.run.out.substr(o.run.out.size() - 2), "\r\n");
}

TEST(Topicgen, EmptyListGivesEmptyFiles) {
    Output o = Build("");
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, "Building KJV.TOP\r\n 0 indices built.\r\n\r\nAll Done.\r\n");
    EXPECT_EQ(o.top, "");
    EXPECT_EQ(o.tdx, "");
}

TEST(Topicgen, TwoTopicsToTheByte) {
    Output o = Build("INDEX Faith\r\n43 003 016\r\n45 005 001\r\nINDEX Hope\r\n58 011 001\r\n");
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, "Building KJV.TOP\r\n" + Name("Faith") + " 2 \r\n" + Name("Hope") +
                             " 1 \r\n 3 indices built.\r\n\r\nAll Done.\r\n");
    EXPECT_EQ(o.tdx, Record(43, 3, 16) + Record(45, 5, 1) + Record(58, 11, 1));
    // The length of 6 is needed because the literal contains NUL bytes, at which a plain
    // conversion would stop. Faith has offset 0 and count 2; Hope starts at 2 * 4 = 8 with count
    // 1, low byte first.
    std::string top = Name("Faith") + std::string("\0\0\0\0\2\0", 6) + Name("Hope") +
                      std::string("\x08\0\0\0\1\0", 6);
    EXPECT_EQ(o.top, top);
}

TEST(Topicgen, IndexInAnyCaseStartsATopic) {
    Output o = Build("index Love\nIndex Joy\nINDEX Peace\niNdEx Patience\n");
    EXPECT_EQ(o.run.status, 0);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 4u);
    // The blanks are written out here instead of coming from Name(), so the width of 30 is also
    // checked without that helper.
    EXPECT_EQ(t[0].name, "Love" + std::string(26, ' '));
    EXPECT_EQ(t[1].name, Name("Joy"));
    EXPECT_EQ(t[2].name, Name("Peace"));
    EXPECT_EQ(t[3].name, Name("Patience"));
}

TEST(Topicgen, NameLengths) {
    std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    // The name starts at the seventh character, so "INDEX" alone and "INDEX " both give a name of
    // blanks. The last name begins with a byte above 127, which must pass through unchanged.
    Output o = Build("INDEX\nINDEX \nINDEX#X\nINDEX " + forty + "\nINDEX \xC4pfel\n");
    EXPECT_EQ(o.run.status, 0);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].name, std::string(30, ' '));
    EXPECT_EQ(t[1].name, std::string(30, ' '));
    EXPECT_EQ(t[2].name, Name("X"));  // the sixth character is not read
    EXPECT_EQ(t[3].name, forty.substr(0, 30));
    EXPECT_EQ(t[4].name, Name("\xC4pfel"));
}

TEST(Topicgen, TopicsWithoutReferencesShareAConsoleLine) {
    Output o = Build("INDEX First\nINDEX Second\n01 001 001\nINDEX Third\n");
    EXPECT_EQ(o.run.status, 0);
    ASSERT_EQ(o.lines.size(), 5u);
    // A topic's name is written without a line end, and the count that ends the line comes only if
    // there were references. First has none, so Second continues on its line.
    EXPECT_EQ(o.lines[1], Name("First") + Name("Second") + " 1 ");
    // A last topic without references: the total follows on its line.
    EXPECT_EQ(o.lines[2], Name("Third") + " 1 indices built.");
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].refCount, 0);
    // A topic without references still gets a record, with the offset at which the next reference
    // will be written. That is why it equals the offset of its successor.
    EXPECT_EQ(t[0].tdxOffset, t[1].tdxOffset);
    EXPECT_EQ(t[1].refCount, 1);
    EXPECT_EQ(t[2].tdxOffset, 4u);
    EXPECT_EQ(t[2].refCount, 0);
}

// Sizes on both sides of a block of 4000 references: one topic fills it exactly, the next goes one
// over, and the third shows that the offsets are still right afterwards.
TEST(Topicgen, TopicsOfFourThousandAndOneMoreReferences) {
    Output o = Build("INDEX Full\n" + Refs(4000) + "INDEX Over\n" + Refs(4001) + "INDEX Last\n" +
                     Refs(1));
    EXPECT_EQ(o.run.status, 0);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].refCount, 4000);
    EXPECT_EQ(t[1].tdxOffset, 16000u);
    EXPECT_EQ(t[1].refCount, 4001);
    // 4000 + 4001 references of 4 bytes come before it: 8001 * 4 = 32004.
    EXPECT_EQ(t[2].tdxOffset, 32004u);
    EXPECT_EQ(t[2].refCount, 1);
    EXPECT_EQ(o.tdx.size(), 8002u * 4);
    // The last reference of Over, its number 4000 counted from 0, which is the first one past a
    // full block. By the formula in Refs() it is book 41, chapter 101, verse 129.
    EXPECT_EQ(o.tdx.substr(16000 + 4000 * 4, 4), Record(1 + 4000 % 66, 1 + 4000 % 150,
                                                        1 + 4000 % 176));
    ASSERT_EQ(o.lines.size(), 7u);
    EXPECT_EQ(o.lines[1], Name("Full") + " 4000 ");
    EXPECT_EQ(o.lines[2], Name("Over") + " 4001 ");
    ExpectEnd(o, 8002);
}

// References ahead of any topic line go into KJV.TDX and into the total, but no KJV.TOP record
// points to them. The first topic therefore starts at 3 * 4 = 12, and the console shows their
// count without a name.
TEST(Topicgen, ReferencesBeforeTheFirstTopic) {
    Output o = Build("01 001 001\n01 001 002\n01 001 003\nINDEX Creation\n01 002 001\n");
    EXPECT_EQ(o.run.status, 0);
    ASSERT_EQ(o.lines.size(), 6u);
    EXPECT_EQ(o.lines[1], " 3 ");
    EXPECT_EQ(o.lines[2], Name("Creation") + " 1 ");
    ExpectEnd(o, 4);
    EXPECT_EQ(o.tdx.substr(0, 12), Record(1, 1, 1) + Record(1, 1, 2) + Record(1, 1, 3));
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].tdxOffset, 12u);
    EXPECT_EQ(t[0].refCount, 1);
}

TEST(Topicgen, ReferencesWithoutAnyTopic) {
    Output o = Build("01 001 001\n01 001 002\n");
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, "Building KJV.TOP\r\n 2 \r\n 2 indices built.\r\n\r\nAll Done.\r\n");
    EXPECT_EQ(o.top, "");
    EXPECT_EQ(o.tdx.size(), 8u);
}

TEST(Topicgen, EmptyLinesAndLinesOfBlanks) {
    // Empty lines are passed over, but a line of three blanks counts as a reference. Blank fields
    // read as 0, which gives the third record 0, 0, 0.
    Output o = Build("INDEX A\r\n01 001 001\r\n\r\n\n01 001 002\r\n   \r\n\r\nINDEX B\r\n\r\n");
    EXPECT_EQ(o.run.status, 0);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].refCount, 3);
    EXPECT_EQ(t[1].tdxOffset, 12u);
    EXPECT_EQ(o.tdx, Record(1, 1, 1) + Record(1, 1, 2) + Record(0, 0, 0));
    EXPECT_EQ(o.run.out, "Building KJV.TOP\r\n" + Name("A") + " 3 \r\n" + Name("B") +
                             " 3 indices built.\r\n\r\nAll Done.\r\n");
}

TEST(Topicgen, BlanksBeforeIndexMakeAReferenceLine) {
    // Not a topic: as a reference line its book field " I" is no number.
    Output o = Build("INDEX A\n INDEX B\n01 001 001\n");
    EXPECT_EQ(o.run.status, 1);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].refCount, 1);
    ASSERT_EQ(o.lines.size(), 7u);
    // The name's line is still open when the error turns up, so the report starts on a new line
    // and the count later gets a line of its own.
    EXPECT_EQ(o.lines[1], Name("A"));
    EXPECT_EQ(o.lines[2],
              "Error in TOPICS.OUT line 2: book field \" I\" holds something other than "
              "digits and blanks; line skipped");
    EXPECT_EQ(o.lines[3], " 1 ");
    ExpectEnd(o, 1);
}

TEST(Topicgen, FixedColumnFields) {
    // Fields are cut by column and blanks inside them are dropped. In "4 3 0 0 1 6" the book is "4
    // ", the chapter " 0 " and the verse "1 6", which makes 16. In "10 100 1 0 0" the verse field
    // "1 0 0" makes 100.
    struct Case {
        std::string line;
        std::string record;
    } cases[] = {
        {"43 003 016", Record(43, 3, 16)},
        {"01 001 001", Record(1, 1, 1)},
        {"01:001:001", Record(1, 1, 1)},
        {"1  1    1", Record(1, 1, 1)},
        {" 1   1   1  ", Record(1, 1, 1)},
        {"4 3 0 0 1 6", Record(4, 0, 16)},  // column 3 and column 7 are not read
        {"66 022 021", Record(66, 22, 21)},
        {"19 119 176", Record(19, 119, 176)},
        {"255 255 32767", Record(25, 25, 32767)},  // columns 3 and 7 hold a 5
        {"25x255x32767", Record(25, 255, 32767)},
        {"43 003", Record(43, 3, 0)},  // fewer than eight characters
        {"43 003 ", Record(43, 3, 0)},
        {"7", Record(7, 0, 0)},
        {"00 000 00000000016", Record(0, 0, 16)},
        {"10 100 1 0 0", Record(10, 100, 100)},
    };
    std::string list = "INDEX T\n";
    std::string want;
    for (const Case& c : cases) {
        // All the cases share one topic in one list, so a case that is skipped or read twice also
        // shifts the records after it.
        list += c.line + "\r\n";
        want += c.record;
    }
    Output o = Build(list);
    EXPECT_EQ(o.run.status, 0) << o.run.out;
    EXPECT_EQ(o.tdx, want);
    // Fixes the byte order without the help of Record(): 43 is 0x2B, then chapter 3, then verse 16
    // as 0x10 0x00.
    EXPECT_EQ(o.tdx.substr(0, 4), std::string("\x2B\x03\x10\x00", 4));
}

// Lines the records cannot hold: reported with their line number and
// skipped; the lines around them are kept.
TEST(Topicgen, BadReferenceLinesAreSkipped) {
    // The limits follow from the record: one byte for the chapter, a signed 16-bit number for the
    // verse. The book has just two columns, so 99 fits and the first case is reported for its
    // chapter. The verse of twenty nines is too large even for 64 bits, yet must be reported in
    // full, without its leading zeros.
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {"99 256 001", "chapter 256 is outside 0 to 255"},
        {"01 999 001", "chapter 999 is outside 0 to 255"},
        {"01 001 32768", "verse 32768 is outside 0 to 32767"},
        {"01 001 0099999999999999999999", "verse 99999999999999999999 is outside 0 to 32767"},
        {"+1 001 001", "book field \"+1\" holds something other than digits and blanks"},
        {"-1 001 001", "book field \"-1\" holds something other than digits and blanks"},
        {"01 -01 001", "chapter field \"-01\" holds something other than digits and blanks"},
        {"01 001 -1", "verse field \"-1\" holds something other than digits and blanks"},
        {"01 001 1.5", "verse field \"1.5\" holds something other than digits and blanks"},
        {"01 001 001 see also", "verse field \"001 see also\" holds something other than "
                                "digits and blanks"},
        {"01 0a1 001", "chapter field \"0a1\" holds something other than digits and blanks"},
        {"01 001 001\t", "verse field \"001\t\" holds something other than digits and blanks"},
        {"Gen 1 1", "book field \"Ge\" holds something other than digits and blanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Output o = Build("INDEX T\n02 002 002\n" + c.line + "\n03 003 003\n");
        EXPECT_EQ(o.run.status, 1);
        EXPECT_EQ(o.tdx, Record(2, 2, 2) + Record(3, 3, 3));
        std::vector<Topic> t = Topics(o.top);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].refCount, 2);
        ASSERT_EQ(o.lines.size(), 7u);
        EXPECT_EQ(o.lines[1], Name("T"));
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(o.lines[2].rfind("Error in TOPICS.OUT line 3: " + c.message, 0), 0u)
            << o.lines[2];
        // The text "; line skipped" has 14 characters.
        EXPECT_EQ(o.lines[2].substr(o.lines[2].size() - 14), "; line skipped");
        EXPECT_EQ(o.lines[3], " 2 ");
        ExpectEnd(o, 2);
    }
}

// The count is a signed 16-bit field, so a topic holds at most 32767 references. Two more are
// given here: both are dropped, one report is made, and the next topic starts right after the
// 32767 that were kept.
TEST(Topicgen, MoreThan32767ReferencesInATopic) {
    Output o = Build("INDEX Many\n" + Refs(32769) + "INDEX Next\n" + Ref(5, 5, 5));
    EXPECT_EQ(o.run.status, 1);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].refCount, 32767);
    EXPECT_EQ(t[1].tdxOffset, 32767u * 4);
    EXPECT_EQ(t[1].refCount, 1);
    EXPECT_EQ(o.tdx.size(), 32768u * 4);
    EXPECT_EQ(o.tdx.substr(32767 * 4), Record(5, 5, 5));
    ASSERT_EQ(o.lines.size(), 8u);
    EXPECT_EQ(o.lines[1], Name("Many"));
    EXPECT_EQ(o.lines[2],
              "Error in TOPICS.OUT line 32769: more than 32767 references for topic \"Many\"; "
              "the rest of them are skipped");
    EXPECT_EQ(o.lines[3], " 32767 ");
    EXPECT_EQ(o.lines[4], Name("Next") + " 1 ");
    ExpectEnd(o, 32768);
}

TEST(Topicgen, MoreThan32767ReferencesBeforeTheFirstTopic) {
    Output o = Build(Refs(32768) + "INDEX Next\n" + Ref(5, 5, 5));
    EXPECT_EQ(o.run.status, 1);
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].tdxOffset, 32767u * 4);
    ASSERT_GE(o.lines.size(), 3u);
    EXPECT_EQ(o.lines[1],
              "Error in TOPICS.OUT line 32768: more than 32767 references before the first "
              "topic; the rest of them are skipped");
    EXPECT_EQ(o.lines[2], " 32767 ");
}

// A list of numbered topics, counted from 1. Each takes 1 + refsEach lines, so topic n starts at
// line (n - 1) * (1 + refsEach) + 1; the line numbers expected in the tests for 501 topics rest on
// this.
std::string TopicList(int count, int refsEach) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        list += "INDEX Topic " + std::to_string(i) + "\n" + Refs(refsEach);
    }
    return list;
}

TEST(Topicgen, FiveHundredTopicsFit) {
    Output o = Build(TopicList(500, 2));
    EXPECT_EQ(o.run.status, 0);
    // 500 records of 36 bytes. The 1000 references take 4000 bytes, and the last topic's two start
    // at 499 * 8 = 3992.
    EXPECT_EQ(o.top.size(), 18000u);
    EXPECT_EQ(o.tdx.size(), 4000u);
    std::vector<Topic> t = Topics(o.top);
    EXPECT_EQ(t[499].name, Name("Topic 500"));
    EXPECT_EQ(t[499].tdxOffset, 3992u);
    ExpectEnd(o, 1000);
}

TEST(Topicgen, ReadingStopsAtThe501stTopic) {
    Output o = Build(TopicList(501, 2) + "INDEX Topic 502\n" + Refs(1));
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(o.top.size(), 18000u);
    EXPECT_EQ(o.tdx.size(), 4000u);  // nothing after the 500th topic's references
    std::vector<Topic> t = Topics(o.top);
    EXPECT_EQ(t[499].name, Name("Topic 500"));
    EXPECT_EQ(t[499].refCount, 2);
    // The heading, 500 topic lines, the error and the three closing lines. The 501st topic line is
    // at 500 * 3 + 1 = 1501, and nothing from there on is written or counted.
    ASSERT_EQ(o.lines.size(), 505u);
    EXPECT_EQ(o.lines[500], Name("Topic 500") + " 2 ");
    EXPECT_EQ(o.lines[501],
              "Error in TOPICS.OUT line 1501: more than 500 topics; reading stopped at this line");
    ExpectEnd(o, 1000);
}

TEST(Topicgen, ReadingStopsAtThe501stTopicAfterOneWithoutReferences) {
    Output o = Build(TopicList(499, 1) + "INDEX Empty\nINDEX Extra\n" + Refs(1));
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(o.top.size(), 18000u);
    EXPECT_EQ(o.tdx.size(), 499u * 4);
    std::vector<Topic> t = Topics(o.top);
    EXPECT_EQ(t[499].name, Name("Empty"));
    EXPECT_EQ(t[499].tdxOffset, 499u * 4);
    EXPECT_EQ(t[499].refCount, 0);
    ASSERT_EQ(o.lines.size(), 505u);
    // Empty is the last topic and its line is still open when the limit is met. The error ends
    // that line, so here the total does stand alone.
    EXPECT_EQ(o.lines[500], Name("Empty"));
    EXPECT_EQ(o.lines[501],
              "Error in TOPICS.OUT line 1000: more than 500 topics; reading stopped at this line");
    ExpectEnd(o, 499);
}

TEST(Topicgen, EscStopsTheReading) {
    std::string list = "INDEX A\n01 001 001\nINDEX B\n02 002 002\n03 003 003\nINDEX C\n04 004 004\n";
    // The fifth poll, before line 5, takes the Esc; other keys are dropped.
    Output o = Build(list, "ab c\x1b");
    // Stopping with Esc is a normal end: the status is 0 and the files are written with the four
    // lines read so far, including topic B with the one reference it had by then.
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.out, "Building KJV.TOP\r\n" + Name("A") + " 1 \r\n" + Name("B") +
                             "\r\n\r\nProgram aborted\r\n 1 \r\n 2 indices built.\r\n\r\n"
                             "All Done.\r\n");
    EXPECT_EQ(o.tdx, Record(1, 1, 1) + Record(2, 2, 2));
    std::vector<Topic> t = Topics(o.top);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].tdxOffset, 4u);
    EXPECT_EQ(t[1].refCount, 1);
}

TEST(Topicgen, EscAtTheFirstLineAndAfterATopicLine) {
    Output first = Build("INDEX A\n01 001 001\n", "\x1b");
    EXPECT_EQ(first.run.out,
              "Building KJV.TOP\r\n\r\n\r\nProgram aborted\r\n 0 indices built.\r\n\r\nAll Done.\r\n");
    EXPECT_EQ(first.top, "");
    EXPECT_EQ(first.tdx, "");

    Output second = Build("INDEX A\n01 001 001\n", "x\x1b");
    EXPECT_EQ(second.run.out, "Building KJV.TOP\r\n" + Name("A") +
                                  "\r\n\r\nProgram aborted\r\n 0 indices built.\r\n\r\nAll Done.\r\n");
    ASSERT_EQ(Topics(second.top).size(), 1u);
    EXPECT_EQ(Topics(second.top)[0].refCount, 0);
    EXPECT_EQ(second.tdx, "");
}

// The closing notice of a run that failed to read its list or to write a file. It comes after "All
// Done.", so ExpectEnd() does not fit those runs.
const std::string kUnchanged = "KJV.TOP and KJV.TDX are unchanged.";

// Topic files of an earlier run, which a run that fails must leave as they are.
void SeedOldFiles(const TempDir& dir) {
    WriteFile(dir / "KJV.TOP", Name("OLD") + std::string(6, '\0'));
    WriteFile(dir / "KJV.TDX", Record(1, 1, 1));
}

// Besides the old contents this expects Leftovers() to report nothing, so a failed run must also
// clear up after itself.
void ExpectOldFiles(const TempDir& dir) {
    EXPECT_EQ(ReadFile(dir / "KJV.TOP"), Name("OLD") + std::string(6, '\0'));
    EXPECT_EQ(ReadFile(dir / "KJV.TDX"), Record(1, 1, 1));
    EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
}

TEST(Topicgen, ReadThatFails) {
    // Reading /proc/self/mem at offset 0 fails with an I/O error.
    TempDir dir;
    ASSERT_EQ(symlink("/proc/self/mem", (dir / "TOPICS.OUT").c_str()), 0);
    SeedOldFiles(dir);
    RunResult r = testutil::Run(TOPICGEN_EXE, dir.path());
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[1], "Error reading file TOPICS.OUT at line 1: Read fault; reading stopped");
    EXPECT_EQ(lines[4], "All Done.");
    // The topics after the failure are missing: nothing is replaced.
    EXPECT_EQ(lines[5], kUnchanged);
    ExpectOldFiles(dir);
}

TEST(Topicgen, ListNameInLowerCase) {
    TempDir dir;
    WriteFile(dir / "topics.out", "INDEX A\n01 001 001\n");
    RunResult r = testutil::Run(TOPICGEN_EXE, dir.path());
    EXPECT_EQ(r.status, 0);
    // The list is found under its lower-case name while the output names stay in upper case. One
    // topic makes 36 bytes, one reference 4.
    EXPECT_EQ(testutil::FileSize(dir / "KJV.TOP"), 36);
    EXPECT_EQ(testutil::FileSize(dir / "KJV.TDX"), 4);
}

// A write that fails (a device that is always full, written in place) is
// reported once, and neither file is replaced.
TEST(Topicgen, FailedWritesAreReportedOnceAndReplaceNothing) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const char* file : {"KJV.TOP", "KJV.TDX"}) {
        TempDir dir;
        // 4002 references are more than one block of 4000, so output can fail more than once in a
        // run; still only one report is expected.
        WriteFile(dir / "TOPICS.OUT", "INDEX A\n" + Refs(4001) + "INDEX B\n02 002 002\n");
        SeedOldFiles(dir);
        ::unlink((dir / file).c_str());
        // The seeded file had to be removed first, because symlink() fails if the name already
        // exists.
        ASSERT_EQ(symlink("/dev/full", (dir / file).c_str()), 0);
        RunResult r = testutil::Run(TOPICGEN_EXE, dir.path());
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> lines = Lines(r.out);
        int reports = 0;
        for (const std::string& l : lines) reports += l == std::string("Error writing file ") + file + ": Write fault";
        EXPECT_EQ(reports, 1) << r.out;
        // The failure does not cut the run short: all 4002 references are still counted, and the
        // notice about the unchanged files follows the usual ending.
        EXPECT_NE(r.out.find(" 4002 indices built.\r\n\r\nAll Done.\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(lines.back(), std::string(file) + " could not be written; " + kUnchanged);
        // Only the file that is not the device can be read back. Reading /dev/full yields zero
        // bytes without end, which also rules out ExpectOldFiles() here.
        const char* other = std::string(file) == "KJV.TOP" ? "KJV.TDX" : "KJV.TOP";
        EXPECT_EQ(ReadFile(dir / other), std::string(other) == "KJV.TOP" ? Name("OLD") + std::string(6, '\0')
                                                                        : Record(1, 1, 1));
        EXPECT_EQ(testutil::Leftovers(dir.path()), std::vector<std::string>{});
    }
}

TEST(Topicgen, ClosedStandardInput) {
    TempDir dir;
    WriteFile(dir / "TOPICS.OUT", "INDEX A\n01 001 001\n");
    // With no standard input there is no key to poll. That must count as "no Esc", neither as an
    // error nor as a reason to stop.
    RunResult r = testutil::Run(TOPICGEN_EXE, dir.path(), "", testutil::Stdin::Closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "KJV.TDX"), Record(1, 1, 1));
    EXPECT_EQ(Topics(ReadFile(dir / "KJV.TOP")).size(), 1u);
}

TEST(Topicgen, ArgumentsNeverTouchTheFiles) {
    TempDir dir;
    WriteFile(dir / "TOPICS.OUT", "INDEX A\n01 001 001\n");
    WriteFile(dir / "KJV.TOP", "old");
    // An unknown argument ends with status 2 and writes to standard error only; --help ends with 0
    // and writes to standard output. Neither may start a build, although a valid list is there.
    RunResult stray = testutil::Run(TOPICGEN_EXE, dir.path(), "", testutil::Stdin::Bytes, {"x"});
    EXPECT_EQ(stray.status, 2);
    EXPECT_EQ(stray.out, "");
    EXPECT_NE(stray.err.find("topicgen"), std::string::npos);
    RunResult help = testutil::Run(TOPICGEN_EXE, dir.path(), "", testutil::Stdin::Bytes,
                                   {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("TOPICS.OUT"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "KJV.TOP"), "old");
    EXPECT_FALSE(testutil::FileExists(dir / "KJV.TDX"));
}

TEST(Topicgen, ReferenceLinesOfEveryShape) {
    // Reference lines in their usual shape and with blanks or leading zeros
    // in their fields, of 8 to 12 characters, with CR LF or LF; topics with
    // none, a few and thousands of references; topic lines in other cases.
    // More than 64 KiB, so that lines run over the ends of the chunks read,
    // and more than one block of 4000 references.
    std::mt19937 random(11);
    // One reference before any topic, so the first topic starts at offset 4 instead of 0 and the
    // console begins with a count without a name.
    std::string list = "02 002 002\n";
    std::string tdx = Record(2, 2, 2);
    std::vector<Topic> want;
    std::string console = "Building KJV.TOP\r\n 1 \r\n";
    for (int t = 0; t < 12; ++t) {
        std::string name = "TOPIC " + std::to_string(t);
        list += (t % 2 == 0 ? "INDEX " : "index ") + name + (t % 3 == 0 ? "\n" : "\r\n");
        // Topic 5 gets no lines; topics 1 and 9 get 4500, more than a block; the others get up to
        // 899.
        int lines = t == 5 ? 0 : t % 4 == 1 ? 4500 : static_cast<int>(random() % 900);
        size_t first = tdx.size();
        for (int r = 0; r < lines; ++r) {
            // The draws are made in a fixed order, and mt19937 gives the same sequence for the
            // same seed everywhere, so the list is the same in each run. Adding or moving a draw
            // changes all that follows.
            int book = static_cast<int>(random() % 67), chapter = static_cast<int>(random() % 256);
            int verse = static_cast<int>(random() % (r % 50 == 0 ? 32768 : 177));
            char line[32];
            switch (random() % 7) {
                case 0: snprintf(line, sizeof line, "%2d %3d %d", book, chapter, verse); break;
                case 1: snprintf(line, sizeof line, "%02d:%03d:%05d", book, chapter, verse); break;
                case 2:  // two short lines, together as wide as the usual one
                    // With 43, 117 and 16 this writes "43 117" and "376". The first has no verse
                    // and gives 43, 117, 0; the second gives book 37 only, as its 6 is in column
                    // 3, which is not read.
                    snprintf(line, sizeof line, "%02d %03d\n%d%d%d", book, chapter, book % 10, chapter % 10, verse % 10);
                    tdx += Record(book, chapter, 0);
                    // The order matters: the new book needs the old chapter, so chapter may be
                    // cleared only afterwards. The second line's record is then added below the
                    // switch like that of the other shapes.
                    book = book % 10 * 10 + chapter % 10, chapter = 0, verse = 0;
                    break;
                default: snprintf(line, sizeof line, "%02d %03d %03d", book, chapter, verse); break;
            }
            list += std::string(line) + (random() % 4 == 0 ? "\n" : "\r\n");
            tdx += Record(book, chapter, verse);
        }
        // Counted from the bytes added, not from the loop, since the two-line shape adds two
        // records. At most 4500 * 2 = 9000 can occur, which fits the 16-bit count.
        int16_t count = static_cast<int16_t>((tdx.size() - first) / 4);
        want.push_back({Name(name), static_cast<uint32_t>(first), count});
        // Without references the name leaves its line open, so the next name is appended directly.
        console += Name(name) + (count > 0 ? " " + std::to_string(count) + " \r\n" : "");
    }
    // A faulty line in a last topic: its report names the line by its number.
    list += "INDEX LAST\r\n";
    want.push_back({Name("LAST"), static_cast<uint32_t>(tdx.size()), 0});
    // Taken before the faulty line is added: the LF characters so far are the complete lines
    // before it, so its own number is one higher.
    size_t lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
    list += "01 001 x01\r\n";
    console += Name("LAST") + "\r\nError in TOPICS.OUT line " + std::to_string(lines + 1) +
               ": verse field \"x01\" holds something other than digits and blanks; line skipped\r\n";
    console += " " + std::to_string(tdx.size() / 4) + " indices built.\r\n\r\nAll Done.\r\n";
    // Keeps the test meaningful if the generator is changed: a shorter list might no longer run
    // over the end of a chunk.
    ASSERT_GT(list.size(), 65536u);
    Output o = Build(list);
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(o.run.out, console);
    EXPECT_EQ(o.tdx, tdx);
    std::vector<Topic> top = Topics(o.top);
    ASSERT_EQ(top.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(top[i].name, want[i].name) << i;
        EXPECT_EQ(top[i].tdxOffset, want[i].tdxOffset) << i;
        EXPECT_EQ(top[i].refCount, want[i].refCount) << i;
    }
}

TEST(Topicgen, Sample) {
    TempDir dir;
    WriteFile(dir / "TOPICS.OUT", ReadFile(testutil::SamplesDir() + "/topics/TOPICS.OUT"));
    RunResult r = testutil::Run(TOPICGEN_EXE, dir.path(), "", testutil::Stdin::DevNull);
    EXPECT_EQ(r.status, 0);
    std::string top = ReadFile(dir / "KJV.TOP");
    std::string tdx = ReadFile(dir / "KJV.TDX");
    EXPECT_EQ(top.size(), 18000u);
    EXPECT_EQ(tdx.size(), 176761u * 4);
    std::vector<Topic> t = Topics(top);
    ASSERT_EQ(t.size(), 500u);
    EXPECT_EQ(t[0].tdxOffset, 0u);
    int64_t sum = 0;
    int16_t largest = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i > 0) {
            // The topics must lie end to end, each starting where the previous one's references
            // stop. Together with the first offset of 0 and the sum below, this means that no
            // reference in KJV.TDX lies outside a topic.
            EXPECT_EQ(t[i].tdxOffset, t[i - 1].tdxOffset + 4u * t[i - 1].refCount) << i;
        }
        sum += t[i].refCount;
        if (t[i].refCount > largest) largest = t[i].refCount;
    }
    EXPECT_EQ(sum, 176761);
    EXPECT_EQ(largest, 10138);
    EXPECT_EQ(t[0].name, Name("AARON"));
    EXPECT_EQ(tdx.substr(0, 4), Record(2, 6, 16));  // 02 006 016, AARON's first

    std::vector<std::string> lines = Lines(r.out);
    // The heading, one line for each of the 500 topics and the three closing lines. This works out
    // only because no topic in the sample is without references; such a one would share a line
    // with the next.
    ASSERT_EQ(lines.size(), 504u);
    EXPECT_EQ(lines[0], "Building KJV.TOP");
    for (size_t i = 0; i < t.size(); ++i) {
        // An ASSERT, so that one shifted line stops the test instead of producing hundreds of
        // failures.
        ASSERT_EQ(lines[i + 1], t[i].name + " " + std::to_string(t[i].refCount) + " ") << i;
    }
    // ExpectEnd() looks only at the lines and the raw console text, so the two file members are
    // left empty.
    ExpectEnd({r, lines, "", ""}, 176761);
}

}  // namespace
