// A zip archive unpacked into a folder, read with libzip: every entry's
// name checked first (none absolute, none with a ".." part, so that nothing
// lands outside the folder), then folders made and files written through
// the system-call seam, never over a file already there.
#pragma once

#include <string>

namespace sword {

// The archive `zipPath` unpacked into the existing folder `folder`. False,
// with `error` naming the archive (and the entry), for an archive libzip
// cannot read, a name that would leave the folder, or a failed write.
bool UnpackZip(const std::string& zipPath, const std::string& folder, std::string& error);

// Whether an entry's name stays inside the folder it is unpacked into:
// not empty, not absolute ("/" or "\" first, or a drive "C:"), no part
// "..", no control character ("\" counts as a separator too).
bool SafeEntryName(const std::string& name);

}  // namespace sword
