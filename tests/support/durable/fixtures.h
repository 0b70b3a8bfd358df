// Folders for the runs of the four programs: their inputs, the files an
// earlier run left (which a failed run must keep byte for byte), and the
// files a run that ends in order writes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testutil.h"

namespace fixtures {

using Files = std::map<std::string, std::string>;

struct Program {
    const char* name;
    int (*run)();
    std::vector<std::string> outputs;
    bool tool = false;  // a host tool: an error before its set begins is its own line
};

const Program& Textgen();
const Program& Bookgen();
const Program& Chaptgen();
const Program& Topicgen();
// kjvimport on one VPL file, and kjvread --export books into its folder.
const Program& Kjvimport();
const Program& KjvreadExport();
// kjvtopics on one mod2imp export.
const Program& Kjvtopics();

struct Fixture {
    const Program* program = nullptr;
    Files inputs;  // never changed by a run
    Files before;  // the outputs of an earlier run
    Files after;   // the outputs of a run that ends in order
};

// A small folder for each program; `textgen` also on the bundled sample.
Fixture Small(const Program& program);
Fixture TextgenSample();

// The folder as the fixture has it before a run: every entry that is not an
// input removed, the earlier outputs written.
void Restore(const std::string& dir, const Fixture& f, bool writeInputs = false);

// The program's outputs that a folder holds.
Files Outputs(const std::string& dir, const Program& program);

// Book files of all 66 books, each with `verses` verses of the given text.
Files Books(int verses, const std::string& text);

}  // namespace fixtures
