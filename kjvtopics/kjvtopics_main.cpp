// kjvtopics: the program's entry; the run itself is RunKjvtopics.
#include "kjvtopics.h"

int main(int argc, char** argv) { return RunKjvtopics(argc, argv); }
