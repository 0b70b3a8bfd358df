// The parts of the SQLite reader that take an open database or one verse's
// text, for the tests and the fuzz target; ReadSqlite (formats.h) opens the
// file and calls them.
#pragma once

#include <string>
#include <string_view>

#include "verses.h"

struct sqlite3;

// The verses of an open database: a layout it knows, or `query` when not
// empty. Messages name the collector's file and the table's rows.
void ReadSqliteDatabase(sqlite3* db, const std::string& query, Collector& c);

// The text of a verse of the phone-app layout into the collector's open
// verse: tags dropped; <S>, <m>, <f>, <n> and <h> (Strong's numbers,
// morphology, notes, headings) dropped with what they hold; <br/> a blank,
// <pb/> a paragraph. False when such an element does not end (the rest of
// the text is dropped with it).
bool PutMarkedText(std::string_view text, SourcePlace where, Collector& c);

// The phone-app layout's number of a book of the 66 (1 to 66): 10 Genesis ...
// 730 Revelation; and the book of such a number (0 when it is none of the 66).
int PhoneBookNumber(int book);
int BookOfPhoneNumber(long number);
