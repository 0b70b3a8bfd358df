// The topics of KJV.TOP found by name, and the verses a topic lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database.h"

// The topic a name (UTF-8) means: its name in any case, else the one topic
// that it begins. `topic` is -1 when none or several are meant; `error` then
// says which.
struct TopicMatch {
    long topic = -1;
    std::string error;
};
TopicMatch FindTopic(const std::vector<Topic>& topics, const std::string& name);

// The verses of a topic as KJV.IDX records, in the order of its list, each
// once (at its first place there); a reference that names no verse of the
// database is an error naming its KJV.TDX record.
struct TopicVerses {
    std::vector<size_t> records;
    std::vector<std::string> errors;
};
TopicVerses TopicVerseRecords(const Database& db, const std::vector<Topic>& topics, size_t topic);
