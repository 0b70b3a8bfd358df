// The JSON API: verses as objects with the book's usual and OSIS names, the
// chapter, the verse, the text and the key of the translation; an error as
// an object with its message. Of several translations, each verse's objects
// stand one after the other, in the order of t=.
#pragma once

#include <cstddef>
#include <string>

#include "served.h"

Reply ApiBooks(const View& view);
Reply ApiChapter(const View& view, int book, int chapter);
Reply ApiRead(const View& view, const std::string& query, size_t page);
Reply ApiSearch(const View& view, const std::string& words, bool exactCase, size_t page);
Reply ApiError(int status, const std::string& message);
