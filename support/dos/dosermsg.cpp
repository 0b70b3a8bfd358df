/*
 * Turns a DOS error code into its message through a table indexed by the code. The table is built
 * on the first call and kept for later ones until code -1 releases it. For code 0 the last failure
 * recorded by the file services is looked up first.
 */
#include "dosermsg.h"

#include <memory>
#include <vector>

#include "dosfile.h"

namespace {

// Null before the first call and again after a release; DosErrorText tests this to decide whether
// to build.
std::unique_ptr<std::vector<std::string>> table;

void BuildTable() {
    // Indexes run from 0 to 88, and each entry starts as "Reserved", so gaps need no lines of
    // their own. A code added above 88 needs a larger size here and a higher bound in
    // DosErrorText.
    table = std::make_unique<std::vector<std::string>>(89, "Reserved");
    std::vector<std::string>& t = *table;
    t[0] = "None";
    t[1] = "Invalid function code";
    t[2] = "File not found";
    t[3] = "Path not found";
    t[4] = "Too many open files (no handles left)";
    t[5] = "Access denied";
    t[6] = "Invalid handle";
    t[7] = "Memory control blocks destroyed";
    t[8] = "Insufficient memory";
    t[9] = "Invalid memory block address";
    t[10] = "Invalid environment";
    t[11] = "Invalid format";
    t[12] = "Invalid access code";
    t[13] = "Invalid data";
    t[14] = "Reserved";
    t[15] = "Invalid drive";
    t[16] = "Attempt to remove current directory";
    t[17] = "Not same device";
    t[18] = "No more files";
    t[19] = "Disk is write-protected";
    t[20] = "Bad disk unit";
    t[21] = "Drive not ready";
    t[22] = "Unknown command";
    t[23] = "CRC (cyclic redundancy check) error";
    t[24] = "Invalid length (disk operation)";
    t[25] = "Seek error";
    t[26] = "Not an MS-DOS disk";
    t[27] = "Sector not found";
    t[28] = "Out of paper";
    t[29] = "Write fault";
    t[30] = "Read fault";
    t[31] = "General failure";
    t[32] = "Sharing violation";
    t[33] = "Lock violation";
    t[34] = "Wrong disk";
    t[35] = "FCB unavailable";
    t[36] = "Sharing buffer overflow";
    // 37 to 49 stay "Reserved".
    t[50] = "Network request not supported";
    t[51] = "Remote computer not listening";
    t[52] = "Duplicate name on network";
    t[53] = "Network path not found";
    t[54] = "Network busy";
    t[55] = "Network device no longer exists";
    t[56] = "Net BIOS command limit exceeded";
    t[57] = "Network adapter hardware error";
    t[58] = "Incorrect response from network";
    t[59] = "Unexpected network error";
    t[60] = "Incompatible remote adapter";
    t[61] = "Print queue full";
    t[62] = "Reserved";
    t[63] = "Print file was cancelled (not enough space)";
    t[64] = "Network name was deleted";
    // The same text as code 5, so a message does not identify its code.
    t[65] = "Access denied";
    t[66] = "Network device type incorrect";
    t[67] = "Network name not found";
    t[68] = "Network name limit exceeded";
    t[69] = "Net BIOS session limit exceeded";
    t[70] = "Sharing temporarily paused";
    t[71] = "Network request not accepted";
    t[72] = "Print or disk redirection paused";
    // 73 to 79 stay "Reserved".
    t[80] = "File exists";
    t[81] = "Reserved";
    t[82] = "Cannot make directory empty";
    t[83] = "Fail on Interrupt 24h";
    t[84] = "Out of network structures";
    t[85] = "Device already assigned";
    t[86] = "Invalid password";
    t[87] = "Invalid parameter";
    t[88] = "Network data fault";
}

}  // namespace

std::string DosErrorText(DosErrorCode& code) {
    // This comes before the test for -1, so releasing an absent table builds it and drops it at
    // once.
    if (!table) BuildTable();
    if (code == 0) {
        int16_t errorClass, action, locus;
        // Writes through the reference into the caller's variable: after a failure with code 2, a
        // passed 0 becomes 2 and the text is "File not found". The other three results are needed
        // only for the call.
        DosExtendedError(code, errorClass, action, locus);
    }
    if (code == -1) {
        table.reset();
        return std::string();
    }
    // The text is returned as a copy, so it stays valid after the table is released. Codes such as
    // 89 or -2 fail the test and never index the table.
    if (code >= 0 && code <= 88) return (*table)[static_cast<size_t>(code)];
    return "Unknown error";
}
