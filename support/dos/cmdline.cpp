#include "cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KJV_VERSION
#define KJV_VERSION "0"
#endif

void GuardCommandLine(int argc, char** argv, const char* program, const char* summary) {
    if (argc <= 1) return;
    const char* arg = argv[1];
    if (argc == 2 && std::strcmp(arg, "--help") == 0) {
        std::printf("Usage: %s\n%s\nRun it without arguments in the folder that holds its files.\n"
                    "Options: --help, --version.\n",
                    program, summary);
        std::exit(0);
    }
    if (argc == 2 && std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", program, KJV_VERSION);
        std::exit(0);
    }
    std::fprintf(stderr, "%s: unexpected argument '%s'; it takes no arguments (see %s --help)\n",
                 program, arg, program);
    std::exit(2);
}
