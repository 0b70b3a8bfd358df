// Debian's SWORD tools (libsword-utils) run on a module of an opened
// library, as programs of their own (never linked): mod2osis writes a text
// module as OSIS, mod2imp any module in its "$$$KEY" form.
//
// The tool is found in PATH (only its absolute folders) and started with a
// fixed argument list, the tool, the module's name (checked when the
// library was opened) and the caller's options, no shell between; its
// environment is the caller's with SWORD_PATH set to the library and HOME
// to the temporary folder (so that no module of the user's own joins in);
// it runs in the temporary folder, its standard input /dev/null, its
// standard error kept in a file there for the message of a failure. Its
// standard output is a pipe the caller reads as a stream: the tools write
// a line at a time, and a reader waiting on their pipe would be woken for
// each, so a thread of the run gathers what they write and hands it on in
// large blocks.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "library.h"

namespace sword {

enum class Tool { Mod2osis, Mod2imp };

// "mod2osis", "mod2imp".
const char* ToolName(Tool tool);

// The Debian package that holds the tools.
constexpr const char* kToolsPackage = "libsword-utils";

struct ToolRun {
    pid_t pid = -1;
    int out = -1;         // the tool's standard output, read by the caller
    std::string label;    // "mod2osis GerElb1905", for messages
    std::string errors;   // the file that holds its standard error
    int status = -1;      // how it ended (waitpid's status), after FinishTool
    std::thread relay;    // the tool's pipe to `out`, in large blocks

    ToolRun() = default;
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;
    ~ToolRun();  // a run not finished is stopped
};

// The absolute path of the tool in PATH, "" when it is not installed.
std::string FindTool(Tool tool);

// `tool` started on the module `name` of `lib`, with `options` after the
// name (the caller's own words, never the input's). False, with `error`:
// for a tool that is not installed one line naming the package, else the
// host's text of the failure.
bool StartTool(const Library& lib, Tool tool, const std::string& name, const std::vector<std::string>& options,
               ToolRun& run, std::string& error);

// After the caller read the output to its end: the pipe closed and the tool
// waited for. True when it exited with status 0; otherwise false, with
// `error` saying how it ended and the last line it wrote on its standard
// error.
bool FinishTool(ToolRun& run, std::string& error);

// Whether the tool ended by SIGPIPE: the caller closed the pipe before the
// tool had written all (after FinishTool).
bool StoppedByReader(const ToolRun& run);

// The caller gives up on the output: the tool stopped (SIGTERM) and waited
// for, its status not looked at.
void StopTool(ToolRun& run);

}  // namespace sword
