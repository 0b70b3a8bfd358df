/*
 * Splits DOS path names into directory and file name, and joins them again. SplitPath chooses its
 * case by the backslashes and colon in the path, and asks the file services for a directory when
 * there is no backslash. Joining collapses doubled backslashes, so a directory that kept its final
 * backslash can be passed back.
 */
#include "pathsubs.h"

#include "ascii.h"
#include "dosdrive.h"
#include "dosfile.h"
#include "replstr.h"

namespace {

std::string TrimBlanks(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::string Joined(const std::string& directory, const std::string& fileName) {
    return directory.empty() ? fileName : directory + "\\" + fileName;
}

}  // namespace

std::string JoinPath(const std::string& directory, const std::string& fileName) {
    std::string joined = Joined(directory, fileName);
    // "C:\" and "X" first give "C:\\X", then "C:\X".
    ReplaceAll("\\\\", "\\", joined);
    return joined;
}

std::string JoinPathZ(const std::string& directory, const std::string& fileName) {
    std::string joined = Joined(directory, fileName) + '\0';
    ReplaceAll("\\\\", "\\", joined);
    return joined;
}

void SplitPath(const std::string& path, std::string& directory, std::string& fileName) {
    directory.clear();
    fileName.clear();
    size_t colon = path.find(':');
    int16_t backslashes = 0;
    CountChar(path, "\\", backslashes);
    if (backslashes == 0 && colon == std::string::npos) {
        fileName = TrimBlanks(path);
        std::string buffer(70, ' ');
        DosCurrentDir(buffer);
        directory = TrimBlanks(buffer);
    } else if (backslashes == 0) {
        char letter = ascii::Upper(path[0]);
        // Drive numbers count from A = 1: "C" is 67, less 64 gives 3.
        auto drive = static_cast<int16_t>(static_cast<unsigned char>(letter) - 64);
        fileName = path.size() > 2 ? path.substr(2) : std::string();
        // DosDriveDir leaves a buffer under 70 bytes unchanged yet reports error 0, so the size
        // matters.
        std::string buffer(70, ' ');
        DosErrorCode error = 0;
        DosDriveDir(drive, buffer, error);
        if (error == 0) directory = TrimBlanks(buffer);
    } else {
        // For "C:\X" the last backslash is at 2, leaving "C:".
        size_t last = path.rfind('\\');
        directory = path.substr(0, last);
        // A bare drive ("C:") and the root of the current drive ("\X") keep
        // their backslash, so that the name stays where it was.
        if (directory.size() == 2 || last == 0) directory += "\\";
        fileName = path.substr(last + 1);
    }
}
