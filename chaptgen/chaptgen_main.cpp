// chaptgen: the program's entry; the run itself is RunChaptgen.
#include "chaptgen.h"
#include "cmdline.h"

int main(int argc, char** argv) {
    GuardCommandLine(argc, argv, "chaptgen", "Builds the chapter index KJV.CDX from KJV.IDX.");
    return RunChaptgen();
}
