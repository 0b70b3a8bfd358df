// A text's verses carried from the versification it is numbered in into
// the KJV numbering, by the public mappings (versification.h): each verse
// to its KJV place, verses of the source that share one joined in order, a
// Psalm's title joined to its verse 1, and the verses the scheme counts in
// books outside the 66 or places nowhere in the KJV left out (said in a
// note).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bookverses.h"

// The verses of `books`, numbered by `scheme` ("org", ..., or "auto": the
// scheme whose chapter lengths fit the source's best, said in a note), put
// in their KJV places, each book's in the KJV's order; `used` the scheme
// used ("" for the KJV's own), joined texts stored in `store`, notes added
// to `notes`. False when a joined text is longer than a verse line can
// hold.
bool Renumber(BookVerses& books, const std::string& scheme, TextStore& store, std::string& used,
              std::vector<std::string>& notes);
