/*
 * Turns the gathered topics into the contents of a topic list, and those into its text. Choose
 * first settles the verses (cross references added, repeats removed), because the later choice
 * counts them; it then picks topics by name or by size, fits their names to the code page and to
 * 30 bytes, and puts them in order. Meanwhile a topic is known by its index in the gathering.
 * Choose alters the gathering and moves verses out of it, so one gathering serves one call.
 * TopicListText writes the topics in the order it gets them.
 */
#include "choose.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "ascii.h"
#include "cp437.h"
#include "cp437write.h"
#include "utf8.h"

namespace topics {

namespace {

std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string Hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A name as the alphabetical order compares it: its letters without their
// marks, in one case.
std::string SortKey(const std::string& cp437) {
    std::string utf8 = Utf8(cp437);
    utf8proc_uint8_t* folded = nullptr;
    // utf8proc_map allocates its result with malloc, so it is copied into a string before being
    // freed. A stored "Élie" gives "elie" and sorts among the E's. On failure the length is
    // negative and there is no result: the name is then merely lowered, and freeing the null
    // pointer does no harm.
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                      static_cast<utf8proc_ssize_t>(utf8.size()), &folded,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE |
                                                                     UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD));
    std::string key = n < 0 ? ascii::Lower(cp437) : std::string(reinterpret_cast<char*>(folded), static_cast<size_t>(n));
    std::free(folded);
    return key;
}

// The verses of a topic, each once: in canonical order, or at its first
// place in the source's.
void Tidy(std::vector<uint32_t>& verses, bool keepOrder) {
    if (!keepOrder) {
        std::sort(verses.begin(), verses.end());
        verses.erase(std::unique(verses.begin(), verses.end()), verses.end());
        return;
    }
    // The sorted copy gives each distinct verse a position, and the flag at that position tells
    // whether it has been met. For 5, 3, 5, 9 the copy is 3, 5, 9 and the result 5, 3, 9.
    std::vector<uint32_t> sorted = verses;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<bool> seen(sorted.size());
    size_t kept = 0;
    for (uint32_t v : verses) {
        size_t at = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
        if (seen[at]) continue;
        seen[at] = true;
        // Written in place: `kept` never passes the reading position, so no unread verse is
        // overwritten.
        verses[kept++] = v;
    }
    verses.resize(kept);
}

// The topic a name means: the name itself, else the one whose name is the
// same in any case (the first of those).
long FindName(const Gathering& g, const std::unordered_map<std::string, size_t>& lower, const std::string& name) {
    // The exact name wins, so "LOVE" finds its own topic even where "Love" came first. The keys
    // have their white space collapsed, so a name spaced otherwise is not found.
    auto it = g.byName.find(name);
    if (it != g.byName.end()) return static_cast<long>(it->second);
    auto low = lower.find(ascii::Lower(name));
    return low == lower.end() ? -1 : static_cast<long>(low->second);
}

// Only the end is trimmed, since a cut at a fixed length can leave a blank there.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// `replaced` is added to, not reset, so one counter can run over many names. After a false result
// `out` may hold the start of the name.
bool Cp437Name(std::string_view utf8, bool lossy, std::string& out, std::string& lacking, long& replaced) {
    out.clear();
    if (!utf8::IsValid(utf8)) {
        lacking.clear();
        return false;
    }
    // Composed first, so that a letter followed by its combining accent becomes the single
    // character the code page may hold: e and U+0301 become é.
    const std::string text = cp437::Nfc(utf8);
    bool ok = true;
    cp437::Tally tally;
    for (size_t i = 0; i < text.size() && ok;) {
        size_t at = i;
        char32_t c = utf8::Next(text, i);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
            continue;
        }
        switch (cp437::Convert(c, lossy, out, tally)) {
            case cp437::Kind::Blank: out += ' '; break;
            case cp437::Kind::Base:
            case cp437::Kind::Replaced: ++replaced; break;
            case cp437::Kind::Unwritable:
                lacking = Hex(c) + " (" + text.substr(at, i - at) + ")";
                ok = false;
                break;
            default: break;
        }
    }
    return ok;
}

Choice Choose(Gathering& g, const ChoiceOptions& o) {
    Choice choice;
    std::vector<SourceTopic>& topics = g.topics;
    std::unordered_map<std::string, size_t> lower;
    // emplace leaves an existing key alone, so of names that differ in case the first topic is the
    // one found.
    for (size_t t = 0; t < topics.size(); ++t) lower.emplace(ascii::Lower(topics[t].name), t);

    if (o.followSee) {
        // One step: a topic gains the verses the topics it names list
        // themselves, not those they gain in turn.
        std::vector<std::vector<uint32_t>> gained(topics.size());
        long unknown = 0;
        for (size_t t = 0; t < topics.size(); ++t) {
            for (const std::string& target : topics[t].see) {
                long other = FindName(g, lower, target);
                if (other < 0) {
                    ++unknown;
                    continue;
                }
                const std::vector<uint32_t>& verses = topics[static_cast<size_t>(other)].verses;
                gained[t].insert(gained[t].end(), verses.begin(), verses.end());
            }
        }
        // Appended only when the pass above has read every list. Added at once, a topic A that
        // names B would also get the verses of C whenever B names C and stands before A.
        for (size_t t = 0; t < topics.size(); ++t)
            topics[t].verses.insert(topics[t].verses.end(), gained[t].begin(), gained[t].end());
        if (unknown > 0)
            choice.notes.push_back(Count(unknown, "cross reference names", "cross references name") +
                                   " no topic of the sources (--follow-see)");
    }
    // Done before any counting, so that minVerses and the ranking by size see distinct verses.
    for (SourceTopic& t : topics) Tidy(t.verses, o.keepOrder);

    // The topics kept, in their order of choice.
    std::vector<size_t> kept;
    if (o.named) {
        std::vector<std::string> missing;
        std::vector<bool> taken(topics.size());
        for (const std::string& name : o.names) {
            long t = FindName(g, lower, name);
            if (t < 0) {
                missing.push_back(name);
            } else if (!taken[static_cast<size_t>(t)]) {
                // A topic named twice, or in two mixes of case, is kept once, at its first place.
                taken[static_cast<size_t>(t)] = true;
                kept.push_back(static_cast<size_t>(t));
            }
        }
        if (!missing.empty()) {
            std::string first;
            for (size_t k = 0; k < missing.size() && k < 5; ++k) first += (k ? ", " : "") + missing[k];
            if (missing.size() > 5) first += ", ...";
            choice.error = o.namesFile + ": " + Count(static_cast<long>(missing.size()), "name is", "names are") +
                           " no topic of the sources: " + first;
            return choice;
        }
        // Checked before topics with few verses are dropped: 501 different topics are refused even
        // if two of them would have fallen out below. `top` plays no part with named topics.
        if (static_cast<long>(kept.size()) > kTopicLimit) {
            choice.error = o.namesFile + ": " + std::to_string(kept.size()) + " topics; a topic list holds at most " +
                           std::to_string(kTopicLimit);
            return choice;
        }
        std::vector<size_t> enough;
        for (size_t t : kept) {
            if (static_cast<long>(topics[t].verses.size()) >= o.minVerses) enough.push_back(t);
            else ++choice.fewVerses;
        }
        kept = enough;
    } else {
        for (size_t t = 0; t < topics.size(); ++t) {
            if (static_cast<long>(topics[t].verses.size()) >= o.minVerses) kept.push_back(t);
            else ++choice.fewVerses;
        }
        // Stable, so topics with equally many verses stay in source order, which settles which of
        // them fall beyond the limit. With 620 topics left and `top` at 500, overLimit is 120.
        std::stable_sort(kept.begin(), kept.end(),
                         [&](size_t a, size_t b) { return topics[a].verses.size() > topics[b].verses.size(); });
        if (static_cast<long>(kept.size()) > o.top) {
            choice.overLimit = static_cast<long>(kept.size()) - o.top;
            kept.resize(static_cast<size_t>(o.top));
        }
    }
    if (choice.fewVerses > 0)
        choice.notes.push_back(Count(choice.fewVerses, "topic", "topics") +
                               (o.minVerses == 1 ? std::string(" without a verse of the text")
                                                 : " with fewer than " + Count(o.minVerses, "verse", "verses")) +
                               " left out");
    if (choice.overLimit > 0)
        choice.notes.push_back(Count(choice.overLimit, "topic", "topics") + " left out: the " +
                               std::to_string(kept.size()) + " with the most verses kept" +
                               (o.top == kTopicLimit ? " (a topic list holds at most 500)" : " (--top)") +
                               "; --top, --topics and --min-verses choose others");

    // Names in the code page, cut to 30 characters; two that cut to the same
    // (in any case, as readers find topics) tell the second by a number.
    std::unordered_map<std::string, size_t> stored;
    long replaced = 0;
    for (size_t t : kept) {
        ChosenTopic c;
        c.source = topics[t].name;
        c.index = t;
        std::string lacking;
        if (!Cp437Name(c.source, o.lossy, c.name, lacking, replaced)) {
            choice.error = lacking.empty() ? "a topic name is not UTF-8: \"" + c.source + "\""
                                           : "the topic name \"" + c.source + "\" holds " + lacking +
                                                 ", which code page 437 lacks; --lossy writes it as its base letter or ?";
            return choice;
        }
        // Spaces of the source (a no-break space among them) are blanks in
        // the code page: collapsed as a list's reader collapses them, so the
        // name reads back as written; a name of spaces alone has nothing to
        // write.
        c.name = CollapsedName(c.name);
        if (c.name.empty()) {
            choice.error = "the topic name \"" + c.source + "\" holds nothing but spaces";
            return choice;
        }
        std::string full = c.name;
        // One byte is one character in the code page, so the cut splits none. `full` keeps the
        // uncut name, from which a numbered one may be made below.
        c.name = Trimmed(c.name.substr(0, kNameLength));
        std::string key = ascii::Lower(c.name);
        if (auto it = stored.find(key); it != stored.end()) {
            std::string first = choice.topics[it->second].source;
            for (int k = 2;; ++k) {
                // The suffix takes its room from the name: " #2" leaves 27 bytes and " #10" leaves
                // 26, so the whole stays within 30. Each try is looked up among all the names
                // stored so far, numbered ones included, and the number rises until one is free.
                std::string suffix = " #" + std::to_string(k);
                std::string name = Trimmed(full.substr(0, kNameLength - suffix.size())) + suffix;
                if (!stored.count(ascii::Lower(name))) {
                    c.name = name;
                    break;
                }
            }
            choice.notes.push_back("\"" + first + "\" and \"" + c.source + "\" are the same in their first 30 characters; the second is written as \"" + Utf8(c.name) + "\"");
            key = ascii::Lower(c.name);
        }
        stored.emplace(key, choice.topics.size());
        // Comes after Tidy, so with sorted verses it is the last in canonical order that are lost:
        // of 40000, 7233 go.
        if (topics[t].verses.size() > kVerseLimit) {
            choice.notes.push_back("\"" + c.source + "\" has " + std::to_string(topics[t].verses.size()) +
                                   " verses; its first 32767 are written (a topic holds at most 32767)");
            topics[t].verses.resize(kVerseLimit);
        }
        // Moved, not copied: the gathering's topic loses its verses here, so their number has to
        // be read before this line.
        c.verses = std::move(topics[t].verses);
        choice.verses += static_cast<long>(c.verses.size());
        choice.topics.push_back(std::move(c));
    }
    if (replaced > 0)
        choice.notes.push_back(Count(replaced, "character", "characters") +
                               " of topic names that code page 437 lacks replaced (--lossy)");

    // Alphabetical order (by the names as stored, in any case), or the order
    // of the sources (of --topics).
    if (!o.keepOrder) {
        // The folded keys are made once per topic, not in each comparison. Names that fold alike,
        // such as "Élie" and "Elie", are ordered by their stored bytes; stored names are distinct,
        // so no two compare equal.
        std::vector<std::pair<std::string, size_t>> keys;
        for (size_t k = 0; k < choice.topics.size(); ++k) keys.emplace_back(SortKey(choice.topics[k].name), k);
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return choice.topics[a.second].name < choice.topics[b.second].name;
        });
        std::vector<ChosenTopic> sorted;
        for (const auto& key : keys) sorted.push_back(std::move(choice.topics[key.second]));
        // `kept` was ordered by verse count, so the source order has to be restored; named topics
        // already stand in the order of their names.
        choice.topics = std::move(sorted);
    } else if (!o.named) {
        // The order the sources first named them in.
        std::sort(choice.topics.begin(), choice.topics.end(),
                  [](const ChosenTopic& a, const ChosenTopic& b) { return a.index < b.index; });
    }
    return choice;
}

std::string TopicListText(const std::vector<ChosenTopic>& topics) {
    std::string text;
    size_t size = 0;
    // Room for one allocation: INDEX, a blank, 30 bytes of name and CR LF make 38, and a verse
    // line with a three-digit verse makes 12.
    for (const ChosenTopic& t : topics) size += 40 + 12 * t.verses.size();
    text.reserve(size);
    for (const ChosenTopic& t : topics) {
        text += "INDEX ";
        text += t.name;
        text += "\r\n";
        for (uint32_t v : t.verses) {
            // BB CCC VVV: zeros before each number; a verse of more than
            // three digits takes what it needs.
            int book = KeyBook(v), chapter = KeyChapter(v), verse = KeyVerse(v);
            char line[16] = {static_cast<char>('0' + book / 10), static_cast<char>('0' + book % 10), ' ',
                             static_cast<char>('0' + chapter / 100), static_cast<char>('0' + chapter / 10 % 10),
                             static_cast<char>('0' + chapter % 10), ' '};
            size_t n = 7;
            char digits[8];
            size_t count = 0;
            // The digits come out last first and are copied back in reverse: 5 gives 5, 0, 0 and
            // is written 005. A key holds a verse of at most 65535, so a line takes at most 7 + 5
            // + 2 = 14 bytes of its 16.
            do {
                digits[count++] = static_cast<char>('0' + verse % 10);
                verse /= 10;
            } while (verse > 0);
            while (count < 3) digits[count++] = '0';
            while (count > 0) line[n++] = digits[--count];
            line[n++] = '\r';
            line[n++] = '\n';
            text.append(line, n);
        }
    }
    return text;
}

}  // namespace topics
