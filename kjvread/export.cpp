// The exports: the whole text as VPL, CSV or JSON lines on standard output,
// and the 66 book files that textgen reads.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "catalog.h"
#include "cp437.h"
#include "decimal.h"
#include "fail.h"
#include "hostpath.h"
#include "outputset.h"
#include "parts.h"
#include "syscalls.h"
#include "verseformat.h"

using namespace rec;

namespace {

// Record `i` as an exported line; false when it cannot be read (an error).
// The book by its usual name, and by its OSIS name for other tools to join
// on; VPL by the abbreviation of its file.
bool PutExported(Output& o, const Database& db, const std::string& format, size_t i, bool firstVerse) {
    Verse v = ReadVerse(db, i);
    if (v.error.empty() && (v.book < 1 || v.book > kBookCount))
        v.error = RecordPlace(db, i) + ": book " + Num(v.book) + " is outside 1 to 66";
    if (!v.error.empty()) {
        o.Error(v.error);
        return false;
    }
    std::string text = Utf8(v.text);
    std::string c = Num(v.chapter), n = std::to_string(v.number);
    const char* name = kBookUsualNames[v.book - 1];
    const char* osis = kBookOsisNames[v.book - 1];
    if (format == "vpl") {
        o.Put(std::string(kBookAbbrevs[v.book - 1]) + " " + c + ":" + n + " " + text + "\n");
    } else if (format == "csv") {
        o.Put(CsvField(name) + "," + osis + "," + c + "," + n + "," + CsvField(text) + "\n");
    } else {
        o.Put(std::string(firstVerse ? "\n  " : ",\n  ") + VerseJson(v));
    }
    return true;
}

}  // namespace

void ExportText(Output& o, const Database& db, const std::string& format, const std::string& text) {
    std::vector<Span> spans;
    if (text.empty()) {
        if (db.verses > 0) spans.push_back({0, db.verses - 1});
    } else {
        spans = ReferenceSpans(o, db, text);
    }
    if (format == "csv") o.Put("book,osis,chapter,verse,text\n");
    if (format == "json") o.Put("[");
    bool firstVerse = true;
    for (const Span& span : spans)
        for (size_t i = span.first; i <= span.last; ++i)
            if (PutExported(o, db, format, i, firstVerse)) firstVerse = false;
    if (format == "json") o.Put("\n]\n");
}

// The 66 book files as textgen reads them: each verse on one verse line,
// byte 31, the abbreviation and a blank, "C:V", a blank, a blank for the
// marker, the text; CR LF. textgen run on them builds the same KJV.DAT,
// KJV.IDX and KJV.BOO. The 66 files are one output set: written aside and
// put in place as one, with the folder's lock, only when every file was
// written in full; any other end leaves the folder's earlier book files as
// they were.
int ExportBooks(Output& o, const Database& db, const std::string& dir) {
    struct stat st;
    if (sys::calls.stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            o.Error("cannot read the folder " + dir + ": " + fail::HostText(errno) + "; nothing was changed.");
            return 1;
        }
        if (sys::calls.mkdir(dir.c_str(), 0777) != 0) {
            o.Error("cannot create the folder " + dir + ": " + fail::HostText(errno) + "; nothing was changed.");
            return 1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        o.Say(dir + " is not a folder");
        return 2;
    }
    for (size_t i = 0; i < db.verses; ++i) {
        int book = VerseRecordAt(db.idx, i).Book;
        if (book < 1 || book > kBookCount)
            o.Error(RecordPlace(db, i) + ": book " + Num(book) + " is outside 1 to 66; not exported");
    }
    std::vector<std::string> names = BookFileNames();
    o.Flush();
    OutputSet set(names, HostVoice("the 66 book files"));
    if (!set.Begin(dir)) return std::max(set.End(), 1);
    for (int b = 1; b <= kBookCount; ++b) {
        std::string file;
        for (size_t k : db.bookRuns[b]) {
            const ChapterRun& run = db.runs[k];
            for (size_t i = run.first; i < run.first + run.count; ++i) {
                Verse v = ReadVerse(db, i);
                if (v.error.empty() && v.text.find_first_of(std::string_view("\n\x1a", 2)) != std::string_view::npos)
                    v.error = RecordPlace(db, i) + ": the text holds a line end or byte 26, which a book file cannot hold";
                if (!v.error.empty()) {
                    o.Error(v.error + "; not exported");
                    continue;
                }
                AppendBookFileVerse(file, b, v.chapter, v.number, false, v.text);
            }
        }
        OutFile& out = set.Create(names[b - 1]);
        if (out.fd < 0) {
            o.Error("cannot create " + (out.target.empty() ? hostpath::Join(dir, names[b - 1]) : out.target) + ": " +
                    fail::HostText(out.error));
            break;
        }
        set.Write(out, file.data(), file.size());
        set.Close(out);
    }
    // Book files without every verse would replace whole ones: a verse that
    // cannot be exported keeps the earlier files.
    if (o.status != 0) set.Abandon();
    else set.Replace();
    return std::max(set.End(), o.status);
}
