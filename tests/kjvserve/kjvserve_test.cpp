// kjvserve on the database built from the sample: the pages and the API,
// requests it must refuse (and go on answering), a folder without a
// database, and the stop by signal.

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "http.h"
#include "sampledb.h"
#include "testutil.h"

using serve::Answer;
using serve::Count;
using testutil::TempDir;

namespace {

// One server on the complete sample database for the whole suite.
class Kjvserve : public SampleDatabases {
protected:
    // These functions are static and not virtual, so this one hides the base class's and must call
    // it itself. The call comes first because the line that starts the server reads full_.
    static void SetUpTestSuite() {
        SampleDatabases::SetUpTestSuite();
        // The short timeout lets the two requests in MalformedRequestsAreRefusedAndTheServerGoesOn
        // that never end be closed while the client still waits for an answer.
        server_ = new serve::Server("kjv=" + full_->path(), {"--timeout", "1"});
    }
    // The server goes before the databases do, the reverse of the set-up. The pointer is cleared
    // so that nothing can reach the deleted server through it.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        SampleDatabases::TearDownTestSuite();
    }
    // A failed ASSERT in SetUp skips the test's body, so a server that did not start, or that an
    // earlier test brought down, is reported here with its own output and not as a row of failed
    // requests.
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->startLine() << server_->Log(); }

    // Asks the shared server. A test that starts a server of its own has to call serve::Get with
    // that server's port, since this one would still reach the shared one.
    static Answer Get(const std::string& target) { return serve::Get(server_->port(), target); }

    // Static because the suite's set-up and tear-down are static and all tests of the fixture
    // share the one server; inline lets the definition stand inside the class.
    static inline serve::Server* server_ = nullptr;
};

TEST_F(Kjvserve, StartsWithOneLineNamingItsAddress) {
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The expected text stops before the port.
    EXPECT_EQ(server_->startLine().rfind("kjvserve: serving " + full_->path() + " at http://127.0.0.1:", 0), 0u)
        << server_->startLine();
}

TEST_F(Kjvserve, HomeListsTheBooksByTestamentWithTheirChapters) {
    Answer a = Get("/");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.headers["content-type"], "text/html; charset=utf-8");
    size_t old = a.body.find("The Old Testament"), nt = a.body.find("The New Testament");
    // Both headings must be there before the positions are compared: a missing one gives npos, the
    // largest size_t, and "Malachi before the New Testament" would then hold for nothing.
    ASSERT_NE(old, std::string::npos);
    ASSERT_NE(nt, std::string::npos);
    EXPECT_LT(old, a.body.find(">Genesis<"));
    EXPECT_LT(a.body.find(">Malachi<"), nt);
    EXPECT_LT(nt, a.body.find(">Matthew<"));
    EXPECT_NE(a.body.find(">Philippians<"), std::string::npos);  // the usual name, not the catalogue's
    EXPECT_EQ(Count(a.body, "href=\"/Gen/"), 50u + 1);             // the book and its 50 chapters
    EXPECT_EQ(Count(a.body, "href=\"/Ps/"), 150u + 1);
    EXPECT_NE(a.body.find("<form action=\"/read\""), std::string::npos);
    EXPECT_EQ(a.body.find("<script"), std::string::npos);
}

TEST_F(Kjvserve, ChapterPageHasEachVerseWithAnAnchorAndTheNeighbouringChapters) {
    Answer a = Get("/Gen/1");
    ASSERT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("<title>Genesis 1 "), std::string::npos);
    // The class is left open in the searched text because a verse's paragraph on a chapter page
    // goes on with an id. The lists of /read and /search have no id, and their tests look for the
    // closed tag.
    EXPECT_EQ(Count(a.body, "<p class=\"v"), 31u);
    EXPECT_NE(a.body.find("<p class=\"v\" id=\"v1\"><a class=\"n\" href=\"/Gen/1#v1\">1</a> In the beginning God created "
                          "the heaven and the earth.</p>"),
              std::string::npos);
    EXPECT_NE(a.body.find("id=\"v31\""), std::string::npos);
    // Genesis 1 has nothing before it, so no link to an earlier chapter may appear in any form.
    EXPECT_EQ(a.body.find("rel=\"prev\""), std::string::npos);
    EXPECT_NE(a.body.find("rel=\"next\" href=\"/Gen/2\""), std::string::npos);

    struct Across {
        const char* page;
        const char* prev;
        // Null when no chapter follows.
        const char* next;
    };
    // The rows cross from one book into the next: Malachi to Matthew over the testaments, and
    // Jude, whose single chapter has both neighbours in other books. Revelation 22 is the end.
    for (const Across& c : {Across{"/Mal/4", "/Mal/3", "/Matt/1"}, Across{"/Matt/1", "/Mal/4", "/Matt/2"},
                            Across{"/Rev/22", "/Rev/21", nullptr}, Across{"/Jude/1", "/3John/1", "/Rev/1"}}) {
        Answer p = Get(c.page);
        ASSERT_EQ(p.status, 200) << c.page;
        EXPECT_NE(p.body.find(std::string("rel=\"prev\" href=\"") + c.prev + "\""), std::string::npos) << c.page;
        // Without a next chapter the search is for a link of that kind to anywhere, and the
        // comparison below wants it absent. For /Rev/22 both sides are false; for /Mal/4 the exact
        // link to /Matt/1 must be found and both are true.
        std::string next = c.next ? std::string("rel=\"next\" href=\"") + c.next + "\"" : "rel=\"next\"";
        EXPECT_EQ(p.body.find(next) != std::string::npos, c.next != nullptr) << c.page;
    }
    Answer mark = Get("/Mark/1");
    // The literal is split before the last letter because a hex escape takes every hex digit that
    // follows, and "a" is one. C3 A6 is the letter æ in UTF-8.
    EXPECT_NE(mark.body.find("the land of Jud\xC3\xA6" "a"), std::string::npos);  // code page 437 decoded
}

TEST_F(Kjvserve, OtherBookNamesRedirectToTheOsisName) {
    // A null second member marks a path that is already in its final form and is answered
    // directly. The others differ in case, spelling or abbreviation, or leave the chapter out,
    // which leads to chapter 1.
    const std::pair<const char*, const char*> cases[] = {
        {"/Genesis/1", "/Gen/1"},         {"/GEN/3", "/Gen/3"},     {"/gen/3", "/Gen/3"},
        {"/Philippians/4", "/Phil/4"},    {"/PHI/4", "/Phil/4"},    {"/Phillipians/4", "/Phil/4"},
        {"/Song%20of%20Solomon/2", "/Song/2"}, {"/Gen", "/Gen/1"}, {"/Ps/", "/Ps/1"},
        {"/api/chapter/John/3", nullptr}, {"/api/chapter/Jn/3", "/api/chapter/John/3"},
    };
    for (const auto& [from, to] : cases) {
        Answer a = Get(from);
        if (to == nullptr) {
            EXPECT_EQ(a.status, 200) << from;
            continue;
        }
        // The client hands back the redirect itself and does not follow it, so the status and the
        // location can both be checked.
        EXPECT_EQ(a.status, 301) << from;
        EXPECT_EQ(a.headers["location"], to) << from;
    }
}

TEST_F(Kjvserve, ReferencesGiveTheirVersesOrTheMessageWithItsStatus) {
    struct Case {
        // Already encoded for a URL: + is a blank and %3B the semicolon between two references.
        const char* query;
        int status;
        // Verses on the page asked for, not in the whole reference.
        size_t verses;
        const char* shown;  // a part of the page
    };
    // Some of the numbers: Genesis 1:1 to 2:3 is 31 + 3 = 34 verses. Pages count from 0, so page
    // 155 of the whole text starts after 155 * 200 = 31000 verses and shows the remaining 102. The
    // whole text twice would be 62204 verses, which is over the limit of 40000.
    const Case cases[] = {
        {"John+3:16", 200, 1, "<a class=\"ref\" href=\"/John/3#v16\">John 3:16</a> For God so loved the world"},
        {"Ps+23", 200, 6, "The LORD is my shepherd"},
        {"Gen+1:1-2:3", 200, 34, "href=\"/Gen/2#v3\""},
        {"John+11:35%3B+Gen+1:1", 200, 2, "Jesus wept."},
        {"Jhn+99", 404, 0, "Jhn 99: John has no chapter 99 (its chapters: 1 to 21)"},
        {"John+3:99", 404, 0, "John 3 has no verse 99"},
        {"John+0:1", 404, 0, "John 0:1: John has no chapter 0 (its chapters: 1 to 21)"},
        {"Hezekiah+1", 404, 0, "no book is named &quot;Hezekiah&quot;"},
        {"3:16", 400, 0, "3:16: not a reference"},
        {"", 400, 0, "no reference given"},
        // A long range is shown 200 verses a page; many references in one
        // target give no more than 40000 verses.
        {"Gen+1:1-Rev+22:21", 200, 200, "<p class=\"count\">31102 verses, 1 to 200 shown.</p>"},
        {"Gen+1:1-Rev+22:21&page=155", 200, 102, "rel=\"prev\" href=\"/read?q=Gen%201%3A1-Rev%2022%3A21&amp;page=154\""},
        {"Gen+1:1-Rev+22:21%3BGen+1:1-Rev+22:21", 200, 200, "The first 40000 verses of these references."},
    };
    for (const Case& c : cases) {
        Answer a = Get(std::string("/read?q=") + c.query);
        EXPECT_EQ(a.status, c.status) << c.query;
        // On a refused reference the expected count is 0, so this also shows that an error page
        // carries no verses.
        EXPECT_EQ(Count(a.body, "<p class=\"v\">"), c.verses) << c.query;
        EXPECT_NE(a.body.find(c.shown), std::string::npos) << c.query << "\n" << a.body;
    }
}

// The rows of the reference table that give the server's status: /read
// answers with it, shows no verse with a 400, else begins with the row's
// first verse; the row's error is on the page.
TEST_F(Kjvserve, ReferencesOfTheTableGiveTheirStatusAndNoVerseWithA400) {
    // Counts the rows really asked. The check at the end needs it, as a table in which no row
    // matched would otherwise pass without a single request.
    size_t asked = 0;
    for (const std::vector<std::string>& row : testutil::ReadTable(REFERENCES_TSV, 5)) {
        const std::string& reference = row[0];
        // The last column holds the server's status after a blank; rows without one are left out.
        // From "1 404", for instance, 404 is taken.
        size_t blank = row[4].find(' ');
        if (blank == std::string::npos) continue;
        ++asked;
        int status = std::stoi(row[4].substr(blank + 1));
        Answer a = Get("/read?q=" + UrlEncode(reference));
        EXPECT_EQ(a.status, status) << reference;
        if (status == 303) continue;  // words searched
        if (status == 400) {
            EXPECT_EQ(Count(a.body, "class=\"v\""), 0u) << reference;
        } else if (!row[1].empty()) {
            // "John.3.16": the link of John 3:16, the first verse shown.
            std::string osis = row[1].substr(0, row[1].find_first_of("-,"));
            // The first dot ends the book and the last one begins the verse. In "John.3.16" they
            // are at 4 and 6, which gives "/John/3#v16".
            size_t dot = osis.find('.'), last = osis.rfind('.');
            std::string href = "/" + osis.substr(0, dot) + "/" + osis.substr(dot + 1, last - dot - 1) + "#v" + osis.substr(last + 1);
            size_t first = a.body.find("<p class=\"v\">");
            // The opening tag of a verse is 13 characters long, so the link must follow directly
            // on the first one. With no verse on the page, first is npos and the sum wraps round
            // to 12, which the npos of a missing link does not equal: the check still fails.
            EXPECT_EQ(a.body.find("<a class=\"ref\" href=\"" + href + "\">"), first + 13) << reference << "\n" << a.body;
        }
        // kjvread's usage error for an empty reference is the server's "no reference given".
        const std::string& error = reference.empty() ? "no reference given" : row[2];
        if (!error.empty()) {
            // Looked for whether or not verses were found, since a row can have both. The text is
            // escaped first, as the page shows it that way.
            EXPECT_NE(a.body.find("<p class=\"error\">" + Html(error) + "</p>"), std::string::npos) << reference;
        }
    }
    EXPECT_GE(asked, 4u);
}

TEST_F(Kjvserve, SearchMarksTheWordsAndPagesBy200) {
    Answer a = Get("/search?q=living+water");
    ASSERT_EQ(a.status, 200);
    size_t found = Count(a.body, "<p class=\"v\">");
    EXPECT_GT(found, 0u);
    // Comparing the paragraphs shown with the total works only while the search finds at most 200
    // verses, for a page shows no more.
    EXPECT_NE(a.body.find("<p class=\"count\">" + std::to_string(found) + " verses found.</p>"), std::string::npos);
    EXPECT_NE(a.body.find("<mark>living</mark>"), std::string::npos);
    EXPECT_NE(a.body.find("<mark>water</mark>"), std::string::npos);
    EXPECT_NE(a.body.find("href=\"/John/4#v10\""), std::string::npos);

    // What is marked is what the search's rules matched.
    const std::pair<const char*, const char*> marks[] = {
        {"%22living+water%22", "<mark>living water</mark>"},
        {"lov*", "<mark>lovingkindness</mark>"},
        {"Bethel", "<mark>Beth-el</mark>"},
        {"Lord%27s", "<mark>LORD&#39;s</mark>"},
        {"judaea", "<mark>Jud\xC3\xA6" "a</mark>"},
    };
    // The pairs show how far a mark reaches: a quoted phrase is one mark, a prefix with * marks
    // the whole word, a hyphen or the letter æ in the text does not prevent a match, and an
    // apostrophe stays inside the mark in its escaped form.
    for (const auto& [query, mark] : marks) {
        Answer m = Get(std::string("/search?q=") + query);
        EXPECT_NE(m.body.find(mark), std::string::npos) << query;
    }
    // The s after the apostrophe must not be taken for a word of its own.
    EXPECT_EQ(Get("/search?q=Lord%27s").body.find("<mark>s</mark>"), std::string::npos);

    Answer many = Get("/search?q=lord");
    ASSERT_EQ(many.status, 200);
    EXPECT_EQ(Count(many.body, "<p class=\"v\">"), 200u);
    // Pages are numbered from 0, so the second one is page=1. The ampersand is escaped because it
    // stands in an attribute.
    EXPECT_NE(many.body.find("rel=\"next\" href=\"/search?q=lord&amp;page=1\""), std::string::npos);
    Answer second = Get("/search?q=lord&page=1");
    EXPECT_EQ(Count(second.body, "<p class=\"v\">"), 200u);
    // The way back to page 0 is the plain address without a page number, so the first page has one
    // address only.
    EXPECT_NE(second.body.find("rel=\"prev\" href=\"/search?q=lord\""), std::string::npos);
    // Page 1 starts at verse 1 * 200 + 1 = 201.
    EXPECT_NE(second.body.find(", 201 to 400 shown"), std::string::npos);

    // In exact case LORD is not Lord (counts as a grep of the text's words
    // finds them), and only the words as typed are marked.
    struct Exact {
        const char* query;
        const char* count;
        const char* marked;
        const char* unmarked;
    };
    for (const Exact& e : {Exact{"LORD", "5554 verses found", "<mark>LORD</mark>", "<mark>Lord</mark>"},
                           Exact{"Lord", "1079 verses found", "<mark>Lord</mark>", "<mark>LORD</mark>"}}) {
        Answer exact = Get(std::string("/search?q=") + e.query + "&case=1");
        EXPECT_NE(exact.body.find(e.count), std::string::npos) << e.query;
        EXPECT_NE(exact.body.find(e.marked), std::string::npos) << e.query;
        // Looks at marks only: the other spelling may well stand in a verse shown, but without a
        // mark.
        EXPECT_EQ(exact.body.find(e.unmarked), std::string::npos) << e.query;
        // The form comes back with its box ticked, so a further search from this page keeps the
        // exact case.
        EXPECT_NE(exact.body.find("name=\"case\" value=\"1\" checked"), std::string::npos) << e.query;
    }
    // The API applies the same rule and gives the same total as the page.
    EXPECT_EQ(Get("/api/search?q=LORD&case=1").body.rfind("{\"count\": 5554,", 0), 0u);

    // An empty phrase leaves no word to search for, and a page that is not a number is refused and
    // not read as page 0.
    EXPECT_EQ(Get("/search?q=%22%22").status, 400);
    EXPECT_EQ(Get("/search?q=lord&page=x").status, 400);
}

TEST_F(Kjvserve, TopicsListAndATopicsVersesOnce) {
    Answer list = Get("/topics");
    ASSERT_EQ(list.status, 200);
    EXPECT_NE(list.body.find("<a href=\"/topic/LOVE\">LOVE</a>"), std::string::npos);
    Answer love = Get("/topic/LOVE");
    ASSERT_EQ(love.status, 200);
    EXPECT_GT(Count(love.body, "<p class=\"v\">"), 10u);
    // FAITH, 200 verses a page: each verse once over its pages.
    size_t seen = 0, pages = 0;
    // Asks page after page until one is not answered with 200, after which pages holds the number
    // of pages there were. The limit of 20 ends the loop if the server were to answer every page
    // number.
    for (Answer faith; (faith = Get("/topic/FAITH?page=" + std::to_string(pages))).status == 200 && pages < 20; ++pages)
        seen += Count(faith.body, "href=\"/Heb/11#v32\"");
    // With a single page the count below would say nothing about repeats across pages.
    EXPECT_GT(pages, 1u);
    EXPECT_EQ(seen, 1u);
    EXPECT_NE(Get("/topic/FAITH").body.find("rel=\"next\" href=\"/topic/FAITH?page=1\""), std::string::npos);
    EXPECT_EQ(Get("/topic/NO%20SUCH%20TOPIC").status, 404);
}

TEST_F(Kjvserve, ApiGivesTheVerseObjectsAndErrorsAsObjects) {
    Answer chapter = Get("/api/chapter/Gen/1");
    ASSERT_EQ(chapter.status, 200);
    EXPECT_EQ(chapter.headers["content-type"], "application/json; charset=utf-8");
    // The beginning is compared character by character, so a change in the order of the keys, the
    // blanks or the indentation fails here.
    EXPECT_EQ(chapter.body.rfind("[\n  {\"book\": \"Genesis\", \"osis\": \"Gen\", \"chapter\": 1, \"verse\": 1, \"text\": "
                                 "\"In the beginning God created the heaven and the earth.\", \"translation\": \"kjv\"},",
                                 0),
              0u);
    EXPECT_EQ(Count(chapter.body, "{\"book\""), 31u);

    Answer read = Get("/api/read?q=Php+4:13");
    EXPECT_EQ(read.status, 200);
    EXPECT_NE(read.body.find("{\"book\": \"Philippians\", \"osis\": \"Phil\", \"chapter\": 4, \"verse\": 13,"),
              std::string::npos);

    Answer search = Get("/api/search?q=living+water");
    EXPECT_EQ(search.status, 200);
    // A search gives an object that begins with the count, where a chapter gives a bare array.
    EXPECT_EQ(search.body.rfind("{\"count\": ", 0), 0u);

    Answer books = Get("/api/books");
    EXPECT_EQ(Count(books.body, "\"osis\""), 66u);
    EXPECT_NE(books.body.find("{\"book\": \"3 John\", \"osis\": \"3John\", \"testament\": \"N\", \"chapters\": [1]}"),
              std::string::npos);

    // A well-formed request for something that does not exist is a 404; one that cannot be read is
    // a 400. The last row is the reference that /read answers with its first 40000 verses: the API
    // refuses it whole.
    const std::pair<const char*, int> errors[] = {
        {"/api/read?q=Jhn+99", 404}, {"/api/read?q=3:16", 400}, {"/api/search?q=", 400},
        {"/api/chapter/Gen/51", 404}, {"/api/nothing", 404},       {"/api/read?q=%zz", 400},
        {"/api/read?q=Gen+1:1-Rev+22:21%3BGen+1:1-Rev+22:21", 400},
    };
    for (const auto& [target, status] : errors) {
        Answer a = Get(target);
        EXPECT_EQ(a.status, status) << target;
        EXPECT_EQ(a.body.rfind("{\"error\": \"", 0), 0u) << target << a.body;
        EXPECT_NE(a.body.find("\"status\": " + std::to_string(status) + "}"), std::string::npos) << target;
    }
}

// Each request the server must refuse, with what it answers, and after each
// it still answers.
TEST_F(Kjvserve, MalformedRequestsAreRefusedAndTheServerGoesOn) {
    // Begins with the blank before the version, so that a case is just its method and target with
    // this appended.
    const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* what;
        // A std::string and not a char pointer, because one case contains a NUL.
        std::string bytes;
        int status;  // 0: closed without an answer
    };
    // The limit is 8192 bytes: "/" and 8191 letters just reach it, and the target is then merely
    // unknown, a 404. The case with a NUL gives its length of 12, or the text would end at the
    // NUL. In %C3%28 the first byte announces a second one that 28 cannot be. The last two lack
    // the blank line that ends the headers.
    const std::vector<Case> cases = {
        {"a target over 8 KiB", "GET /read?q=" + std::string(8200, 'a') + host, 400},
        {"a target of 8 KiB", "GET /" + std::string(8191, 'a') + host, 404},
        {"a bad percent sign", "GET /read?q=%zz" + host, 400},
        {"a cut percent sign", "GET /Gen/%4" + host, 400},
        {"an encoded NUL", "GET /read?q=John%003:16" + host, 400},
        {"a NUL", std::string("GET /Gen/1\0x", 12) + host, 400},
        {"text that is not UTF-8", "GET /search?q=%C3%28" + host, 400},
        {"not a path", "GET http://127.0.0.1/Gen/1" + host, 400},
        {"POST", "POST /read HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n\r\nq=John+1", 405},
        {"PUT", "PUT /Gen/1" + host, 405},
        {"DELETE", "DELETE /Gen/1" + host, 405},
        {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400},
        {"a header that never ends", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaa", 0},
        {"a request line that never ends", "GET /Gen/1", 0},
    };
    for (const Case& c : cases) {
        Answer a = serve::Exchange(server_->port(), c.bytes, 10);
        EXPECT_EQ(a.status, c.status) << c.what;
        if (c.status == 405) {
            // A 405 has to name the methods that are allowed.
            EXPECT_EQ(a.headers["allow"], "GET, HEAD") << c.what;
        }
        Answer after = Get("/");
        EXPECT_EQ(after.status, 200) << "after " << c.what;
    }
    Answer head = serve::Get(server_->port(), "/Gen/1", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // A HEAD announces the length that a GET of the same page would send, though its own body is
    // empty.
    EXPECT_EQ(head.headers["content-length"], std::to_string(Get("/Gen/1").body.size()));
}

TEST_F(Kjvserve, LogsOneLinePerRequest) {
    // The log is shared by the whole suite; the log parameter marks the two requests so that their
    // lines can be told from the others.
    Get("/Gen/2?log=1");
    serve::Exchange(server_->port(), "PUT /Gen/2?log=2 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // A request's line is written when its answer has gone out, a moment
    // after the client has it.
    std::string log;
    // Reads the log anew in each turn and waits at most 100 * 20 ms, 2 seconds. If the lines never
    // come, the checks below fail and show the last log read.
    for (int k = 0; k < 100 && Count(log = server_->Log(), "?log=") < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(log.find("kjvserve: GET /Gen/2?log=1 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("kjvserve: PUT /Gen/2?log=2 405 "), std::string::npos) << log;
    // The blank after the 1 ends the target, so a longer number would not be counted.
    EXPECT_EQ(Count(log, "?log=1 "), 1u);
}

// Text from a damaged file reaches the page escaped: markup and a NUL in a
// verse's text.
TEST_F(Kjvserve, TextFromTheFilesIsEscaped) {
    TempDir dir;
    CopyWith(dir, "KJV.DAT", [](std::string& dat) {
        size_t at = dat.find("In the beginning God");
        // The new text has the 20 characters of the old, with the NUL counted, so every later
        // verse stays at its place in the file. Were the old text missing, at would be npos and
        // replace would throw.
        dat.replace(at, 20, std::string("<script>x</script>\0&", 20));
    });
    serve::Server server(dir.path());
    ASSERT_TRUE(server.running()) << server.Log();
    // Three ways to the same verse. The search asks for words after the replaced part, which are
    // still in the text.
    for (const char* target : {"/Gen/1", "/read?q=Gen+1:1", "/search?q=created+heaven"}) {
        Answer a = serve::Get(server.port(), target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_EQ(a.body.find("<script"), std::string::npos) << target;
        // E2 90 80 is the visible symbol for NUL in UTF-8, which stands in for the byte itself.
        EXPECT_NE(a.body.find("&lt;script&gt;x&lt;/script&gt;\xE2\x90\x80&amp;"), std::string::npos) << target;
        EXPECT_EQ(a.body.find('\0'), std::string::npos) << target;
    }
    Answer json = serve::Get(server.port(), "/api/read?q=Gen+1:1");
    // In JSON, markup needs no escape and stays as it is; the NUL is replaced here as well.
    EXPECT_NE(json.body.find("\"text\": \"<script>x</script>\xE2\x90\x80&"), std::string::npos) << json.body;
}

TEST_F(Kjvserve, AFolderWithoutADatabaseEndsBeforeItListens) {
    TempDir empty;
    serve::Ended e = serve::RunToEnd({"-C", empty.path(), "--port", "0"});
    EXPECT_EQ(e.status, 1);
    // A server that listens prints its address first, so empty output shows that it ended before
    // that.
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "kjvserve: KJV.DAT not found in " + empty.path() + "; there is no database to serve\n");

    struct Usage {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 is for a command line that cannot be used: a port above 65535, an empty address, an
    // unknown option, an option without its value. Help and version are ordinary ends with 0.
    for (const Usage& u : {Usage{{"--port", "70000"}, 2}, Usage{{"--bind", ""}, 2}, Usage{{"--frob"}, 2},
                           Usage{{"--port"}, 2}, Usage{{"--help"}, 0}, Usage{{"--version"}, 0}}) {
        serve::Ended r = serve::RunToEnd(u.args);
        EXPECT_EQ(r.status, u.status) << u.args[0];
    }
}

TEST_F(Kjvserve, EndsOnASignalWithStatus0) {
    for (int signal : {SIGTERM, SIGINT}) {
        // A server of its own for each signal, since it ends here and the shared one is needed by
        // other tests.
        serve::Server server(full_->path());
        ASSERT_TRUE(server.running());
        // Still open when Stop is called, so a client that stays connected must not keep the
        // server from ending.
        serve::Connection idle(server.port());  // a keep-alive connection left open
        EXPECT_EQ(idle.Get("/Gen/1").status, 200);
        EXPECT_EQ(server.Stop(signal), 0) << signal;
    }
}

}  // namespace
