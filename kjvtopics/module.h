// A SWORD dictionary module (a zip, or a folder with mods.d/) read through
// Debian's mod2imp: its export goes to the reader of exports as it comes.
#pragma once

#include <string>

#include "gather.h"

namespace topics {

// The dictionary of the module library at `path` read into `g`; "" or the
// error (no dictionary in it, more than one, mod2imp missing or failing).
std::string ReadModule(const std::string& path, Gathering& g);

}  // namespace topics
