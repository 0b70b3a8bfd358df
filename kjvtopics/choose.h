// Choosing the topics a topic list holds, and the list's text. The list
// holds at most 500 topics (the topic table's size), each name cut to 30
// characters of code page 437, each topic at most 32767 verses (RefCount
// is a signed 16-bit count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gather.h"

namespace topics {

constexpr long kTopicLimit = 500;
constexpr size_t kNameLength = 30;
constexpr size_t kVerseLimit = 32767;

struct ChoiceOptions {
    long top = kTopicLimit;       // the most topics to keep, by their verses
    long minVerses = 1;           // the fewest verses a kept topic has
    bool named = false;           // `names` are the topics, in their order
    std::vector<std::string> names;
    std::string namesFile;        // where `names` come from, for messages
    bool keepOrder = false;       // topics and verses in the sources' order
    bool lossy = false;           // names: characters the code page lacks replaced
    bool followSee = false;       // a cross reference adds the other topic's verses
};

struct ChosenTopic {
    std::string name;    // code page 437, at most 30 characters
    std::string source;  // the name as the source gives it (UTF-8)
    size_t index = 0;    // in the gathering's topics
    std::vector<uint32_t> verses;
};

struct Choice {
    std::vector<ChosenTopic> topics;
    std::vector<std::string> notes;
    std::string error;     // not empty: no list can be made, and why
    long overLimit = 0;    // topics left out beyond the limit (or --top)
    long fewVerses = 0;    // topics left out with fewer verses than the least
    long verses = 0;       // the verses written
};

Choice Choose(Gathering& g, const ChoiceOptions& o);

// The list's text: "INDEX NAME" and "BB CCC VVV" lines, CR LF.
std::string TopicListText(const std::vector<ChosenTopic>& topics);

// A name (UTF-8) in code page 437: each character the code page holds as
// its byte, a typographic mark in its plain form (' for a curly
// apostrophe), with `lossy` a letter as its base letter and anything else
// as ?; control characters as blanks. False when a character cannot be
// written: `lacking` names it (empty when the name is not UTF-8).
bool Cp437Name(std::string_view utf8, bool lossy, std::string& out, std::string& lacking, long& replaced);

}  // namespace topics
