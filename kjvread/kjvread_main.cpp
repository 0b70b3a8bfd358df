// kjvread: the program's entry; the run itself is RunKjvread.
#include "kjvread.h"

int main(int argc, char** argv) { return RunKjvread(argc, argv); }
