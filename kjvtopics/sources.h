// The sources a topic list is made from, each read into the gathering:
//   imp     a SWORD dictionary as mod2imp exports it: "$$$KEY" lines, each
//           followed by the entry's TEI (<entryFree>, <ref osisRef=...>,
//           <ref target="Nave:KEY"> for a cross reference);
//   tei     the same entries as one TEI file (<entryFree n="KEY">);
//   csv     "topic,reference" rows under a header, the references in OSIS
//           form or as a reader writes them;
//   topics  a TOPICS.OUT (INDEX lines, then BB CCC VVV lines);
//   module  a SWORD dictionary module (a zip, or a folder with mods.d/),
//           exported through mod2imp.
// The kind is told (--from) or found from the content.
#pragma once

#include <string>
#include <string_view>

#include "gather.h"

namespace topics {

// The kinds --from names.
bool IsSourceKind(std::string_view kind);
constexpr char kSourceKinds[] = "imp, tei, csv, topics and module";

// The kind of a source from its first bytes ("" when none fits).
std::string SniffSource(std::string_view head);

// Read the source at `path` ("-": standard input) into `g`; "" or the error,
// which names the file (and the line).
std::string ReadSource(const std::string& path, const std::string& from, Gathering& g);

// A source read from its descriptor: its name for messages, its first bytes,
// and the descriptor the rest comes from (-1 when `head` is all of it).
struct SourceInput {
    std::string name;
    std::string head;
    int fd = -1;
};

// A line of a topic list: a topic line ("INDEX NAME", in any case), or a
// reference line whose fields (columns 1-2, 4-6, 8 on) hold digits and
// blanks only.
bool IsTopicLine(std::string_view line);
bool ReferenceLine(std::string_view line, long& book, long& chapter, long& verse);
// The name of a topic line (code page 437) in UTF-8, its blanks collapsed.
std::string TopicLineName(std::string_view line);

// The lines of a topic list as topicgen reads them: a LF ends a line (a CR
// before it is no part of it), byte 26 ends the text. Next gives the next
// line that is not empty, and `number` its number.
class ListLines {
public:
    explicit ListLines(std::string_view text);
    bool Next(std::string_view& line);
    long number = 0;

private:
    std::string_view text_;
};

// The readers, for the run and the fuzz targets. `imp`: the export's
// "$$$KEY" lines name the entries.
std::string ReadTeiStream(SourceInput& in, bool imp, Gathering& g);
std::string ReadCsvText(const std::string& name, std::string_view text, Gathering& g);
std::string ReadTopicListText(const std::string& name, std::string_view text, Gathering& g);

}  // namespace topics
