// A SWORD module library (a zip or a folder that holds mods.d/), read
// through Debian's mod2osis (libsword-utils), which runs as a program of
// its own on the library's one Bible module: its OSIS, a stream on a pipe,
// goes through the OSIS reader. The title is the module's Description; the
// numbering its Versification, mapped to a scheme of the mappings (the
// KJV's own for KJV and KJVA; the scheme whose chapter lengths fit best
// for a numbering without one), or the one --versification names.

#include <string>
#include <vector>

#include "formats.h"
#include "library.h"
#include "tool.h"

namespace {

// The scheme of a SWORD versification: "" for the KJV's own, "auto" where
// no mapping is the same numbering.
std::string SchemeOf(const std::string& v11n) {
    struct Pair {
        const char* sword;
        const char* scheme;
    };
    static const Pair kSchemes[] = {
        {"KJV", ""},        {"KJVA", ""},       {"NRSV", "eng"},   {"NRSVA", "eng"},   {"MT", "org"},
        {"Leningrad", "org"}, {"LXX", "lxx"},   {"Orthodox", "lxx"}, {"Vulg", "vul"},  {"Synodal", "rso"},
        {"SynodalProt", "rsc"},
    };
    std::string name = v11n.empty() ? "KJV" : v11n;  // a module that names none is in the KJV's
    for (const Pair& p : kSchemes)
        if (name == p.sword) return p.scheme;
    return "auto";
}

}  // namespace

void ReadSword(const std::string& path, const std::string& versification, bool recover, Collector& c,
               SwordRead& read) {
    std::string& said = read.said;
    sword::Library lib;
    std::string error;
    if (!sword::Open(path, lib, error)) {
        // The message names the file once.
        if (error.rfind(path + ": ", 0) == 0) error.erase(0, path.size() + 2);
        c.Fail(SourcePlace{}, error);
        return;
    }
    std::vector<const sword::Conf*> bibles = sword::ModulesOf(lib, sword::Kind::Text);
    if (bibles.size() != 1) {
        std::string names;
        for (const sword::Conf& m : lib.modules) names += (names.empty() ? "" : ", ") + m.name + " (" + m.Get("ModDrv") + ")";
        c.Fail(SourcePlace{}, bibles.empty() ? "no Bible text module among its modules: " + names
                                             : "more than one Bible text module: " + names + "; give a library of one");
        return;
    }
    const sword::Conf& module = *bibles[0];
    std::string v11n = module.Get("Versification");
    std::string shown = "Versification=" + (v11n.empty() ? std::string("KJV (none named)") : v11n);
    if (!versification.empty()) {
        said = "numbering: --versification " + versification + " over the module's " + shown;
    } else {
        std::string scheme = SchemeOf(v11n);
        c.SetVersification(scheme);
        said = "numbering: the module's " + shown +
               (scheme.empty() ? ", the KJV's own" : scheme == "auto" ? " (no mapping of its own: auto)" : " (" + scheme + ")");
    }
    std::string title = module.Text("Description");
    if (!title.empty()) c.SetTitle(title);
    sword::ToolRun run;
    if (!sword::StartTool(lib, sword::Tool::Mod2osis, module.name, {}, run, error)) {
        c.Fail(SourcePlace{}, error);
        return;
    }
    Input in;
    in.name = c.File() + " (mod2osis " + module.name + ")";
    in.fd = run.out;
    c.SetFile(in.name);
    ReadOsis(in, c, recover);
    bool readAll = !c.Failed();
    if (!sword::FinishTool(run, error)) {
        // The tool's own failure is the cause of all, unless the reader
        // stopped it, closing the pipe after a fault of the OSIS.
        if (readAll) c.Fail(SourcePlace{}, error);
        else if (!sword::StoppedByReader(run)) read.failure = c.Where(SourcePlace{}) + error;
    }
}
