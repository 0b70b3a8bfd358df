// kjvtopics: makes FOLDER/TOPICS.OUT, the topic list topicgen builds KJV.TOP
// and KJV.TDX from, out of topical Bibles (sources.h), through the output
// set: one run at a time in the folder, and any failure leaves the earlier
// TOPICS.OUT as it was.

#include "kjvtopics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "choose.h"
#include "cmdline.h"
#include "cp437.h"
#include "datafile.h"
#include "fail.h"
#include "gather.h"
#include "bookname.h"
#include "hostpath.h"
#include "numbering.h"
#include "outputset.h"
#include "sources.h"
#include "syscalls.h"

namespace topics {

namespace {

// The one file name both modes work on: Make creates and replaces it through the OutputSet, Check
// looks it up in the folder and reads it.
constexpr char kTopicList[] = "TOPICS.OUT";

void Say(const std::string& line) { fail::Say(line); }

const char* const kUsage =
    "Usage: kjvtopics [-C FOLDER] [--from imp|tei|csv|topics|module] [--top N | --topics FILE]\n"
    "                 [--min-verses N] [--keep-order] [--follow-see] [--lossy] SOURCE...\n"
    "       kjvtopics --check [FOLDER]\n"
    "Makes the topic list TOPICS.OUT in FOLDER (default: the current folder) from topical Bibles:\n"
    "a SWORD dictionary as mod2imp exports it, the module itself (a zip or a folder with mods.d/),\n"
    "the same entries as TEI, a CSV of topic,reference rows, or a TOPICS.OUT (- is standard\n"
    "input). References become the verses of FOLDER's text (its database, else its book files,\n"
    "else the KJV numbering); kjvbuild (topicgen) then builds KJV.TOP and KJV.TDX.\n"
    "  --from KIND      the sources' kind (default: found from the content)\n"
    "  --top N          the N topics with the most verses (default and at most 500)\n"
    "  --topics FILE    exactly the topics FILE names, one a line, in any case\n"
    "  --min-verses N   leave out the topics with fewer than N verses (default 1)\n"
    "  --keep-order     topics and verses in the sources' order (default: topics alphabetical,\n"
    "                   verses in the order of the books)\n"
    "  --follow-see     a cross reference (\"See PRIEST\") adds that topic's verses\n"
    "  --lossy          write a letter of a name that code page 437 lacks as its base letter,\n"
    "                   anything else as ?\n"
    "  --check          report the references of FOLDER's TOPICS.OUT that its text lacks\n"
    "Exit status: 0 when TOPICS.OUT was written (--check: its references all name verses of the\n"
    "text), 1 for a bad source or a failed write (TOPICS.OUT is unchanged then; --check: a\n"
    "reference the text lacks), 2 on a usage error.\n"
    "Options: --help, --version.\n";

// What ParseArguments gathers for Make and Check. The Given flags record that an option was
// written, which its value cannot show: "-C ." leaves folder equal to its default, yet "--check -C
// . OTHER" must still count as two folders.
struct Options {
    std::string folder = ".";
    bool folderGiven = false;
    std::string from;
    bool check = false;
    bool topGiven = false, minGiven = false;
    ChoiceOptions choice;
    std::vector<std::string> sources;
};

// Takes plain decimal digits only, so "+5", "-1", " 5" and "" are refused. The limit of nine
// digits keeps std::stol from overflowing even a 32-bit long (999999999 fits). `value` is already
// overwritten when the range test fails, so a caller must go by the result.
bool ParseCount(const char* text, long low, long high, long& value) {
    std::string t = text;
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stol(t);
    return value >= low && value <= high;
}

// The number with its noun: 1 gives "1 topic", 0 and 2 give "0 topics" and "2 topics".
std::string Count(long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The names of a --topics file: one a line, blanks at the ends and empty
// lines left out. "" or the error.
std::string ReadNames(const std::string& path, std::vector<std::string>& names) {
    int fd = sys::calls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return "cannot open " + path + ": " + fail::HostText(errno);
    std::string text;
    char buffer[1 << 14];
    while (true) {
        ssize_t n = sys::ReadRetrying(fd, buffer, sizeof buffer);
        if (n < 0) {
            // Kept before the close, which may set errno itself and so hide why the read failed.
            int err = errno;
            sys::calls.close(fd);
            return "cannot read " + path + ": " + fail::HostText(err);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    sys::calls.close(fd);
    // A UTF-8 byte order mark would otherwise become part of the first name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.erase(0, 3);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string name = CollapsedName(std::string_view(text).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (!name.empty()) names.push_back(name);
        // A last line without a line end is a name too: the search then finds no '\n', the name
        // runs to the end of the text and `at` is set there to end the loop.
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    // An empty list is an error, since "exactly the topics FILE names" would then choose nothing.
    if (names.empty()) return path + ": no topic name in it";
    return std::string();
}

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o, std::FILE* out) {
    // Turned off by "--", after which every argument is a source, even one that begins with a
    // dash.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again; nullptr
        // when the command line ends there. The value is taken whatever it looks like: "--topics
        // --lossy" names a file called --lossy.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (options && (arg == "--help" || arg == "--version")) {
            if (argc != 2) return fail::UsageError(arg + " takes no other argument");
            // Success is turned into -1 because 0 tells the caller to go on with a run;
            // RunKjvtopics turns it back into exit status 0.
            int status = AnswerHelpOrVersion(arg, kUsage, out);
            return status == 0 ? -1 : status;
        }
        if (options && arg == "-C") {
            const char* v = value();
            if (!v) return fail::UsageError("-C needs a folder");
            o.folder = v;
            o.folderGiven = true;
        } else if (options && arg == "--from") {
            const char* v = value();
            if (!v || !IsSourceKind(v)) return fail::UsageError(std::string("--from needs one of ") + kSourceKinds);
            o.from = v;
        } else if (options && arg == "--top") {
            const char* v = value();
            if (!v || !ParseCount(v, 1, kTopicLimit, o.choice.top))
                return fail::UsageError("--top needs a number of topics from 1 to 500");
            o.topGiven = true;
        } else if (options && arg == "--min-verses") {
            const char* v = value();
            if (!v || !ParseCount(v, 0, kVerseLimit, o.choice.minVerses))
                return fail::UsageError("--min-verses needs a number of verses from 0 to 32767");
            o.minGiven = true;
        } else if (options && arg == "--topics") {
            const char* v = value();
            if (!v || !*v) return fail::UsageError("--topics needs a file of topic names");
            o.choice.namesFile = v;
            o.choice.named = true;
        } else if (options && arg == "--keep-order") {
            o.choice.keepOrder = true;
        } else if (options && arg == "--follow-see") {
            o.choice.followSee = true;
        } else if (options && arg == "--lossy") {
            o.choice.lossy = true;
        } else if (options && arg == "--check") {
            o.check = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and passes this test, so it becomes a source: standard input.
            return fail::UsageError("unknown option '" + arg + "'");
        } else {
            o.sources.push_back(arg);
        }
    }
    if (o.check) {
        // The options that shape a new list are refused here rather than ignored, since a check
        // writes no list.
        if (!o.from.empty() || o.topGiven || o.minGiven || o.choice.named || o.choice.keepOrder ||
            o.choice.followSee || o.choice.lossy)
            return fail::UsageError("--check takes a folder only");
        // The folder may come from -C or as the plain argument, not both: "--check -C A B" adds up
        // to 2 and is refused, while "--check B" gives 1. With neither, the current folder is
        // checked.
        if (o.sources.size() + (o.folderGiven ? 1 : 0) > 1) return fail::UsageError("--check takes one folder");
        if (!o.sources.empty()) o.folder = o.sources[0];
        return 0;
    }
    if (o.topGiven && o.choice.named) return fail::UsageError("--top and --topics exclude each other");
    // Topics asked for by name are not dropped for having few verses unless --min-verses was
    // written as well.
    if (o.choice.named && !o.minGiven) o.choice.minVerses = 0;
    if (o.sources.empty()) return fail::UsageError("no source");
    int stdins = 0;
    // A second "-" would find the input already read to its end by the first.
    for (const std::string& s : o.sources) stdins += s == "-";
    if (stdins > 1) return fail::UsageError("standard input (-) can be read once");
    return 0;
}

// 0 when `folder` is a folder; else the status, after its line.
int CheckFolder(const std::string& folder) {
    struct stat st;
    int found = sys::calls.stat(folder.c_str(), &st);
    // A path that does not exist falls through to the plain "is not a folder" line; other causes,
    // such as a denied permission, are reported with the system's text.
    if (found != 0 && errno != ENOENT && errno != ENOTDIR)
        return fail::Error("cannot read the folder " + folder, errno);
    // The order matters: `st` is filled only when stat succeeded, so its mode may be looked at
    // only after `found` is known to be 0.
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        Say(folder + " is not a folder");
        return 2;
    }
    return 0;
}

// The numbering as the summary names it.
std::string ByWhat(const Numbering& n, const std::string& folder) {
    // The comparison is with the exact text KjvNumbering puts in `from`; changing one without the
    // other would make the summary speak of chapters in a folder that has no text.
    if (n.from == "the KJV numbering") return "the KJV numbering (" + folder + " holds no database nor book files)";
    return "the chapters of " + n.from + " in " + folder;
}

// The references of the chosen topics to verses the text lacks: how many,
// and the note that names the first few.
long LackingOf(const Gathering& g, const Choice& c, std::string& note) {
    // One flag for each gathered topic, by its index, so each lacking reference is matched to the
    // choice without a search. References of topics that were not chosen are neither counted nor
    // named.
    std::vector<bool> chosen(g.topics.size());
    for (const ChosenTopic& t : c.topics) chosen[t.index] = true;
    long count = 0;
    std::string named;
    for (const Lacking& l : g.lacking) {
        if (!chosen[l.topic]) continue;
        // Counting goes on after the fifth, but names are no longer added: with seven lacking
        // references the note says 7, names five and ends in ", ...". A reference kept as written
        // is quoted that way, otherwise its span is spelled out.
        if (++count <= 5)
            named += (count > 1 ? ", " : "") + (l.written.empty() ? SpanText(l.span) : l.written) + " (" +
                     g.topics[l.topic].name + ")";
    }
    if (count > 5) named += ", ...";
    note = count == 0 ? std::string()
                      : Count(count, "reference names", "references name") + " verses the text lacks, not written: " + named;
    return count;
}

// Builds the closing line of a successful run: what was written, by which numbering, what was left
// out and the next command. Kinds of omission with a count of zero are not mentioned.
std::string Summary(const Gathering& g, const Choice& c, long lacking, const std::string& path,
                    const std::string& folder) {
    std::string line = Count(static_cast<long>(c.topics.size()), "topic", "topics") + " and " +
                       Count(c.verses, "verse", "verses") + " written to " + path + ", by " +
                       ByWhat(g.numbering, folder);
    std::vector<std::string> left;
    // Topics cut by the limit and topics with too few verses are given as one number, out of all
    // topics gathered.
    if (c.overLimit + c.fewVerses > 0)
        left.push_back(Count(c.overLimit + c.fewVerses, "topic", "topics") + " of " +
                       std::to_string(g.topics.size()));
    if (lacking > 0) left.push_back(Count(lacking, "reference", "references") + " to verses the text lacks");
    if (g.outside > 0) left.push_back(Count(g.outside, "reference", "references") + " to books outside the 66");
    if (g.crossReferences > 0) left.push_back(Count(g.crossReferences, "cross reference", "cross references"));
    if (g.unnamed > 0) left.push_back(Count(g.unnamed, "reference", "references") + " before the first topic");
    if (!left.empty()) {
        line += "; left out: ";
        // Joins the parts as prose: one part stands alone, two become "a and b", three become "a,
        // b and c".
        for (size_t k = 0; k < left.size(); ++k) line += (k == 0 ? "" : k + 1 == left.size() ? " and " : ", ") + left[k];
    }
    std::string shown = folder == "." ? std::string() : " -C " + folder;
    return line + ". Next: kjvbuild" + shown + " builds KJV.TOP and KJV.TDX.";
}

// Makes the list in steps that each can end the run: names, numbering, sources, choice, then the
// file. Once the output set has begun, every return goes through set.Stop or set.End, and a new
// step in between must keep to that.
int Make(const Options& o) {
    if (int status = CheckFolder(o.folder)) return status;
    // A copy, because the names read from the --topics file are added to it and the parsed options
    // are const.
    ChoiceOptions choice = o.choice;
    if (choice.named) {
        // Read before the output set begins, so a bad names file ends the run before the folder is
        // worked on.
        std::string error = ReadNames(choice.namesFile, choice.names);
        if (!error.empty()) {
            Say(error + "; nothing was changed.");
            return 1;
        }
    }
    OutputSet set({kTopicList}, HostVoice());
    if (!set.Begin(o.folder)) return set.End();
    Numbering numbering;
    // The numbering must be complete before the Gathering is built from it, and so before any
    // source is read.
    if (std::string error = LoadNumbering(set.Folder(), numbering); !error.empty()) return set.Stop(error);
    Gathering g(numbering);
    for (const std::string& source : o.sources) {
        // All sources add to the same Gathering, and --from holds for each of them. The first one
        // that fails stops the run, so no list is made from part of the sources.
        std::string error = ReadSource(source, o.from, g);
        if (!error.empty()) return set.Stop(error);
    }
    Choice c = Choose(g, choice);
    if (!c.error.empty()) return set.Stop(c.error);
    // An empty list is treated as a failure, and the earlier TOPICS.OUT is not replaced by it.
    if (c.topics.empty())
        return set.Stop("no topic of the sources names a verse of the text (" + Count(static_cast<long>(g.topics.size()), "topic", "topics") +
                        " read, by " + ByWhat(numbering, o.folder) + ")");
    std::string text = TopicListText(c.topics);
    OutFile& file = set.CreateOrReport(kTopicList);
    if (file.fd < 0) return set.End();
    bool written = set.Write(file, text.data(), text.size());
    set.Close(file);
    // Tested after the Close so that a failure noted on the file by then counts as well. Replace
    // is reached only when the whole text was written.
    if (!written || file.failed) return set.End();
    set.Replace();
    int status = set.End();
    if (status != 0) return status;
    // Notes and summary wait until End has reported success; said earlier, they could claim a list
    // that was not put in place.
    for (const std::string& note : c.notes) Say("note: " + note);
    std::string note;
    long lacking = LackingOf(g, c, note);
    if (lacking > 0) Say("note: " + note);
    Say(Summary(g, c, lacking, hostpath::Join(o.folder, kTopicList), o.folder));
    return status;
}

// The references of the folder's TOPICS.OUT that its text lacks, each on
// a line of `out`; the count on the error file.
int Check(const Options& o, std::FILE* out) {
    // A check only reads: it opens no output set and loads the numbering from the folder as given.
    // Findings are collected in `report` while the lines are walked, and the count follows at the
    // end.
    if (int status = CheckFolder(o.folder)) return status;
    Numbering numbering;
    if (std::string error = LoadNumbering(o.folder, numbering); !error.empty()) {
        Say(error);
        return 1;
    }
    std::string path = FindInFolder(o.folder, kTopicList);
    if (path.empty()) {
        Say("no " + std::string(kTopicList) + " in " + o.folder);
        return 1;
    }
    DataFile list = DataFile::Open(o.folder, kTopicList);
    if (!list.error().empty()) {
        Say(path + ": " + list.error());
        return 1;
    }
    std::string topic;
    long references = 0, lacking = 0, unread = 0;
    std::string report;
    ListLines lines(list.bytes());
    std::string_view l;
    while (lines.Next(l)) {
        if (IsTopicLine(l)) {
            topic = TopicLineName(l);
            continue;
        }
        // Counted before the line is parsed, so lines that are no reference are part of the total
        // as well.
        ++references;
        long book, chapter, verse;
        // The start of a finding, as PATH:LINE: TOPIC: with the topic left out for lines ahead of
        // the first topic line.
        std::string where = path + ":" + std::to_string(lines.number) + ": " + (topic.empty() ? "" : topic + ": ");
        if (!ReferenceLine(l, book, chapter, verse)) {
            ++unread;
            report += where + "\"" + Utf8(l) + "\" is no reference line (BB CCC VVV)\n";
            continue;
        }
        // The casts lose nothing, as ReferenceLine lets no field grow beyond six digits.
        if (numbering.Holds(static_cast<int>(book), static_cast<int>(chapter), static_cast<int>(verse))) continue;
        ++lacking;
        // The book number comes straight from the file, so it is tested before a name is looked
        // up; 70 is shown as "book 70".
        std::string place = book >= 1 && book <= kBookCount ? UsualBookName(static_cast<int>(book)) : "book " + std::to_string(book);
        report += where + place + " " + std::to_string(chapter) + ":" + std::to_string(verse) + " is not in the text\n";
    }
    // The findings go out before the count, and if they cannot be written the check fails without
    // giving one.
    if (!report.empty() && !fail::WriteOutput(report, out)) return 1;
    Say(std::to_string(lacking) + " of " + Count(references, "reference", "references") +
        (lacking == 1 ? " names a verse" : " name verses") + " the text lacks" +
        (unread > 0 ? ", " + Count(unread, "line is", "lines are") + " no reference" : std::string()) + ", by " +
        ByWhat(numbering, o.folder) + "; nothing was changed.");
    // A line that could not be read fails the check just as a lacking verse does.
    return lacking + unread > 0 ? 1 : 0;
}

}  // namespace

}  // namespace topics

// The program name is set first because the usage errors of ParseArguments are already reported
// through fail. The final status passes through CloseStdout, together with `out`, after the
// messages on `err` are flushed.
int RunKjvtopics(int argc, char** argv, std::FILE* out, std::FILE* err) {
    fail::SetProgramName("kjvtopics", err);
    topics::Options options;
    int parsed = topics::ParseArguments(argc, argv, options, out);
    if (parsed > 0) return parsed;
    if (parsed < 0) return 0;
    int status = options.check ? topics::Check(options, out) : topics::Make(options);
    std::fflush(err);
    return fail::CloseStdout(status, out);
}
