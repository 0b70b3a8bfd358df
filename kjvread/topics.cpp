/*
 * Finds a topic by its name or the beginning of its name, and turns the topic's references into
 * verse records. The index that FindTopic returns is what TopicVerseRecords takes, so both must be
 * given the same topic list. References that lead to no verse become messages beside the records
 * found.
 */
#include "topics.h"

#include "cp437.h"

using namespace rec;

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// Folds the ASCII letters only; bytes above 127 must match exactly.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

TopicMatch FindTopic(const std::vector<Topic>& topics, const std::string& name) {
    std::string key = Lower(ToCp437(name));
    std::vector<size_t> begun;
    for (size_t k = 0; k < topics.size(); ++k) {
        std::string topic = Lower(topics[k].name);
        // An exact name returns at once, even if longer names were gathered before it: "faith"
        // finds "Faith" although "Faithfulness" begins the same way.
        if (topic == key) return {static_cast<long>(k), ""};
        if (topic.compare(0, key.size(), key) == 0) begun.push_back(k);
    }
    if (begun.size() == 1) return {static_cast<long>(begun[0]), ""};
    if (begun.empty()) return {-1, "no topic is named \"" + name + "\" (kjvread --topics lists them)"};
    std::string names;
    for (size_t k = 0; k < begun.size() && k < 10; ++k) names += (k ? ", " : "") + Utf8(topics[begun[k]].name);
    if (begun.size() > 10) names += ", ... (" + Num(begun.size()) + " topics)";
    return {-1, "\"" + name + "\" may be " + names};
}

TopicVerses TopicVerseRecords(const Database& db, const std::vector<Topic>& topics, size_t topic) {
    TopicVerses result;
    std::vector<TopicRefRecord> refs;
    std::string why = TopicReferences(db, topic, refs);
    if (!why.empty()) {
        result.errors.push_back(why);
        return result;
    }
    // TdxOffset counts bytes; divided by the record size it gives the topic's first record number,
    // which the messages below add to i.
    size_t firstRecord = topics[topic].record.TdxOffset / kTopicRefRecord;
    for (size_t i = 0; i < refs.size(); ++i) {
        const TopicRefRecord& ref = refs[i];
        long run = FindChapter(db, ref.Book, ref.Chapter);
        VerseLookup found;
        if (run >= 0) found = FindVerse(db, static_cast<size_t>(run), ref.Verse);
        if (found.found) {
            result.records.push_back(found.record);
            continue;
        }
        std::string place = BookLabel(ref.Book) + " " + Num(ref.Chapter) + ":" + std::to_string(ref.Verse);
        result.errors.push_back("topic " + Utf8(topics[topic].name) + ": KJV.TDX record " + Num(firstRecord + i) +
                                ": " + place + " names no verse of the database" +
                                (found.error.empty() ? "" : "; " + found.error));
    }
    return result;
}
