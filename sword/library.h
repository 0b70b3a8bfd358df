// A SWORD module library as the collections ship one: a zip archive or a
// folder that holds mods.d/*.conf and the modules' files. A zip is unpacked
// into a temporary folder of its own below the system's (TMPDIR, else
// /tmp), which Close removes with all it holds; a folder is used where it
// is. Every module's .conf is read and checked: its name one the tools may
// be given, its files inside the library.
#pragma once

#include <string>
#include <vector>

#include "conf.h"

namespace sword {

struct Library {
    std::string root;     // the folder that holds mods.d/ (SWORD_PATH for the tools)
    std::string scratch;  // the run's temporary folder (the tools' HOME, their errors)
    std::vector<Conf> modules;  // by the names of their .conf files

    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();
};

// Whether `path` is a module library: a regular file whose first bytes are
// a zip's ("PK\3\4"), or a folder that holds mods.d/.
bool IsLibrary(const std::string& path);

// The library at `path` opened into `lib`. False, with `error` naming the
// file, for a zip that cannot be read or unpacked (an entry named outside
// the folder, say), a folder without mods.d/, no .conf, a .conf that cannot
// be read, a module name the tools may not be given, or files named
// outside the library.
bool Open(const std::string& path, Library& lib, std::string& error);

// The temporary folder removed (the library's files with it, where it was a
// zip); `lib` is empty after.
void Close(Library& lib);

// The modules of one kind, in the order of their .conf files.
std::vector<const Conf*> ModulesOf(const Library& lib, Kind kind);

}  // namespace sword
