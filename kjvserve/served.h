// The database a server answers from: one set of data files opened whole,
// with the pages made from it, and the watch that swaps in a rebuilt set.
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
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database.h"

// What a folder's data files are at a moment: for each file, its identity,
// size and times (all zero when it is absent).
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime = 0, ctime = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};
using FolderStamp = std::array<FileStamp, 5>;  // KJV.DAT, IDX, BOO, TOP, TDX
FolderStamp StampFolder(const std::string& folder);

// Whether a run of the builders works in the folder (holds its lock) or left
// a commit record there: the files may then not be one set.
bool FolderBusy(const std::string& folder);

// A finished answer, kept for the set it was made from.
struct Reply {
    int status = 200;
    std::string type;      // the Content-Type
    std::string body;
    std::string location;  // for a redirect
};

struct ServedSet {
    Database db;
    bool hasTopics = false;
    std::string topicsError;   // why there are none, when there are none
    std::vector<Topic> topics;
    FolderStamp stamp{};

    // Answers made once for this set, by key; bounded in number and size.
    std::shared_ptr<const Reply> Cached(const std::string& key) const;
    void Keep(const std::string& key, std::shared_ptr<const Reply> reply) const;

private:
    mutable std::shared_mutex cacheLock_;
    mutable std::unordered_map<std::string, std::shared_ptr<const Reply>> cache_;
    mutable size_t cachedBytes_ = 0;
};

// Opens the set of a folder: "" or the error (no database there).
std::string OpenSet(const std::string& folder, std::shared_ptr<ServedSet>& set);

class Library {
public:
    // `say` gets the lines of the watch (a swap, a set that cannot be opened).
    using Say = void (*)(const std::string& line);
    Library(std::string folder, std::shared_ptr<ServedSet> first, Say say);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The set for a request that starts now.
    std::shared_ptr<const ServedSet> Current() const;

    // Watches the folder once a second in a thread of its own until Stop.
    void Watch();
    void Stop();

    // One look at the folder: a changed, quiet, whole set is swapped in.
    // True when it was.
    bool Refresh();

private:
    std::string folder_;
    Say say_;
    mutable std::mutex setLock_;
    std::shared_ptr<const ServedSet> set_;
    FolderStamp refused_{};  // the files of a set that could not be opened, said once
    std::mutex stopLock_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread watcher_;
};
