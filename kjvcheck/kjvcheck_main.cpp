/*
 * Runs the check on stdout and stderr; its status becomes the exit status.
 */
#include "kjvcheck.h"

int main(int argc, char** argv) { return RunKjvcheck(argc, argv); }
