// The JSON API: verses as objects with the book's usual and OSIS names, the
// chapter, the verse and the text; an error as an object with its message.
#pragma once

#include <cstddef>
#include <string>

#include "served.h"

Reply ApiBooks(const ServedSet& set);
Reply ApiChapter(const ServedSet& set, size_t run);
Reply ApiRead(const ServedSet& set, const std::string& query);
Reply ApiSearch(const ServedSet& set, const std::string& words, bool exactCase, size_t page);
Reply ApiError(int status, const std::string& message);
