// The parts of a kjvread run, each printing through the run's Output: the
// lookup of references, the search and the topics, the exports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "output.h"
#include "search.h"

// Records [first, last] of KJV.IDX, each verse on its line.
void PutVerses(Output& o, const Database& db, size_t first, size_t last);

// Records [first, last] of KJV.IDX.
struct Span {
    size_t first, last;
};

// The records of the references of a text, in order; a reference that
// gives none is an error line.
std::vector<Span> ReferenceSpans(Output& o, const Database& db, std::string_view text);

// The verses of the references of a text.
void LookUp(Output& o, const Database& db, std::string_view text);
// The references of standard input, a line at a time.
void LookUpLines(Output& o, const Database& db);

void SearchWords(Output& o, const Database& db, const SearchQuery& query);
void ShowTopic(Output& o, const Database& db, const std::string& name);
void ListTopics(Output& o, const Database& db);

// The book catalogue, one book a line: its number, abbreviation, testament,
// name as stored, OSIS name, USFM code and usual name, separated by tabs.
void ListBooks(Output& o);

// The verses of the references of `text` (the whole text when it is empty)
// as "vpl", "csv" or "json" on standard output.
void ExportText(Output& o, const Database& db, const std::string& format, const std::string& text);
// The 66 book files into `dir`; the status to end with.
int ExportBooks(Output& o, const Database& db, const std::string& dir);
