/*
 * Prepares the file sets on which the generators and tools are run: the inputs, the outputs an
 * earlier run left (before) and those a clean run gives (after). Build runs a program in a child
 * process in a scratch folder and collects its named outputs, and Small chains such builds where
 * one program needs another's files. Restore puts a folder back to the state before a run.
 * Programs are told apart by address, so callers must pass the objects that the accessors return,
 * not copies.
 */
#include "fixtures.h"

#include <dirent.h>
#include <unistd.h>

#include <stdexcept>

#include "bookgen.h"
#include "catalog.h"
#include "chaptgen.h"
#include "import.h"
#include "kjvread.h"
#include "kjvtopics.h"
#include "sysfault.h"
#include "textgen.h"
#include "topicgen.h"

namespace fixtures {

namespace {

void WriteAll(const std::string& dir, const Files& files) {
    for (const auto& [name, bytes] : files) testutil::WriteFile(dir + "/" + name, bytes);
}

// The outputs of a clean run of `program` on `inputs`.
Files Build(const Program& program, const Files& inputs) {
    testutil::TempDir dir;
    WriteAll(dir.path(), inputs);
    sysfault::Outcome o = sysfault::RunInChild(dir.path(), program.run, [] {});
    // Stopping here keeps the outputs of a failed run from becoming the expected ones; the console
    // text goes along to show why it failed.
    if (o.status != 0) throw std::runtime_error(std::string(program.name) + " failed on a fixture:\n" + o.console);
    return Outputs(dir.path(), program);
}

// On a name in both sets the bytes of b win. The first set is taken by value, so the caller's own
// stays as it was.
Files Merge(Files a, const Files& b) {
    for (const auto& [name, bytes] : b) a[name] = bytes;
    return a;
}

// Old and new texts differ only in the name of the first index. The last index has no verses,
// which covers the empty case.
std::string Topics(const std::string& first) {
    return "INDEX " + first + "\r\n01 001 001\r\n01 001 002\r\nINDEX Second\r\n43 003 016\r\n" +
           "INDEX Third\r\n";
}

// The tools run as their commands would be, their lines on the console.
int RunImport() {
    // Arrays and not literals, because argv holds pointers to writable characters. The null at its
    // end is not counted in the 2, as for main.
    char name[] = "kjvimport", input[] = "bible.vpl";
    char* argv[] = {name, input, nullptr};
    return RunKjvimport(2, argv, stdout, stdout);
}

int RunTopics() {
    char name[] = "kjvtopics", input[] = "topics.imp";
    char* argv[] = {name, input, nullptr};
    return RunKjvtopics(2, argv, stdout, stdout);
}

int RunExport() {
    // The folder is relative, as are the input names above, so these runs depend on the child's
    // current directory being the scratch folder.
    char name[] = "kjvread", option[] = "--export", format[] = "books", folder[] = ".";
    char* argv[] = {name, option, format, folder, nullptr};
    return RunKjvread(4, argv, stdout, stdout);
}

std::vector<std::string> BookFilesAnd(std::vector<std::string> more) {
    std::vector<std::string> names;
    for (const char* abbrev : kBookAbbrevs) names.push_back(std::string(abbrev) + ".TXT");
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// A VPL text of every book, `verses` verses each.
std::string Vpl(int verses, const std::string& text) {
    std::string vpl;
    for (const char* name : kBookUsualNames)
        for (int v = 1; v <= verses; ++v) vpl += std::string(name) + " 1:" + std::to_string(v) + " " + text + "\n";
    return vpl;
}

}  // namespace

const Program& Kjvimport() {
    // A local static is made at the first call and stays at one address, so the pointer kept in a
    // Fixture remains valid.
    static const Program p{"kjvimport", RunImport, BookFilesAnd({"TITLE.TXT"}), true};
    return p;
}
const Program& KjvreadExport() {
    static const Program p{"kjvread --export books", RunExport, BookFilesAnd({}), true};
    return p;
}

const Program& Kjvtopics() {
    static const Program p{"kjvtopics", RunTopics, {"TOPICS.OUT"}, true};
    return p;
}

const Program& Textgen() {
    static const Program p{"textgen", RunTextgen, {"KJV.DAT", "KJV.IDX", "KJV.BOO"}};
    return p;
}
const Program& Bookgen() {
    static const Program p{"bookgen", RunBookgen, {"KJV.BOO"}};
    return p;
}
const Program& Chaptgen() {
    static const Program p{"chaptgen", RunChaptgen, {"KJV.CDX"}};
    return p;
}
const Program& Topicgen() {
    static const Program p{"topicgen", RunTopicgen, {"KJV.TOP", "KJV.TDX"}};
    return p;
}

Files Books(int verses, const std::string& text) {
    Files books;
    for (const char* abbrev : kBookAbbrevs) {
        std::string body;
        for (int v = 1; v <= verses; ++v) {
            body += std::string("\x1f") + abbrev + " 1:" + std::to_string(v) + "  " + text + "\r\n";
        }
        books[std::string(abbrev) + ".TXT"] = body;
    }
    return books;
}

Fixture Small(const Program& program) {
    Fixture f;
    f.program = &program;
    // One verse a book in the old text and two in the new, so old and new differ in length as well
    // as in content.
    Files oldBooks = Books(1, "Old.");
    Files newBooks = Books(2, "New text.");
    if (&program == &Textgen()) {
        f.inputs = newBooks;
        f.before = Build(Textgen(), oldBooks);
    } else if (&program == &Bookgen()) {
        Files db = Build(Textgen(), newBooks);
        f.inputs = {{"KJV.IDX", db["KJV.IDX"]}};
        // Textgen writes KJV.BOO too, so the copy already in place is the one it made together
        // with this index.
        f.before = {{"KJV.BOO", db["KJV.BOO"]}};
    } else if (&program == &Chaptgen()) {
        Files db = Build(Textgen(), newBooks);
        f.inputs = {{"KJV.IDX", db["KJV.IDX"]}};
        Files old = Build(Textgen(), oldBooks);
        // The old chapter file has to come from an index of the old books, so Textgen runs on
        // those first.
        f.before = Build(Chaptgen(), {{"KJV.IDX", old["KJV.IDX"]}});
    } else if (&program == &Kjvimport()) {
        f.inputs = {{"bible.vpl", Vpl(2, "New text.")}};
        f.before = Merge(oldBooks, {{"TITLE.TXT", "Old\n"}});
    } else if (&program == &Kjvtopics()) {
        f.inputs = {{"topics.imp", "$$$FAITH\n<entryFree n=\"FAITH\"> <ref osisRef=\"Heb.11.1-Heb.11.3\">x</ref> "
                                   "</entryFree>\n$$$LOVE\n<entryFree n=\"LOVE\"> <ref osisRef=\"John.3.16\">x</ref> "
                                   "</entryFree>\n"}};
        f.before = {{"TOPICS.OUT", Topics("Old")}};
    } else if (&program == &KjvreadExport()) {
        Files db = Build(Textgen(), newBooks);
        // The export reads a whole database, so the chapter file from Chaptgen is added to the
        // three files from Textgen.
        f.inputs = Merge(db, Build(Chaptgen(), {{"KJV.IDX", db["KJV.IDX"]}}));
        f.before = oldBooks;
    } else {
        // Topicgen is the case left over: a program not named above would get its files.
        f.inputs = {{"TOPICS.OUT", Topics("First")}};
        f.before = Build(Topicgen(), {{"TOPICS.OUT", Topics("Old")}});
    }
    // Run with the old outputs in place, as in a real rerun. In this merge the old outputs would
    // win over an input of the same name, so the two sets must not share names.
    f.after = Build(program, Merge(f.inputs, f.before));
    return f;
}

Fixture TextgenSample() {
    Fixture f;
    f.program = &Textgen();
    testutil::TempDir dir;
    testutil::CopyFolder(testutil::SamplesDir() + "/kjv", dir.path());
    f.inputs = testutil::Snapshot(dir.path());
    f.before = Build(Textgen(), Books(1, "Old."));
    // Built from the inputs alone, with no old outputs in the folder, unlike in Small.
    f.after = Build(Textgen(), f.inputs);
    return f;
}

void Restore(const std::string& dir, const Fixture& f, bool writeInputs) {
    // Names are collected first and removed after closedir, so the directory does not change while
    // it is being read.
    std::vector<std::string> extra;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // Whatever is not an input goes, including temporary files a broken run left. Inputs
            // stay, and are rewritten only when writeInputs is set.
            if (name != "." && name != ".." && !f.inputs.count(name)) extra.push_back(name);
        }
        closedir(d);
    }
    for (const std::string& name : extra) unlink((dir + "/" + name).c_str());
    if (writeInputs) WriteAll(dir, f.inputs);
    WriteAll(dir, f.before);
}

Files Outputs(const std::string& dir, const Program& program) {
    Files files;
    for (const std::string& name : program.outputs) {
        // A missing output gets no entry, so a comparison can tell it from an empty file.
        if (testutil::FileExists(dir + "/" + name)) files[name] = testutil::ReadFile(dir + "/" + name);
    }
    return files;
}

}  // namespace fixtures
