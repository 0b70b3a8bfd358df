// The consistency check of the data files of one folder.
//
// It reads KJV.DAT, KJV.IDX, KJV.BOO, KJV.CDX, KJV.TOP and KJV.TDX (each
// looked up without regard to case; an absent file skips its checks with a
// note) and verifies what their layouts promise across files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Problem lines shown per kind of problem; the rest are only counted.
constexpr size_t kShownPerKind = 20;

// The problems of one kind ("idx chain", "cdx runs", "top tiling", ...):
// the first kShownPerKind lines and the count of all of them.
struct ProblemKind {
    std::string name;
    std::vector<std::string> shown;
    size_t total = 0;
    // A slip in what the files were built from (chapters or verses out of
    // order, a book without verses, topics without a table), which the
    // programs store as they read it; otherwise the files disagree with
    // each other or with their layouts.
    bool content = false;
};

struct CheckReport {
    size_t books = 0;       // distinct Book values of KJV.IDX
    size_t chapters = 0;    // runs of equal Book and Chapter in KJV.IDX
    size_t verses = 0;      // records of KJV.IDX
    size_t topics = 0;      // records of KJV.TOP
    size_t references = 0;  // records of KJV.TDX
    std::vector<std::string> notes;     // "Note: ..." lines
    std::vector<ProblemKind> problems;  // in the order they were first found

    size_t ProblemCount() const;
    size_t DisagreementCount() const;  // the problems that are not content slips
    bool Has(const std::string& kind) const;
};

// Bytes of a file as they can be shown on a terminal: blanks and printable
// ASCII as they are, a backslash as "\\", every other byte as "\xNN".
std::string Printable(std::string_view bytes);

// Adds a problem of `kind` to `problems`: its line is kept while the kind
// has fewer than kShownPerKind, and counted in any case.
void AddProblem(std::vector<ProblemKind>& problems, const std::string& kind, const std::string& line);

// Check the data files of a folder (a host path).
CheckReport CheckFolder(const std::string& folder);
