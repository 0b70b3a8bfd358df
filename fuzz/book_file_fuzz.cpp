// Fuzz target: one book file, GEN.TXT, through the whole textgen run (the
// other 65 books are small fixed files), then the consistency check on what
// the run wrote.
//
// Input: a byte, then the book file: verse lines, continuation lines, any
// bytes, byte 26, no line end. The byte b says how many times, 2 to the
// power of (b mod 7) (1 to 64), what follows the book's first line is
// repeated in GEN.TXT, so that verses and books longer than the input are
// reached (beyond the 32767-byte limit of a verse line, and beyond 32767
// verses in a book) while most books stay about as short as the input (the
// time of a run grows with the book).
//
// Promises checked:
// - status 0: the run ended with "All Done." and KJV.DAT, KJV.IDX and
//   KJV.BOO agree in every check of the checker;
// - status 1: the console says why ("...; aborting program.") and then that
//   the three files are unchanged, and they are: byte for byte what the run
//   before left, or still absent;
// - no temporary is left behind;
// - no other status.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "catalog.h"
#include "check.h"
#include "fuzzutil.h"
#include "textgen.h"

namespace {

void Setup() {
    for (int b = 2; b <= kBookCount; ++b) {
        std::string abbrev = kBookAbbrevs[b - 1];
        fuzz::WriteFile(abbrev + ".TXT", "\x1f" + abbrev + " 1:1  The verse.\r\n");
    }
}

// The files agree (slips of the book file itself, such as chapters out of
// order, are stored as read and do not count).
void CheckProblemFree(const CheckReport& report, const char* what) {
    if (report.DisagreementCount() == 0) return;
    for (const ProblemKind& kind : report.problems) {
        for (const std::string& line : kind.shown) std::fprintf(stderr, "kjvcheck: %s\n", line.c_str());
    }
    fuzz::Check(false, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::InScratch scratch;
    static bool ready = false;
    if (!ready) {
        Setup();
        ready = true;
    }
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t lineEnd = input.find('\n');
    size_t firstLine = lineEnd == std::string_view::npos ? input.size() : lineEnd + 1;
    std::string book(input.substr(0, firstLine));
    for (int copies = 1 << (data[0] % 7); copies > 0; --copies) book += input.substr(firstLine);
    fuzz::WriteFile("GEN.TXT", book);
    fuzz::Check(!fuzz::Exists("KJV.CDX") && !fuzz::Exists("KJV.TOP") && !fuzz::Exists("KJV.TDX"),
                "only the files of textgen in the folder");

    const char* const outputs[] = {"KJV.DAT", "KJV.IDX", "KJV.BOO"};
    std::string before[3];
    bool existed[3] = {};
    for (int i = 0; i < 3; ++i) before[i] = fuzz::ReadFile(outputs[i], &existed[i]);

    fuzz::BeginConsole();
    int status = RunTextgen();
    std::vector<std::string> console = fuzz::EndConsole(3);
    fuzz::ReleaseRunServices();
    std::string last = fuzz::LastLine(console);
    fuzz::Check(!fuzz::HasTemporaries(), "no temporary left behind");

    if (status == 0) {
        fuzz::Check(last == "All Done.", "status 0 after \"All Done.\"");
        CheckProblemFree(CheckFolder("."), "status 0: the files agree");
        return 0;
    }
    fuzz::Check(status == 1, "status 0 or 1");
    fuzz::Check(last == "KJV.DAT, KJV.IDX and KJV.BOO are unchanged.", "status 1: the files unchanged, and said so");
    fuzz::Check(console.size() >= 2 && fuzz::EndsWith(console[console.size() - 2], "; aborting program."),
                "status 1: the reason on the console");
    for (int i = 0; i < 3; ++i) {
        bool present = false;
        std::string now = fuzz::ReadFile(outputs[i], &present);
        fuzz::Check(present == existed[i] && now == before[i], "status 1: every file as the run before left it");
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AbsoluteArguments(argc, argv);
    return 0;
}
