// A new set is taken only when no builder's run works in the folder, and
// then whole; the database rebuilt by textgen and bookgen in a loop while many clients
// read it through kjvserve on 127.0.0.1: no request fails, every answer is
// whole and of one set, the builders are never refused, and the last set
// built is the one served in the end.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "served.h"
#include "testutil.h"

using serve::Answer;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Two versions of Genesis 1:1; the second is longer, so that every verse
// after it lies elsewhere in KJV.DAT: an index of one set read with the text
// of the other gives wrong text for Revelation 22:21.
const std::string kFirst = "In the beginning God created the heaven and the earth.";
const std::string kSecond = "In the very beginning God created the heaven and the earth.";
const std::string kLast = "The grace of our Lord Jesus Christ be with you all. Amen.";

void Build(const std::string& dir, const std::string& genesis) {
    WriteFile(dir + "/GEN.TXT", genesis);
    for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE}) {
        testutil::RunResult r = testutil::Run(exe, dir, "", testutil::Stdin::DevNull);
        ASSERT_EQ(r.status, 0) << exe << "\n" << r.out << r.err;
        ASSERT_NE(r.out.find("All Done."), std::string::npos) << exe << "\n" << r.out;
    }
}

// Which version of Genesis 1:1 an answer shows (1 or 2; -1 when it shows
// no Genesis), or 0 with why it is not whole and of one set.
int VersionOf(const std::string& target, const Answer& a, std::string& why) {
    if (a.status != 200) {
        why = target + ": status " + std::to_string(a.status) + " " + a.body;
        return 0;
    }
    bool json = target.rfind("/api/", 0) == 0;
    bool whole = json ? a.body.size() > 3 && a.body.compare(a.body.size() - 3, 3, "]}\n") == 0
                      : a.body.size() > 8 && a.body.compare(a.body.size() - 8, 8, "</html>\n") == 0;
    bool wantsLast = target.find("Rev") != std::string::npos;
    bool last = a.body.find(json ? "\"text\": \"" + kLast + "\"," : "</a> " + kLast + "</p>") != std::string::npos;
    bool wantsFirst = target.find("Gen") != std::string::npos;
    bool first = a.body.find(kFirst) != std::string::npos, second = a.body.find(kSecond) != std::string::npos;
    if (!whole || last != wantsLast || (wantsFirst && first == second)) {
        why = target + ": not whole or not of one set:\n" + a.body.substr(0, 600);
        return 0;
    }
    return !wantsFirst ? -1 : first ? 1 : 2;
}

TEST(KjvserveRebuild, ServesOneWholeSetAtATimeWhileTheDatabaseIsRebuilt) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    const std::string genesis = ReadFile(dir / "GEN.TXT");
    std::string changed = genesis;
    size_t at = changed.find(kFirst);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, kFirst.size(), kSecond);
    Build(dir.path(), genesis);

    serve::Server server(dir.path(), {"--threads", "4"});
    ASSERT_TRUE(server.running()) << server.Log();

    const std::vector<std::string> targets = {"/api/read?q=Gen+1:1%3B+Rev+22:21", "/Gen/1", "/Rev/22",
                                              "/read?q=Gen+1:1%3B+Rev+22:21"};
    std::atomic<bool> stop{false};
    std::atomic<long> requests{0};
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<int> seen;  // the version of Genesis 1:1 in each answer, in the order they came
    std::vector<std::thread> clients;
    for (int c = 0; c < 12; ++c) {
        clients.emplace_back([&, c] {
            serve::Connection connection(server.port());
            for (long k = 0; !stop && k < 400000; ++k) {
                const std::string& target = targets[(c + k) % targets.size()];
                Answer a = connection.Get(target);
                ++requests;
                std::string why;
                int version = VersionOf(target, a, why);
                std::lock_guard guard(lock);
                if (version == 0 && failures.size() < 5) failures.push_back(why);
                if (version > 0) seen.push_back(version);
            }
        });
    }
    // Each build is followed by a pause longer than the server's look at the
    // folder (once a second), so that every set is served for a while.
    for (int round = 1; round <= 4; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        Build(dir.path(), round % 2 ? changed : genesis);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (std::thread& t : clients) t.join();

    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_GT(requests.load(), 1000);
    size_t swaps = 0;
    for (size_t k = 1; k < seen.size(); ++k) swaps += seen[k] != seen[k - 1];
    // Answers made on different threads arrive in a slightly different
    // order than they were made, so a swap may show more than once.
    EXPECT_GE(swaps, 4u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 1);
    // The last set built (the first text again) is the one served now.
    Answer now = serve::Get(server.port(), "/api/read?q=Gen+1:1");
    EXPECT_NE(now.body.find(kFirst), std::string::npos) << now.body;
    EXPECT_GE(serve::Count(server.Log(), "serving the new set"), 4u) << server.Log();
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

std::vector<std::string> said;
void Note(const std::string& line) { said.push_back(line); }

TEST(KjvserveRebuild, ANewSetIsTakenOnlyWhenNoRunWorksInTheFolderAndItOpens) {
    TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    const std::string genesis = ReadFile(dir / "GEN.TXT");
    std::string changed = genesis;
    changed.replace(changed.find(kFirst), kFirst.size(), kSecond);
    Build(dir.path(), genesis);
    std::shared_ptr<ServedSet> first;
    ASSERT_EQ(OpenSet(dir.path(), first), "");
    said.clear();
    Library library("kjv", dir.path(), first, Note);
    auto genesisNow = [&] { return std::string(ReadVerse(library.Current()->db, 0).text); };
    EXPECT_FALSE(library.Refresh());  // nothing changed

    Build(dir.path(), changed);
    WriteFile(dir / "KJV.PENDING", "a commit record");  // a run put half its set in place
    EXPECT_FALSE(library.Refresh());
    EXPECT_EQ(library.Current(), first);
    ASSERT_EQ(unlink((dir / "KJV.PENDING").c_str()), 0);

    int lock = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // as a builder's run holds it
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EXPECT_FALSE(library.Refresh());
    EXPECT_EQ(genesisNow(), kFirst);
    close(lock);

    EXPECT_TRUE(library.Refresh());
    EXPECT_EQ(genesisNow(), kSecond);
    EXPECT_EQ(said, std::vector<std::string>{"the data files changed: serving the new set"});

    // A changed set that cannot be opened leaves the earlier one served,
    // and is said once.
    WriteFile(dir / "KJV.BOO", "cut short");
    EXPECT_FALSE(library.Refresh());
    EXPECT_FALSE(library.Refresh());
    EXPECT_EQ(genesisNow(), kSecond);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "the data files changed but cannot be opened: KJV.BOO: length 9, expected 2112; the file is "
                       "damaged; still serving the earlier set");
}

}  // namespace
