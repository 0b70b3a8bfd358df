// The DOS error code of a host error (errno): the one mapping of the file
// services and the programs.
#pragma once

#include <cstdint>

using DosErrorCode = int16_t;

// What a failed call was doing, where the host's error says less than a DOS
// code: an I/O error (EIO) is a write fault on a write, a read fault on a
// read.
enum class DosTransfer { Read, Write };

// The DOS error code for a host errno value, 0 for 0. Without a transfer an
// I/O error is a general failure (31).
DosErrorCode DosCodeFromErrno(int err);
DosErrorCode DosCodeFromErrno(int err, DosTransfer transfer);
