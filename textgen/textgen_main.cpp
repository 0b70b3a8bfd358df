// textgen: the program's entry; the run itself is RunTextgen.
#include "cmdline.h"
#include "textgen.h"

int main(int argc, char** argv) {
    GuardCommandLine(argc, argv, "textgen",
                     "Builds KJV.DAT, KJV.IDX and KJV.BOO from the 66 book files GEN.TXT to REV.TXT.");
    return RunTextgen();
}
