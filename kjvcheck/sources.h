// The check of a database against what it was built from: the book files
// and the topic list of a folder, read by textgen's and topicgen's own runs
// into a private scratch folder (in memory where the host has one, removed
// at the end; nothing is written beside the sources or the database).
//
// Every verse of the database is compared with the verse the book files
// give, every topic and its references with those of TOPICS.OUT; every
// verse line of a book file must carry its book's abbreviation; a book file
// or a verse whose text looks like UTF-8 (valid multi-byte sequences where
// code page 437 is expected) is a finding that points to kjvimport.
#pragma once

#include <string>

#include "check.h"

// Adds the findings to `report`: the database of `folder` against the
// sources in `sourcesDir` (host paths). The scratch build goes to /dev/shm,
// or where it cannot be written there (no room, no leave), to $TMPDIR (else
// /tmp); "" or, when it fails in every one of them, why the check cannot be
// made ("cannot check: no room in /dev/shm for the scratch build, nor in
// /tmp (No space left on device)"), the findings then dropped.
std::string CheckSources(const std::string& folder, const std::string& sourcesDir, CheckReport& report);
