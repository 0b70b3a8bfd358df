/*
 * Finds a topic by the name a reader types and turns its references into verse records. The index
 * from FindTopic is the `topic` that TopicVerseRecords takes, so both need the same list in the
 * same order, and -1 must not be passed on. Failures come back as text, and one bad reference does
 * not stop the rest.
 */
#include "topics.h"

#include <unordered_set>

#include "ascii.h"
#include "bookname.h"
#include "cp437.h"
#include "decimal.h"

using namespace rec;

namespace {

constexpr size_t kTopicsNamed = 10;  // in a message of a name that fits several

}  // namespace

TopicMatch FindTopic(const std::vector<Topic>& topics, const std::string& name) {
    std::string key = ascii::Lower(ToCp437(name));
    std::vector<size_t> begun;
    for (size_t k = 0; k < topics.size(); ++k) {
        std::string topic = ascii::Lower(topics[k].name);
        // An exact name wins even when longer names begin with it: "lot" finds "LOT" beside "LOT,
        // THE".
        if (topic == key) return {static_cast<long>(k), ""};
        // An empty name begins every topic, so it ends as a list of candidates.
        if (topic.compare(0, key.size(), key) == 0) begun.push_back(k);
    }
    if (begun.size() == 1) return {static_cast<long>(begun[0]), ""};
    if (begun.empty()) return {-1, "no topic is named \"" + name + "\" (kjvread --topics lists them)"};
    // Quoted, since topic names hold commas ("LOT, THE").
    std::vector<std::string> names;
    for (size_t k = 0; k < begun.size() && k < kTopicsNamed; ++k) names.push_back("\"" + Utf8(topics[begun[k]].name) + "\"");
    // With 13 matches, ten are quoted and "3 more topics" closes the list.
    if (begun.size() > kTopicsNamed) names.push_back(Num(begun.size() - kTopicsNamed) + " more topics");
    return {-1, "\"" + name + "\" may be " + Alternatives(names)};
}

TopicVerses TopicVerseRecords(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    TopicVerses result;
    std::vector<TopicRefRecord> refs;
    std::string why = TopicReferences(db, topic, refs);
    if (!why.empty()) {
        result.errors.push_back(why);
        return result;
    }
    // The byte offset over the record size, so firstRecord + i is the record's place in the whole
    // file.
    size_t firstRecord = topics[topic].record.TdxOffset / kTopicRefRecord;
    std::unordered_set<size_t> seen;  // a verse is given once, at its first place
    for (size_t i = 0; i < refs.size(); ++i) {
        const TopicRefRecord& ref = refs[i];
        long run = FindChapter(db, ref.Book, ref.Chapter);
        VerseLookup found;
        // Without the chapter, `found` stays empty and the error below gives no further reason.
        if (run >= 0) found = FindVerse(db, static_cast<size_t>(run), ref.Verse);
        if (found.found) {
            if (seen.insert(found.record).second) result.records.push_back(found.record);
            continue;
        }
        std::string place = UsualBookName(ref.Book) + " " + Num(ref.Chapter) + ":" + std::to_string(ref.Verse);
        result.errors.push_back("topic " + Utf8(topics[topic].name) + ": " + RecordAt("KJV.TDX", firstRecord + i) +
                                ": " + place + " names no verse of the database" +
                                (found.error.empty() ? "" : "; " + found.error));
    }
    return result;
}
