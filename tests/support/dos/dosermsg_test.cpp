/*
 * Checks both translations of error codes: DosErrorText turns a DOS code into its message, and
 * DosCodeFromErrno turns a host errno into a DOS code. DosErrorText takes the code by reference
 * and may write to it, so each test hands it a variable and looks at the variable again where that
 * matters. The last failure is state shared with the file calls, which the tests set by letting
 * DosOpen fail.
 */
#include "dosermsg.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dosfile.h"

namespace {

TEST(DosErrorText, TableEdges) {
    struct Case {
        DosErrorCode code;
        const char* text;
    } cases[] = {
        {1, "Invalid function code"},
        {2, "File not found"},
        {5, "Access denied"},
        {14, "Reserved"},
        {22, "Unknown command"},
        {37, "Reserved"},
        {49, "Reserved"},
        {63, "Print file was cancelled (not enough space)"},
        {65, "Access denied"},
        {79, "Reserved"},
        {82, "Cannot make directory empty"},
        {88, "Network data fault"},
        {89, "Unknown error"},
        {1000, "Unknown error"},
        {-2, "Unknown error"},
    };
    for (const Case& c : cases) {
        // A copy, since the call may change its argument. A nonzero code must come back as it was,
        // even one beyond the table such as 1000.
        DosErrorCode code = c.code;
        EXPECT_EQ(DosErrorText(code), c.text) << c.code;
        EXPECT_EQ(code, c.code);
    }
}

TEST(DosErrorText, CodeZeroTakesTheLastFailure) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    // Two different failures in a row, 3 and then 2, so that code zero below must pick up the
    // later one.
    DosOpen(std::string("/no/such/dir/at/all/X.DAT") + '\0', h, e);
    ASSERT_EQ(e, 3);
    DosOpen(std::string("NO-SUCH-FILE.DAT") + '\0', h, e);
    ASSERT_EQ(e, 2);
    DosErrorCode code = 0;
    EXPECT_EQ(DosErrorText(code), "File not found");
    EXPECT_EQ(code, 2);
}

TEST(DosErrorText, ReleaseRequestRebuilds) {
    DosErrorCode release = -1;
    // Code -1 asks for no message and gets an empty text, while -2 in the table above is merely
    // unknown.
    EXPECT_EQ(DosErrorText(release), "");
    DosErrorCode code = 6;
    EXPECT_EQ(DosErrorText(code), "Invalid handle");
}

// One mapping of the host's errors for every service: an I/O error is a
// write fault on a write, a read fault on a read, a general failure
// otherwise.
TEST(DosCodeFromErrno, ReadsAndWrites) {
    struct Case {
        int err;
        DosErrorCode plain, read, write;
    } cases[] = {
        {0, 0, 0, 0},           {EIO, 31, 30, 29},      {ENOSPC, 29, 29, 29},   {EDQUOT, 29, 29, 29},
        {EFBIG, 29, 29, 29},    {ENOENT, 2, 2, 2},      {ENOTDIR, 3, 3, 3},     {ELOOP, 3, 3, 3},
        {EMFILE, 4, 4, 4},      {EACCES, 5, 5, 5},      {EISDIR, 5, 5, 5},      {EBADF, 6, 6, 6},
        {ENOMEM, 8, 8, 8},      {EROFS, 19, 19, 19},    {EAGAIN, 21, 21, 21},   {ETXTBSY, 32, 32, 32},
        {EEXIST, 80, 80, 80},   {EINVAL, 87, 87, 87},   {ECONNRESET, 31, 31, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosCodeFromErrno(c.err), c.plain) << c.err;
        EXPECT_EQ(DosCodeFromErrno(c.err, DosTransfer::Read), c.read) << c.err;
        EXPECT_EQ(DosCodeFromErrno(c.err, DosTransfer::Write), c.write) << c.err;
    }
}

}  // namespace
