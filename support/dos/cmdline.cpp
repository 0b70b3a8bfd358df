#include "cmdline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

bool WriteOutput(const char* program, std::string_view text, std::FILE* out, std::FILE* err) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) return true;
    std::fprintf(err, "%s: cannot write standard output: %s\n", program,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
}

int AnswerHelpOrVersion(std::string_view arg, const char* program, const std::string& usage, std::FILE* out,
                        std::FILE* err) {
    std::string text;
    if (arg == "--help") text = usage;
    else if (arg == "--version") text = std::string(program) + " " + KJV_VERSION + "\n";
    else return -1;
    return WriteOutput(program, text, out, err) ? 0 : 1;
}

void GuardCommandLine(int argc, char** argv, const char* program, const char* summary) {
    if (argc <= 1) return;
    const char* arg = argv[1];
    if (argc == 2) {
        std::string usage = std::string("Usage: ") + program + "\n" + summary +
                            "\nRun it without arguments in the folder that holds its files.\n"
                            "Options: --help, --version.\n";
        int status = AnswerHelpOrVersion(arg, program, usage);
        if (status >= 0) std::exit(status);
    }
    std::fprintf(stderr, "%s: unexpected argument '%s'; it takes no arguments (see %s --help)\n",
                 program, arg, program);
    std::exit(2);
}
