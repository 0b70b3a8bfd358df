// MISCFXN: string, number, keyboard and disk functions.
#pragma once

#include <cstdint>
#include <string>

// The last `width` characters of `width` blanks followed by the text: a
// shorter text right-aligned, a longer one cut to its last characters. A
// width below 1 gives the empty text.
std::string RightJustify(const std::string& text, int16_t width);

// The full, upper-case name with the base name of `name` and the extension
// `extension`, in the directory of `name` (the current one for a bare name).
std::string ForceExtension(const std::string& name, const std::string& extension);

// True (-1) when a directory search finds an ordinary file of that name (or,
// with "*" or "?", any ordinary file that matches); false (0) otherwise.
int16_t FileExists(const std::string& name);
