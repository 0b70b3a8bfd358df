// The search from the index of the words against the search that reads the
// text: the same verses for a table of queries and for random words,
// prefixes and phrases of the sample's text.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp437.h"
#include "database.h"
#include "sampledb.h"
#include "search.h"

namespace {

class IndexedSearch : public SampleDatabases {
protected:
    static void SetUpTestSuite() {
        SampleDatabases::SetUpTestSuite();
        db_ = new Database;
        ASSERT_EQ(OpenDatabase(full_->path(), *db_, Load::Copied), "");
        index_ = new SearchIndex(BuildSearchIndex(*db_));
    }
    static void TearDownTestSuite() {
        delete index_;
        delete db_;
        SampleDatabases::TearDownTestSuite();
    }

    // The query of `words` (UTF-8) found alike both ways; the verses found.
    static size_t ExpectSame(const std::string& words, bool exactCase) {
        SearchQuery query;
        if (!ParseSearch({words}, query, exactCase).empty()) return 0;
        SearchResult scanned = Search(*db_, query);
        SearchResult indexed = Search(*db_, query, *index_);
        EXPECT_EQ(indexed.records, scanned.records) << words << (exactCase ? " (--case)" : "");
        EXPECT_EQ(indexed.errors, scanned.errors) << words;
        return scanned.records.size();
    }

    static inline Database* db_ = nullptr;
    static inline SearchIndex* index_ = nullptr;
};

TEST_F(IndexedSearch, IsBuiltForTheSample) {
    ASSERT_TRUE(index_->built);
    EXPECT_EQ(index_->textStart.size(), db_->verses + 1);
    EXPECT_GT(index_->words.size(), 10000u);
    EXPECT_EQ(index_->folded.size(), index_->words.size());
}

// Words, prefixes and phrases of every kind, folded and with exact case:
// apostrophes (typed and curly), possessives, hyphens, "æ" and "Æ", digits,
// common words and one-letter prefixes, words that are nowhere.
TEST_F(IndexedSearch, FindsWhatTheTextSearchFinds) {
    const char* kQueries[] = {
        "love", "lov*", "Lord's", "Lord\xE2\x80\x99s", "LORD", "lord", "Bethel", "beth", "el", "\"beth el\"",
        "Beth-el", "beth-*", "judaea", "juda*", "Jud\xC3\xA6*", "Jud\xC3\xA6\x61", "\xC3\x86neas", "AEneas",
        "aeneas", "C\xC3\x86SAR", "Caesar", "ae*", "a", "s", "I", "King", "Amen", "1", "e*", "a* b* c* d*",
        "\"and the\"", "\"and the lord\"", "\xE2\x80\x9Cliving water\xE2\x80\x9D", "\"living water\"",
        "\"the lord's house\"", "\"lord s\"", "love's", "\"in the beginning\" god", "\"t* t*\"", "the of and",
        "\"the the\"", "zzzz", "\"love zzzz\"", "xerxes*", "\"son of man\" \"son of god\"", "god's*",
        "\"i am\" \"that i am\"", "o*", "\"o* l*\"", "abi*", "maher-shalal-hash-baz", "\"shalal hash\"",
        "shalal*", "hash-baz", "\"a b*\"", "it's", "'s", "*", "\"bethel and\"", "\"beth-el and\"",
        "\"nebuzar-a* the\"", "\"ben-hadad the king\"", "\"ramothgilead to\"",
    };
    size_t found = 0;
    for (const char* q : kQueries)
        for (bool exactCase : {false, true}) found += ExpectSame(q, exactCase);
    EXPECT_GT(found, 100000u);  // the table reaches most of the text
}

// Random words of the text, as they stand, folded, cut to prefixes, and
// runs of them as phrases.
TEST_F(IndexedSearch, FindsWhatTheTextSearchFindsForRandomWords) {
    std::mt19937 random(24);
    const std::vector<std::string>& words = index_->words;
    for (int round = 0; round < 400; ++round) {
        // A phrase of one to three words of one verse, from a random place.
        uint32_t verse = random() % db_->verses;
        uint32_t begin = index_->textStart[verse], end = index_->textStart[verse + 1];
        if (begin == end) continue;
        uint32_t first = begin + random() % (end - begin);
        uint32_t count = 1 + random() % 3;
        std::string query;
        for (uint32_t k = first; k < end && k < first + count; ++k) {
            std::string word = Utf8(words[index_->text[k]]);
            if (random() % 4 == 0 && word.size() > 1) word = word.substr(0, 1 + random() % (word.size() - 1)) + "*";
            query += (query.empty() ? "" : " ") + word;
        }
        if (count > 1 && random() % 2) query = "\"" + query + "\"";
        // And a word of the text that need not stand there, with it.
        if (random() % 3 == 0) query += " " + Utf8(words[random() % words.size()]);
        ExpectSame(query, random() % 2 == 0);
    }
}

// Numbers packed in two bytes where they fit, else four; an index held in
// four finds the same verses (a text of more than 65536 distinct words).
TEST_F(IndexedSearch, FindsTheSameWithItsNumbersInFourBytes) {
    PackedNumbers narrow = Pack({0, 65535, 7}, 65536), wide = Pack({0, 65536, 7}, 65537);
    EXPECT_EQ(narrow.wide.size(), 0u);
    EXPECT_EQ(wide.narrow.size(), 0u);
    EXPECT_EQ(narrow[1], 65535u);
    EXPECT_EQ(wide[1], 65536u);
    EXPECT_EQ(wide.size(), 3u);
    SearchIndex four = *index_;
    auto widen = [](const PackedNumbers& numbers) {
        std::vector<uint32_t> all;
        for (size_t k = 0; k < numbers.size(); ++k) all.push_back(numbers[k]);
        return Pack(std::move(all), UINT32_MAX);
    };
    four.text = widen(index_->text);
    four.verseOf = widen(index_->verseOf);
    ASSERT_FALSE(four.text.wide.empty());
    for (const char* words : {"love", "lov*", "\"and the\"", "a* b* c* d*", "\"beth-el and\""}) {
        SearchQuery query;
        ASSERT_EQ(ParseSearch({words}, query), "");
        EXPECT_EQ(Search(*db_, query, four).records, Search(*db_, query, *index_).records) << words;
    }
}

// A text that cannot be read whole is not indexed; its searches read it.
TEST_F(IndexedSearch, IsNotBuiltForLinesOutOfOrder) {
    testutil::TempDir damaged;
    CopyWith(damaged, "KJV.IDX", [](std::string& idx) {
        // The second verse record's line placed before the first's.
        for (size_t i = 0; i < 4; ++i) std::swap(idx[8 + i], idx[idx.size() / 2 + 8 + i]);
    });
    Database db;
    ASSERT_EQ(OpenDatabase(damaged.path(), db, Load::Copied), "");
    SearchIndex index = BuildSearchIndex(db);
    EXPECT_FALSE(index.built);
    SearchQuery query;
    ASSERT_EQ(ParseSearch({"love"}, query), "");
    SearchResult scanned = Search(db, query), indexed = Search(db, query, index);
    EXPECT_EQ(indexed.records, scanned.records);
    EXPECT_EQ(indexed.errors, scanned.errors);
}

}  // namespace
