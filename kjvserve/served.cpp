#include "served.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ascii.h"
#include "catalog.h"
#include "datafile.h"
#include "decimal.h"
#include "records.h"
#include "replace.h"
#include "syscalls.h"
#include "utf8.h"

namespace {

const char* const kStampedFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX", "KJV.TOP", "KJV.TDX", "TITLE.TXT"};

std::atomic<uint64_t> nextSerial{1};

// The bytes an entry holds besides its key and body: the list node, the
// index's slot, the reply's type and control block.
constexpr size_t kEntryOverhead = 160;

long long Nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// Whether /proc/locks shows a whole-file lock on the folder (the builders'
// lock of a run). Read, never taken: a test by flock could refuse a builder
// that starts at that moment.
bool FolderLocked(const std::string& folder) {
    struct stat st;
    if (sys::calls.stat(folder.c_str(), &st) != 0) return false;
    char id[64];
    // Device in hex and inode in decimal, as /proc/locks prints them: device 8:17, inode 42 gives
    // " 08:11:42 ". The blanks at both ends keep inode 42 from matching 421.
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string locks;
    int fd = sys::calls.open("/proc/locks", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    char buffer[1 << 14];
    // Gathered whole before it is split, since a line may straddle two reads.
    for (ssize_t n; (n = sys::ReadRetrying(fd, buffer, sizeof buffer)) > 0;) locks.append(buffer, size_t(n));
    sys::calls.close(fd);
    for (size_t at = 0; at < locks.size();) {
        size_t end = locks.find('\n', at);
        if (end == std::string::npos) end = locks.size();
        std::string line = locks.substr(at, end - at) + " ";
        if (line.find("FLOCK") != std::string::npos && line.find(id) != std::string::npos) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

FolderStamp StampFolder(const std::string& folder) {
    FolderStamp stamp{};
    for (size_t k = 0; k < stamp.size(); ++k) {
        std::string path = FindInFolder(folder, kStampedFiles[k]);
        struct stat st;
        // A file that is absent keeps its all-zero stamp, so its later arrival counts as a change.
        if (path.empty() || sys::calls.stat(path.c_str(), &st) != 0) continue;
        stamp[k] = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    }
    return stamp;
}

bool FolderBusy(const std::string& folder) {
    // Either sign is enough, as a commit record can outlast the lock of the run that wrote it.
    return !FindInFolder(folder, replace::kRecordName).empty() || FolderLocked(folder);
}

AnswerCache::AnswerCache(size_t bytes) : shardBytes_(bytes / kShards) {}

std::shared_ptr<const Reply> AnswerCache::Find(const std::string& key) {
    Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
    std::lock_guard lock(shard.lock);
    auto it = shard.index.find(key);
    if (it == shard.index.end()) return nullptr;
    // Splicing moves the list node without copying it, so the iterator and the key view in the
    // index stay valid.
    shard.order.splice(shard.order.begin(), shard.order, it->second);
    return it->second->reply;
}

void AnswerCache::Keep(const std::string& key, std::shared_ptr<const Reply> reply) {
    if (reply->status >= 400) return;
    size_t bytes = key.size() + reply->body.size() + reply->type.size() + reply->location.size() + kEntryOverhead;
    Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
    // With 16 MiB over 16 shards, a shard has 1 MiB and a reply counted above 256 KiB is not kept.
    if (bytes > shardBytes_ / 4) return;  // one answer never fills a shard
    std::lock_guard lock(shard.lock);
    if (shard.index.count(key)) return;  // made by two requests at once: kept and counted once
    while (!shard.order.empty() && shard.bytes + bytes > shardBytes_) {
        shard.bytes -= shard.order.back().bytes;
        // The index holds a view of the entry's key, so it must be erased before the entry is
        // destroyed. For the same reason the insertion below takes its view from the stored entry,
        // not from the argument.
        shard.index.erase(shard.order.back().key);
        shard.order.pop_back();
    }
    shard.order.push_front(Entry{key, std::move(reply), bytes});
    shard.index.emplace(shard.order.front().key, shard.order.begin());
    shard.bytes += bytes;
}

// Shards are locked one after another, so under load the sum is not a snapshot of a single moment.
size_t AnswerCache::bytes() const {
    size_t total = 0;
    for (const Shard& shard : shards_) {
        std::lock_guard lock(shard.lock);
        total += shard.bytes;
    }
    return total;
}

namespace {

// "" or how the verse records of a set disagree with KJV.DAT: a record
// whose line lies beyond its end (one file being replaced or cut short), or
// that points at no verse line of its chapter (a file overwritten in place:
// the line must start a line, end in CR LF, begin with its verse number and
// a blank, and follow the line before it in its chapter, the first after its
// chapter's heading).
std::string VerseDisagreement(const Database& db) {
    std::string_view dat = db.dat.bytes();
    auto disagree = [&](size_t i, const std::string& what) {
        return RecordPlace(db, i) + " " + what + ": the files do not agree";
    };
    for (const ChapterRun& run : db.runs) {
        uint64_t next = 0;  // where the record's line must start, after the one before it
        for (size_t i = run.first; i < run.first + run.count; ++i) {
            rec::VerseRecord r = VerseRecordAt(db.idx, i);
            uint64_t end = uint64_t(r.DatOffset) + uint64_t(r.LineLength < 0 ? 0 : r.LineLength);
            if (r.LineLength < 0 || end + (r.LineLength > 0 ? 2 : 0) > dat.size())
                return disagree(i, "points beyond the end of KJV.DAT (" + Num(dat.size()) + " bytes)");
            if (i > run.first && r.DatOffset != next)
                return disagree(i, "points at " + Num(r.DatOffset) + ", not after the line before it at " + Num(next));
            if (i == run.first && run.book >= 1 && run.book <= kBookCount && run.chapter > 0) {
                std::string heading = rec::DatChapterHeading(run.chapter);
                if (r.DatOffset < heading.size() || dat.substr(r.DatOffset - heading.size(), heading.size()) != heading)
                    return disagree(i, "points at " + Num(r.DatOffset) + ", which is not after the heading of its chapter");
            }
            next = r.LineLength == 0 ? r.DatOffset : end + 2;
            if (r.LineLength == 0) continue;
            int number = 0;
            if (dat[end] != '\r' || dat[end + 1] != '\n' ||
                !rec::ReadVerseNumber(db.dat.data() + r.DatOffset, size_t(r.LineLength), number))
                return disagree(i, "points at " + Num(r.DatOffset) + ", where no verse line of " + Num(r.LineLength) +
                                       " bytes stands");
        }
    }
    return std::string();
}

// "" or how KJV.BOO disagrees with the verse records: the verses and the
// chapters of each book (a chapter counted at each change of the chapter
// number within a book, from chapter 0).
std::string BookDisagreement(const Database& db) {
    std::array<int64_t, kBookCount + 1> verses{}, chapters{};
    int lastBook = -1, lastChapter = 0;
    for (size_t i = 0; i < db.verses; ++i) {
        rec::VerseRecord r = VerseRecordAt(db.idx, i);
        if (r.Book >= 1 && r.Book <= kBookCount) {
            ++verses[r.Book];
            if (r.Chapter != (r.Book == lastBook ? lastChapter : 0)) ++chapters[r.Book];
        }
        lastBook = r.Book;
        lastChapter = r.Chapter;
    }
    for (int b = 1; b <= kBookCount; ++b) {
        rec::BookRecord r = BookRecordAt(db.boo, size_t(b - 1));
        if (r.VerseCount != verses[b] || r.ChapterCount != chapters[b])
            return rec::RecordAt("KJV.BOO", size_t(b - 1)) + ": " + std::to_string(r.VerseCount) + " verses in " +
                   std::to_string(r.ChapterCount) + " chapters, KJV.IDX holds " + Num(uint64_t(verses[b])) + " in " +
                   Num(uint64_t(chapters[b])) + ": the files do not agree";
    }
    return std::string();
}

// "" or how KJV.CDX, where there is one, disagrees with the chapter runs
// (records of book 0, chapter 0 before the first book are in no chapter).
std::string ChapterDisagreement(const Database& db, const DataFile& cdx) {
    if (!cdx.present()) return std::string();
    if (!cdx.error().empty()) return "KJV.CDX: " + cdx.error();
    size_t skip = !db.runs.empty() && db.runs[0].book == 0 && db.runs[0].chapter == 0 ? 1 : 0;
    size_t n = cdx.RecordCount(kChapterRecord);
    if (cdx.size() % kChapterRecord != 0 || n != db.runs.size() - skip)
        return "KJV.CDX: " + Num(cdx.size()) + " bytes, for the " + Num(db.runs.size() - skip) +
               " chapters of KJV.IDX: the files do not agree";
    for (size_t k = 0; k < n; ++k) {
        rec::ChapterRecord r = ChapterRecordAt(cdx, k);
        const ChapterRun& run = db.runs[k + skip];
        if (r.Book != run.book || r.Chapter != run.chapter || r.IdxOffset != kVerseRecord * run.first ||
            r.VerseCount != int64_t(run.count))
            return rec::RecordAt("KJV.CDX", k) + " is not the chapter " + Num(uint64_t(run.chapter)) + " of " +
                   BookLabel(run.book) + " of KJV.IDX: the files do not agree";
    }
    return std::string();
}

// "" or how the topic files disagree with each other or with the books: each
// topic's references follow those of the one before it and the last end at
// the end of KJV.TDX; each reference names a book.
std::string TopicDisagreement(const Database& db) {
    size_t topics = db.top.RecordCount(kTopicRecord);
    uint64_t at = 0;
    for (size_t k = 0; k < topics; ++k) {
        rec::TopicRecord r = TopicRecordAt(db.top, k);
        if (r.RefCount < 0 || r.TdxOffset != at)
            return rec::RecordAt("KJV.TOP", k, rec::FieldText(r.TopicName)) + " does not follow the topic before it in KJV.TDX: "
                   "the files do not agree";
        at += kTopicRefRecord * uint64_t(r.RefCount);
    }
    if (topics > 0 && at != db.tdx.size())
        return "KJV.TOP: its references end at " + Num(at) + ", KJV.TDX is " + Num(db.tdx.size()) +
               " bytes: the files do not agree";
    for (size_t i = 0; i < db.tdx.RecordCount(kTopicRefRecord); ++i) {
        rec::TopicRefRecord r = TopicRefRecordAt(db.tdx, i);
        if (r.Book < 1 || r.Book > kBookCount)
            return rec::RecordAt("KJV.TDX", i) + " names book " + Num(r.Book) + ": the files do not agree";
    }
    return std::string();
}

bool TitleCharacters(std::string_view text) {
    if (text.empty() || text.size() > 200) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    size_t at = 0;
    while (at < text.size()) {
        char32_t cp = 0;
        size_t n = utf8::Decode(text, at, cp);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

std::string FolderName(const std::string& folder) {
    char* real = sys::calls.realpath(folder.c_str(), nullptr);
    std::string path = real ? real : folder;
    free(real);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("Bible") : name;
}

// The title a folder's name gives.
std::string NameTitle(const std::string& folder) {
    std::string name = FolderName(folder);
    return TitleCharacters(name) ? name : std::string("Bible");
}

// Whether the title file was written after KJV.DAT, by the clock's seconds
// (a copy of a whole folder writes its files within one): a translation was
// imported after the database was built, and the title is of the book files,
// not of the text served.
bool TitleNewer(const FolderStamp& stamp) {
    const FileStamp& dat = stamp[0];
    const FileStamp& title = stamp[6];
    return title.ino != 0 && dat.ino != 0 && title.mtime / 1000000000 > dat.mtime / 1000000000;
}

}  // namespace

std::string TitleOfFolder(const std::string& folder) {
    // Read only when it is small enough to be a title.
    std::string path = FindInFolder(folder, "TITLE.TXT");
    struct stat st;
    bool small = !path.empty() && sys::calls.stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 256;
    DataFile file = small ? DataFile::Open(folder, "TITLE.TXT", Load::Copied) : DataFile();
    std::string_view text = file.bytes();
    if (file.error().empty() && !text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (TitleCharacters(text)) return std::string(text);
    }
    return NameTitle(folder);
}

std::string OpenSet(const std::string& folder, std::shared_ptr<ServedSet>& set) {
    auto fresh = std::make_shared<ServedSet>();
    fresh->stamp = StampFolder(folder);
    std::string why = OpenDatabase(folder, fresh->db, Load::Copied);
    if (why.empty()) why = VerseDisagreement(fresh->db);
    if (why.empty()) why = BookDisagreement(fresh->db);
    if (why.empty()) why = ChapterDisagreement(fresh->db, DataFile::Open(folder, "KJV.CDX", Load::Copied));
    if (!why.empty()) return why;
    if (TitleNewer(fresh->stamp)) {
        fresh->title = NameTitle(folder);
        fresh->note = "TITLE.TXT is newer than KJV.DAT: the book files are newer than the database (run the builders "
                      "to serve them); its title is the folder's name until then";
    } else {
        fresh->title = TitleOfFolder(folder);
    }
    fresh->hasTopics = OpenTopics(fresh->db).empty();
    if (fresh->hasTopics && !(why = TopicDisagreement(fresh->db)).empty()) return why;
    if (fresh->hasTopics) fresh->topics = ReadTopics(fresh->db);
    fresh->serial = nextSerial.fetch_add(1);
    set = std::move(fresh);
    return std::string();
}

Library::Library(std::string key, std::string folder, std::shared_ptr<ServedSet> first, Say say, std::string name)
    : key_(std::move(key)), folder_(std::move(folder)), say_(say), name_(std::move(name)), set_(std::move(first)) {}

Library::~Library() { Stop(); }

namespace {

// The index of the words of a set that is served already: its searches read
// the text until it is there, with the same answers.
void IndexWords(const ServedSet& set) {
    // The atomic store lets running searches see either no index or a finished one.
    if (!set.words.load()) set.words.store(std::make_shared<const SearchIndex>(BuildSearchIndex(set.db)));
}

}  // namespace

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
        say_(name_ + "the data files changed but cannot be opened: " + why + "; still serving the earlier set");
        return false;
    }
    std::shared_ptr<const ServedSet> served = fresh;
    {
        std::lock_guard lock(setLock_);
        set_ = std::move(fresh);
    }
    say_(name_ + "the data files changed: serving the new set");
    if (!served->note.empty()) say_(name_ + served->note);
    IndexWords(*served);
    return true;
}

// Call once: assigning over a running std::thread ends the process, and after Stop the flag stays
// set, so a new watcher would quit at its first wait.
void Library::Watch() {
    watcher_ = std::thread([this] {
        IndexWords(*Current());
        std::unique_lock lock(stopLock_);
        while (!stopped_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
            // Released during the look, so Stop can set its flag while a set is being opened; its
            // join still waits for that look to end.
            lock.unlock();
            Refresh();
            lock.lock();
        }
    });
}

void Library::Stop() {
    {
        // Setting the flag under the lock keeps the watcher from missing the wake-up between its
        // test and its sleep.
        std::lock_guard lock(stopLock_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

std::string ParseShelfEntry(const std::string& argument, ShelfEntry& entry) {
    auto keyChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'; };
    size_t equals = argument.find('=');
    if (equals != std::string::npos && equals > 0 && argument.find('/') > equals) {
        std::string key = ascii::Lower(argument.substr(0, equals));
        if (key.size() > 32 || !std::all_of(key.begin(), key.end(), keyChar))
            return "-C " + argument + ": the key '" + argument.substr(0, equals) +
                   "' is not 1 to 32 of the letters a-z, digits, '-', '_' and '.'";
        entry = {key, argument.substr(equals + 1)};
        if (entry.folder.empty()) return "-C " + argument + ": no folder after the key";
        return std::string();
    }
    if (argument.empty()) return "-C needs a folder";
    std::string key;
    for (char c : ascii::Lower(FolderName(argument))) key += keyChar(c) ? c : '-';
    if (key.size() > 32) key.resize(32);
    entry = {key, argument};
    return std::string();
}

void Shelf::Watch() {
    for (auto& library : libraries) library->Watch();
}

// Each Stop joins its thread before the next begins, so the waits add up.
void Shelf::Stop() {
    for (auto& library : libraries) library->Stop();
}

std::string View::Titles() const {
    std::string titles;
    // The bytes C2 B7 are the middle dot in UTF-8.
    for (const auto& set : sets) titles += (titles.empty() ? "" : " \xC2\xB7 ") + set->title;
    return titles;
}

std::vector<int> View::Chapters(int book) const {
    std::vector<int> chapters;
    for (const auto& set : sets) {
        const Database& db = set->db;
        for (size_t k : db.bookRuns[book])
            if (FindChapter(db, book, db.runs[k].chapter) == static_cast<long>(k)) chapters.push_back(db.runs[k].chapter);
    }
    std::sort(chapters.begin(), chapters.end());
    chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    return chapters;
}
