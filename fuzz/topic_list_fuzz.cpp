// Fuzz target: a topic list, TOPICS.OUT, through the whole topicgen run,
// then KJV.TOP and KJV.TDX compared with what the list says.
//
// Input: the bytes of TOPICS.OUT.
//
// Promises checked:
// - the checker finds KJV.TOP tiling KJV.TDX (no KJV.IDX or KJV.DAT here, so
//   only the topic checks run);
// - every record holds what its line said: the list is read here once more,
//   by the rules of its layout, and KJV.TDX must be exactly the references
//   taken, KJV.TOP exactly the topics with their offsets and counts;
// - the status is 1 exactly when a line was refused (and each refusal is on
//   the console), 0 otherwise, and the run ends with "All Done.".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "fuzzutil.h"
#include "lebytes.h"
#include "topicgen.h"

namespace {

struct Reference {
    int book, chapter, verse;
};

struct Topic {
    std::string name;  // 30 bytes, blank filled
    size_t first;      // index of its first reference
    size_t count;
};

struct Expected {
    std::vector<Reference> refs;
    std::vector<Topic> topics;
    std::vector<long> refused;  // numbers of the lines reported
};

// A field of digits and blanks, columns [from, to) of the line cut at its
// end; -1 for anything else. Values stop growing far above every limit.
long Field(std::string_view line, size_t from, size_t to) {
    long value = 0;
    for (size_t i = from; i < to && i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -1;
        if (value < 1000000) value = value * 10 + (c - '0');
    }
    return value;
}

bool IsTopic(std::string_view line) {
    if (line.size() < 5) return false;
    for (size_t i = 0; i < 5; ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "INDEX"[i]) return false;
    }
    return true;
}

// The list read by its layout: lines end at LF (a CR before it, or ending
// the file, dropped), byte 26 ends the file, empty lines are skipped.
Expected Read(std::string_view text) {
    Expected e;
    size_t eof = text.find('\x1a');
    if (eof != std::string_view::npos) text = text.substr(0, eof);
    size_t topicRefs = 0;
    bool full = false;
    size_t pos = 0;
    long number = 0;
    while (pos < text.size()) {
        ++number;
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (IsTopic(line)) {
            if (e.topics.size() == 500) {
                e.refused.push_back(number);
                break;
            }
            std::string name(30, ' ');
            for (size_t i = 0; i < 30 && 6 + i < line.size(); ++i) name[i] = line[6 + i];
            e.topics.push_back({name, e.refs.size(), 0});
            topicRefs = 0;
            full = false;
            continue;
        }
        long book = Field(line, 0, 2);
        long chapter = Field(line, 3, 6);
        long verse = Field(line, 7, line.size());
        if (book < 0 || chapter < 0 || verse < 0 || chapter > 255 || verse > 32767) {
            e.refused.push_back(number);
            continue;
        }
        if (topicRefs == 32767) {
            if (!full) e.refused.push_back(number);
            full = true;
            continue;
        }
        ++topicRefs;
        e.refs.push_back({static_cast<int>(book), static_cast<int>(chapter), static_cast<int>(verse)});
        if (!e.topics.empty()) ++e.topics.back().count;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InScratch scratch;
    std::string_view list(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile("TOPICS.OUT", list);

    fuzz::BeginConsole();
    int status = RunTopicgen();
    std::vector<std::string> console = fuzz::EndConsole();

    CheckReport report = CheckFolder(".");
    // (Topics without a table are a slip of a list without topic lines here.)
    if (report.DisagreementCount() != 0)
        for (const ProblemKind& kind : report.problems)
            for (const std::string& line : kind.shown) std::fprintf(stderr, "kjvcheck: %s\n", line.c_str());
    fuzz::Check(report.DisagreementCount() == 0, "KJV.TOP tiles KJV.TDX");

    Expected e = Read(list);
    std::string tdx = fuzz::ReadFile("KJV.TDX");
    std::string top = fuzz::ReadFile("KJV.TOP");
    auto at = [](const std::string& bytes, size_t offset) {
        return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
    };
    fuzz::Check(tdx.size() == 4 * e.refs.size(), "KJV.TDX: one record per reference taken");
    for (size_t i = 0; i < e.refs.size(); ++i) {
        const uint8_t* r = at(tdx, 4 * i);
        fuzz::Check(le::GetU8(r) == e.refs[i].book && le::GetU8(r + 1) == e.refs[i].chapter &&
                        le::GetI16(r + 2) == e.refs[i].verse,
                    "KJV.TDX: each record holds its line's book, chapter and verse");
    }
    fuzz::Check(top.size() == 36 * e.topics.size(), "KJV.TOP: one record per topic");
    for (size_t k = 0; k < e.topics.size(); ++k) {
        const uint8_t* r = at(top, 36 * k);
        fuzz::Check(top.compare(36 * k, 30, e.topics[k].name) == 0, "KJV.TOP: the topic's name");
        fuzz::Check(le::GetU32(r + 30) == 4 * e.topics[k].first, "KJV.TOP: TdxOffset");
        fuzz::Check(le::GetI16(r + 34) == static_cast<int16_t>(e.topics[k].count),
                    "KJV.TOP: RefCount");
    }

    // Each refusal starts a console line of its own. (A topic name may look
    // like a report too; it cannot hide one.)
    std::vector<std::string> reports;
    for (const std::string& line : console) {
        if (line.rfind("Error in TOPICS.OUT line ", 0) == 0) reports.push_back(line);
    }
    for (long number : e.refused) {
        std::string start = "Error in TOPICS.OUT line " + std::to_string(number) + ": ";
        auto it = std::find_if(reports.begin(), reports.end(),
                               [&](const std::string& line) { return line.rfind(start, 0) == 0; });
        fuzz::Check(it != reports.end(), "each line refused is reported with its number");
        reports.erase(it);
    }
    fuzz::Check(status == (e.refused.empty() ? 0 : 1), "status 1 exactly when a line was refused");
    fuzz::Check(fuzz::LastLine(console) == "All Done.", "the run ends with \"All Done.\"");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AbsoluteArguments(argc, argv);
    return 0;
}
