// The DOS error code of a host error (errno): the one mapping of the file
// services and the programs.
#pragma once

#include <cstdint>

using DosErrorCode = int16_t;

// The DOS error codes the services give (dosermsg.h has the text of every
// code).
enum DosCode : DosErrorCode {
    kNoError = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kInsufficientMemory = 8,
    kInvalidDrive = 15,
    kNoMoreFiles = 18,
    kWriteProtected = 19,
    kDriveNotReady = 21,
    kSeekError = 25,
    kWriteFault = 29,
    kReadFault = 30,
    kGeneralFailure = 31,
    kSharingViolation = 32,
    kFileExists = 80,
    kInvalidParameter = 87,
};

// What a failed call was doing, where the host's error says less than a DOS
// code: an I/O error (EIO) is a write fault on a write, a read fault on a
// read.
enum class DosTransfer { Read, Write };

// The DOS error code for a host errno value, 0 for 0. Without a transfer an
// I/O error is a general failure (31).
DosErrorCode DosCodeFromErrno(int err);
DosErrorCode DosCodeFromErrno(int err, DosTransfer transfer);
