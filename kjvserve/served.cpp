#include "served.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

#include "datafile.h"
#include "replace.h"

namespace {

const char* const kStampedFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.TOP", "KJV.TDX"};

// Answers kept per set: enough for every chapter page and its JSON, and
// many lookups and searches, within a bound on memory.
constexpr size_t kCacheEntries = 8192;
constexpr size_t kCacheBytes = size_t{24} << 20;

long long Nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Whether /proc/locks shows a whole-file lock on the folder (the builders'
// lock of a run). Read, never taken: a test by flock could refuse a builder
// that starts at that moment.
bool FolderLocked(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return false;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && (line + " ").find(id) != std::string::npos) return true;
    return false;
}

}  // namespace

FolderStamp StampFolder(const std::string& folder) {
    FolderStamp stamp{};
    for (size_t k = 0; k < stamp.size(); ++k) {
        std::string path = FindInFolder(folder, kStampedFiles[k]);
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0) continue;
        stamp[k] = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    }
    return stamp;
}

bool FolderBusy(const std::string& folder) {
    return !FindInFolder(folder, replace::kRecordName).empty() || FolderLocked(folder);
}

std::shared_ptr<const Reply> ServedSet::Cached(const std::string& key) const {
    std::shared_lock lock(cacheLock_);
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second;
}

void ServedSet::Keep(const std::string& key, std::shared_ptr<const Reply> reply) const {
    std::unique_lock lock(cacheLock_);
    if (cache_.size() >= kCacheEntries || cachedBytes_ + reply->body.size() > kCacheBytes) return;
    cachedBytes_ += reply->body.size();
    cache_.emplace(key, std::move(reply));
}

std::string OpenSet(const std::string& folder, std::shared_ptr<ServedSet>& set) {
    auto fresh = std::make_shared<ServedSet>();
    fresh->stamp = StampFolder(folder);
    std::string why = OpenDatabase(folder, fresh->db);
    if (!why.empty()) return why;
    fresh->topicsError = OpenTopics(fresh->db);
    fresh->hasTopics = fresh->topicsError.empty();
    if (fresh->hasTopics) fresh->topics = ReadTopics(fresh->db);
    set = std::move(fresh);
    return std::string();
}

Library::Library(std::string folder, std::shared_ptr<ServedSet> first, Say say)
    : folder_(std::move(folder)), say_(say), set_(std::move(first)) {}

Library::~Library() { Stop(); }

std::shared_ptr<const ServedSet> Library::Current() const {
    std::lock_guard lock(setLock_);
    return set_;
}

bool Library::Refresh() {
    FolderStamp before = StampFolder(folder_);
    if (before == Current()->stamp || before == refused_ || FolderBusy(folder_)) return false;
    std::shared_ptr<ServedSet> fresh;
    std::string why = OpenSet(folder_, fresh);
    // The set is whole only when nothing changed while it was opened.
    if (FolderBusy(folder_) || StampFolder(folder_) != before || (fresh && fresh->stamp != before)) return false;
    if (!why.empty()) {
        refused_ = before;
        say_("the data files changed but cannot be opened: " + why + "; still serving the earlier set");
        return false;
    }
    {
        std::lock_guard lock(setLock_);
        set_ = std::move(fresh);
    }
    say_("the data files changed: serving the new set");
    return true;
}

void Library::Watch() {
    watcher_ = std::thread([this] {
        std::unique_lock lock(stopLock_);
        while (!stopped_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
            lock.unlock();
            Refresh();
            lock.lock();
        }
    });
}

void Library::Stop() {
    {
        std::lock_guard lock(stopLock_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}
