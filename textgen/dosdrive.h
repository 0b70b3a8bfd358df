// The drive, program-path and text services that only textgen's general and
// file-name routines stand on, with the file-handle services' conventions:
// results go back through the caller's variables, nothing is printed.
#pragma once

#include <cstdint>
#include <string>

#include "dosfile.h"

// The current directory of a drive (1 = A) as a letter, ":\" and the path,
// copied into the first bytes of the buffer; on this host only drive 3 (C:)
// exists. A buffer under 70 bytes: error 0, buffer unchanged. A path longer
// than the buffer lengthens the buffer to hold it.
void DosDriveDir(int16_t drive, std::string& buffer, DosErrorCode& error);

// The number of drive letters: 3 on this host (A:, B:, and C: the root).
void DosDriveCount(int16_t& count);

// Free and total space of a drive (0 = current, 3 = C:) in clusters. On this
// host a cluster is one block of the file system holding the current
// directory: bytes per sector is the block size and sectors per cluster 1.
// Any other drive gives sectors per cluster -1. The cluster counts are 64-bit,
// since today's disks hold far more than 65535 clusters.
void DosDiskFree(int16_t drive, int64_t& freeClusters, int64_t& totalClusters,
                 int32_t& bytesPerSector, int32_t& sectorsPerCluster);

// The running program's full path as a DOS name, copied into the first bytes
// of the buffer; the rest of the buffer keeps its bytes. A path longer than
// the buffer lengthens the buffer to hold it (a deep folder is not cut).
void DosProgramPath(std::string& buffer);

// The number of bytes of the text equal to the first byte of `character`.
void CountChar(const std::string& text, const std::string& character, int16_t& count);

// Start and length of field n of a text whose fields are separated by the
// first character of the delimiter text; a two-character delimiter's second
// character is taken to open every field after the first and is skipped.
// Start 0, length 0 for an empty text or delimiter. With too few separators
// the field is the empty one behind the text (start = text length + 1). The
// length is never negative: an empty field after the first stays empty at its
// own position. Only the first 32767 bytes count; a position past them is
// given as 32767 with length 0.
void TokenBounds(const std::string& text, const std::string& delimiter, int16_t n,
                 int16_t& start, int16_t& length);
