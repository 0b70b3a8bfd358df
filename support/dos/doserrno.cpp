/*
 * Turns host errno values into DOS error codes through one switch; the overload that knows the
 * transfer direction settles EIO first and leaves the rest to that switch.
 */
#include "doserrno.h"

#include <cerrno>

DosErrorCode DosCodeFromErrno(int err) {
    switch (err) {
        case 0:
            return kNoError;
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case ENOMEM:
            return kInsufficientMemory;
        case EROFS:
            return kWriteProtected;
        case ENXIO:
        case ENODEV:
        case EAGAIN:
            return kDriveNotReady;
        case ENOSPC:
        // These share 29 with EIO on a write, so the code alone does not tell a full disk from an
        // I/O error.
        case EDQUOT:
        case EFBIG:
            return kWriteFault;
        case EBUSY:
        case ETXTBSY:
            return kSharingViolation;
        case EEXIST:
            return kFileExists;
        case EINVAL:
            return kInvalidParameter;
        // An unlisted errno still gives a nonzero code, so callers testing for 0 see the failure.
        default:
            return kGeneralFailure;
    }
}

DosErrorCode DosCodeFromErrno(int err, DosTransfer transfer) {
    if (err == EIO) return transfer == DosTransfer::Write ? kWriteFault : kReadFault;
    return DosCodeFromErrno(err);
}
