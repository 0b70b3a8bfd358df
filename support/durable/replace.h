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
// A temporary is held under an exclusive flock from its create until its run
// ends (the kernel frees it however the process ends); temporaries without a
// record that no one holds are what an ended run left: they are removed.
// Those that are held belong to a run that still works, here or in another
// folder whose outputs lead here by links, and stay. All of this works on
// host paths and goes through the system-call seam.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace replace {

// The name of the commit record of a folder.
extern const char kRecordName[];

// The most pairs a record holds.
constexpr int kMaxPairs = 256;

struct Pair {
    std::string temp;    // host path of the new file
    std::string target;  // host path it replaces
};

// A host call that failed: the path, the errno, and whether it was the sync
// of a folder (`path` the folder) rather than a call on a file.
struct Failure {
    std::string path;
    int err = 0;
    bool folderSync = false;
};

// Create the temporary for `target` with an exclusive create, with the
// permission bits (and, where the user may set it, the group) of `existing`,
// the status of `target` when it is a regular file that exists (null when
// there is none: the mode of a new file), and lock it (the lock lasts while the descriptor, or a
// duplicate of it, is open). The descriptor, or -1 with `err`; `temp` gets
// its path.
int CreateTemp(const std::string& target, const struct stat* existing, std::string& temp, int& err);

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

// Steps 2 and 3 for the pairs of a record: rename every temporary, sync the
// folders, remove the record. Each call that fails is tried once more.
// `renamed` counts the renames done. For the record of an earlier run
// (`thisRun` false) a temporary that is gone was renamed before that run
// ended; for the run's own commit it is a failure (ENOENT). False with the
// failure.
bool FinishRecord(const std::string& folder, const std::vector<Pair>& pairs, int& renamed,
                  Failure& failure, bool thisRun = false);

// Whether the temporary `temp` is still the file open as `fd`.
bool SameFile(int fd, const std::string& temp);

// Remove the temporaries of the files named `bases` (compared without regard
// to ASCII case) that runs which did not end in order left in a folder: those
// that no process holds locked. A temporary of a live run is never removed.
void RemoveStaleTemps(const std::string& folder, const std::vector<std::string>& bases);

// The temporaries of the files named `bases` in a folder, as
// RemoveStaleTemps finds them: each one's name and size, and whether a run
// that still works holds it (else an ended run left it, and the next
// RemoveStaleTemps there removes it).
struct Temporary {
    std::string name;
    long long size = 0;
    bool held = false;
};
std::vector<Temporary> FindTemps(const std::string& folder, const std::vector<std::string>& bases);

// The names of a set as the console shows them: "KJV.CDX", "KJV.TOP and
// KJV.TDX", "KJV.DAT, KJV.IDX and KJV.BOO".
std::string ListOfNames(const std::vector<std::string>& names);

// The same for the files that the pairs of a record replace.
std::string TargetNames(const std::vector<Pair>& pairs);

}  // namespace replace
