// What the kjvimport tests share: running the program on an input, and the
// lines of the book files it writes.
#pragma once

#include <string>
#include <vector>

#include "testutil.h"

namespace importtest {

inline testutil::RunResult Import(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& input = "") {
    return testutil::Run(KJVIMPORT_EXE, cwd, input, input.empty() ? testutil::Stdin::DevNull : testutil::Stdin::Bytes,
                         args);
}

// The input written to `name` in `dir` and imported there.
inline testutil::RunResult ImportText(const testutil::TempDir& dir, const std::string& name, const std::string& text,
                                      std::vector<std::string> options = {}) {
    testutil::WriteFile(dir / name, text);
    options.push_back(name);
    return Import(dir.path(), options);
}

// The lines of a book file, CR LF taken off.
inline std::vector<std::string> BookLines(const testutil::TempDir& dir, const char* abbrev) {
    return testutil::Lines(testutil::ReadFile(dir / (std::string(abbrev) + ".TXT")));
}

// A verse line as a book file holds it.
inline std::string Line(const std::string& abbrev, const std::string& place, const std::string& text,
                        bool paragraph = false) {
    return "\x1f" + abbrev + " " + place + " " + (paragraph ? "\x14" : " ") + text;
}

}  // namespace importtest
