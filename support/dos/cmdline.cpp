/*
 * Answers a lone --help or --version and ends the program, or refuses the arguments with a usage
 * error. GuardCommandLine returns only when there are none, so it must run before any file is
 * opened.
 */
#include "cmdline.h"

#include <cstdlib>

#include "fail.h"

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

int AnswerHelpOrVersion(std::string_view arg, const std::string& usage, std::FILE* out) {
    std::string text;
    if (arg == "--help") text = usage;
    else if (arg == "--version") text = std::string(fail::ProgramName()) + " " + KJV_VERSION + "\n";
    else return -1;
    fail::WriteOutput(text, out);
    return fail::CloseStdout(0, out);
}

void GuardCommandLine(int argc, char** argv, const char* program, const char* summary) {
    // Set first, because the --version answer reads the name back through fail::ProgramName.
    fail::SetProgramName(program);
    if (argc <= 1) return;
    const char* arg = argv[1];
    if (argc == 2) {
        std::string usage = std::string("Usage: ") + program + "\n" + summary +
                            "\nRun it without arguments in the folder that holds its files.\n"
                            "Options: --help, --version.\n";
        // A result of -1 means neither option matched, and control falls to the usage error below.
        int status = AnswerHelpOrVersion(arg, usage);
        if (status >= 0) std::exit(status);
    }
    std::exit(fail::UsageError(std::string("unexpected argument '") + arg + "'; it takes no arguments"));
}
