// The books a source names.
#pragma once

#include <string_view>

// The book a name of a source means: OSIS names, USFM codes, the
// catalogue's abbreviations and names and the usual names, in any case,
// then any other name kjvread reads as one book.
// 1 to 66; 0 for a book of a Bible outside the 66 (the deuterocanon, front
// matter, a glossary); -1 for a name that is no book.
int BookOfName(std::string_view name);
