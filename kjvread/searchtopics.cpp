// The search of words and the topics, printed.
#include "cp437.h"
#include "parts.h"
#include "topics.h"

void SearchWords(Output& o, const Database& db, const SearchQuery& query) {
    SearchResult found = Search(db, query);
    // A found record is printed as the range from itself to itself, so verses come out singly, in
    // the order Search returned them.
    for (size_t i : found.records) PutVerses(o, db, i, i);
    o.Errors(found.errors);
    // The count goes to standard error: standard output holds only verses.
    size_t n = found.records.size();
    // The singular is for exactly 1; a search without a hit reports "0 verses found."
    o.Say(std::to_string(n) + (n == 1 ? " verse found." : " verses found."));
}

void ShowTopic(Output& o, const Database& db, const std::string& name) {
    std::vector<Topic> topics = ReadTopics(db);
    TopicMatch match = FindTopic(topics, name);
    // A negative index means that no single topic matched. It must be caught here, before the
    // index is cast to size_t for TopicVerseRecords.
    if (match.topic < 0) {
        o.Error(match.error);
        return;
    }
    TopicVerses verses = TopicVerseRecords(db, topics, static_cast<size_t>(match.topic));
    for (size_t i : verses.records) PutVerses(o, db, i, i);
    o.Errors(verses.errors);
}

void ListTopics(Output& o, const Database& db) {
    for (const Topic& t : ReadTopics(db)) {
        std::string line;
        AppendUtf8(line, std::string_view(t.record.TopicName.data(), t.record.TopicName.size()));
        o.Put(line + " " + std::to_string(t.record.RefCount) + "\n");
    }
}
