// Fuzz target: any KJV.IDX through the whole chaptgen run, and the same
// KJV.IDX with any KJV.BOO through the whole bookgen run.
//
// Input: two bytes (little-endian) give the length of the KJV.BOO part, cut
// to 4000 and to what follows; one byte b says how many times, 2 to the
// power of (b mod 9) (1 to 256), the KJV.IDX part is repeated, up to 288000 bytes, so
// that the 4000 chapters of the chapter table and chapters of more than 32767
// records are reached while most indexes stay as short as the input (the
// time of a run grows with the index); then the KJV.BOO part, then the
// KJV.IDX part.
//
// Promises checked, against the runs of equal Book and Chapter in KJV.IDX
// (records of book 0, chapter 0 at the start belong to no chapter):
// - chaptgen: KJV.CDX holds the first runs, each record exactly its run
//   (Book, Chapter, IdxOffset of its first record, VerseCount), the offsets
//   chained by the counts; status 0 with every run (at most 4000, none of
//   more than 32767 records) and "All Done.", or status 1 with the report
//   naming KJV.IDX and no KJV.CDX written;
// - bookgen: status 0 leaves a KJV.BOO of 2112 bytes whose every byte but a
//   book's DatOffset and IdxOffset is the old table's (zero past its end),
//   and each book that has a chapter-1 record points at the last such record
//   that starts a run of chapter-1 records of the book; status 1 (a book
//   beyond 66) leaves KJV.BOO as it was. No temporary stays behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bookgen.h"
#include "chaptgen.h"
#include "check.h"
#include "fuzzutil.h"
#include "lebytes.h"

namespace {

// Room for a chapter of 32768 records and for 4001 chapters, with records
// around them; more only costs time.
constexpr size_t kMaxIdx = 36000 * 8;

const uint8_t* At(const std::string& bytes, size_t offset) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

struct Run {
    int book, chapter;
    size_t first, count;
};

void CheckChaptgen(const std::string& idx) {
    size_t records = idx.size() / 8;
    std::vector<Run> runs;
    int book = 0, chapter = 0;
    for (size_t i = 0; i < records; ++i) {
        int b = le::GetU8(At(idx, 8 * i)), c = le::GetU8(At(idx, 8 * i + 1));
        if (b != book || c != chapter) {
            runs.push_back({b, c, i, 0});
            book = b;
            chapter = c;
        }
        if (!runs.empty()) ++runs.back().count;
    }
    size_t keep = 0;
    bool fits = true;
    for (const Run& run : runs) {
        if (keep == 4000 || run.count > 32767) {
            fits = false;
            break;
        }
        ++keep;
    }

    fuzz::BeginConsole();
    int status = RunChaptgen();
    std::vector<std::string> console = fuzz::EndConsole(3);
    fuzz::ReleaseRunServices();
    std::string last = fuzz::LastLine(console);
    std::string cdx = fuzz::ReadFile("KJV.CDX");
    fuzz::Check(!fuzz::HasTemporaries(), "chaptgen: no temporary left behind");

    if (fits) {
        fuzz::Check(status == 0 && last == "All Done.", "chaptgen: status 0 when every chapter fits");
    } else {
        fuzz::Check(status == 1, "chaptgen: status 1 when a chapter does not fit");
        fuzz::Check(console.size() >= 2 && console[console.size() - 2].rfind("KJV.IDX record ", 0) == 0 &&
                        last == "KJV.CDX is unchanged.",
                    "chaptgen: the report names the record, and KJV.CDX is unchanged");
        fuzz::Check(!fuzz::Exists("KJV.CDX"), "chaptgen: no KJV.CDX where there was none");
        return;
    }
    fuzz::Check(cdx.size() == 8 * keep, "chaptgen: one record per chapter");
    uint32_t next = keep > 0 ? static_cast<uint32_t>(8 * runs[0].first) : 0;
    for (size_t k = 0; k < keep; ++k) {
        const uint8_t* r = At(cdx, 8 * k);
        fuzz::Check(le::GetU8(r) == runs[k].book && le::GetU8(r + 1) == runs[k].chapter,
                    "chaptgen: a record's book and chapter are its run's");
        fuzz::Check(le::GetU32(r + 2) == 8 * runs[k].first && le::GetU32(r + 2) == next,
                    "chaptgen: IdxOffset is the run's first record, after the record before");
        fuzz::Check(le::GetI16(r + 6) == static_cast<int16_t>(runs[k].count) && le::GetI16(r + 6) > 0,
                    "chaptgen: VerseCount is the run's length");
        next = le::GetU32(r + 2) + 8 * static_cast<uint32_t>(le::GetI16(r + 6));
    }
    if (status == 0) {
        CheckReport report = CheckFolder(".");
        fuzz::Check(!report.Has("cdx count") && !report.Has("cdx runs"),
                    "chaptgen: the checker finds KJV.CDX matching KJV.IDX");
    }
}

void CheckBookgen(const std::string& boo, const std::string& idx) {
    size_t records = idx.size() / 8;
    // The table as bookgen must leave it: the old one, zero past its end, and
    // the first verse of each book's chapter 1 (a book is located again when
    // its chapter 1 comes back after another book's).
    std::string table = boo.substr(0, 2112);
    table.resize(2112, '\0');
    std::vector<size_t> located(67, SIZE_MAX);
    bool beyond = false;
    int lastBook = 0;
    for (size_t i = 0; i < records; ++i) {
        int b = le::GetU8(At(idx, 8 * i)), c = le::GetU8(At(idx, 8 * i + 1));
        if (c != 1 || b == lastBook) continue;
        if (b > 66) {
            beyond = true;
            break;
        }
        located[b] = i;
        lastBook = b;
    }
    for (int b = 1; b <= 66; ++b) {
        if (located[b] == SIZE_MAX) continue;
        uint8_t* slot = reinterpret_cast<uint8_t*>(table.data()) + 32 * (b - 1);
        le::PutF32(slot + 20, static_cast<float>(le::GetU32(At(idx, 8 * located[b] + 2))));
        le::PutU32(slot + 24, static_cast<uint32_t>(8 * located[b]));
    }

    fuzz::BeginConsole();
    int status = RunBookgen();
    std::vector<std::string> console = fuzz::EndConsole(3);
    fuzz::ReleaseRunServices();
    std::string last = fuzz::LastLine(console);
    std::string after = fuzz::ReadFile("KJV.BOO");
    fuzz::Check(!fuzz::HasTemporaries(), "bookgen: no temporary left behind");

    if (beyond) {
        fuzz::Check(status == 1, "bookgen: status 1 for a book beyond 66");
        fuzz::Check(console.size() >= 2 && fuzz::EndsWith(console[console.size() - 2], ", beyond the 66 books") &&
                        last == "KJV.BOO is unchanged.",
                    "bookgen: the report of a book beyond 66");
        fuzz::Check(after == boo, "bookgen: KJV.BOO unchanged after status 1");
        return;
    }
    fuzz::Check(status == 0 && last == "All Done.", "bookgen: status 0");
    fuzz::Check(after.size() == 2112, "bookgen: KJV.BOO is 2112 bytes");
    for (int b = 1; b <= 66; ++b) {
        if (located[b] == SIZE_MAX) continue;
        uint32_t offset = le::GetU32(At(after, 32 * (b - 1) + 24));
        fuzz::Check(offset % 8 == 0 && offset / 8 < records && le::GetU8(At(idx, offset)) == b &&
                        le::GetU8(At(idx, offset + 1)) == 1,
                    "bookgen: a book's IdxOffset points at a chapter-1 record of the book");
    }
    fuzz::Check(after == table, "bookgen: the table holds the old bytes and the first verses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::InScratch scratch;
    size_t booLength = std::min<size_t>({size_t{le::GetU16(data)}, 4000, size - 3});
    size_t copies = size_t{1} << (data[2] % 9);
    std::string boo(reinterpret_cast<const char*>(data) + 3, booLength);
    std::string part(reinterpret_cast<const char*>(data) + 3 + booLength, size - 3 - booLength);
    std::string idx;
    for (size_t k = 0; k < copies && idx.size() + part.size() <= kMaxIdx; ++k) idx += part;
    if (part.empty()) idx.clear();

    fuzz::WriteFile("KJV.IDX", idx);
    fuzz::WriteFile("KJV.BOO", boo);
    unlink("KJV.CDX");
    CheckChaptgen(idx);
    CheckBookgen(boo, idx);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AbsoluteArguments(argc, argv);
    return 0;
}
