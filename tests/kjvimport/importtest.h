// The helpers of kjvimport's end-to-end tests: a run of the program in a
// folder, and the lines of the book files it writes.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"
#include "testutil.h"

namespace importtest {

using testutil::ReadFile;
using testutil::RunResult;
using testutil::Stdin;
using testutil::TempDir;
using testutil::WriteFile;

inline const std::string kFixtures = KJVIMPORT_FIXTURES;

inline RunResult Import(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    return testutil::Run(KJVIMPORT_EXE, cwd, input, input.empty() ? Stdin::DevNull : Stdin::Bytes, args);
}

// The input written to `name` in `dir` and imported there.
inline RunResult ImportText(const TempDir& dir, const std::string& name, const std::string& text,
                            std::vector<std::string> options = {}) {
    WriteFile(dir / name, text);
    options.push_back(name);
    return Import(dir.path(), options);
}

// The lines of a book file, CR LF taken off.
inline std::vector<std::string> BookLines(const TempDir& dir, const std::string& abbrev) {
    return testutil::Lines(ReadFile(dir / (abbrev + ".TXT")));
}

// A verse line as a book file holds it.
inline std::string Line(const std::string& abbrev, const std::string& place, const std::string& text,
                 bool paragraph = false) {
    return "\x1f" + abbrev + " " + place + " " + (paragraph ? "\x14" : " ") + text;
}

// A run of a table of texts judged: its status; for status 1 the first line
// of standard error and no book file written, else a line of standard error
// (where given) and the lines of the book file `abbrev` (where given).
inline void ExpectRun(const TempDir& dir, const RunResult& r, int status, const std::string& err, const char* abbrev,
                      const std::vector<std::string>& lines) {
    ASSERT_EQ(r.status, status) << r.err;
    if (status != 0) {
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), err);
        EXPECT_FALSE(testutil::FileExists(dir / "GEN.TXT"));
        return;
    }
    if (!err.empty()) {
        EXPECT_NE(r.err.find(err + "\n"), std::string::npos) << r.err;
    }
    if (abbrev) {
        EXPECT_EQ(BookLines(dir, abbrev), lines);
    }
}

inline bool AllBookFilesExist(const TempDir& dir) {
    for (const char* abbrev : kBookAbbrevs)
        if (!testutil::FileExists(dir / (std::string(abbrev) + ".TXT"))) return false;
    return true;
}

}  // namespace importtest
