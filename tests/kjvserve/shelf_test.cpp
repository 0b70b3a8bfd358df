// kjvserve with several translations: side by side by t=, each under its
// key and title; requests that would be much work, each followed by a probe
// that the server still answers; the answer cache after junk; a served
// file changed in place; and the reader's pages, which show reading and
// never the server's workings.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <random>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "sampledb.h"
#include "served.h"
#include "site.h"
#include "testutil.h"

using serve::Count;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// A second translation of three verses, imported from a verse list and
// built (John 3:16 reads "only born Son"), with its title file.
const char kSecondVpl[] =
    "GEN 1:1 In the beginning, God created the heavens and the earth.\n"
    "JHN 3:16 For God so loved the world, that he gave his only born Son, that whoever believes in him should not "
    "perish, but have eternal life.\n"
    "JHN 3:17 For God didn't send his Son into the world to judge the world, but that the world should be saved "
    "through him.\n";

void BuildSmall(const std::string& dir, const std::string& vpl, const std::string& title) {
    WriteFile(dir + "/bible.vpl", vpl);
    testutil::RunResult r = testutil::Run(KJVIMPORT_EXE, dir, "", testutil::Stdin::DevNull, {"bible.vpl"});
    ASSERT_EQ(r.status, 0) << r.err;
    if (!title.empty()) WriteFile(dir + "/TITLE.TXT", title);
    for (const char* exe : {TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE}) {
        r = testutil::Run(exe, dir, "", testutil::Stdin::DevNull);
        ASSERT_EQ(r.status, 0) << exe << "\n" << r.out << r.err;
    }
}

class KjvserveShelf : public SampleDatabases {
protected:
    static void SetUpTestSuite() {
        SampleDatabases::SetUpTestSuite();
        second_ = new TempDir;
        BuildSmall(second_->path(), kSecondVpl, "World English Bible\n");
        server_ = new serve::Server("kjv=" + full_->path(), {"-C", "web=" + second_->path(), "--timeout", "2"});
    }
    static void TearDownTestSuite() {
        delete server_;
        delete second_;
        server_ = nullptr;
        second_ = nullptr;
        SampleDatabases::TearDownTestSuite();
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->startLine() << server_->Log(); }

    static serve::Answer Get(const std::string& target) { return serve::Get(server_->port(), target); }

    static inline TempDir* second_ = nullptr;
    static inline serve::Server* server_ = nullptr;
};

const char kBegotten[] = "For God so loved the world, that he gave his only begotten Son";
const char kBorn[] = "For God so loved the world, that he gave his only born Son";

TEST_F(KjvserveShelf, TwoTranslationsSideBySideVerseByVerse) {
    serve::Answer both = Get("/John/3?t=kjv,web");
    ASSERT_EQ(both.status, 200);
    EXPECT_NE(both.body.find("<title>John 3 \xE2\x80\x93 King James Version \xC2\xB7 World English Bible</title>"),
              std::string::npos);
    EXPECT_NE(both.body.find("<th>King James Version</th><th>World English Bible</th>"), std::string::npos);
    // One row a verse; a verse the second lacks is an empty cell.
    EXPECT_EQ(Count(both.body, "<tr id=\"v"), 36u);
    size_t row = both.body.find("<tr id=\"v16\">");
    ASSERT_NE(row, std::string::npos);
    std::string line = both.body.substr(row, both.body.find("</tr>", row) - row);
    EXPECT_LT(line.find(kBegotten), line.find(kBorn)) << line;
    EXPECT_NE(both.body.find("<tr id=\"v1\"><td><a class=\"n\" href=\"/John/3?t=kjv,web#v1\">1</a></td><td>There was a "),
              std::string::npos);
    EXPECT_NE(both.body.find("</td><td></td></tr>"), std::string::npos);
    // Links keep t=, and so does the box.
    EXPECT_NE(both.body.find("rel=\"next\" href=\"/John/4?t=kjv,web\""), std::string::npos);
    EXPECT_NE(both.body.find("<input type=\"hidden\" name=\"t\" value=\"kjv,web\">"), std::string::npos);

    // The second alone, in the other order, and keys in any case.
    serve::Answer web = Get("/John/3?t=web");
    EXPECT_NE(web.body.find(kBorn), std::string::npos);
    EXPECT_EQ(web.body.find(kBegotten), std::string::npos);
    EXPECT_NE(web.body.find("<p class=\"translation\">World English Bible</p>"), std::string::npos);
    serve::Answer swapped = Get("/John/3?t=WEB,kjv,web");
    EXPECT_NE(swapped.body.find("<th>World English Bible</th><th>King James Version</th>"), std::string::npos);
    EXPECT_EQ(Get("/Gen/2?t=web").status, 404);      // a chapter the second lacks
    EXPECT_EQ(Get("/Gen/2?t=web,kjv").status, 200);  // that the first holds

    // A reference and a search, the second's column beside the first's hits.
    serve::Answer read = Get("/read?q=John+3:16-17&t=kjv,web");
    EXPECT_EQ(Count(read.body, "<tr><td><a class=\"ref\""), 2u);
    EXPECT_NE(read.body.find(kBorn), std::string::npos);
    serve::Answer search = Get("/search?q=begotten+loved&t=kjv,web");
    EXPECT_NE(search.body.find(kBorn), std::string::npos);

    serve::Answer none = Get("/John/3?t=kjv,nkjv");
    EXPECT_EQ(none.status, 404);
    EXPECT_NE(none.body.find("no translation is served as &#39;nkjv&#39; (t= takes kjv, web)"), std::string::npos);
}

// A search side by side looks in every column: a word only the second has
// is found whatever the order of t=, its hit shown in both columns, marked
// in the one that matched, and counted for each translation.
TEST_F(KjvserveShelf, ASearchSideBySideFindsWhatAnyColumnMatches) {
    EXPECT_NE(Get("/search?q=whoever&t=kjv").body.find("<p class=\"count\">0 verses found.</p>"), std::string::npos);
    for (std::string t : {"kjv,web", "web,kjv"}) {
        serve::Answer a = Get("/search?q=whoever&t=" + t);
        ASSERT_EQ(a.status, 200) << t;
        EXPECT_EQ(Count(a.body, "<tr><td><a class=\"ref\""), 1u) << t;
        EXPECT_NE(a.body.find("<a class=\"ref\" href=\"/John/3?t=" + t + "#v16\">John 3:16</a>"), std::string::npos) << t;
        EXPECT_NE(a.body.find(kBegotten), std::string::npos) << t;  // the column that did not match, unmarked
        EXPECT_NE(a.body.find("<mark>whoever</mark>"), std::string::npos) << t;
        EXPECT_EQ(Count(a.body, "<mark>"), 1u) << t;
        const char* counts = t == "kjv,web" ? "0 in King James Version, 1 in World English Bible"
                                            : "1 in World English Bible, 0 in King James Version";
        EXPECT_NE(a.body.find(std::string("<p class=\"count\">1 verse found (") + counts + ").</p>"), std::string::npos)
            << t << "\n" << a.body;
    }
    // A word of both: each hit once, marked in every column that matched.
    serve::Answer both = Get("/search?q=loved+world&t=web,kjv");
    size_t row = both.body.find("#v16\">John 3:16</a>");
    ASSERT_NE(row, std::string::npos) << both.body;
    std::string line = both.body.substr(row, both.body.find("</tr>", row) - row);
    EXPECT_EQ(Count(line, "<mark>loved</mark>"), 2u) << line;
    EXPECT_EQ(Count(both.body, "#v16\">John 3:16</a>"), 1u);
    // The API alike: the place, with each translation's verse.
    serve::Answer api = Get("/api/search?q=whoever&t=kjv,web");
    EXPECT_EQ(api.body.rfind("{\"count\": 1,", 0), 0u) << api.body;
    EXPECT_NE(api.body.find("\"translation\": \"kjv\""), std::string::npos) << api.body;
    EXPECT_NE(api.body.find("\"translation\": \"web\""), std::string::npos) << api.body;

    // A reference searched for leads to its verses.
    serve::Answer reference = Get("/search?q=John+3:16&t=kjv,web");
    EXPECT_NE(reference.body.find("<p class=\"note\">Read <a href=\"/read?q=John%203%3A16&amp;t=kjv,web\">John 3:16</a></p>"),
              std::string::npos)
        << reference.body;
    EXPECT_EQ(Get("/search?q=Job").body.find("Read <a"), std::string::npos);  // a word alone is searched
}

TEST_F(KjvserveShelf, HomeListsTheTranslationsByTitleAndTheApiNamesEachVersesTranslation) {
    serve::Answer home = Get("/");
    ASSERT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("<title>King James Version</title>"), std::string::npos);
    EXPECT_NE(home.body.find("<li><a href=\"/?t=kjv\">King James Version</a></li>\n<li><a href=\"/?t=web\">World English "
                             "Bible</a></li>"),
              std::string::npos);
    serve::Answer web = Get("/?t=web");
    EXPECT_EQ(Count(web.body, "<li><a href=\"/"), 2u + 2 + 1);  // the translations, all of them, and two books
    EXPECT_EQ(web.body.find("href=\"/topics"), std::string::npos);  // no topics: no link

    serve::Answer chapter = Get("/api/chapter/John/3?t=web,kjv");
    ASSERT_EQ(chapter.status, 200);
    size_t born = chapter.body.find(std::string("\"text\": \"") + kBorn);
    size_t begotten = chapter.body.find(std::string("\"text\": \"") + kBegotten);
    ASSERT_NE(born, std::string::npos);
    ASSERT_NE(begotten, std::string::npos);
    EXPECT_LT(born, begotten);
    EXPECT_EQ(chapter.body.compare(chapter.body.find("\"translation\"", born), 20, "\"translation\": \"web\""), 0);
    EXPECT_EQ(chapter.body.compare(chapter.body.find("\"translation\"", begotten), 20, "\"translation\": \"kjv\""), 0);
    EXPECT_EQ(Count(chapter.body, "\"translation\": \"web\""), 2u);
    EXPECT_EQ(Get("/api/read?q=John+3:16&t=nkjv").status, 404);
    EXPECT_EQ(Get("/api/books?t=web").body.find("\"osis\": \"Exod\""), std::string::npos);
}

// A New Testament alone: the index has no heading of the Old.
TEST_F(KjvserveShelf, TheIndexNamesOnlyTheTestamentsOfTheSet) {
    TempDir nt;
    testutil::BuildNewTestament({TEXTGEN_EXE, BOOKGEN_EXE, CHAPTGEN_EXE, TOPICGEN_EXE}, nt.path());
    serve::Server server("nt=" + nt.path());
    ASSERT_TRUE(server.running()) << server.Log();
    serve::Answer home = serve::Get(server.port(), "/");
    ASSERT_EQ(home.status, 200);
    EXPECT_EQ(home.body.find("The Old Testament"), std::string::npos);
    EXPECT_NE(home.body.find("<h2>The New Testament</h2>"), std::string::npos);
    EXPECT_EQ(home.body.find(">Genesis<"), std::string::npos);
    EXPECT_NE(home.body.find(">Matthew<"), std::string::npos);
    // Beside a whole Bible both are named; the second alone, two books, both.
    EXPECT_NE(Get("/?t=web").body.find("The Old Testament"), std::string::npos);
    EXPECT_NE(Get("/?t=web").body.find("The New Testament"), std::string::npos);
}

TEST_F(KjvserveShelf, KeysAndTitlesFromTheCommandLineAndTheFolder) {
    TempDir parent;
    std::string named = parent / "My Bible";
    ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
    BuildSmall(named, kSecondVpl, "");
    std::remove((named + "/TITLE.TXT").c_str());  // the importer's, from the input's name
    // Without a key, the folder's name in lower case (a blank as "-"); without
    // TITLE.TXT, the folder's name is the title.
    serve::Server server(named);
    ASSERT_TRUE(server.running()) << server.Log();
    EXPECT_NE(serve::Get(server.port(), "/John/3?t=my-bible").body.find("<title>John 3 \xE2\x80\x93 My Bible</title>"),
              std::string::npos);
    // A title file that is no one line of text is not taken.
    WriteFile(named + "/TITLE.TXT", "A\x01title\n");
    EXPECT_EQ(TitleOfFolder(named), "My Bible");
    WriteFile(named + "/TITLE.TXT", "Bible \xC3\xA0 moi\n");
    EXPECT_EQ(TitleOfFolder(named), "Bible \xC3\xA0 moi");

    struct Usage {
        std::vector<std::string> args;
        const char* message;
    };
    const Usage usages[] = {
        {{"-C", "a=" + named, "-C", "A=" + full_->path()}, "the key 'a' is taken by"},
        {{"-C", "k+y=" + named}, "the key 'k+y' is not 1 to 32 of the letters"},
        {{"-C", named, "-C", named}, "the key 'my-bible' is taken"},
        {{"-C", "web="}, "no folder after the key"},
    };
    for (const Usage& u : usages) {
        serve::Ended e = serve::RunToEnd(u.args);
        EXPECT_EQ(e.status, 2) << u.message;
        EXPECT_NE(e.err.find(u.message), std::string::npos) << e.err;
    }
    serve::Ended missing = serve::RunToEnd({"-C", full_->path(), "-C", parent / "none", "--port", "0"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kjvserve: " + (parent / "none") + " is not a folder\n");
}

// A title file written after the database was built (a translation
// imported, the builders not yet run) is not shown above the text served:
// the folder's name is, and the log says why. A rebuild shows the title.
TEST_F(KjvserveShelf, ATitleNewerThanTheDatabaseIsNotShownAboveItsText) {
    TempDir parent;
    std::string folder = parent / "Unbuilt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    BuildSmall(folder, kSecondVpl, "World English Bible\n");
    struct stat dat;
    ASSERT_EQ(stat((folder + "/KJV.DAT").c_str(), &dat), 0);
    const timespec later[2] = {{dat.st_mtim.tv_sec + 10, 0}, {dat.st_mtim.tv_sec + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/TITLE.TXT").c_str(), later, 0), 0);
    serve::Server server(folder);
    ASSERT_TRUE(server.running()) << server.Log();
    std::string page = serve::Get(server.port(), "/John/3").body;
    EXPECT_NE(page.find("<title>John 3 \xE2\x80\x93 Unbuilt</title>"), std::string::npos) << page.substr(0, 400);
    EXPECT_EQ(page.find("World English Bible"), std::string::npos);
    EXPECT_NE(server.Log().find("kjvserve: TITLE.TXT is newer than KJV.DAT: the book files are newer than the "
                                "database"),
              std::string::npos)
        << server.Log();

    testutil::RunResult r = testutil::Run(TEXTGEN_EXE, folder, "", testutil::Stdin::DevNull);
    ASSERT_EQ(r.status, 0) << r.err;
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    const timespec before[2] = {{dat.st_mtim.tv_sec - 10, 0}, {dat.st_mtim.tv_sec - 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/KJV.DAT").c_str(), now, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/TITLE.TXT").c_str(), before, 0), 0);
    for (int k = 0; k < 100 && server.Log().find("serving the new set") == std::string::npos; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(serve::Get(server.port(), "/John/3").body.find("<title>John 3 \xE2\x80\x93 World English Bible</title>"),
              std::string::npos);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// Requests that ask for much work are refused or bounded, and the server
// answers the next one at once.
TEST_F(KjvserveShelf, RequestsOfMuchWorkAreBoundedAndTheServerAnswersAtOnce) {
    auto repeated = [](const std::string& word, size_t n, const char* between) {
        std::string out;
        for (size_t k = 0; k < n; ++k) out += (k ? between : "") + word;
        return out;
    };
    std::string distinct;
    for (int k = 0; k < 33; ++k) distinct += (k ? "+w" : "w") + std::to_string(k);
    struct Case {
        std::string target;
        int status;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"/search?q=" + repeated("the", 2000, "+"), 400, "bytes; at most 256 are searched"},
        {"/api/search?q=" + repeated("t*", 2700, "+"), 400, "bytes; at most 256 are searched"},
        {"/search?q=" + distinct, 400, "the search has 33 distinct words; at most 32 are searched"},
        // A word given many times is searched once.
        {"/search?q=" + repeated("begotten", 28, "+"), 200, "<p class=\"count\">24 verses found.</p>"},
        {"/search?q=" + repeated("t*", 80, "+"), 200, "verses found"},
        {"/api/search?q=" + repeated("%22only+begotten%22", 10, "+"), 200, "{\"count\": 6,"},
        {"/John/3?t=" + repeated("kjv,web", 1000, ","), 200, "<th>King James Version</th><th>World English Bible</th></tr>"},
        {"/read?q=" + repeated("Gen+1:1-Rev+22:21", 400, "%3B"), 200, "The first 40000 verses of these references."},
    };
    for (const Case& c : cases) {
        serve::Answer a = serve::Exchange(server_->port(),
                                   "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10);
        EXPECT_EQ(a.status, c.status) << c.target.substr(0, 60);
        EXPECT_NE(a.body.find(c.shown), std::string::npos) << c.target.substr(0, 60) << "\n" << a.body.substr(0, 2000);
        serve::Answer probe = serve::Exchange(server_->port(), "GET /Gen/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 2);
        EXPECT_EQ(probe.status, 200) << "after " << c.target.substr(0, 60);
    }
    serve::Answer once = Get("/search?q=begotten");
    EXPECT_NE(once.body.find("<p class=\"count\">24 verses found.</p>"), std::string::npos);
}

// The pages show reading: no folder of the server, no line of proofreading,
// no Topics link without topics; words in the box are searched; a page past
// the last is not found.
TEST_F(KjvserveShelf, ReaderPagesShowReadingOnly) {
    for (const char* target : {"/?t=web", "/topics?t=web", "/topic/LOVE?t=web", "/John/3?t=web", "/Exod/1?t=web",
                               "/read?q=Exod+1&t=web", "/nothing", "/topic/MUSIC", "/api/read?q=Exod+1&t=web"}) {
        serve::Answer a = Get(target);
        EXPECT_EQ(a.body.find(second_->path()), std::string::npos) << target << "\n" << a.body;
        EXPECT_EQ(a.body.find(full_->path()), std::string::npos) << target << "\n" << a.body;
        EXPECT_EQ(a.body.find("KJV.TOP"), std::string::npos) << target;
    }
    serve::Answer topics = Get("/topics?t=web");
    EXPECT_EQ(topics.status, 404);
    EXPECT_NE(topics.body.find("World English Bible has no topics"), std::string::npos);
    EXPECT_EQ(topics.body.find("href=\"/topics"), std::string::npos);
    EXPECT_NE(Get("/Gen/1").body.find("<a href=\"/topics\">Topics</a>"), std::string::npos);

    // The sample's two slips in MUSIC: counted in one quiet line.
    serve::Answer music = Get("/topic/MUSIC");
    ASSERT_EQ(music.status, 200);
    EXPECT_EQ(music.body.find("class=\"error\""), std::string::npos);
    EXPECT_EQ(music.body.find("names no verse"), std::string::npos);
    EXPECT_NE(music.body.find("<p class=\"note\">2 references of this topic name no verse of King James Version.</p>"),
              std::string::npos);

    struct Box {
        const char* target;
        int status;
        const char* location;
    };
    const Box boxes[] = {
        {"/read?q=love", 303, "/search?q=love"},
        {"/read?q=living+water&t=web", 303, "/search?q=living%20water&t=web"},
        {"/read?q=Hezekiah+3:1", 404, nullptr},
        {"/read?q=3:16", 400, nullptr},
        {"/read?q=John", 200, nullptr},
        {"/api/read?q=love", 404, nullptr},
    };
    for (const Box& b : boxes) {
        serve::Answer a = Get(b.target);
        EXPECT_EQ(a.status, b.status) << b.target;
        if (b.location) {
            EXPECT_EQ(a.headers["location"], b.location) << b.target;
        }
    }

    const std::pair<const char*, int> pages[] = {
        {"/search?q=lord&page=999", 404}, {"/search?q=lord&page=33", 200}, {"/search?q=lord&page=34", 404},
        {"/search?q=nosuchword", 200},    {"/search?q=nosuchword&page=1", 404}, {"/read?q=Ps+23&page=1", 404},
        {"/api/search?q=lord&page=999", 404}, {"/api/read?q=Gen+1:1-Rev+22:21&page=155", 200},
        {"/api/read?q=Gen+1:1-Rev+22:21&page=156", 404},
    };
    for (const auto& [target, status] : pages) EXPECT_EQ(Get(target).status, status) << target;
    serve::Answer past = Get("/search?q=lord&page=999");
    EXPECT_NE(past.body.find("there is no page=999 of these 6748 verses (the last is page=33)"), std::string::npos)
        << past.body;
    EXPECT_EQ(past.body.find("previous"), std::string::npos);
}

// A served data file cut short or overwritten in place: the server goes on
// answering from the set it holds, takes a set whose files agree, and never
// gives a broken answer.
TEST_F(KjvserveShelf, AFileChangedInPlaceNeverEndsTheServer) {
    TempDir dir, small;
    testutil::CopyDataFilesWith(full_->path(), dir.path(), "", [](std::string&) {});
    BuildSmall(small.path(), kSecondVpl, "");
    serve::Server server(dir.path());
    ASSERT_TRUE(server.running()) << server.Log();
    const std::string last = "The grace of our Lord Jesus Christ be with you all. Amen.";
    auto waitFor = [&](const std::string& line) {
        for (int k = 0; k < 100 && server.Log().find(line) == std::string::npos; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return server.Log().find(line) != std::string::npos;
    };

    ASSERT_EQ(truncate((dir / "KJV.DAT").c_str(), 100000), 0);
    serve::Answer cut = serve::Get(server.port(), "/Rev/22");
    EXPECT_EQ(cut.status, 200);
    EXPECT_NE(cut.body.find(last), std::string::npos);
    EXPECT_TRUE(waitFor("points beyond the end of KJV.DAT (100000 bytes): the files do not agree; still serving the "
                        "earlier set"))
        << server.Log();
    cut = serve::Get(server.port(), "/Rev/22");
    EXPECT_EQ(cut.status, 200);
    EXPECT_NE(cut.body.find(last), std::string::npos);

    // Overwritten in place with noise, longer than before: refused in one
    // line, and the earlier set is served whole.
    std::string noise(ReadFile(full_->path() + "/KJV.DAT").size() + 1000, '\0');
    std::mt19937 random(29);
    for (char& c : noise) c = static_cast<char>(random());
    WriteFile(dir / "KJV.DAT", noise);
    for (int k = 0; k < 100 && Count(server.Log(), "still serving the earlier set") < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Count(server.Log(), "still serving the earlier set"), 2u) << server.Log();
    EXPECT_NE(server.Log().find("KJV.IDX record 1 (Genesis 1) points at 77, which is not after the heading of its chapter"), std::string::npos)
        << server.Log();
    serve::Answer whole = serve::Get(server.port(), "/api/chapter/Rev/22");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(Count(whole.body, "\"book\": \"Revelation\""), 21u);
    EXPECT_EQ(serve::Get(server.port(), "/Gen/1").body.find("class=\"error\""), std::string::npos);

    // A smaller database copied over the served one, file by file in place.
    for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"})
        WriteFile(dir / name, ReadFile(small / name));
    EXPECT_TRUE(waitFor("the data files changed: serving the new set")) << server.Log();
    serve::Answer gone = serve::Get(server.port(), "/Rev/22");
    EXPECT_EQ(gone.status, 404);
    EXPECT_NE(gone.body.find("holds no verse of Revelation"), std::string::npos);
    EXPECT_NE(serve::Get(server.port(), "/John/3").body.find(kBorn), std::string::npos);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// ---- the answer cache, in this process -------------------------------------

std::shared_ptr<const Reply> Made(int status, size_t bytes) {
    auto r = std::make_shared<Reply>();
    r->status = status;
    r->body.assign(bytes, 'x');
    return r;
}

TEST(KjvserveCache, KeepsTheRecentlyUsedWithinItsBytesAndNoErrors) {
    AnswerCache cache(16 * 64 * 1024);  // 64 KiB a shard
    cache.Keep("error", Made(404, 10));
    cache.Keep("refused", Made(400, 10));
    EXPECT_EQ(cache.Find("error"), nullptr);
    EXPECT_EQ(cache.Find("refused"), nullptr);
    EXPECT_EQ(cache.bytes(), 0u);

    // Kept twice (two requests at once): counted once.
    auto first = Made(200, 1000);
    cache.Keep("page", first);
    size_t one = cache.bytes();
    EXPECT_GT(one, 1000u + 4);  // the key counts too
    cache.Keep("page", Made(200, 1000));
    EXPECT_EQ(cache.bytes(), one);
    EXPECT_EQ(cache.Find("page"), first);

    // Many answers: the bytes stay bounded, the one in use stays.
    for (int k = 0; k < 20000; ++k) {
        cache.Keep("junk " + std::to_string(k), Made(200, 500));
        if (k % 100 == 0) {
            EXPECT_EQ(cache.Find("page"), first) << k;
        }
    }
    EXPECT_LE(cache.bytes(), size_t{16 * 64 * 1024});
    EXPECT_EQ(cache.Find("junk 0"), nullptr);                 // the least recently used went first
    EXPECT_NE(cache.Find("junk 19999"), nullptr);
    // An answer larger than a quarter of its shard is not kept.
    cache.Keep("large", Made(200, 20000));
    EXPECT_EQ(cache.Find("large"), nullptr);
}

class KjvserveAnswers : public SampleDatabases {};

TEST_F(KjvserveAnswers, ASearchStaysCachedAfterManyDistinctNotFounds) {
    Shelf shelf;
    std::shared_ptr<ServedSet> set;
    ASSERT_EQ(OpenSet(full_->path(), set), "");
    shelf.libraries.push_back(std::make_unique<Library>("kjv", full_->path(), set, [](const std::string&) {}));
    auto target = [](const std::string& path, const std::string& q) {
        Target t;
        t.path = path;
        if (!q.empty()) t.query["q"] = q;
        return t;
    };
    std::shared_ptr<const Reply> the = ::Answer(shelf, target("/search", "the"));
    ASSERT_EQ(the->status, 200);
    for (int k = 0; k < 43000; ++k) {
        std::shared_ptr<const Reply> junk = ::Answer(shelf, target("/junk" + std::to_string(k), ""));
        ASSERT_EQ(junk->status, 404);
    }
    EXPECT_EQ(::Answer(shelf, target("/search", "the")), the);
    EXPECT_LT(shelf.cache.bytes(), the->body.size() + 4096);
}

// A set swapped after a request has taken its sets and before the key of
// its answer is made: the answer is made from the sets it took and kept
// under their key, never under the new set's.
TEST_F(KjvserveAnswers, AnAnswerIsKeptUnderTheKeyOfTheSetsItWasMadeFrom) {
    TempDir dir, small;
    testutil::CopyDataFilesWith(full_->path(), dir.path(), "", [](std::string&) {});
    BuildSmall(small.path(), kSecondVpl, "");
    Shelf shelf;
    std::shared_ptr<ServedSet> set;
    ASSERT_EQ(OpenSet(dir.path(), set), "");
    shelf.libraries.push_back(std::make_unique<Library>("kjv", dir.path(), set, [](const std::string&) {}));
    Library& library = *shelf.libraries.front();
    bool swapped = false;
    shelf.taken = [&] {
        if (swapped) return;
        swapped = true;
        for (const char* name : {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX"}) WriteFile(dir / name, ReadFile(small / name));
        for (const char* name : {"KJV.TOP", "KJV.TDX"}) std::remove((dir / name).c_str());
        EXPECT_TRUE(library.Refresh());
    };
    Target john;
    john.path = "/John/3";
    std::shared_ptr<const Reply> before = ::Answer(shelf, john);
    ASSERT_TRUE(swapped);
    EXPECT_NE(before->body.find(kBegotten), std::string::npos);
    std::shared_ptr<const Reply> after = ::Answer(shelf, john);
    EXPECT_EQ(after->body.find(kBegotten), std::string::npos);
    EXPECT_NE(after->body.find(kBorn), std::string::npos);
    EXPECT_EQ(::Answer(shelf, john), after);  // kept, under the new set's key
}

}  // namespace
