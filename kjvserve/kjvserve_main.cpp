// kjvserve: the program's entry; the run itself is RunKjvserve.
#include "server.h"

int main(int argc, char** argv) { return RunKjvserve(argc, argv); }
