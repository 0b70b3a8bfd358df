// The word search of the whole text against the same words read verse by
// verse (the places a reader marks), on the sample and on a text that ends
// in a word; and the forms of the vector first pass against one another.

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database.h"
#include "probes.h"
#include "records.h"
#include "sampledb.h"
#include "search.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

class WholeTextSearch : public SampleDatabases {};

// The verses whose text the query marks, read one by one.
std::vector<size_t> MarkedVerses(const Database& db, const SearchQuery& query) {
    std::vector<size_t> records;
    for (size_t i = 0; i < db.verses; ++i) {
        Verse v = ReadVerse(db, i);
        if (v.error.empty() && !MatchedWords(v.text, query).empty()) records.push_back(i);
    }
    return records;
}

void ExpectSameVerses(const Database& db, const std::vector<std::string>& words, bool exactCase) {
    SearchQuery query;
    ASSERT_EQ(ParseSearch(words, query, exactCase), "");
    SearchResult found = Search(db, query);
    EXPECT_TRUE(found.errors.empty());
    EXPECT_EQ(found.records, MarkedVerses(db, query)) << words[0];
}

// Words of every kind: rare and common letters, prefixes, an apostrophe,
// hyphens, "æ", digits of no word, the first word of KJV.DAT (a heading, in
// no verse) and of its last verse.
TEST_F(WholeTextSearch, FindsWhatTheVersesHold) {
    Database db;
    ASSERT_EQ(OpenDatabase(full_->path(), db), "");
    const struct {
        const char* word;
        bool exactCase;
    } kWords[] = {{"love", false},    {"lov*", false},   {"Lord's", false}, {"LORD", true},
                  {"Bethel", false},  {"el", false},     {"judaea", false}, {"a", false},
                  {"s", false},       {"King", false},   {"Amen", false},   {"1", false},
                  {"e*", false},      {"I", true},       {"\xC3\x86neas", true}, {"AEneas", true},
                  {"C\xC3\x86SAR", false}, {"C\xC3\x86SAR", true}, {"Caesar", true}, {"juda*", false},
                  {"Jud\xC3\xA6*", true}, {"Jud*", true}, {"LORD", false}, {"love", true}};
    for (const auto& w : kWords) ExpectSameVerses(db, {w.word}, w.exactCase);
}

// Words that hold the byte at a multiple of 64 KiB in KJV.DAT (the text is
// searched in pieces of that size), the first eight, are found where they
// stand.
TEST_F(WholeTextSearch, FindsWordsAcrossItsPieces) {
    Database db;
    ASSERT_EQ(OpenDatabase(full_->path(), db), "");
    const uint8_t* t = db.dat.data();
    auto letter = [&](size_t i) { return std::isalpha(t[i]) != 0; };
    size_t tried = 0;
    for (size_t at = 65536; at < db.dat.size() && tried < 8; at += 65536) {
        if (!letter(at) || !letter(at - 1)) continue;
        size_t begin = at, end = at;
        while (begin > 0 && letter(begin - 1)) --begin;
        while (end < db.dat.size() && letter(end)) ++end;
        ExpectSameVerses(db, {std::string(reinterpret_cast<const char*>(t + begin), end - begin)}, true);
        ++tried;
    }
    EXPECT_EQ(tried, 8u);
}

// The last verse line ends the file with a word: no line end after it.
TEST_F(WholeTextSearch, FindsTheWordThatEndsTheText) {
    TempDir dir;
    for (const char* file : testutil::kDataFiles) WriteFile(dir / file, ReadFile(*full_ / file));
    std::string dat = ReadFile(*full_ / "KJV.DAT"), idx = ReadFile(*full_ / "KJV.IDX");
    uint8_t* last = reinterpret_cast<uint8_t*>(idx.data()) + idx.size() - kVerseRecord;
    rec::VerseRecord r = rec::DecodeVerseRecord(last);
    ASSERT_EQ(dat.substr(r.DatOffset + r.LineLength - 5, 5), "Amen.");
    --r.LineLength;
    dat.resize(r.DatOffset + r.LineLength);
    rec::EncodeVerseRecord(r, last);
    WriteFile(dir / "KJV.DAT", dat);
    WriteFile(dir / "KJV.IDX", idx);
    Database db;
    ASSERT_EQ(OpenDatabase(dir.path(), db), "");
    for (const char* word : {"Amen", "amen", "Ame*", "all", "Amens"}) ExpectSameVerses(db, {word}, false);
    SearchQuery query;
    ASSERT_EQ(ParseSearch({"Amen"}, query), "");
    EXPECT_EQ(Search(db, query).records.back(), db.verses - 1);
}

// Every form of the first pass gives the masks of a test byte by byte, for
// probes of each kind, on a text of both cases, hyphens and every byte.
TEST(ProbeBlocks, EveryFormGivesTheSameMasks) {
    const std::string pattern = "Beth-el bEtHeL -e-t- \x91\x92 lov'd HEL-";
    std::string text;
    for (size_t i = 0; i < 2000; ++i) text += pattern[i % pattern.size()];
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    const size_t blocks = (text.size() - 2) / 64;
    const Probes kProbes[] = {
        {{{-1, 0x20, 'h', true}, {0, 0x20, 'e', false}, {1, 0x20, 'l', true}}},
        {{{0, 0, 'e', false}, {1, 0, '-', true}, {}}},
        {{{-1, 0, 0x91, true}, {0, 0x20, 0x92 | 0x20, false}, {}}},
        {{{0, 0x20, 'v', false}, {}, {}}},
        {{{}, {}, {}}},
    };
    for (const Probes& probes : kProbes) {
        std::vector<uint64_t> expected(blocks);
        for (size_t i = 0; i < 64 * blocks; ++i) {
            bool all = true;
            for (const Probe& p : probes) all = all && Passes(p, t[1 + i + p.offset]);
            if (all) expected[i / 64] |= uint64_t{1} << (i % 64);
        }
        for (ProbeCode code : ProbeCodes()) {
            std::vector<uint64_t> masks(blocks);
            code(probes, t + 1, blocks, masks.data());
            EXPECT_EQ(masks, expected);
        }
    }
}

}  // namespace
