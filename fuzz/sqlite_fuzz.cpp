// Fuzz target: the SQLite reader on rows the bytes define, not on database
// bytes (that would fuzz SQLite itself). The first byte chooses the layout
// (bits 1 and 2: the collection's, the phone-app's with its markup, Bible,
// a query) and, as for every import target, --lossy (bit 0); then one row
// a line, its fields book, chapter, verse and text split at tabs, a field of
// digits stored as an integer, any other as text. The rows go into an
// in-memory database of that layout, which is read as a file of it is.
// The promises are those of importfuzz.h.
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importfuzz.h"
#include "sqlite.h"

namespace {

void Bind(sqlite3_stmt* st, int at, std::string_view field) {
    bool digits = !field.empty() && field.size() <= 18;
    for (size_t i = 0; i < field.size() && digits; ++i)
        digits = (field[i] >= '0' && field[i] <= '9') || (i == 0 && field[i] == '-' && field.size() > 1);
    if (digits) sqlite3_bind_int64(st, at, std::strtoll(std::string(field).c_str(), nullptr, 10));
    else sqlite3_bind_text(st, at, field.data(), static_cast<int>(field.size()), SQLITE_TRANSIENT);
}

void ReadRows(std::string_view text, Collector& c) {
    if (text.empty()) return;
    int layout = (static_cast<unsigned char>(text[0]) >> 1) & 3;
    text.remove_prefix(1);
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const char* schema[] = {
        "CREATE TABLE translations (translation TEXT, title TEXT, license TEXT);"
        "INSERT INTO translations VALUES ('F', 'Fuzz', '');"
        "CREATE TABLE F_books (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO F_books VALUES (1, 'Genesis'), (2, 'Leviticus'), (67, 'Tobit'), (68, 'Nowhere');"
        "CREATE TABLE F_verses (id INTEGER PRIMARY KEY, book_id, chapter, verse, text)",
        "CREATE TABLE books (book_number, short_name, long_name);"
        "INSERT INTO books VALUES (10, 'Gen', 'Genesis'), (780, 'Lao', 'Laodiceans');"
        "CREATE TABLE verses (book_number, chapter, verse, text)",
        "CREATE TABLE Bible (Book, Chapter, Verse, Scripture)",
        "CREATE TABLE x (b, c, v, t)",
    };
    const char* insert[] = {
        "INSERT INTO F_verses (book_id, chapter, verse, text) VALUES (?, ?, ?, ?)",
        "INSERT INTO verses VALUES (?, ?, ?, ?)",
        "INSERT INTO Bible VALUES (?, ?, ?, ?)",
        "INSERT INTO x VALUES (?, ?, ?, ?)",
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_exec(db, schema[layout], nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, insert[layout], -1, &st, nullptr) == SQLITE_OK) {
        size_t at = 0;
        for (int rows = 0; at < text.size() && rows < 4000; ++rows) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, end - at);
            at = end + 1;
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            for (int f = 1; f <= 4; ++f) {
                size_t tab = f < 4 ? line.find('\t') : std::string_view::npos;
                std::string_view field = line.substr(0, tab);
                Bind(st, f, field);
                line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
            }
            sqlite3_step(st);
        }
    }
    sqlite3_finalize(st);
    ReadSqliteDatabase(db, layout == 3 ? "SELECT b, c, v, t FROM x" : "", c);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImport(data, size, [](std::string_view text, Collector& c) { ReadRows(text, c); });
}
