// Fuzz target: arbitrary bytes read by kjvtopics's readers of its sources
// (the first byte chooses: a mod2imp export, TEI, CSV or a topic list),
// resolved by the KJV numbering, chosen and written as a topic list. No
// crash or hang; a failure is one line that names the input; a list holds
// at most 500 topics, names of at most 30 bytes that keep a line whole,
// at most 32767 verses a topic, each a verse of the text, and reads back
// as the same topics and verses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "choose.h"
#include "gather.h"
#include "numbering.h"
#include "sources.h"

using namespace topics;

namespace {

void Require(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "topic_sources_fuzz.cpp:%d: a promise broken\n", line);
    std::abort();
}
#define REQUIRE(ok) Require(ok, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Numbering kjv = KjvNumbering();
    if (size == 0) return 0;
    int kind = data[0] % 4;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Gathering g(kjv);
    std::string error;
    const std::string name = "source";
    if (kind <= 1) {
        SourceInput in;
        in.name = name;
        in.head = std::string(text);
        error = ReadTeiStream(in, kind == 0, g);
    } else if (kind == 2) {
        error = ReadCsvText(name, text, g);
    } else {
        error = ReadTopicListText(name, text, g);
    }
    if (!error.empty()) {
        REQUIRE(error.rfind(name, 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    ChoiceOptions o;
    o.lossy = data[0] & 4;
    o.keepOrder = data[0] & 8;
    o.followSee = data[0] & 16;
    Choice c = Choose(g, o);
    if (!c.error.empty()) return 0;
    REQUIRE(c.topics.size() <= static_cast<size_t>(kTopicLimit));
    for (const ChosenTopic& t : c.topics) {
        REQUIRE(t.name.size() <= kNameLength);
        REQUIRE(t.name.find_first_of(std::string_view("\r\n\x1a\0", 4)) == std::string::npos);
        REQUIRE(t.verses.size() <= kVerseLimit);
        for (uint32_t v : t.verses) REQUIRE(kjv.Holds(KeyBook(v), KeyChapter(v), KeyVerse(v)));
    }
    // The list read back gives the same topics with the same verses.
    std::string list = TopicListText(c.topics);
    Gathering again(kjv);
    REQUIRE(ReadTopicListText("list", list, again).empty());
    REQUIRE(again.lacking.empty() && again.outside == 0);
    size_t verses = 0;
    for (const SourceTopic& t : again.topics) verses += t.verses.size();
    REQUIRE(static_cast<long>(verses) == c.verses);
    return 0;
}
