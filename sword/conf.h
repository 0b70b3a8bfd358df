// A module's configuration, mods.d/NAME.conf: sections "[Name]" and their
// "Key=Value" lines, a value continued on the next line after a closing
// backslash, "#" comments; a key may repeat (Feature=, GlobalOptionFilter=).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sword {

struct Conf {
    std::string file;  // the file it was read from, for messages
    std::string name;  // the section's name: the module's
    std::vector<std::pair<std::string, std::string>> keys;  // in their order

    // The first value of `key`, "" when it is not there.
    std::string Get(std::string_view key) const;
    // That value as UTF-8: a value that is not UTF-8 is read as Latin-1 (the
    // older modules' .conf files are in Latin-1).
    std::string Text(std::string_view key) const;
};

// The sections of a .conf's text (each a module; most files hold one).
// False, with `error`, for a key before the first section or a line that is
// neither a section, a key, a comment nor blank.
bool ParseConf(std::string_view text, const std::string& file, std::vector<Conf>& out, std::string& error);

// A module name the tools may be given: 1 to 64 letters, digits, "_" and
// "-", the first a letter or a digit (never an option, a path or a blank).
bool ValidModuleName(std::string_view name);

// Where the module's files lie below the library's root (DataPath=): a
// relative path without "..", so that the tools read nothing outside the
// module. False, with `error`, for any other.
bool CheckDataPath(const Conf& conf, std::string& error);

// The driver's kind (ModDrv=): a Bible or commentary text (zText, zText4,
// RawText, RawText4, zCom, zCom4, RawCom, RawCom4, HREFCom, RawFiles), a
// dictionary or lexicon (RawLD, RawLD4, zLD), a general book (RawGenBook),
// or another.
enum class Kind { Text, Commentary, Dictionary, GenBook, Other };
Kind KindOf(const Conf& conf);

}  // namespace sword
