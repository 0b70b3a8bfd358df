// Fuzz target: arbitrary bytes as each of the six data files, opened through
// the reading library; then lookups, a search, the topics and an export by
// the kjvread run, and the checker, on them.
//
// Input: six lengths of two bytes each (little-endian), of KJV.DAT, KJV.IDX,
// KJV.BOO, KJV.CDX, KJV.TOP and KJV.TDX in this order, each cut to what
// follows; then the files' bytes; what is left over is a line that is looked
// up as references, searched for and looked up as a topic.
// A length of 0xFFFF leaves the file out.
//
// Promises checked:
// - no read outside a file (the sanitizers), and no other status than 0
//   or 1 from any run (2 would be a usage error);
// - every verse that the library reads has its text inside KJV.DAT, right
//   after its verse number, within the record's LineLength;
// - the topic references that the library gives lie inside KJV.TDX;
// - the checker runs to its end on the same files and counts every
//   verse record.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "database.h"
#include "fuzzutil.h"
#include "kjvread.h"
#include "lebytes.h"
#include "search.h"

namespace {

const char* const kFiles[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO", "KJV.CDX", "KJV.TOP", "KJV.TDX"};

int Kjvread(std::vector<std::string> args) {
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    fuzz::Check(nowhere != nullptr, "open /dev/null");
    args.insert(args.begin(), "kjvread");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = RunKjvread(static_cast<int>(args.size()), argv.data(), nowhere, nowhere);
    fuzz::Check(status == 0 || status == 1, "kjvread: status 0 or 1");
    return status;
}

void CheckLibrary() {
    Database db;
    if (!OpenDatabase(".", db).empty()) return;
    const uint8_t* begin = db.dat.data();
    for (size_t i = 0; i < db.verses; ++i) {
        Verse v = ReadVerse(db, i);
        if (!v.error.empty() || v.text.empty()) continue;
        rec::VerseRecord r = VerseRecordAt(db.idx, i);
        auto text = reinterpret_cast<const uint8_t*>(v.text.data());
        fuzz::Check(text == begin + r.DatOffset + rec::kVerseTextColumn &&
                        v.text.size() + rec::kVerseTextColumn == size_t(r.LineLength) &&
                        r.DatOffset + size_t(r.LineLength) <= db.dat.size(),
                    "library: a verse's text is its line in KJV.DAT");
    }
    if (!OpenTopics(db).empty()) return;
    std::vector<Topic> topics = ReadTopics(db);
    std::vector<rec::TopicRefRecord> refs;
    for (size_t k = 0; k < topics.size(); ++k)
        if (TopicReferences(db, k, refs).empty())
            fuzz::Check(topics[k].record.TdxOffset + kTopicRefRecord * refs.size() <= db.tdx.size(),
                        "library: a topic's references lie in KJV.TDX");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    fuzz::InScratch scratch;
    size_t at = 12;
    for (int f = 0; f < 6; ++f) {
        size_t length = le::GetU16(data + 2 * f);
        unlink(kFiles[f]);
        if (length == 0xFFFF) continue;
        length = std::min(length, size - at);
        fuzz::WriteFile(kFiles[f], std::string(reinterpret_cast<const char*>(data) + at, length));
        at += length;
    }
    // A command line's argument ends at its first NUL byte.
    std::string references(reinterpret_cast<const char*>(data) + at, size - at);
    references.resize(std::min(references.size(), references.find('\0')));

    CheckLibrary();
    Kjvread({"John 3:16", "Jn 3:16-18", "Ps 23", "Gen 1:1-2:3", "Jude 5", "1Co 13:4", "Gen", "Gen 0"});
    // After "--" the line is taken as it stands even where it looks like an
    // option: as references (where it holds more than blanks and tabs: a
    // blank reference is a usage error), as a search (where it holds a word
    // to search for; without one it is a usage error) and as a topic's name.
    if (!references.empty()) {
        if (references.find_first_not_of(" \t") != std::string::npos) Kjvread({"--", references});
        SearchQuery query;
        if (ParseSearch({references}, query).empty()) Kjvread({"--search", "--", references});
        Kjvread({"--topic", "--", references});
    }
    Kjvread({"--search", "the", "\"in the beginning\"", "judaea"});
    Kjvread({"--topics"});
    Kjvread({"--topic", "a"});
    Kjvread({"--export", "json"});
    CheckReport report = CheckFolder(".");
    fuzz::Check(report.verses == fuzz::ReadFile("KJV.IDX").size() / kVerseRecord, "checker: every verse record counted");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AbsoluteArguments(argc, argv);
    return 0;
}
