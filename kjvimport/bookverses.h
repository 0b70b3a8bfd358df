// The verses of an imported text as they are held: each book's verses in
// order (ImportVerse), their texts in a store of large blocks, an index
// from a verse's key to its place among its book's verses, and the places
// a note names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"

struct ImportVerse {
    int chapter = 0;
    int verse = 0;
    bool paragraph = false;
    std::string_view text;  // code page 437, held by the collector's TextStore
};

// The verses' texts, copied one after the other into large blocks: a whole
// Bible in a few allocations, freed at once. A text stored stays where it is
// for the store's life.
class TextStore {
public:
    std::string_view Store(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0, size_ = 0;  // of the last block
};

// The verses of a book by book, chapter and verse (VerseKey), for a text
// whose verses come in any order: an open-addressing table of one
// allocation, from a verse's key to its index among its book's verses.
class VerseIndex {
public:
    // A verse that is not there yet.
    void Add(uint32_t key, uint32_t index);
    // The index of the verse, when it is there.
    bool Find(uint32_t key, uint32_t& index) const;

private:
    struct Slot {
        uint32_t key = 0;  // 0: empty (no verse's key is 0)
        uint32_t index = 0;
    };
    size_t Home(uint32_t key) const;
    void Grow();
    std::vector<Slot> slots_;  // 2 to the power bits_
    int bits_ = 0;
    size_t count_ = 0;
};

// A verse's key, by book, chapter and verse, for VerseIndex and for the
// verses' order in the KJV numbering.
constexpr uint32_t VerseKey(int book, int chapter, int verse) {
    return (static_cast<uint32_t>(book) << 23) | (static_cast<uint32_t>(chapter) << 15) | static_cast<uint32_t>(verse);
}

// "Genesis 1:1".
std::string PlaceName(int book, int chapter, int verse);

// "FIRST, ..." of a list of places for a note: how many, five named.
struct Places {
    long count = 0;
    std::string first;
    void Add(int book, int chapter, int verse) {
        if (count++ >= 5) return;
        if (!first.empty()) first += ", ";
        first += PlaceName(book, chapter, verse);
    }
    std::string Said() const { return first + (count > 5 ? ", ..." : ""); }
};

// Each book's verses, book 1 first.
using BookVerses = std::array<std::vector<ImportVerse>, kBookCount>;
