// kjvserve's command line: the folders served under their keys, where it
// listens, its threads and its limits of time and of connections.
#pragma once

#include <string>
#include <vector>

#include "served.h"

struct Options {
    std::vector<ShelfEntry> folders;  // none: the current folder
    std::string bind = "127.0.0.1";
    long port = 8437;
    long threads = 0;  // 0: one per processor, at most 8
    long timeout = 5;
    long headerTimeout = 10;  // a whole request within this many seconds
    long perAddress = 0;      // connections from one address; 0: an eighth of the limit
};

// 0 to go on; otherwise the status to end with (-1: 0 after --help or
// --version, which are answered here).
int ParseArguments(int argc, char** argv, Options& o);
