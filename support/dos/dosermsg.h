// Message texts of DOS error codes.
#pragma once

#include <string>

#include "dosfile.h"

// The message text of a DOS error code. When the code is 0 it is first
// replaced, in the caller's variable, by the code of the last failed service
// call (which stays 0, "None", when nothing failed). Codes above 88, and
// below -1, give "Unknown error". Code -1 releases the table and gives the
// empty text; a later call builds it again.
std::string DosErrorText(DosErrorCode& code);

// What a failed call was doing, where the host's error says less than a DOS
// code: an I/O error (EIO) is a write fault on a write, a read fault on a
// read.
enum class DosTransfer { Read, Write };

// The DOS error code for a host errno value, 0 for 0: the one mapping of the
// services and the programs. Without a transfer an I/O error is a general
// failure (31).
DosErrorCode DosCodeFromErrno(int err);
DosErrorCode DosCodeFromErrno(int err, DosTransfer transfer);
