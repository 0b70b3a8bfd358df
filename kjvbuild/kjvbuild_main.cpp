// kjvbuild: the program's entry; the run itself is RunKjvbuild.
#include "kjvbuild.h"

int main(int argc, char** argv) { return RunKjvbuild(argc, argv); }
