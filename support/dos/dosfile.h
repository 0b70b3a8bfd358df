// File-handle services.
//
// The services keep the DOS calling convention of the data-building programs:
// every result goes back through the caller's variables, a failure is a DOS
// error code in the error word (or a count of 0 for the block transfers), and
// no service prints anything or ends the program.
//
// Names are DOS names ("C:\DATA\KJV.DAT", "KJV.IDX"), passed with a
// terminating zero byte; hostpath.h says how they are found on this host.
// Handles are small numbers of the library's own, never 0 for an open file.
// Writes through DosWriteString are buffered per handle; DosSeekEnd and every
// read see the buffered bytes, and DosClose flushes them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "doserrno.h"

using FileHandle = int16_t;

// Create a file (or cut an existing one to length 0), open for reading and
// writing. Success: handle set, error 0. Failure: handle 0, error the code.
void DosCreate(const std::string& name, FileHandle& handle, DosErrorCode& error);

// Open an existing file for reading and writing, pointer at 0. Results as for
// DosCreate. A file without write permission fails with 5, as a DOS
// read-only file does.
void DosOpen(const std::string& name, FileHandle& handle, DosErrorCode& error);

// Take a descriptor that another layer owns (a file of the output set,
// dosoutput.h) under a handle, a regular file or not (a device or a pipe),
// empty. DosClose then writes out what the handle holds and frees it, and
// leaves the descriptor open for its owner. Results as for DosCreate (4
// when the handle table is full).
void DosAdopt(int fd, bool regular, FileHandle& handle, DosErrorCode& error);

// Free a handle taken with DosAdopt without writing what it holds: the
// owner drops the file.
void DosForget(FileHandle handle);

// Close a handle, flushing what is buffered for it. Error 0, or the code of
// the failed flush or close (6 for a handle that is not open).
void DosClose(FileHandle handle, DosErrorCode& error);

// Write every byte of the text at the file pointer. Error 0, or the code of a
// failed or short write (a buffered write may report the failure of an
// earlier buffered one, whose bytes are then lost).
void DosWriteString(FileHandle handle, std::string_view text, DosErrorCode& error);

// Write `count` elements of `elementSize` bytes starting at `first`, never
// past the end of `arrayLast` (the address of the array's last element), with
// one write. `count` comes back as the number of whole elements written.
// Text that DosWriteString holds for the handle is written first; when it
// cannot be, no element is written and DosBlockError gives the code.
void DosWriteBlock(int16_t elementSize, int16_t& count, FileHandle handle,
                   const uint8_t* first, const uint8_t* arrayLast);

// Read up to `count` elements into memory from `first`, never past the end
// of `arrayLast`, with one read. `count` comes back as the number of whole
// elements read (0 at the end of the file and after a failure).
void DosReadBlock(int16_t elementSize, int16_t& count, FileHandle handle,
                  uint8_t* first, const uint8_t* arrayLast);

// The code of the failure of the last DosWriteBlock or DosReadBlock, 0 when
// it did not fail: a read that fails and a read at the end of the file both
// give a count of 0, and only this tells them apart.
DosErrorCode DosBlockError();

// Read up to the buffer's length into the buffer's bytes; the buffer keeps its
// length. bytesRead is 0 at the end of the file and after a failure.
void DosReadString(FileHandle handle, std::string& buffer, int16_t& bytesRead,
                   DosErrorCode& error);

// Move the file pointer to the end and give the file's length as two words.
// On failure only the error word is set.
void DosSeekEnd(FileHandle handle, int16_t& low, int16_t& high, DosErrorCode& error);

// The code of the last failed service call (0 when none failed), with the
// DOS error class, suggested action and locus that go with it.
void DosExtendedError(int16_t& code, int16_t& errorClass, int16_t& action, int16_t& locus);

// Directory search. Mode 2 (low 8 bits) continues the search whose first call
// filled `buffer`; any other mode starts a search for `pattern` (wildcards
// "*" and "?", case-insensitive) with the DOS attribute mask `attribute`
// (0: ordinary files only; 16 adds directories). The buffer must hold at
// least 43 bytes; it receives the find record. Status 0 found, -1 otherwise.
void DosFindFile(int16_t mode, const std::string& pattern, int16_t attribute,
                 std::string& buffer, int16_t& status);

// "C:\" and the current directory, copied into the first bytes of the buffer
// (lengthened when the path does not fit). A buffer under 20 bytes stays as it
// was.
void DosCurrentDir(std::string& buffer);

// Copy a DOS path into the first bytes of a buffer, as the directory services
// fill their callers' buffers: the rest of the buffer keeps its bytes, and a
// path longer than the buffer lengthens it (a deep folder is not cut).
void DosCopyPath(const std::string& path, std::string& buffer);

// Record a failed call of a service built on these (the drive services of
// textgen's library): DosExtendedError then reports `code`.
void DosNoteFailure(DosErrorCode code);

// Close every handle still open (without flushing what is buffered for it),
// end every directory search and clear the last error codes: the services as
// a program finds them at its start. For a program run more than once in one
// process.
void DosResetServices();

// The DOS error code for a failed open of a host path (DosCodeFromErrno,
// dosermsg.h): a missing file gives 2, a missing directory on the way 3.
DosErrorCode DosCodeForOpen(int err, const std::string& hostPath);

// 5 (access denied) for what DOS does not open or create over, also for a
// privileged user: a directory, and a file without any write bit (read-only
// here); 0 for anything else.
DosErrorCode DosRefusal(const struct stat& st);
