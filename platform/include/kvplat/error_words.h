// The words of the platform's error codes: one table for every reader, so that a cause is told alike
// wherever it surfaces. Each code the platform sets has two texts there: the system's own message, which
// FormatMessageW answers and the driver's dialogs and property sheets show, and the cause in a few words
// for the command line, which goes after "error N: ".
#pragma once
#include "kvplat/error.h"
#include "kvplat/types.h"

namespace kvp {

// The cause of `code` in a few lower-case words ("the disk is full"); null for a code without a row.
const char* ErrorCauseWords(DWORD code);

// The system's message of `code` ("There is not enough space on the disk."), as FormatMessageW gives
// it without its line end; null for a code without a row.
const char* ErrorSystemText(DWORD code);

// The platform's error code of a host system error number (errno), as the platform's own file calls
// and stores answer it: a read-only file system is not a matter of rights, a full disk not a failed
// device. ENOENT is ERROR_FILE_NOT_FOUND (a file call tells a missing folder apart by its path). EISDIR
// is ERROR_ACCESS_DENIED, the code a folder opened as a file gets from every file call of this platform,
// and callers test for it; a caller that has the path names the folder in its words. A number without a row is
// `otherwise` (a store names the call that failed: ERROR_WRITE_FAULT, ERROR_READ_FAULT).
DWORD ErrorOfErrno(int number, DWORD otherwise = ERROR_GEN_FAILURE);

// The cause of a host system error number in the table's words ("the file system is read-only"): the
// words of ErrorOfErrno's code, so that a host program's own file calls name a cause as the platform's
// do, never in the C library's words. EISDIR, whose code is a matter of rights, is told as what it is
// (a folder where a file is needed), for a caller that names the path before the words.
const char* ErrnoCauseWords(int number);

// The words of a folder found where a file is needed, after its path ("PATH: it is a folder, ...").
extern const char* const kFolderInTheWayWords;

}  // namespace kvp
