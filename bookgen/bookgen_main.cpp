// bookgen: the program's entry; the run itself is RunBookgen.
#include "bookgen.h"
#include "cmdline.h"

int main(int argc, char** argv) {
    GuardCommandLine(argc, argv, "bookgen",
                     "Sets the first-verse fields of every book in KJV.BOO from KJV.IDX.");
    return RunBookgen();
}
