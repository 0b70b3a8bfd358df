// kjvserve while clients ask for the answers that take the longest to make
// (searches of many common words and short prefixes, the verses of long
// ranges, none of them kept yet): a chapter on another connection is still
// answered at once, the slow answers are whole, and a stop in the middle of
// them ends in order (127.0.0.1 only).

#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "query.h"
#include "sampledb.h"
#include "served.h"

namespace {

using Clock = std::chrono::steady_clock;

class KjvserveSlowWork : public SampleDatabases {};

// The n-th of many distinct slow requests: short prefixes and common words
// in ever new combinations, phrases of them, long ranges.
std::string SlowTarget(unsigned n) {
    const char* letters = "abcdefghilmnoprstw";
    auto letter = [&](unsigned k) { return std::string(1, letters[k % 18]) + "*"; };
    switch (n % 4) {
    case 0:
        return "/search?q=" + letter(n) + "+" + letter(n / 3 + 1) + "+" + letter(n / 7 + 2) + "+" + letter(n / 11 + 5);
    case 1:
        return "/search?q=%22" + letter(n) + "+" + letter(n / 5 + 3) + "%22&case=" + std::to_string(n % 2);
    case 2:
        return "/api/search?q=%22and+the%22+" + letter(n / 4) + "&page=" + std::to_string(1 + n % 3);
    default:
        return "/read?q=Gen+1:1-Rev+22:21&page=" + std::to_string(1 + n / 4 % 150);
    }
}

// Clients that each send slow requests on a connection of their own until
// told to stop; the answers counted by status.
struct SlowClients {
    std::atomic<bool> stop{false};
    std::atomic<unsigned> next{0}, answered{0}, failed{0};
    std::vector<std::thread> threads;

    SlowClients(int port, int count) {
        for (int k = 0; k < count; ++k)
            threads.emplace_back([this, port] {
                serve::Connection connection(port);
                while (!stop) {
                    serve::Answer a = connection.Get(SlowTarget(next++));
                    (a.status == 200 ? answered : failed)++;
                }
            });
    }
    ~SlowClients() { Join(); }
    void Join() {
        stop = true;
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }
};

TEST_F(KjvserveSlowWork, AChapterIsAnsweredAtOnceBesideSlowSearches) {
    // One thread of the library for all connections: a slow answer made on
    // it would hold up every other.
    serve::Server server(full_->path(), {"--threads", "1"});
    ASSERT_TRUE(server.running());
    SlowClients clients(server.port(), 4);
    double slowest = 0;
    for (int probe = 0; probe < 20; ++probe) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto start = Clock::now();
        serve::Answer chapter = serve::Get(server.port(), "/Gen/1");
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_EQ(chapter.status, 200);
        EXPECT_NE(chapter.body.find("In the beginning God created the heaven and the earth."), std::string::npos);
    }
    clients.Join();
    EXPECT_LT(slowest, 1.0) << "a chapter waited behind the slow requests";
    EXPECT_GT(clients.answered.load(), 20u);
    EXPECT_EQ(clients.failed.load(), 0u);
    // The slow answers are whole: a search made aside, then kept.
    for (int k = 0; k < 2; ++k) {
        serve::Answer phrase = serve::Get(server.port(), "/api/search?q=%22living+water%22");
        EXPECT_EQ(phrase.status, 200);
        EXPECT_NE(phrase.body.find("{\"count\": 3,"), std::string::npos) << phrase.body.substr(0, 300);
    }
    serve::Answer page = serve::Get(server.port(), "/search?q=a*+b*+c*+d*", "HEAD");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.empty());
}

// A stop while slow answers are being made waits for them and ends in order.
TEST_F(KjvserveSlowWork, AStopInTheMiddleOfSlowAnswersEndsInOrder) {
    serve::Server server(full_->path(), {"--threads", "1"});
    ASSERT_TRUE(server.running());
    SlowClients clients(server.port(), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto start = Clock::now();
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Log();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
    clients.Join();
    EXPECT_GT(clients.answered.load(), 0u);
    EXPECT_NE(server.Log().find("stopping on SIGTERM"), std::string::npos);
}

// A set is served at once; the index of its words is built by the watch,
// and a search from it finds what the search of the text finds.
TEST_F(KjvserveSlowWork, TheWatchIndexesTheWordsOfTheSetServed) {
    std::shared_ptr<ServedSet> set;
    ASSERT_EQ(OpenSet(full_->path(), set), "");
    EXPECT_EQ(set->words.load(), nullptr);
    Library library("kjv", full_->path(), set, [](const std::string&) {});
    library.Watch();
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!library.Current()->words.load() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    library.Stop();
    std::shared_ptr<const SearchIndex> words = library.Current()->words.load();
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(words->built);
    for (const char* q : {"\"and the\" a* b*", "love", "\"beth-el and\""}) {
        Found indexed = SearchWords(set->db, words.get(), q, false), scanned = SearchWords(set->db, nullptr, q, false);
        EXPECT_EQ(indexed.records, scanned.records) << q;
        EXPECT_FALSE(indexed.records.empty()) << q;
    }
}

}  // namespace
