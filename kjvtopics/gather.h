// The topics gathered from the sources: each topic's verses as its
// references give them in the folder's text, with what was left out on the
// way (references to verses the text lacks, to books outside the 66, cross
// references), for the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "numbering.h"

namespace topics {

// What a reference gives: from a place to a place (the same place for one
// verse). A chapter of 0 is the whole book (from its first chapter, to its
// last); a verse of 0 the whole chapter in the same way.
struct Span {
    int fromBook = 0, fromChapter = 0, fromVerse = 0;
    int toBook = 0, toChapter = 0, toVerse = 0;
};

// A verse as one number that sorts in canonical order.
constexpr uint32_t VerseKey(int book, int chapter, int verse) {
    return static_cast<uint32_t>(book) << 24 | static_cast<uint32_t>(chapter) << 16 | static_cast<uint32_t>(verse);
}
constexpr int KeyBook(uint32_t key) { return static_cast<int>(key >> 24); }
constexpr int KeyChapter(uint32_t key) { return static_cast<int>(key >> 16 & 0xFF); }
constexpr int KeyVerse(uint32_t key) { return static_cast<int>(key & 0xFFFF); }

// "Exodus 3:29", "Psalms 23", "Genesis 1:30-2:3".
std::string SpanText(const Span& s);

// An OSIS reference ("Gen.1.1", "Gen.1.1-Gen.1.3", "Ps.23", "Exod", several
// separated by blanks, a work prefix "Bible:" or a grain "!a" allowed) as
// spans. False when it is no OSIS reference; `outside` counts the
// references to books outside the 66, which give no span.
bool ParseOsisRef(std::string_view text, std::vector<Span>& spans, long& outside);

struct SourceTopic {
    std::string name;              // UTF-8, its white space collapsed
    std::vector<uint32_t> verses;  // in the order of the source, repeats kept
    std::vector<std::string> see;  // the topics its cross references name
};

// A reference to verses the text lacks, for the summary: its topic, and the
// place as written where it is no span.
struct Lacking {
    size_t topic = 0;
    Span span;
    std::string written;
};

struct Gathering {
    explicit Gathering(const Numbering& n) : numbering(n) {}

    const Numbering& numbering;
    std::vector<SourceTopic> topics;  // in the order the sources first name them
    std::unordered_map<std::string, size_t> byName;
    long references = 0;  // references read (a cross reference aside)
    std::vector<Lacking> lacking;  // ... of them naming a verse the text lacks
    long outside = 0;     // references to books outside the 66
    long crossReferences = 0;
    long unnamed = 0;     // references before the first topic of a list

    // The topic named `name` (collapsed white space), added when new.
    size_t Topic(std::string_view name);
    // The verses of `span` that the text holds, added to `topic`.
    void Add(size_t topic, const Span& span);
    // A reference of `topic` that names no verse the text holds ("Exodus 3:0").
    void Lacks(size_t topic, const std::string& place);
    // A cross reference of `topic` to the topic `target`.
    void See(size_t topic, std::string_view target);
};

// `text` with its white space (and control characters) collapsed to single
// blanks, none at its ends.
std::string CollapsedName(std::string_view text);

}  // namespace topics
