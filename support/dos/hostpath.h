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

#include <sys/types.h>

#include <string>

#include "ascii.h"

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

// open(2) of a host path with O_CLOEXEC (and `mode` when creating), the
// descriptor kept above 0 to 2 so that a file opened while standard input or
// output is closed never takes the console's place. -1 and errno on failure.
int OpenAboveStdio(const std::string& hostPath, int flags, mode_t mode = 0666);

// The host path of a DOS name with its directories found as ToHost finds
// them (each is looked up once in a run) and its last part as written, as
// ToHost gives it when that part exists. A caller that opens or examines the
// path and fails tries ToHost's path next; one that succeeds has the file
// ToHost would have found, without a look at the directory first.
std::string AsWritten(const std::string& dosName);

// Forget the directories looked up so far (they may have changed since),
// and the current directory held for a run.
void ResetLookups();

// Take `dir` as the current directory until ResetLookups: a run does not
// change its directory, and asks for it for every name it opens.
void HoldCurrentDir(const std::string& dir);

// The host's current directory ("" when the host cannot tell it).
std::string CurrentDir();

// The entry of host folder `dir` named `name`: `name` itself when it exists
// as written, else the first in byte order of the entries that equal it
// without regard to ASCII case; "" when there is none.
std::string FindEntry(const std::string& dir, const std::string& name);

// The folder of a host path ("." for a bare name, "/" for a name at the
// root) and its last part.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// `name` in host folder `folder`; an absolute or empty `name` as it is.
std::string Join(const std::string& folder, const std::string& name);

// ASCII case-insensitive equality (ascii.h).
using ascii::SameIgnoringCase;

}  // namespace hostpath
