// kjvimport: the program's entry; the run itself is RunKjvimport.
#include "import.h"

int main(int argc, char** argv) { return RunKjvimport(argc, argv); }
