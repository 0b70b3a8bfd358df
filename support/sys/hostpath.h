// Paths of the host: the pieces of a path, the entry of a folder found
// without regard to ASCII case, a name resolved to the file it leads to, the
// current directory of a run, and opens that never take the console's
// descriptors. Everything goes through the system-call seam.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "ascii.h"

namespace hostpath {

// open(2) of a host path with O_CLOEXEC (and `mode` when creating), the
// descriptor kept above 0 to 2 so that a file opened while standard input or
// output is closed never takes the console's place. -1 and errno on failure.
int OpenAboveStdio(const std::string& hostPath, int flags, mode_t mode = 0666);

// Take `dir` as the current directory (an empty `dir`: the host's again): a
// run does not change its directory, and asks for it for every name it opens.
void HoldCurrentDir(const std::string& dir);

// The current directory, held or the host's ("" when the host cannot tell it).
std::string CurrentDir();

// The entry of host folder `dir` named `name`: `name` itself when it exists
// as written, else the first in byte order of the entries that equal it
// without regard to ASCII case; "" when there is none.
std::string FindEntry(const std::string& dir, const std::string& name);

// The file that `name` in host folder `folder` leads to, looked at once: the
// entry found as FindEntry finds it (the name as written when there is none),
// then the chain of its symbolic links followed to the path at its end (a
// link that points nowhere yet ends the chain at the path it names). 0 with
// the file's status in `status`; ENOENT when there is no file at the end
// (`path` is then where one would be made); another errno when the status
// cannot be had. `path` is set in every case.
int Resolve(const std::string& folder, const std::string& name, std::string& path, struct stat& status);

// The host path at the end of a chain of symbolic links (the path itself
// when it is no link, or when a link in the chain points nowhere yet).
std::string FollowLinks(const std::string& path);

// The folder of a host path ("." for a bare name, "/" for a name at the
// root) and its last part.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// `name` in host folder `folder`; an absolute or empty `name` as it is.
std::string Join(const std::string& folder, const std::string& name);

// ASCII case-insensitive equality (ascii.h).
using ascii::SameIgnoringCase;

}  // namespace hostpath
