// Replacing a set of files on the host, so that a run that does not end in
// order loses nothing and a crash never leaves a mix of old and new files.
//
// Each new file is written under a temporary name beside the file it will
// replace: "<name>.<pid>-<n>.tmp", made with an exclusive create (never
// through an existing name or a link). A set of one file is replaced by one
// rename. A set of several is replaced in three steps:
//
//   1. every temporary is complete and synced; a commit record naming the
//      pairs (temporary, file) is written and synced under a temporary name
//      of its own and renamed to KJV.PENDING; the folder is synced. From
//      here on the new set is the set.
//   2. each temporary is renamed over its file; the folder is synced.
//   3. KJV.PENDING is removed (a record that a power cut brings back names
//      only temporaries that are gone: the next run removes it).
//
// A run that finds KJV.PENDING finishes steps 2 and 3 before anything else.
// Temporaries without a record are what a stopped run left: they are
// removed. All of this works on host paths and goes through the system-call
// seam.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace replace {

// The name of the commit record of a folder.
extern const char kRecordName[];

struct Pair {
    std::string temp;    // host path of the new file
    std::string target;  // host path it replaces
};

// A host call that failed: what was being done, the path, the errno.
struct Failure {
    std::string path;
    int err = 0;
};

// The host path at the end of a chain of symbolic links (the path itself
// when it is no link, or when a link in the chain points nowhere yet).
std::string FollowLinks(const std::string& path);

// Create the temporary for `target` with an exclusive create, with the
// permission bits (and, where the user may set it, the group) of `target`
// when it exists. The descriptor, or -1 with `err`; `temp` gets its path.
int CreateTemp(const std::string& target, std::string& temp, int& err);

// Replace one file (a set of one): the rename, then the sync of its
// folder. False, with the failure, when the rename failed (nothing
// changed); true when the file is in place, `failure` then telling a folder
// sync that failed after it.
bool ReplaceOne(const Pair& pair, Failure& failure);

// Write the commit record of `pairs` into `folder` (step 1 after the
// temporaries are complete). Paths inside the folder are kept relative, so
// a folder that is moved keeps its record. False with the failure.
bool WriteRecord(const std::string& folder, const std::vector<Pair>& pairs, Failure& failure);

// Read the record of a folder: 1 read, 0 none there, -1 damaged or unreadable.
int ReadRecord(const std::string& folder, std::vector<Pair>& pairs, Failure& failure);

// Steps 2 and 3 for the pairs of a record: rename every temporary that is
// still there, sync the folders, remove the record. Each call that fails is
// tried once more. `renamed` counts the renames done. False with the failure.
bool FinishRecord(const std::string& folder, const std::vector<Pair>& pairs, int& renamed,
                  Failure& failure);

// Remove the temporaries of the files named `bases` (compared without regard
// to ASCII case) that runs which did not end in order left in a folder. In
// the run's own folder (`owned`: this run holds its lock) all of them;
// elsewhere only those whose process no longer runs.
void RemoveStaleTemps(const std::string& folder, const std::vector<std::string>& bases, bool owned);

// The names of a set as the console shows them: "KJV.CDX", "KJV.TOP and
// KJV.TDX", "KJV.DAT, KJV.IDX and KJV.BOO".
std::string ListOfNames(const std::vector<std::string>& names);

// The same for the files that the pairs of a record replace.
std::string TargetNames(const std::vector<Pair>& pairs);

}  // namespace replace
