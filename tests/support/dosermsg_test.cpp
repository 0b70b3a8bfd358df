/*
 * Checks the message texts of DosErrorText at the edges of its table and for its two special
 * codes, zero and -1. Zero stands for the last failed DOS call, so that test first makes DosOpen
 * fail, and the code it stood for is written back to the caller's variable.
 */
#include "dosermsg.h"

#include <gtest/gtest.h>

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
        // The table entry stays as the expected value while the call works on this copy.
        DosErrorCode code = c.code;
        EXPECT_EQ(DosErrorText(code), c.text) << c.code;
        EXPECT_EQ(code, c.code);
    }
}

TEST(DosErrorText, CodeZeroTakesTheLastFailure) {
    FileHandle h = 0;
    DosErrorCode e = 0;
    DosOpen(std::string("/no/such/dir/at/all/X.DAT") + '\0', h, e);
    ASSERT_EQ(e, 3);
    DosOpen(std::string("NO-SUCH-FILE.DAT") + '\0', h, e);
    ASSERT_EQ(e, 2);
    // The later of the two failures counts, so zero becomes 2 and not 3.
    DosErrorCode code = 0;
    EXPECT_EQ(DosErrorText(code), "File not found");
    EXPECT_EQ(code, 2);
}

TEST(DosErrorText, ReleaseRequestRebuilds) {
    DosErrorCode release = -1;
    EXPECT_EQ(DosErrorText(release), "");
    // An ordinary code after the release must still find its message.
    DosErrorCode code = 6;
    EXPECT_EQ(DosErrorText(code), "Invalid handle");
}

}  // namespace
