// kjvserve: serves a folder's database to the browser, as pages and as
// JSON, over GNU libmicrohttpd.
#pragma once

// One run with the program's command line (argv[0] is the program): serves
// until SIGINT or SIGTERM, then finishes the requests in flight. Returns
// the exit status: 0 after a stop by signal, 1 when the folder holds no
// database or the address cannot be listened on, 2 on a usage error.
int RunKjvserve(int argc, char** argv);
