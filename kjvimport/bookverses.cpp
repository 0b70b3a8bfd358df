/*
 * Packs verse texts into append-only blocks, maps verse keys to indexes by hashing with linear
 * probing, and words a place for notes.
 */
#include "bookverses.h"

#include <algorithm>
#include <cstring>

std::string_view TextStore::Store(std::string_view text) {
    if (text.empty()) return std::string_view();
    // What is left of the last block is given up when a text does not fit; one over 1 MiB gets a
    // block of its own size.
    if (blocks_.empty() || size_ - used_ < text.size()) {
        size_ = std::max<size_t>(text.size(), 1 << 20);
        blocks_.push_back(std::unique_ptr<char[]>(new char[size_]));  // not cleared: written before read
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return std::string_view(at, text.size());
}

// The slot where a key's search starts: the high bits of its product with
// an odd constant, which every bit of the key reaches.
size_t VerseIndex::Home(uint32_t key) const {
    // Needs bits_ above 0, as a shift by 64 is undefined: Add grows an empty table first and Find
    // returns early.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
}

void VerseIndex::Add(uint32_t key, uint32_t index) {
    // At most half the slots fill, so a probe always meets an empty one and ends: with 1024 slots,
    // the 513th key doubles them.
    if (2 * (count_ + 1) > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    size_t i = Home(key);
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = Slot{key, index};
    ++count_;
}

bool VerseIndex::Find(uint32_t key, uint32_t& index) const {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    for (size_t i = Home(key); slots_[i].key != 0; i = (i + 1) & mask) {
        if (slots_[i].key == key) {
            index = slots_[i].index;
            return true;
        }
    }
    return false;
}

void VerseIndex::Grow() {
    std::vector<Slot> old = std::move(slots_);
    bits_ = old.empty() ? 10 : bits_ + 1;
    slots_.assign(size_t{1} << bits_, Slot{});
    // Add counts the keys again; the doubled table holds them without growing anew.
    count_ = 0;
    for (const Slot& slot : old)
        if (slot.key != 0) Add(slot.key, slot.index);
}

std::string PlaceName(int book, int chapter, int verse) {
    // Books count from 1, the name table from 0.
    return std::string(kBookUsualNames[book - 1]) + " " + std::to_string(chapter) + ":" + std::to_string(verse);
}
