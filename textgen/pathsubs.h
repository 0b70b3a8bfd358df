// PATHSUBS: DOS path names.
#pragma once

#include <string>

// The directory, a backslash and the file name (the file name alone when the
// directory is empty), every pair of adjacent backslashes then made one.
std::string JoinPath(const std::string& directory, const std::string& fileName);

// JoinPath with a zero byte at the end: a name ready for the file services.
std::string JoinPathZ(const std::string& directory, const std::string& fileName);

// Split a path into its directory and its file name. A bare file name gets
// the current directory; a drive and a name ("C:X") get that drive's current
// directory (empty when the drive does not exist). Otherwise the directory is
// the part before the last backslash, which keeps its backslash when it is a
// bare drive ("C:\X" gives "C:\") or the root ("\X" gives "\").
void SplitPath(const std::string& path, std::string& directory, std::string& fileName);
