/*
 * Reduces host errno values to the smaller set of DOS codes. Several values share one code, so the
 * mapping cannot be reversed. The form with a transfer settles EIO itself and leaves the rest to
 * the plain one.
 */
#include "doserrno.h"

#include <cerrno>

DosErrorCode DosCodeFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        // ENOENT alone does not tell a missing file from a missing folder; DosCodeForOpen checks
        // the folder itself and picks 2 or 3.
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
            return 5;
        case EBADF:
            return 6;
        case ENOMEM:
            return 8;
        case EROFS:
            return 19;  // Disk is write-protected
        case ENXIO:
        case ENODEV:
        case EAGAIN:
            return 21;  // Drive not ready
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 29;  // Write fault
        case EBUSY:
        case ETXTBSY:
            return 32;  // Sharing violation
        case EEXIST:
            return 80;
        case EINVAL:
            return 87;  // Invalid parameter
        default:
            return 31;  // General failure
    }
}

DosErrorCode DosCodeFromErrno(int err, DosTransfer transfer) {
    if (err == EIO) return transfer == DosTransfer::Write ? 29 : 30;  // Write fault, Read fault
    return DosCodeFromErrno(err);
}
