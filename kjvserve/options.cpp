/*
 * Reads the command line into Options, stopping at the first argument it cannot accept.
 * ParseArguments looks a name up in a table that holds its range and the field to fill, then takes
 * the next argument as the value. Values of -C go through AddFolder and add up, while another
 * option given twice overwrites its earlier value. Fields that no argument names keep their
 * defaults.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

#include "cmdline.h"
#include "fail.h"

namespace {

// The address, the port, the 10 s and the eighth repeat the defaults in options.h; change them
// together.
const char kUsage[] =
    "Usage: kjvserve [-C [KEY=]FOLDER ...] [--port N] [--bind HOST] [--threads N] [--timeout SECONDS]\n"
    "                [--header-timeout SECONDS] [--per-address N]\n"
    "Serves the data files in FOLDER (default: the current folder) to a browser:\n"
    "the books, chapters, references, searches and topics as pages, and as JSON\n"
    "below /api/. Each -C is one translation, under KEY (else the folder's name\n"
    "in lower case): ?t=KEY shows it, ?t=KEY1,KEY2 side by side; the first is\n"
    "the default. Listens on 127.0.0.1 port 8437 unless told otherwise (--bind: an\n"
    "address, or a host name: each of its addresses). A connection must send a\n"
    "whole request within --header-timeout (10 s); one address holds at most\n"
    "--per-address connections (an eighth of the limit). A rebuilt\n"
    "database is served once its builder has finished. Ends on SIGINT or SIGTERM.\n"
    "Exit status: 0 after a stop by signal, 1 when FOLDER holds no database or the\n"
    "address cannot be used, 2 on a usage error.\n"
    "Options: --help, --version.\n";

// A whole number from `low` to `high`, in decimal digits.
bool Whole(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    // strtol leaves errno alone on success, so a stale value would read as an overflow.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // An empty text ends where it starts (end == text) and "80x" stops at the x; `value` is left
    // untouched in both cases.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// A -C value added to the folders served; 0 or the status of a usage error.
int AddFolder(const std::string& value, std::vector<ShelfEntry>& folders) {
    ShelfEntry entry;
    std::string why = ParseShelfEntry(value, entry);
    if (!why.empty()) return fail::UsageError(why);
    for (const ShelfEntry& e : folders)
        if (e.key == entry.key)
            return fail::UsageError("-C " + value + ": the key '" + entry.key + "' is taken by " + e.folder +
                              "; give another as -C KEY=FOLDER");
    // Reached when no earlier folder has this key, so keys stay distinct and folders keep the
    // order of the command line.
    folders.push_back(entry);
    return 0;
}

}  // namespace

// 0 to go on; otherwise the status to end with (-1: 0 after --help or --version).
int ParseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "--version") {
            if (argc != 2) return fail::UsageError(arg + " takes no other argument");
            int status = AnswerHelpOrVersion(arg, kUsage);
            // 0 would tell the caller to go on, so a good answer becomes -1.
            return status == 0 ? -1 : status;
        }
        // An option with a numeric value has `number` set, one with a text value has `text`.
        // --threads and --per-address start at 1, so their default of 0 cannot be given by hand.
        struct Valued {
            const char* name;
            long low, high;
            long* number;
            std::string* text;
        } const valued[] = {{"-C", 0, 0, nullptr, nullptr},
                            {"--bind", 0, 0, nullptr, &o.bind},
                            {"--port", 0, 65535, &o.port, nullptr},
                            {"--threads", 1, 256, &o.threads, nullptr},
                            {"--timeout", 1, 3600, &o.timeout, nullptr},
                            {"--header-timeout", 1, 3600, &o.headerTimeout, nullptr},
                            {"--per-address", 1, 1000000, &o.perAddress, nullptr}};
        const Valued* option = nullptr;
        for (const Valued& v : valued)
            if (arg == v.name) option = &v;
        if (option == nullptr) return fail::UsageError("unknown argument '" + arg + "'");
        if (i + 1 >= argc) return fail::UsageError(arg + " needs a value");
        const char* value = argv[++i];
        // Has to come before the other branches: the row of -C has neither `text` nor `number`,
        // and the last branch would write through a null pointer.
        if (arg == "-C") {
            if (int status = AddFolder(value, o.folders); status != 0) return status;
        } else if (option->text) *option->text = value;
        else if (!Whole(value, option->low, option->high, *option->number))
            return fail::UsageError(arg + " needs a whole number from " + std::to_string(option->low) + " to " +
                              std::to_string(option->high));
    }
    return 0;
}
