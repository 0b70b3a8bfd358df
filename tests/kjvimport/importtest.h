// The helpers of kjvimport's end-to-end tests: a run of the program in a
// folder, and the lines of the book files it writes.
#pragma once

#include <string>
#include <vector>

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

inline bool AllBookFilesExist(const TempDir& dir) {
    for (const char* abbrev : kBookAbbrevs)
        if (!testutil::FileExists(dir / (std::string(abbrev) + ".TXT"))) return false;
    return true;
}

}  // namespace importtest
