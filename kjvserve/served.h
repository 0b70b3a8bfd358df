// The databases a server answers from: for each folder one set of data
// files read whole into memory, the watch that swaps in a rebuilt set, and
// the cache of the answers made from them.
//
// The builders replace their files as a set (written aside, a commit record,
// renames) and hold a lock on the folder while they run. A set is opened
// only while no run works in the folder and no commit record is there, and
// kept only when the files are the same before and after the opening; each
// request takes the set current when it starts and keeps it to its end.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database.h"
#include "http.h"
#include "search.h"

// What a folder's data files are at a moment: for each file, its identity,
// size and times (all zero when it is absent).
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0, ctime = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};
using FolderStamp = std::array<FileStamp, 7>;  // KJV.DAT, IDX, BOO, CDX, TOP, TDX, TITLE.TXT
FolderStamp StampFolder(const std::string& folder);

// Whether a run of the builders works in the folder (holds its lock) or left
// a commit record there: the files may then not be one set.
bool FolderBusy(const std::string& folder);

struct ServedSet {
    Database db;
    std::string title;  // the folder's TITLE.TXT, else (or when it is newer than KJV.DAT) the folder's name
    std::string note;   // a line for the log about the set, when it needs one
    bool hasTopics = false;
    std::vector<Topic> topics;
    // The index of the text's words for its searches, once built (by the
    // watch, after the set is served); until then they read the text.
    mutable std::atomic<std::shared_ptr<const SearchIndex>> words;
    FolderStamp stamp{};
    uint64_t serial = 0;  // distinct for every set opened in this process
};

// Opens the set of a folder, every file read into memory (so that a file
// changed in place cannot change or end a request): "" or the error (no
// database there, or files that do not agree: a verse record that points
// beyond the end of KJV.DAT or at no verse line of its chapter, a book
// table or a chapter index that counts other verses, topic files that do not
// tile or name no book).
std::string OpenSet(const std::string& folder, std::shared_ptr<ServedSet>& set);

// The title of the translation in a folder: the one line of its TITLE.TXT
// (UTF-8 ended by a line end, at most 200 bytes, no control character),
// else the folder's own name.
std::string TitleOfFolder(const std::string& folder);

// Answers made once, by key (which names the sets they were made from), for
// all sets together: the least recently used go first, and the bytes of
// keys and answers together stay within `bytes`. Answers with an error
// status (400 and above) are not kept.
class AnswerCache {
public:
    explicit AnswerCache(size_t bytes);
    std::shared_ptr<const Reply> Find(const std::string& key);
    void Keep(const std::string& key, std::shared_ptr<const Reply> reply);
    size_t bytes() const;  // what the kept answers and their keys hold now

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Reply> reply;
        size_t bytes = 0;
    };
    // Shards, each with its own lock, so that threads seldom wait for each other.
    struct Shard {
        mutable std::mutex lock;
        std::list<Entry> order;  // the most recently used first
        std::unordered_map<std::string_view, std::list<Entry>::iterator> index;  // views of the entries' keys
        size_t bytes = 0;
    };
    static constexpr size_t kShards = 16;
    size_t shardBytes_;
    std::array<Shard, kShards> shards_;
};

// One folder served under its key: the set of its data files now.
class Library {
public:
    // `say` gets the lines of the watch (a swap, a set that cannot be opened),
    // after `name` when that is not empty.
    using Say = void (*)(const std::string& line);
    Library(std::string key, std::string folder, std::shared_ptr<ServedSet> first, Say say, std::string name = {});
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& key() const { return key_; }
    const std::string& folder() const { return folder_; }

    // The set for a request that starts now.
    std::shared_ptr<const ServedSet> Current() const;

    // Watches the folder once a second in a thread of its own until Stop;
    // first builds the index of the words of the set served now.
    void Watch();
    void Stop();

    // One look at the folder: a changed, quiet, whole set is swapped in,
    // then the index of its words built. True when it was.
    bool Refresh();

private:
    std::string key_, folder_;
    Say say_;
    std::string name_;
    mutable std::mutex setLock_;
    std::shared_ptr<const ServedSet> set_;
    FolderStamp refused_{};  // the files of a set that could not be opened, said once
    std::mutex stopLock_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread watcher_;
};

// A -C argument: "KEY=FOLDER", or a folder served under its own name in
// lower case (blanks and other signs that a key cannot hold as "-"). A key
// is 1 to 32 of a-z, 0-9, "-", "_" and ".". "" or why it cannot be used.
struct ShelfEntry {
    std::string key, folder;
};
std::string ParseShelfEntry(const std::string& argument, ShelfEntry& entry);

// The folders served, each under its key; the first is served where a
// request names none.
struct Shelf {
    std::vector<std::unique_ptr<Library>> libraries;
    AnswerCache cache{kAnswerCacheBytes};
    static constexpr size_t kAnswerCacheBytes = size_t{16} << 20;

    // Called, when set, once a request has taken its sets and before the
    // key of its answer is made (a test swaps a set there).
    std::function<void()> taken;

    void Watch();
    void Stop();
};

// What a request is shown from: the sets its t= names, in order (the first
// is the one searched and whose topics are listed), with their keys; the t=
// its links keep ("" for the default translation alone); and every
// translation served, for the list of them.
struct View {
    std::vector<std::shared_ptr<const ServedSet>> sets;
    std::vector<std::string> keys;
    std::string t;
    std::vector<std::pair<std::string, std::string>> served;  // key and title

    const ServedSet& first() const { return *sets.front(); }
    bool parallel() const { return sets.size() > 1; }
    // The titles of the sets shown, "King James Version · World English Bible".
    std::string Titles() const;
    // The chapters of `book` that any set shown holds, in order, each once.
    std::vector<int> Chapters(int book) const;
};
