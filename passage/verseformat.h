// How a verse is shown: its place and its text in UTF-8, and the quoting of
// the CSV and JSON exports.
#pragma once

#include <string>
#include <string_view>

#include "database.h"

// "John 3:16" of a verse.
std::string VersePlace(const Verse& v);

// "John 3:16 For God so loved ...", the text decoded from code page 437, and
// a line end.
std::string VerseLine(const Verse& v);

// A CSV field: as it is, or in double quotes when it holds a comma, a quote
// or a line end.
std::string CsvField(const std::string& text);

// A JSON string of UTF-8 text, in double quotes.
std::string JsonString(std::string_view text);

// A verse as the JSON export and the server's API give it: {"book": the
// usual name, "osis": the OSIS name ("" outside the 66), "chapter",
// "verse", "text": in UTF-8}.
std::string VerseJson(const Verse& v);
