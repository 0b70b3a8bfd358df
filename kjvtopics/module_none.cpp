// Built where the SWORD module library is not: a module is read from its
// mod2imp export instead.
#include "module.h"

std::string ReadModule(const std::string& path, Gathering&) {
    return path + ": a SWORD module; export its dictionary with mod2imp (mod2imp NAME > NAME.imp) and give the export";
}
