// DOS names on a POSIX host.
//
// Inside the programs every name is a DOS name. The host's root "/" is drive
// C:, and a DOS name goes back to a host path like this: a drive letter with
// its colon is dropped and backslashes become "/". A run works in its
// current directory: a relative name, and a full name whose first parts
// spell the current directory without regard to case, lie in it, and the
// current directory is then used as the host gives it. The folders named
// below it, and the file's own name, are matched without regard to ASCII
// case among their folder's entries: the name as written when it exists,
// else the first such entry in byte order, so GEN.TXT finds gen.txt. Other
// folders (of a name outside the current directory, or after a "..") are
// taken as written.
#pragma once

#include <string>

#include "hostpath.h"

namespace hostpath {

// The current directory as a DOS path: "C:\" followed by the host's current
// directory without its leading "/", every "/" turned into a backslash
// ("C:\" alone at the root), its letters as the host has them. Empty when
// the host cannot tell it.
std::string CurrentDirAsDos();

// An absolute host path as a DOS name, as CurrentDirAsDos gives the current
// directory ("C:\" for "/").
std::string AsDos(const std::string& hostPath);

// The host path for a DOS name (the name is read up to its first zero byte).
// Parts that exist are matched as described above; parts that do not exist
// are kept as written.
std::string ToHost(const std::string& dosName);

// The host directory and the DOS file-name part (after the last backslash)
// of a DOS name; the directory is resolved like ToHost.
void SplitToHost(const std::string& dosName, std::string& hostDir, std::string& namePart);

// The host path of a DOS name with its directories found as ToHost finds
// them (each is looked up once in a run) and its last part as written, as
// ToHost gives it when that part exists. A caller that opens or examines the
// path and fails tries ToHost's path next; one that succeeds has the file
// ToHost would have found, without a look at the directory first.
std::string AsWritten(const std::string& dosName);

// Forget the directories looked up so far (they may have changed since),
// and the current directory held for a run.
void ResetLookups();

}  // namespace hostpath
