/*
 * Runs mod2imp on the single dictionary of a SWORD library and feeds its output to ReadTeiStream
 * as an export, without a file in between. The library stays open until the tool has been finished
 * or stopped.
 */
#include "module.h"

#include "library.h"
#include "sources.h"
#include "tool.h"

namespace topics {

std::string ReadModule(const std::string& path, Gathering& g) {
    sword::Library lib;
    std::string error;
    if (!sword::Open(path, lib, error)) return error;
    std::vector<const sword::Conf*> dictionaries = sword::ModulesOf(lib, sword::Kind::Dictionary);
    if (dictionaries.size() != 1) {
        sword::Close(lib);
        if (dictionaries.empty()) return path + ": no dictionary module in it (mods.d/ names none)";
        std::string names;
        for (const sword::Conf* c : dictionaries) names += (names.empty() ? "" : ", ") + c->name;
        return path + ": more than one dictionary module in it (" + names + "); unpack the one to read";
    }
    const std::string& name = dictionaries[0]->name;
    sword::ToolRun run;
    if (!sword::StartTool(lib, sword::Tool::Mod2imp, name, {}, run, error)) {
        sword::Close(lib);
        return error;
    }
    SourceInput in;
    in.name = run.label;
    in.fd = run.out;
    // The same flag ReadSource passes for an imp source, since the tool's output is such an
    // export.
    error = ReadTeiStream(in, true, g);
    if (error.empty()) {
        // A tool can fail after its output read well, so finishing it may still set the error;
        // after a reading error it is stopped instead.
        sword::FinishTool(run, error);
    } else {
        sword::StopTool(run);
    }
    sword::Close(lib);
    return error;
}

}  // namespace topics
