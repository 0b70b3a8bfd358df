// Message texts of DOS error codes.
#pragma once

#include <string>

#include "doserrno.h"

// The message text of a DOS error code. When the code is 0 it is first
// replaced, in the caller's variable, by the code of the last failed service
// call (which stays 0, "None", when nothing failed). Codes above 88, and
// below -1, give "Unknown error". Code -1 releases the table and gives the
// empty text; a later call builds it again.
std::string DosErrorText(DosErrorCode& code);
